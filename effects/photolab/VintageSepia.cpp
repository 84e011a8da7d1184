#include "effects/photolab/VintageSepia.h"

#include "effects/photolab/FilmLook.h"
#include "engine/Graphics.h"

#include <algorithm>

const EffectDefinition VintageSepiaEffect{
    403, "Retro film", "Vintage / Sepia",
    {{{"saturation", 30}, {"warmth", 35}, {"contrast", 60}, {"grain", 20}, {"vignette", 25}}},
    &ApplyVintageSepia};

VintageSepiaSettings VintageSepiaSettingsFor(int P1, int P2, int P3, int P4, int P5)
{
    const int C1 = std::clamp(P1, 0, 100), C2 = std::clamp(P2, 0, 100), C3 = std::clamp(P3, 0, 100),
              C4 = std::clamp(P4, 0, 100), C5 = std::clamp(P5, 0, 100);
    VintageSepiaSettings s;
    s.Sat = float(C1 / 100.0 * 1.5 + 0.5);
    s.Warm = float(C2 / 100.0 * 0.1 - 0.04);
    s.Con = float(C3 / 100.0 * 0.8 + 0.8);
    s.GrainAmp = RoundHalfEven(C4 * 0.408);
    s.Vignette = C5;
    return s;
}

namespace {

// Channel byte of an opaque pixel as a fraction.
struct UnitTable {
    float v[256];
    UnitTable()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = float(i / 255.0);
    }
};
const UnitTable kUnit;

class RetroLook {
public:
    RetroLook(const VintageSepiaSettings &s, int W, int H) : m_s(s), m_vignette(W, H, s.Vignette)
    {
        m_offR = 0.03f + s.Warm;
        m_offG = 0.01f + s.Warm * 0.4f;
        m_offB = 0.05f - s.Warm * 0.5f;
    }

    void toneRow(quint32 *row, int W, int y) const
    {
        for (int x0 = 0; x0 < W; x0 += kChunk)
            toneChunk(row + x0, std::min(kChunk, W - x0), x0, y);
    }

private:
    static constexpr int kChunk = 64;

    // Channel by channel over a chunk, so that the floating-point steps vectorise across pixels; every pixel
    // still goes through exactly the same operations.
    void toneChunk(quint32 *px, int n, int x0, int y) const
    {
        float r[kChunk], g[kChunk], b[kChunk];
        for (int i = 0; i < n; ++i) {
            const quint32 p = px[i];
            const int A = int(p >> 24), R = int((p >> 16) & 255), G = int((p >> 8) & 255), B = int(p & 255);
            if (A == 255) {
                r[i] = kUnit.v[R];
                g[i] = kUnit.v[G];
                b[i] = kUnit.v[B];
            } else if (A >= 5) {
                r[i] = float(R * 255.0 / A / 255.0);
                g[i] = float(G * 255.0 / A / 255.0);
                b[i] = float(B * 255.0 / A / 255.0);
            } else {
                r[i] = g[i] = b[i] = 0; // left unchanged below
            }
        }

        const float sat = m_s.Sat, con = m_s.Con, offR = m_offR, offG = m_offG, offB = m_offB;
        int R2[kChunk], G2[kChunk], B2[kChunk];
        for (int i = 0; i < n; ++i) {
            float u = std::clamp(1.12f * r[i] + 0.05f * g[i] - 0.02f * b[i] + offR, 0.0f, 1.0f);
            float v = std::clamp(-0.02f * r[i] + 1.0f * g[i] + 0.05f * b[i] + offG, 0.0f, 1.0f);
            float w = std::clamp(-0.04f * r[i] - 0.04f * g[i] + 0.9f * b[i] + offB, 0.0f, 1.0f);
            const float grey = 0.299f * u + 0.587f * v + 0.114f * w;
            u = std::clamp(grey + (u - grey) * sat, 0.0f, 1.0f);
            v = std::clamp(grey + (v - grey) * sat, 0.0f, 1.0f);
            w = std::clamp(grey + (w - grey) * sat, 0.0f, 1.0f);
            u = std::clamp((u - 0.5f) * con + 0.5f, 0.0f, 1.0f);
            v = std::clamp((v - 0.5f) * con + 0.5f, 0.0f, 1.0f);
            w = std::clamp((w - 0.5f) * con + 0.5f, 0.0f, 1.0f);
            R2[i] = int(RoundHalfEvenNonNegative(u * 255.0f));
            G2[i] = int(RoundHalfEvenNonNegative(v * 255.0f));
            B2[i] = int(RoundHalfEvenNonNegative(w * 255.0f));
        }

        if (m_s.GrainAmp > 0) {
            const int amp = m_s.GrainAmp;
            for (int i = 0; i < n; ++i) {
                const int noise = GrainNoise(x0 + i, y) * amp / 256;
                R2[i] = ClampByte(R2[i] + noise);
                G2[i] = ClampByte(G2[i] + noise);
                B2[i] = ClampByte(B2[i] + noise);
            }
        }

        if (m_vignette.active())
            for (int i = 0; i < n; ++i)
                m_vignette.apply(x0 + i, y, R2[i], G2[i], B2[i]);

        for (int i = 0; i < n; ++i) {
            const quint32 p = px[i];
            const int a = int(p >> 24);
            if (a < 5)
                continue;
            int R = R2[i], G = G2[i], B = B2[i];
            if (a < 255) {
                R = R * a / 255;
                G = G * a / 255;
                B = B * a / 255;
            }
            px[i] = quint32(a) << 24 | quint32(ClampByte(R)) << 16 | quint32(ClampByte(G)) << 8 | quint32(ClampByte(B));
        }
    }

    VintageSepiaSettings m_s;
    Vignette m_vignette;
    float m_offR = 0, m_offG = 0, m_offB = 0;
};

} // namespace

void ApplyVintageSepia(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    if (Source.isNull())
        return;
    Dest.clearAndDraw(Source);

    const int W = std::min(Source.width(), Dest.width()), H = std::min(Source.height(), Dest.height());
    const PixelView pixels = Dest.peekPixels();
    if (W == 0 || H == 0 || !pixels)
        return;
    // The vignette follows the source's size (a preview region's own centre and diagonal).
    const RetroLook look(VintageSepiaSettingsFor(P1, P2, P3, P4, P5), Source.width(), Source.height());

    // Rows are independent: each band of 64 rows is spread over the pool, and between bands the body thread
    // tests for cancellation and reports progress, in row order.
    constexpr int kBand = 64;
    for (int y0 = 0; y0 < H; y0 += kBand) {
        if (!Preview) {
            if (IsEffectCancelled())
                return;
            SafeUpdateProgress(y0 * 100 / H);
        }
        ParallelFor(y0, std::min(y0 + kBand, H), [&](int first, int last) {
            for (int y = first; y < last; ++y)
                look.toneRow(pixels.row32(y), W, y);
        });
    }
}
