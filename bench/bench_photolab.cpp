// The photo-lab effects on the 12-megapixel photo (2 MP with --no-12mp), each beside the engine blur it is
// built on: Orton's glow is a clamped blur of sigma 40 at the defaults, Adjustments' "blur/sharpen" 0 a decal blur
// of sigma 10, Sepia's a clamped blur of sigma 0.94. Prints how many memory passes each effect costs beyond its blur.

#include "Bench.h"

#include "engine/Graphics.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void RunEffect(int number, const QImage &source, std::array<int, 5> p)
{
    const EffectDefinition *effect = FindEffect(number);
    if (!effect || !effect->body)
        return;
    auto dest = Surface::MakeRaster(source.width(), source.height());
    ThreadIsPreview = false;
    Cancel.store(false);
    effect->body(source, *dest, p[0], p[1], p[2], p[3], p[4], false);
    QCoreApplication::processEvents(); // the progress posts of the run
}

std::array<int, 5> Defaults(int number)
{
    std::array<int, 5> p{};
    if (const EffectDefinition *effect = FindEffect(number))
        for (size_t i = 0; i < 5; ++i)
            p[i] = effect->parameterSlots[i].defaultValue;
    return p;
}

} // namespace

BENCH_CASE(PhotoLab)
{
    const QImage &photo = bench.include12MP() ? bench.photo12MP() : bench.photo2MP();
    const QString size = bench.include12MP() ? QStringLiteral("12 MP") : QStringLiteral("2 MP");
    const qint64 pixels = qint64(photo.width()) * photo.height();
    const double passMs = bench.memoryPassMs(pixels);
    QImage keep;

    // The best time of the row just measured, or −1 when --only left it out.
    auto timed = [&](const QString &name, const std::function<void()> &work) {
        const size_t before = bench.rows().size();
        bench.measure(QStringLiteral("photolab"), name, size, pixels, work);
        return bench.rows().size() > before ? bench.rows().back().ms : -1.0;
    };
    auto beyond = [&](const char *what, double effectMs, double blurMs) {
        if (effectMs >= 0 && blurMs >= 0)
            std::fprintf(stderr, "  %s: engine blur + %.1f memory passes (%.1f ms + %.1f ms)\n", what,
                         (effectMs - blurMs) / passMs, blurMs, effectMs - blurMs);
    };

    const std::array<int, 5> orton = Defaults(400), adjust = Defaults(401), retro = Defaults(403);
    const double ortonMs = timed(QStringLiteral("Orton filter, defaults"), [&] { RunEffect(400, photo, orton); });
    const double blur40 = timed(QStringLiteral("engine blur clamp sigma 40"),
                                [&] { keep = GaussianBlur(photo, 40, 40, TileMode::Clamp); });
    beyond("Orton filter", ortonMs, blur40);

    timed(QStringLiteral("Adjustments, defaults (sharpen)"), [&] { RunEffect(401, photo, adjust); });
    const double adjustBlurMs = timed(QStringLiteral("Adjustments, blur/sharpen 0"),
                                      [&] { RunEffect(401, photo, {adjust[0], adjust[1], adjust[2], adjust[3], 0}); });
    const double blur10 = timed(QStringLiteral("engine blur decal sigma 10"),
                                [&] { keep = GaussianBlur(photo, 10, 10, TileMode::Decal); });
    beyond("Adjustments with blur", adjustBlurMs, blur10);

    timed(QStringLiteral("Retro film, defaults"), [&] { RunEffect(403, photo, retro); });
    // Sepia's "blur" slot at 25: sigma 25 × 0.0375, the exact kernel.
    const std::array<int, 5> sepia = Defaults(402);
    const double sepiaMs = timed(QStringLiteral("Sepia, defaults"), [&] { RunEffect(402, photo, sepia); });
    const float sepiaSigma = float(sepia[4]) * 0.0375f;
    const double blurSepia = timed(QStringLiteral("engine blur clamp sigma %1").arg(sepiaSigma, 0, 'f', 2),
                                   [&] { keep = GaussianBlur(photo, sepiaSigma, sepiaSigma, TileMode::Clamp); });
    beyond("Sepia", sepiaMs, blurSepia);
}
