#include "effects/photolab/VintageSepia.h"

#include "effects/photolab/FilmLook.h"
#include "engine/Graphics.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cstring>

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

// v limited to 0 … 1, written as min and max so that it vectorises.
inline float Unit(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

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
    VECTOR_CLONES void toneChunk(quint32 *px, int n, int x0, int y) const
    {
        // Fractions c / 255 from a table; partly transparent pixels are unpremultiplied in double precision
        // afterwards.
        float r[kChunk], g[kChunk], b[kChunk];
        quint32 allAlpha = 0xFF000000u;
        for (int i = 0; i < n; ++i) {
            const quint32 p = px[i];
            r[i] = kUnit.v[(p >> 16) & 255];
            g[i] = kUnit.v[(p >> 8) & 255];
            b[i] = kUnit.v[p & 255];
            allAlpha &= p;
        }
        if (allAlpha < 0xFF000000u)
            for (int i = 0; i < n; ++i) {
                const quint32 p = px[i];
                const int A = int(p >> 24);
                if (A >= 5 && A < 255) {
                    r[i] = float(int((p >> 16) & 255) * 255.0 / A / 255.0);
                    g[i] = float(int((p >> 8) & 255) * 255.0 / A / 255.0);
                    b[i] = float(int(p & 255) * 255.0 / A / 255.0);
                }
            }

        const float sat = m_s.Sat, con = m_s.Con, offR = m_offR, offG = m_offG, offB = m_offB;
        int R2[kChunk], G2[kChunk], B2[kChunk];
        for (int i = 0; i < n; ++i) {
            float u = Unit(1.12f * r[i] + 0.05f * g[i] - 0.02f * b[i] + offR);
            float v = Unit(-0.02f * r[i] + 1.0f * g[i] + 0.05f * b[i] + offG);
            float w = Unit(-0.04f * r[i] - 0.04f * g[i] + 0.9f * b[i] + offB);
            const float grey = 0.299f * u + 0.587f * v + 0.114f * w;
            u = Unit(grey + (u - grey) * sat);
            v = Unit(grey + (v - grey) * sat);
            w = Unit(grey + (w - grey) * sat);
            u = Unit((u - 0.5f) * con + 0.5f);
            v = Unit((v - 0.5f) * con + 0.5f);
            w = Unit((w - 0.5f) * con + 0.5f);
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
            m_vignette.applyRow(x0, y, n, R2, G2, B2);

        // Re-premultiplied (a no-op at alpha 255) and stored; pixels with alpha below 5 keep their bytes.
        for (int i = 0; i < n; ++i) {
            const quint32 p = px[i];
            const int a = int(p >> 24);
            const quint32 toned = quint32(a) << 24 | quint32(ClampByte(int(quint32(R2[i]) * quint32(a) / 255u))) << 16 |
                                  quint32(ClampByte(int(quint32(G2[i]) * quint32(a) / 255u))) << 8 | quint32(ClampByte(int(quint32(B2[i]) * quint32(a) / 255u)));
            px[i] = a < 5 ? p : toned;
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
    // Clearing and drawing the source is a plain copy when it has Dest's size and format: each row is then
    // copied by the pass that tones it, while it is in the cache.
    const ConstPixelView src = Source.size() == Dest.size() ? PeekPixels(Source) : ConstPixelView{};
    if (!src)
        Dest.clearAndDraw(Source);

    const int W = std::min(Source.width(), Dest.width()), H = std::min(Source.height(), Dest.height());
    const PixelView pixels = Dest.peekPixels();
    if (W == 0 || H == 0 || !pixels)
        return;
    // The vignette follows the source's size (a preview region's own centre and diagonal).
    const RetroLook look(VintageSepiaSettingsFor(P1, P2, P3, P4, P5), Source.width(), Source.height());
    auto copyRow = [&](int y) {
        if (src)
            std::memcpy(pixels.row(y), src.row(y), size_t(W) * 4);
    };

    // Rows are independent: each band of 64 rows is spread over the pool, and between bands the body thread
    // tests for cancellation and reports progress, in row order.
    constexpr int kBand = 64;
    for (int y0 = 0; y0 < H; y0 += kBand) {
        if (!Preview) {
            // When the run stops here, the rows not yet toned keep the plain copy.
            if (IsEffectCancelled()) {
                for (int y = y0; y < H; ++y)
                    copyRow(y);
                return;
            }
            try {
                SafeUpdateProgress(y0 * 100 / H);
            } catch (...) {
                for (int y = y0; y < H; ++y)
                    copyRow(y);
                throw;
            }
        }
        ParallelFor(y0, std::min(y0 + kBand, H), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                copyRow(y);
                look.toneRow(pixels.row32(y), W, y);
            }
        });
    }
}
