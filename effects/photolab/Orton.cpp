#include "effects/photolab/Orton.h"

#include "engine/Graphics.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

const EffectDefinition OrtonEffect{
    400, "Orton filter", "Orton filter",
    {{{"glow radius", 40}, {"exposure", 25}, {"strength of effect", 50}, {"vibrance", 50}, {"darken/lighten", 40}}},
    &ApplyOrton};

namespace {

class OrtonPass {
public:
    OrtonPass(int exposure, int strength, int vibrance, int L) : m_vibrance(vibrance)
    {
        // Darkening multiplies both layers by f, held in single precision (the product itself is exact in double);
        // lightening adds L to the sharp layer only; exposure then brightens the blurred one.
        const float f = float(L / 100.0 + 1.0);
        int sharp[256], blur[256];
        for (int c = 0; c < 256; ++c) {
            int s = c, b = c;
            if (L < 0) {
                s = b = ClampByte(RoundHalfEven(double(c) * double(f)));
            } else if (L > 0) {
                s = ClampByte(c + L);
            }
            if (exposure > 0)
                b = ClampByte(b * exposure / 200 + b);
            sharp[c] = s;
            blur[c] = b;
        }
        // Up to the strength step a channel depends only on its sharp and blurred bytes: one table of all pairs.
        m_mix.resize(256 * 256);
        for (int S = 0; S < 256; ++S)
            for (int B = 0; B < 256; ++B) {
                const int s = sharp[S], b = blur[B];
                const int T = 255 - (255 - s) * (255 - b) / 255; // screen
                m_mix[size_t(S * 256 + B)] = uchar(ClampByte(s + (T - s) * strength / 100));
            }
    }

    // One row: sharp pixels from src, blurred ones from blur (either may be dest itself), results into dest.
    void row(const quint32 *src, const quint32 *blur, quint32 *dest, int W) const
    {
        for (int x0 = 0; x0 < W; x0 += kChunk)
            chunk(src + x0, blur + x0, dest + x0, std::min(kChunk, W - x0));
    }

private:
    static constexpr int kChunk = 64;

    // Table look-ups first, then the saturation channel by channel over the chunk, so that it vectorises.
    VECTOR_CLONES void chunk(const quint32 *src, const quint32 *blur, quint32 *dest, int n) const
    {
        const uchar *mix = m_mix.data();
        int out[3][kChunk];
        for (int i = 0; i < n; ++i) {
            const quint32 S = src[i], B = blur[i];
            out[0][i] = mix[(S >> 8 & 0xFF00u) | (B >> 16 & 255u)];
            out[1][i] = mix[(S & 0xFF00u) | (B >> 8 & 255u)];
            out[2][i] = mix[(S << 8 & 0xFF00u) | (B & 255u)];
        }
        if (m_vibrance > 0) {
            const int gain = m_vibrance + 100;
            for (int i = 0; i < n; ++i) {
                const int K = (77 * out[0][i] + 150 * out[1][i] + 29 * out[2][i]) >> 8;
                for (int ch = 0; ch < 3; ++ch)
                    out[ch][i] = ClampByte(K + gain * (out[ch][i] - K) / 100);
            }
        }
        // Colours are kept within the alpha so that the result stays a valid premultiplied pixel; pixels with
        // alpha 5 or less keep their bytes.
        for (int i = 0; i < n; ++i) {
            const quint32 S = src[i];
            const int a = int(S >> 24);
            const quint32 glow = quint32(a) << 24 | quint32(std::min(out[0][i], a)) << 16 |
                                 quint32(std::min(out[1][i], a)) << 8 | quint32(std::min(out[2][i], a));
            dest[i] = a <= 5 ? S : glow;
        }
    }

    std::vector<uchar> m_mix; // sharp byte × 256 + blurred byte → channel after screen and strength
    int m_vibrance;
};

} // namespace

void ApplyOrton(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool /*Preview*/)
{
    if (Source.isNull())
        return;
    // Dest starts as the plain copy of the source. With the same size and format that copy is made by the pixel
    // pass itself, which reads the sharp pixels straight from the source.
    const ConstPixelView src = Source.size() == Dest.size() ? PeekPixels(Source) : ConstPixelView{};
    if (!src)
        Dest.clearAndDraw(Source);
    const int W = std::min(Source.width(), Dest.width()), H = std::min(Source.height(), Dest.height());
    const PixelView dest = Dest.peekPixels();
    if (W == 0 || H == 0 || !dest)
        return;

    const int C1 = std::clamp(P1, 0, 100), C2 = std::clamp(P2, 0, 100), C3 = std::clamp(P3, 0, 100),
              C4 = std::clamp(P4, 0, 100), C5 = std::clamp(P5, 0, 100);
    // With the source's own layout the glow is blurred straight into Dest, and the pass below mixes it there in
    // place (each chunk reads its blurred pixels before writing them); else into a picture of its own.
    QImage blurred;
    ConstPixelView blur;
    if (src && Source.format() == kPixelFormat && GaussianBlurInto(src, dest, float(C1), float(C1), TileMode::Clamp))
        blur = ConstPixelView{dest.pixels, dest.rowBytes, dest.width, dest.height};
    else
        blur = PeekPixels(blurred = GaussianBlur(Source, float(C1), float(C1), TileMode::Clamp));
    if (!blur) {
        if (src) // the plain copy
            for (int y = 0; y < H; ++y)
                std::memcpy(dest.row(y), src.row(y), size_t(W) * 4);
        return;
    }

    CheckCancellation(); // the blur runs uninterrupted
    const OrtonPass pass(C2, C3, C4, 2 * C5 - 100);
    // Every pixel depends only on itself and its blurred twin: rows spread over the pool, which stop once the
    // run is cancelled (it then hands nothing back).
    const std::function<bool()> stop = CancellationProbe();
    ParallelFor(0, H, [&](int first, int last) {
        for (int y = first; y < last && !stop(); ++y)
            pass.row(src ? src.row32(y) : dest.row32(y), blur.row32(y), dest.row32(y), W);
    });
    CheckCancellation();
}
