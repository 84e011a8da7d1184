// Every effect with a body: a 225 × 225 preview with default sliders and full runs at 2 and 12 megapixels.

#include "Bench.h"

#include "app/core/Document.h"
#include "engine/Graphics.h"

#include <QCoreApplication>

namespace {

void RunBody(const EffectDefinition &effect, const QImage &source, bool preview, const QImage &document = QImage())
{
    // A preview region is cut from the picture open in the document; some effects scale their work by the share.
    if (auto *host = dynamic_cast<Document *>(CurrentEffectHost()))
        host->FSkSourceImage = host->FSkImage = document.isNull() ? source : document;
    auto dest = Surface::MakeRaster(source.width(), source.height());
    const auto &s = effect.parameterSlots;
    ThreadIsPreview = preview;
    ThreadPreviewGeneration = FPreviewGeneration.load();
    Cancel.store(false);
    effect.body(source, *dest, s[0].defaultValue, s[1].defaultValue, s[2].defaultValue, s[3].defaultValue,
                s[4].defaultValue, preview);
    ThreadIsPreview = false;
    QCoreApplication::processEvents(); // the progress posts of the run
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
                      [&] { RunBody(*effect, preview, true, bench.photo2MP()); });
        const QImage &mp2 = bench.photo2MP();
        bench.measure(QStringLiteral("effect"), name, QStringLiteral("2 MP"), qint64(mp2.width()) * mp2.height(),
                      [&] { RunBody(*effect, mp2, false); });
        if (bench.include12MP()) {
            const QImage &mp12 = bench.photo12MP();
            bench.measure(QStringLiteral("effect"), name, QStringLiteral("12 MP"), qint64(mp12.width()) * mp12.height(),
                          [&] { RunBody(*effect, mp12, false); });
        }
    }
}
