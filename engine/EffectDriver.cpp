#include "engine/EffectDriver.h"

#include "engine/EffectCatalog.h"
#include "engine/MemoryBudget.h"
#include "engine/Numbers.h"
#include "engine/Raster.h"
#include "engine/Resample.h"
#include "i18n/U_dictionary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

std::atomic<bool> Cancel{false};
std::atomic<int32_t> FPreviewGeneration{0};
std::atomic<int32_t> FCurrentEffectNumber{-1};
std::atomic<int32_t> ProgressPercent{0};
std::atomic<uint32_t> LastUiUpdateTick{0};
std::mutex EffectLock;
bool EffectsShuttingDown = false;
thread_local bool ThreadIsPreview = false;
thread_local int32_t ThreadPreviewGeneration = 0;

namespace {

constexpr uint32_t kUpdateInterval = 50;             // ms between posts to the user-interface thread
constexpr uint32_t kManualBrushUpdateInterval = 150; // the same under the manual brush

std::atomic<EffectHost *> g_host{nullptr};
// Each full run's claim of FCurrentEffectNumber has its own serial: a run that ends releases only its own claim,
// never a later run's of the same effect. Both are written on the user-interface thread.
std::atomic<uint32_t> g_claimSerial{0};
std::atomic<uint32_t> g_currentClaim{0};
std::atomic<int> g_activeWorkers{0};
std::atomic<RunOutcome> g_lastOutcome{RunOutcome::Done};

uint32_t SteadyTick()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return uint32_t(clock.elapsed());
}
std::atomic<uint32_t (*)()> g_tickSource{&SteadyTick};

// True when at least `interval` ms have passed since the last post (modulo 2^32, so a wrap does not stall
// updates); then the tick is taken for this post.
bool TakeUpdateSlot(uint32_t interval)
{
    const uint32_t now = EffectTickNow();
    if (uint32_t(now - LastUiUpdateTick.load(std::memory_order_relaxed)) <= interval)
        return false;
    LastUiUpdateTick.store(now, std::memory_order_relaxed);
    return true;
}

int SliderRange(int value)
{
    return std::clamp(value, 0, 100);
}

void PostHideProgress()
{
    if (EffectHost *host = CurrentEffectHost())
        host->postToUiThread([] { UpdateProgressBar(101); });
}

struct RunRecord {
    int EffectNumber = -1;
    int P1 = 0, P2 = 0, P3 = 0, P4 = 0, P5 = 0;
    bool Preview = false;
    int32_t Generation = 0;
    uint32_t Claim = 0; // full runs: the serial of their claim
};

class Worker {
public:
    Worker(std::shared_ptr<const RunRecord> run, EffectHost &host) : m_run(std::move(run)), m_host(host) {}

    void run()
    {
        const RunRecord &run = *m_run;
        ThreadIsPreview = run.Preview;
        ThreadPreviewGeneration = run.Generation;
        try {
            execute();
        } catch (const EEffectAborted &) {
            m_outcome = RunOutcome::Cancelled;
            if (!run.Preview)
                RunOnUiThread([this] { storeDocumentAndRelease(); });
        } catch (const EEffectTooSmall &small) {
            m_outcome = RunOutcome::TooSmall;
            const EffectDefinition *effect = FindEffect(run.EffectNumber);
            endWithMessage(QStringLiteral("%1 needs a picture of at least %2 pixels on each side; this one is %3 × %4. "
                                          "The picture is left unchanged.")
                               .arg(effect ? GetEffectName(effect->number) : QString())
                               .arg(small.minimumSide)
                               .arg(m_pictureSize.width())
                               .arg(m_pictureSize.height()));
        } catch (const std::bad_alloc &) {
            endOutOfMemory();
        } catch (const std::system_error &) {
            endOutOfMemory(); // a thread that could not be started
        } catch (...) {
            // Any other failure discards the result without a message.
            m_outcome = RunOutcome::Failed;
            if (!run.Preview)
                RunOnUiThread([this] { releaseClaim(); });
        }
        if (!run.Preview)
            g_lastOutcome.store(m_outcome);
        finish();
    }

private:
    // A full run that ends without a result tells the user why; the document keeps its picture and gets no
    // history entry. Previews end quietly.
    void endWithMessage(const QString &text)
    {
        if (m_run->Preview)
            return;
        try {
            RunOnUiThread([this, &text] {
                m_host.showMessage(text);
                releaseClaim();
            });
        } catch (...) {
            try {
                RunOnUiThread([this] { releaseClaim(); });
            } catch (...) {
            }
        }
    }

