#include "effects/painting/EdgeLayer.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The stroke direction for a gradient, worked out once per (Gx, Gy) pair met: the trigonometry is the costly part
// of the pass and photos repeat the same small gradients over and over.
class DirectionCache {
public:
    DirectionCache() : m_known(kSide * kSide, 0), m_cos(kSide * kSide), m_sin(kSide * kSide) {}

    void get(int Gx, int Gy, double &c, double &s)
    {
        const size_t index = size_t(Gy + 255) * kSide + size_t(Gx + 255);
        if (!m_known[index]) {
            // Across the gradient, that is along the edge.
            const double theta = Gx != 0 ? std::atan(double(Gy) / double(Gx)) + 1.5707 : 3.14159;
            m_cos[index] = std::cos(theta);
            m_sin[index] = std::sin(theta);
            m_known[index] = 1;
        }
        c = m_cos[index];
        s = m_sin[index];
    }

private:
    static constexpr size_t kSide = 511;
    std::vector<uint8_t> m_known;
    std::vector<double> m_cos, m_sin;
};

inline int Luminance(quint32 p)
{
    return (30 * int((p >> 16) & 255) + 59 * int((p >> 8) & 255) + 11 * int(p & 255)) / 100;
}

// Darkens the layer pixel at (px, py) by Dark. Subtractions clamped at 0 add up the same in any order, so the
// layer does not depend on the order of the strokes.
inline void Darken(const PixelView &layer, int px, int py, int Dark, bool transparent)
{
    quint32 &pixel = layer.row32(py)[px];
    quint32 p = pixel;
    if (transparent && (p >> 24) == 0)
        p = 0xFFFFFFFFu;
    const int B = std::max(0, int(p & 255) - Dark);
    const int G = std::max(0, int((p >> 8) & 255) - Dark);
    const int R = std::max(0, int((p >> 16) & 255) - Dark);
    const quint32 alpha = transparent ? 0xFF000000u : (p & 0xFF000000u);
    pixel = alpha | quint32(R) << 16 | quint32(G) << 8 | quint32(B);
}

// Paints the strokes of `pixels` (W × H, kPixelFormat) into `layer` (same size, already cleared).
void PaintStrokes(const ConstPixelView &pixels, const PixelView &layer, bool transparent, int Threshold, int Darkness,
                  int Length)
{
    const int W = pixels.width, H = pixels.height;
    // Luminance plane, rows in parallel (each row is independent).
    std::vector<uint8_t> lum(size_t(W) * size_t(H));
    ParallelFor(0, H, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const quint32 *row = pixels.row32(y);
            uint8_t *out = lum.data() + size_t(y) * W;
            for (int x = 0; x < W; ++x)
                out[x] = uint8_t(Luminance(row[x]));
        }
    });

    const int darkOffset = (150 - Darkness) / 4;
    DirectionCache directions;
    for (int y = 1; y <= H - 2; ++y) {
        const uint8_t *up = lum.data() + size_t(y - 1) * W;
        const uint8_t *mid = up + W;
        const uint8_t *down = mid + W;
        for (int x = 1; x <= W - 2; ++x) {
            const int TL = up[x - 1], T = up[x], TR = up[x + 1];
            const int L = mid[x - 1], Rt = mid[x + 1];
            const int BL = down[x - 1], Bm = down[x], BR = down[x + 1];
            const int Gx = std::clamp((TL + 2 * L + BL - TR - 2 * Rt - BR) / 4, -255, 255);
            const int Gy = std::clamp((TL + 2 * T + TR - BL - 2 * Bm - BR) / 4, -255, 255);
            const int ax = std::abs(Gx), ay = std::abs(Gy);
            const int Mag = (ax + ay) / 2;
            if (Mag < Threshold || std::abs(ax - ay) <= 1)
                continue;
            const int64_t Count = int64_t(Mag / 4) * Length / 50;
            if (Count <= 0)
                continue;
            const int64_t darkBase = int64_t(Mag / 2) * Length / 50 - darkOffset;
            double c, s;
            directions.get(Gx, Gy, c, s);
            for (int64_t j = 0; j <= Count; ++j) {
                const int64_t Dark = darkBase - j;
                if (Dark <= 0)
                    break;
                const double dxf = std::floor(double(j) * c), dyf = std::floor(double(j) * s);
                // Past the picture on both sides, every later point is too.
                if (std::abs(dxf) > W + 1.0 || std::abs(dyf) > H + 1.0)
                    break;
                const int dx = int(dxf), dy = int(dyf);
                const int dark = int(std::min<int64_t>(Dark, 255));
                if (x - dx >= 0 && x - dx < W && y - dy >= 0 && y - dy < H)
                    Darken(layer, x - dx, y - dy, dark, transparent);
                if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H)
                    Darken(layer, x + dx, y + dy, dark, transparent);
            }
        }
    }
}

} // namespace

void DrawEdgeStrokes(const QImage &Source, Surface &Target, int Threshold, int Darkness, int Length)
{
    if (Threshold < 1)
        Threshold = 24;
    Darkness = std::clamp(Darkness, 0, 255);
    if (Length < 1)
        Length = 60;

    Target.clear(0);
    // The source's own pixels when they are already in the working format; a converted copy otherwise.
    const QImage copy = Source.format() == kPixelFormat ? Source : MakeRasterCopy(Source);
    const ConstPixelView pixels = PeekPixels(copy);
    if (!pixels || pixels.width <= 2 || pixels.height <= 2)
        return;
    const int W = pixels.width, H = pixels.height;

    bool transparent = false;
    for (int y = 0; y < H && !transparent; ++y) {
        const quint32 *row = pixels.row32(y);
        for (int x = 0; x < W; ++x)
            if ((row[x] >> 24) != 255) {
                transparent = true;
                break;
            }
    }
    const QRgb background = transparent ? 0u : 0xFFFFFFFFu;

    // Drawn onto a transparent target at (0, 0), the layer is a plain copy: paint straight into a target of the
    // same size.
    if (Target.width() == W && Target.height() == H) {
        Target.clear(background);
        const PixelView layer = Target.peekPixels();
        if (layer)
            PaintStrokes(pixels, layer, transparent, Threshold, Darkness, Length);
        return;
    }
    auto layerSurface = Surface::MakeRaster(W, H);
    if (!layerSurface)
        return;
    layerSurface->clear(background);
    const PixelView layer = layerSurface->peekPixels();
    if (!layer)
        return;
    PaintStrokes(pixels, layer, transparent, Threshold, Darkness, Length);
    QPainter painter(&Target.image());
    painter.drawImage(0, 0, layerSurface->image());
}

void EdgeLayerOverlay(const QImage &Source, Surface &Dest, int Threshold, int Darkness, int Length, int Mode, int Amount)
{
    if (Source.isNull() || Source.width() <= 0 || Source.height() <= 0)
        return;
    const int opacity = std::clamp(Amount, 0, 100);
    if (opacity == 0)
        return; // a layer drawn at no opacity changes nothing
    auto layer = Surface::MakeRaster(Source.width(), Source.height());
    if (!layer)
        return;
    DrawEdgeStrokes(Source, *layer, Threshold, Darkness, Length);

    QPainter painter(&Dest.image());
    painter.setCompositionMode(Mode == 1   ? QPainter::CompositionMode_Darken
                               : Mode == 2 ? QPainter::CompositionMode_Overlay
                                           : QPainter::CompositionMode_Multiply);
    painter.setOpacity(opacity / 100.0);
    painter.drawImage(0, 0, layer->image());
}
