// Every effect with a body: a 225 × 225 preview with default sliders (median of several), full runs at 2 and 12
// megapixels with the cores they keep busy and the 12 MP / 2 MP ratio, and how long a 12 MP run takes to end
// once cancelled.

#include "Bench.h"

#include "app/core/Document.h"
#include "effects/painting/SmoothPainting.h"
#include "engine/Graphics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

void RunBody(const EffectDefinition &effect, const QImage &source, bool preview, const QImage &document = QImage(),
             bool clearCancel = true)
{
    // A preview region is cut from the picture open in the document; some effects scale their work by the share.
    if (auto *host = dynamic_cast<Document *>(CurrentEffectHost()))
        host->FSkSourceImage = host->FSkImage = document.isNull() ? source : document;
    auto dest = Surface::MakeRaster(source.width(), source.height());
    const auto &s = effect.parameterSlots;
    ThreadIsPreview = preview;
    ThreadPreviewGeneration = FPreviewGeneration.load();
    if (clearCancel)
        Cancel.store(false);
    effect.body(source, *dest, s[0].defaultValue, s[1].defaultValue, s[2].defaultValue, s[3].defaultValue,
                s[4].defaultValue, preview);
    ThreadIsPreview = false;
    QCoreApplication::processEvents(); // the progress posts of the run
}

// A full run cancelled `afterMs` into it: the milliseconds from Cancel := true to the body's return, or −1 when
// the run ended before the cancel.
double CancelLatency(const EffectDefinition &effect, const QImage &source, double afterMs)
{
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
    QElapsedTimer clock;
    std::atomic<qint64> cancelledAt{-1};
    // Cleared before the canceller starts: a cancel that comes while the run is being set up must not be lost.
    Cancel.store(false);
    clock.start();
    std::thread canceller([&] {
        std::unique_lock guard(lock);
        if (!wake.wait_for(guard, std::chrono::microseconds(qint64(afterMs * 1000)), [&] { return finished; })) {
            cancelledAt = clock.nsecsElapsed();
            Cancel.store(true);
        }
    });
    try {
        RunBody(effect, source, false, QImage(), false);
    } catch (const EEffectAborted &) {
    }
    const qint64 end = clock.nsecsElapsed();
    {
        std::lock_guard guard(lock);
        finished = true;
    }
    wake.notify_all();
    canceller.join();
    Cancel.store(false);
    QCoreApplication::processEvents();
    return cancelledAt < 0 ? -1.0 : double(end - cancelledAt) / 1e6;
}

// Smooth painting's phases in its last run.
void PrintPhases(const EffectDefinition &effect, const char *size)
{
    if (effect.number != SmoothPaintingEffect.number)
        return;
    const SmoothPaintingPhaseTimes t = LastSmoothPaintingPhaseTimes();
    std::fprintf(stderr, "    %s phases (ms): contrast %.0f, matching %.0f, selection %.0f, sorting %.0f, drawing %.0f, "
                 "filling %.0f, despeckle %.0f\n", size, t.contrast, t.matching, t.selection, t.sorting, t.drawing,
                 t.filling, t.despeckle);
}

} // namespace

BENCH_CASE(Effects)
{
    for (const EffectDefinition *effect : RegisteredEffects()) {
        if (!effect->body)
            continue;
        const QString name = QString::fromUtf8(effect->messageName);
        const QImage &preview = bench.previewRegion();
        bench.measure(QStringLiteral("effect"), name, QStringLiteral("225x225"), qint64(preview.width()) * preview.height(),
                      [&] { RunBody(*effect, preview, true, bench.photo2MP()); }, 7);
        PrintPhases(*effect, "225x225");
        const QImage &mp2 = bench.photo2MP();
        bench.measure(QStringLiteral("effect"), name, QStringLiteral("2 MP"), qint64(mp2.width()) * mp2.height(),
                      [&] { RunBody(*effect, mp2, false); });
        PrintPhases(*effect, "2 MP");
        if (bench.include12MP()) {
            const QImage &mp12 = bench.photo12MP();
            const size_t before = bench.rows().size();
            bench.measure(QStringLiteral("effect"), name, QStringLiteral("12 MP"), qint64(mp12.width()) * mp12.height(),
                          [&] { RunBody(*effect, mp12, false); });
            if (bench.rows().size() == before)
                continue;
            PrintPhases(*effect, "12 MP");
            BenchRow *row12 = bench.lastRow();
            if (const BenchRow *row2 = bench.findRow(name, QStringLiteral("2 MP")); row2 && row2->ms > 0)
                row12->scale = row12->ms / row2->ms;
            // Cancelled a fixed 40 % into a run (at most 2 s), where every effect is in its main loop; with
            // --cancel-sweep at points from 3 % to 97 % of the run, keeping the worst.
            double after = std::min(2000.0, row12->ms * 0.4);
            row12->cancelMs = CancelLatency(*effect, mp12, after);
            if (bench.cancelSweep()) {
                for (double share : {0.03, 0.1, 0.2, 0.3, 0.5, 0.6, 0.7, 0.8, 0.9, 0.97}) {
                    const double at = row12->ms * share;
                    const double latency = CancelLatency(*effect, mp12, at);
                    std::fprintf(stderr, "    cancel %.0f ms after %.0f ms\n", latency, at);
                    if (latency > row12->cancelMs) {
                        row12->cancelMs = latency;
                        after = at;
                    }
                }
            }
            std::fprintf(stderr, "  %-10s %-34s %-8s 12/2 %.2f, cancel %.0f ms after %.0f ms\n", "effect", qPrintable(name),
                         "12 MP", row12->scale, row12->cancelMs, after);
        }
    }
}