    void endOutOfMemory()
    {
        m_outcome = RunOutcome::OutOfMemory;
        m_surface.reset(); // give back what can be given before saying so
        m_result = QImage();
        endWithMessage(NotEnoughMemoryMessage(m_pictureSize) + QLatin1Char('.'));
    }

    // Throws std::bad_alloc when an allocation anywhere has failed since the run started: whatever the body made
    // of a null image is not a result.
    void checkAllocations() const
    {
        if (AllocationFailures() != m_allocationFailuresAtStart)
            throw std::bad_alloc();
    }

    bool stillWanted() const
    {
        if (m_run->Preview && m_run->Generation != FPreviewGeneration.load(std::memory_order_relaxed))
            return false;
        return !IsEffectCancelled();
    }

    // After a cancelled or stopped full run: whatever the canvas shows becomes a history entry.
    void storeDocumentAndRelease()
    {
        m_outcome = RunOutcome::Cancelled;
        m_host.saveHistory();
        releaseClaim();
        m_host.redrawCanvas();
    }

    // A full run gives back only its own claim: one that another run holds by now stays with it.
    void releaseClaim() const
    {
        if (g_currentClaim.load() != m_run->Claim)
            return;
        int expected = m_run->EffectNumber;
        FCurrentEffectNumber.compare_exchange_strong(expected, -1);
    }

    void execute()
    {
        const RunRecord &run = *m_run;
        // A cancel request belongs to the full run: a full run starts without one, and a preview clears one only
        // while no full run holds the claim, so an Escape pressed during a run is never lost to a slider's preview.
        RunOnUiThread([&run] {
            if (!run.Preview || FCurrentEffectNumber.load() == -1)
                Cancel.store(false);
        });
        m_allocationFailuresAtStart = AllocationFailures();
        RunOnUiThread([this] { m_source = m_host.sourceImage(); });
        m_pictureSize = m_source.size();
        if (m_source.isNull() || !stillWanted())
            return;

        if (run.Preview) {
            if (!cutPreviewRegion())
                return;
        } else {
            m_surface = Surface::MakeRaster(m_source.width(), m_source.height());
            if (!m_surface && IsUsableRasterSize(m_source.width(), m_source.height()))
                throw std::bad_alloc();
        }
        if (!m_surface || !stillWanted())
            return;

        const EffectDefinition *effect = FindEffect(run.EffectNumber);
        if (!effect || !effect->body)
            return;
        if (UsesBrushStep(run.EffectNumber))
            RunOnUiThread([this, &run] { m_host.prepareBrushes(run.EffectNumber); });

        {
            std::unique_lock lock(EffectLock);
            if (EffectsShuttingDown) {
                lock.unlock();
                if (!run.Preview)
                    RunOnUiThread([this] { storeDocumentAndRelease(); });
                return;
            }
        }

        effect->body(m_source, *m_surface, run.P1, run.P2, run.P3, run.P4, run.P5, run.Preview);
        checkAllocations();

        if (run.Preview && !stillWanted())
            return;
        if (run.Preview && Cancel.load()) {
            // The body may have stopped early for a full run's cancel request: not a finished preview. The window
            // asks for it again once the run has ended.
            RunOnUiThread([this] { m_host.previewDropped(); });
            return;
        }
        if (!run.Preview && IsEffectCancelled()) {
            RunOnUiThread([this] { storeDocumentAndRelease(); });
            return;
        }
        m_result = m_surface->makeImageSnapshot();
        if (m_result.isNull() || !stillWanted())
            return;
        RunOnUiThread([this] { handBack(); });
        checkAllocations();
    }

