#include "effects/photolab/Orton.h"

#include "engine/Graphics.h"

#include <algorithm>

const EffectDefinition OrtonEffect{
    400, "Orton filter", "Orton filter",
    {{{"glow radius", 40}, {"exposure", 25}, {"strength of effect", 50}, {"vibrance", 50}, {"darken/lighten", 40}}},
    &ApplyOrton};

namespace {

class OrtonPass {
public:
    OrtonPass(int exposure, int strength, int vibrance, int L) : m_strength(strength), m_vibrance(vibrance)
    {
        // Darkening multiplies both layers by f, held in single precision (the product itself is exact in double);
        // lightening adds L to the sharp layer only; exposure then brightens the blurred one.
        const float f = float(L / 100.0 + 1.0);
        for (int c = 0; c < 256; ++c) {
            int s = c, b = c;
            if (L < 0) {
                s = b = ClampByte(RoundHalfEven(double(c) * double(f)));
            } else if (L > 0) {
                s = ClampByte(c + L);
            }
            if (exposure > 0)
                b = ClampByte(b * exposure / 200 + b);
            m_sharp[c] = s;
            m_blur[c] = b;
        }
    }

    void row(quint32 *dest, const quint32 *blur, int W) const
    {
        for (int x0 = 0; x0 < W; x0 += kChunk)
            chunk(dest + x0, blur + x0, std::min(kChunk, W - x0));
    }

private:
    static constexpr int kChunk = 64;

    // Table look-ups first, then the arithmetic channel by channel over the chunk, so that it vectorises.
    void chunk(quint32 *dest, const quint32 *blur, int n) const
    {
        int s[3][kChunk], b[3][kChunk];
        for (int i = 0; i < n; ++i) {
            const quint32 S = dest[i], B = blur[i];
            for (int ch = 0; ch < 3; ++ch) {
                s[ch][i] = m_sharp[(S >> (16 - 8 * ch)) & 255];
                b[ch][i] = m_blur[(B >> (16 - 8 * ch)) & 255];
            }
        }
        const int strength = m_strength;
        int out[3][kChunk];
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < n; ++i) {
                const int sv = s[ch][i];
                const int T = 255 - (255 - sv) * (255 - b[ch][i]) / 255; // screen
                out[ch][i] = ClampByte(sv + (T - sv) * strength / 100);
            }
        if (m_vibrance > 0) {
            const int gain = m_vibrance + 100;
            for (int i = 0; i < n; ++i) {
                const int K = (77 * out[0][i] + 150 * out[1][i] + 29 * out[2][i]) >> 8;
                for (int ch = 0; ch < 3; ++ch)
                    out[ch][i] = ClampByte(K + gain * (out[ch][i] - K) / 100);
            }
        }
        for (int i = 0; i < n; ++i) {
            const quint32 a = dest[i] >> 24;
            if (a <= 5)
                continue;
            // Colours are kept within the alpha so that the result stays a valid premultiplied pixel.
            const int A = int(a);
            dest[i] = a << 24 | quint32(std::min(out[0][i], A)) << 16 | quint32(std::min(out[1][i], A)) << 8 |
                      quint32(std::min(out[2][i], A));
        }
    }

    int m_sharp[256];
    int m_blur[256];
    int m_strength;
    int m_vibrance;
};

} // namespace

void ApplyOrton(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool /*Preview*/)
{
    if (Source.isNull())
        return;
    Dest.clearAndDraw(Source);
    const int W = std::min(Source.width(), Dest.width()), H = std::min(Source.height(), Dest.height());
    if (W == 0 || H == 0)
        return;

    const int C1 = std::clamp(P1, 0, 100), C2 = std::clamp(P2, 0, 100), C3 = std::clamp(P3, 0, 100),
              C4 = std::clamp(P4, 0, 100), C5 = std::clamp(P5, 0, 100);
    const QImage blurred = GaussianBlur(Source, float(C1), float(C1), TileMode::Clamp);
    const PixelView dest = Dest.peekPixels();
    const ConstPixelView blur = PeekPixels(blurred);
    if (!dest || !blur)
        return;

    const OrtonPass pass(C2, C3, C4, 2 * C5 - 100);
    // Every pixel depends only on itself and its blurred twin: rows spread over the pool.
    ParallelFor(0, H, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            pass.row(dest.row32(y), blur.row32(y), W);
    });
}
