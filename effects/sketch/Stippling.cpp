#include "effects/sketch/Stippling.h"

#include "effects/sketch/SketchSupport.h"
#include "engine/Graphics.h"

#include <memory>
#include <vector>

const EffectDefinition StipplingEffect{
    201, "Stippling", "Stippling",
    {{{"darkening", 50}, {"unused", 0}, {"unused", 0}, {"unused", 0}, {"unused", 0}}},
    &ApplyStippling};

using namespace sketch;

namespace {

// Brightness 0 … 1 of a stored pixel, computed in double precision and kept in single.
inline float Lum(quint32 p)
{
    return float((0.299 * Red(p) + 0.587 * Green(p) + 0.114 * Blue(p)) / 255.0);
}

} // namespace

void ApplyStippling(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    (void)P2, (void)P3, (void)P4, (void)P5;
    const QImage raster = WorkingRaster(Source);
    const ConstPixelView src = PeekPixels(raster);
    if (!src || src.width <= 0 || src.height <= 0)
        return;
    const int W = src.width, H = src.height;

    // The buffer the dots are made in; diffused error is held in it as an 8-bit grey.
    // Every pixel is copied in at once: no clearing first.
    const std::unique_ptr<quint32[]> buffer = std::make_unique_for_overwrite<quint32[]>(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        std::copy_n(src.row32(y), W, buffer.get() + size_t(y) * W);
    CheckCancellation(); // the set-up passes over a large picture take a while
    // The destination is shown by the preview service before the dots are drawn, and a surface's pixels start
    // undefined: clear it once, so the final draw lands on transparent.
    Dest.clear(0);

    const float T = float(double(P1) / 255.0);
    float E = 0.0f;
    int x = 0, y = 0;
    auto DiffuseError = [&](int dx, int dy) {
        const int tx = x + dx, ty = y + dy;
        if (tx < 0 || tx >= W || ty >= H)
            return;
        quint32 &p = buffer[size_t(ty) * W + size_t(tx)];
        const float v = std::clamp(Lum(p) + E, 0.0f, 1.0f);
        const int g = RoundHalfEven(v * 255.0f);
        p = (p & 0xFF000000u) | quint32(g) * 0x010101u;
    };

    for (y = 0; y < H; ++y) {
        if (y % 50 == 0)
            ReportProgress(Dest, Preview, RoundHalfEven(double(y) / double(std::max(1, H - 1)) * 100.0));
        quint32 *row = buffer.get() + size_t(y) * W;
        for (x = 0; x < W; ++x) {
            const float L = Lum(row[x]);
            const float Q = L >= T ? 1.0f : 0.0f;
            // Premultiplied white is the alpha itself: a partly transparent dot stays a valid pixel.
            const int a = Alpha(row[x]);
            const int v = std::min(int(Q * 255.0f), a);
            row[x] = quint32(a) << 24 | quint32(v) * 0x010101u;
            E = float((double(L) - double(Q)) / 8.0);
            DiffuseError(1, 0);
            DiffuseError(2, 0);
            DiffuseError(-1, 1);
            DiffuseError(0, 1);
            DiffuseError(1, 1);
            DiffuseError(0, 2);
        }
    }

    const PixelView dst = Dest.peekPixels();
    if (dst)
        for (int row = 0; row < H; ++row)
            std::copy_n(buffer.get() + size_t(row) * W, W, dst.row32(row));

    if (Preview) {
        LastUiUpdateTick.store(0, std::memory_order_relaxed);
        SafeUpdatePreview(&Dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}