    // The visible region of the source at source resolution (preview runs only).
    bool cutPreviewRegion()
    {
        const RunRecord &run = *m_run;
        const int SW = m_source.width(), SH = m_source.height();
        int startX = 0, startY = 0;
        double zoom = 1.0;
        RunOnUiThread([&] {
            zoom = m_host.previewZoomFactor();
            const QSizeF view = m_host.previewViewSize();
            m_viewWidth = RoundHalfEven(view.width());
            m_viewHeight = RoundHalfEven(view.height());
            QPoint start = m_host.previewStart();
            const int maxX = SW - RoundHalfEven(m_viewWidth / zoom);
            if (start.x() > maxX)
                start.setX(std::max(maxX, 0));
            const int maxY = SH - RoundHalfEven(m_viewHeight / zoom);
            if (start.y() > maxY)
                start.setY(std::max(maxY, 0));
            start = QPoint(std::max(start.x(), 0), std::max(start.y(), 0));
            m_host.setPreviewStart(start);
            startX = start.x();
            startY = start.y();
        });
        if (run.Generation != FPreviewGeneration.load(std::memory_order_relaxed))
            return false;
        if (!(zoom > 0.0))
            return false;

        int W = std::min(RoundHalfEven(m_viewWidth / zoom), SW - startX);
        int H = std::min(RoundHalfEven(m_viewHeight / zoom), SH - startY);
        if (W <= 0)
            W = std::min(m_viewWidth, SW);
        if (H <= 0)
            H = std::min(m_viewHeight, SH);
        if (startX + W > SW)
            W = SW - startX;
        if (startY + H > SH)
            H = SH - startY;
        if (W <= 0 || H <= 0)
            return false;

        m_source = MakeSubset(m_source, QRect(startX, startY, W, H));
        if (m_source.isNull() || !stillWanted())
            return false;
        m_surface = Surface::MakeRaster(W, H);
        return true;
    }

    void handBack()
    {
        const RunRecord &run = *m_run;
        m_result = m_host.applyTextureOverlay(m_result);
        checkAllocations(); // before the document takes a picture the overlay may have left half done
        if (run.Preview) {
            if (run.Generation == FPreviewGeneration.load() && m_host.hasPreviewBitmap() &&
                IsUsableRasterSize(m_viewWidth, m_viewHeight)) {
                QImage bitmap(m_viewWidth, m_viewHeight, kPixelFormat);
                bitmap.fill(0xFFFFFFFF);
                DrawImageRectHighQuality(bitmap, m_result, QRectF(m_result.rect()),
                                         QRectF(0, 0, m_viewWidth, m_viewHeight));
                m_host.setPreviewBitmap(bitmap);
            }
        } else if (!Cancel.load()) {
            m_host.setDocumentImage(m_result);
            m_host.saveHistory();
            m_host.redrawCanvas();
            m_outcome = RunOutcome::Done;
            releaseClaim();
        } else {
            m_outcome = RunOutcome::Cancelled;
        }
    }

    void finish()
    {
        if (!m_run->Preview) {
            try {
                RunOnUiThread([this] { releaseClaim(); });
            } catch (...) {
            }
        }
        m_result = QImage();
        m_surface.reset();
        m_source = QImage();
    }

    std::shared_ptr<const RunRecord> m_run;
    EffectHost &m_host;
    QImage m_source;
    std::unique_ptr<Surface> m_surface;
    QImage m_result;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    QSize m_pictureSize;
    uint64_t m_allocationFailuresAtStart = 0;
    RunOutcome m_outcome = RunOutcome::Failed;
};

} // namespace

void SetEffectHost(EffectHost *host)
{
    g_host.store(host);
}

EffectHost *CurrentEffectHost()
{
    return g_host.load();
}

void RunOnUiThread(const std::function<void()> &fn)
{
    EffectHost *host = CurrentEffectHost();
    if (!host || host->isUiThread()) {
        fn();
        return;
    }
    std::exception_ptr failure;
    host->runOnUiThread([&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

void ProcessEffect(int EffectNumber, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    EffectHost *host = CurrentEffectHost();
    if (!host)
        return;
    // Slider values run from 0 to 100; a body never sees anything else, whoever calls (bodies are only bounded
    // in time and memory within that range).
    auto run = std::make_shared<RunRecord>(RunRecord{EffectNumber, SliderRange(P1), SliderRange(P2), SliderRange(P3),
                                                     SliderRange(P4), SliderRange(P5), Preview, 0});
    if (host->documentImage().isNull()) {
        host->showMessage(Translate(QStringLiteral("No image loaded")));
        return;
    }
    if (!Preview && !qEnvironmentVariableIsSet("DRAWVISTA_SKIP_MEMORY_ESTIMATE")) {
        // Refused before anything is allocated when the run would not fit; the estimate errs on the large side.
        // (The variable lets the tests reach the checks inside a run.)
        const QSize size = host->sourceImage().size();
        const uint64_t need = EstimatedPeakBytes(EffectNumber, size), have = AvailableMemoryBytes();
        if (need > have) {
            g_lastOutcome.store(RunOutcome::OutOfMemory);
            host->showMessage(NotEnoughMemoryMessage(size) + QStringLiteral(": the effect needs about %1 MB and %2 MB are available.")
                                                                 .arg(need >> 20)
                                                                 .arg(have >> 20));
            return;
        }
    }
    if (!Preview) {
        std::unique_lock lock(EffectLock);
        const int running = FCurrentEffectNumber.load();
        if (running != -1) {
            lock.unlock(); // never hold the lock across a modal message
            host->showMessage(Translate(QStringLiteral("Please wait for ")) + QLatin1Char('"') + GetEffectName(running) +
                              QLatin1Char('"') + Translate(QStringLiteral(" to finish processing.")));
            return;
        }
        FCurrentEffectNumber.store(EffectNumber);
        run->Claim = g_claimSerial.fetch_add(1) + 1;
        g_currentClaim.store(run->Claim);
        g_lastOutcome.store(RunOutcome::Running);
    }
    run->Generation = Preview ? FPreviewGeneration.fetch_add(1) + 1 : 0;
    {
        std::lock_guard lock(EffectLock);
        EffectsShuttingDown = false;
    }
    g_activeWorkers.fetch_add(1);
    try {
        std::thread([run, host] {
            Worker(run, *host).run();
            g_activeWorkers.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had (memory or the process's thread limit): nothing ran, and the user is told.
        g_activeWorkers.fetch_sub(1);
        if (!Preview) {
            int expected = EffectNumber;
            FCurrentEffectNumber.compare_exchange_strong(expected, -1);
            g_lastOutcome.store(RunOutcome::OutOfMemory);
            host->showMessage(NotEnoughMemoryMessage(host->sourceImage().size()) + QLatin1Char('.'));
        }
    }
}

RunOutcome LastRunOutcome()
{
    return g_lastOutcome.load();
}

void PictureTooSmall(int minimumSide)
{
    throw EEffectTooSmall{minimumSide};
}

const QImage &RequireAllocated(const QImage &image)
{
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

void ProcessEffectOnSurface(const QImage &Source, Surface &Dest, int EffectNumber, int P1, int P2, int P3, int P4, int P5)
{
    ThreadIsPreview = false;
    const EffectDefinition *effect = FindEffect(EffectNumber);
    if (!effect || !effect->body)
        return;
    if (UsesBrushStep(EffectNumber))
        if (EffectHost *host = CurrentEffectHost())
            RunOnUiThread([host, EffectNumber] { host->prepareBrushes(EffectNumber); });
    effect->body(Source, Dest, SliderRange(P1), SliderRange(P2), SliderRange(P3), SliderRange(P4), SliderRange(P5), false);
}

bool IsEffectCancelled()
{
    if (ThreadIsPreview)
        return ThreadPreviewGeneration != FPreviewGeneration.load(std::memory_order_relaxed);
    return Cancel.load(std::memory_order_relaxed);
}

std::function<bool()> CancellationProbe()
{
    if (ThreadIsPreview)
        return [generation = ThreadPreviewGeneration] {
            return generation != FPreviewGeneration.load(std::memory_order_relaxed);
        };
    return [] { return Cancel.load(std::memory_order_relaxed); };
}

void CheckCancellation()
{
    if (IsEffectCancelled()) {
        // Hiding the bar releases the full run's claim: a superseded preview has no bar and no claim to give.
        if (!ThreadIsPreview)
            PostHideProgress();
        throw EEffectAborted{};
    }
}

void SafeUpdateProgress(int Percent)
{
    EffectHost *host = CurrentEffectHost();
    if (host && host->manualBrushOpen()) {
        if (TakeUpdateSlot(kManualBrushUpdateInterval))
            RunOnUiThread([Percent] { UpdateProgressBar(Percent); });
        return;
    }
    CheckCancellation();
    if (host && TakeUpdateSlot(kUpdateInterval))
        host->postToUiThread([Percent] { UpdateProgressBar(Percent); });
}

void SafeUpdatePreview(Surface *surface, int Percent)
{
    EffectHost *host = CurrentEffectHost();
    if (host && host->manualBrushOpen())
        return;
    if (ThreadIsPreview && ThreadPreviewGeneration != FPreviewGeneration.load(std::memory_order_relaxed))
        return;
    if (IsEffectCancelled())
        throw EEffectAborted{};
    ProgressPercent.store(Percent, std::memory_order_relaxed);
    if (host && TakeUpdateSlot(kUpdateInterval) && surface) {
        const QImage snapshot = MakeRasterCopy(surface->image());
        host->postToUiThread([host, snapshot, Percent] { host->showIntermediatePreview(snapshot, Percent); });
    }
}

void ShowPreviewImage(const QImage &Image, int Progress)
{
    EffectHost *host = CurrentEffectHost();
    // A manual-brush stroke's effect works on a region of the picture: its pictures are never the document's,
    // also after its panel was closed during the run.
    if (!host || host->manualBrushOpen() || host->manualBrushApplying())
        return;
    host->setDocumentImage(Image);
    host->redrawCanvas();
    if (Progress >= 0)
        UpdateProgressBar(Progress);
}

void UpdateProgressBar(int Percent)
{
    if (Percent < 0 || Percent > 100)
        FCurrentEffectNumber.store(-1);
    if (EffectHost *host = CurrentEffectHost())
        host->showProgress(Percent);
}

void StopEffectsForShutdown()
{
    std::lock_guard lock(EffectLock);
    EffectsShuttingDown = true;
}

int ActiveEffectWorkers()
{
    return g_activeWorkers.load();
}

bool WaitForEffectWorkers(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (g_activeWorkers.load() > 0) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void StartEffectWorker(std::function<void()> body)
{
    g_activeWorkers.fetch_add(1);
    std::thread([body = std::move(body)] {
        try {
            body();
        } catch (...) {
        }
        g_activeWorkers.fetch_sub(1);
    }).detach();
}

uint32_t ClaimEffectNumber(int EffectNumber)
{
    std::lock_guard lock(EffectLock);
    if (FCurrentEffectNumber.load() != -1)
        return 0;
    FCurrentEffectNumber.store(EffectNumber);
    const uint32_t claim = g_claimSerial.fetch_add(1) + 1;
    g_currentClaim.store(claim);
    return claim;
}

void ReleaseEffectClaim(uint32_t Claim, int EffectNumber)
{
    if (Claim == 0 || g_currentClaim.load() != Claim)
        return;
    int expected = EffectNumber;
    FCurrentEffectNumber.compare_exchange_strong(expected, -1);
}

uint32_t EffectTickNow()
{
    return g_tickSource.load()();
}

void SetEffectTickSourceForTesting(uint32_t (*source)())
{
    g_tickSource.store(source ? source : &SteadyTick);
}
