#include "effects/photolab/Sepia.h"

#include "effects/photolab/FilmLook.h"
#include "engine/Graphics.h"
#include "engine/VectorClones.h"

#include <QPainter>
#include <mutex>
#include <unordered_map>

const EffectDefinition SepiaEffect{
    402, "Vintage / Sepia", "Sepia",
    {{{"color intensity", 0}, {"strength of effect", 70}, {"vignette", 50}, {"grain", 50}, {"blur", 25}}},
    &ApplySepia};

namespace {

inline int Lum(int r, int g, int b)
{
    return (r * 77 + g * 150 + b * 29) >> 8;
}

// The mean luminance of a grain texture. The built-in texture never changes, so the mean is kept per picture.
int TextureMean(const QImage &texture)
{
    static std::mutex lock;
    static std::unordered_map<qint64, int> means;
    {
        std::lock_guard guard(lock);
        if (auto found = means.find(texture.cacheKey()); found != means.end())
            return found->second;
    }
    const ConstPixelView view = PeekPixels(texture);
    qint64 sum = 0;
    for (int y = 0; y < view.height; ++y) {
        const quint32 *row = view.row32(y);
        for (int x = 0; x < view.width; ++x)
            sum += Lum(int((row[x] >> 16) & 255), int((row[x] >> 8) & 255), int(row[x] & 255));
    }
    const int mean = int(sum / (qint64(view.width) * view.height));
    std::lock_guard guard(lock);
    means.emplace(texture.cacheKey(), mean);
    return mean;
}

struct ToneSettings {
    int T1, T2, C4, GrainAmp, TexMean;
    const Vignette *vignette;
};

// One row in chunks: the pixels are spread into channel arrays so the toning, grain and vignette loops
// vectorise; only chunks holding partly transparent pixels take the scalar un-premultiplying.
// The row is read from `from` and written to `row` (the same row or the destination's).
VECTOR_CLONES void ToneRow(const quint32 *from, quint32 *row, int W, int y, const quint32 *texRow, int texWidth,
                           const ToneSettings &s)
{
    const int T1 = s.T1, T2 = s.T2, C4 = s.C4, GrainAmp = s.GrainAmp, TexMean = s.TexMean;
    const bool grain = C4 > 0;
    const Vignette &vignette = *s.vignette;
    constexpr int kChunk = 256;
    int a[kChunk], r[kChunk], g[kChunk], b[kChunk], texLum[kChunk];
    int texX = texWidth > 0 ? 0 : -1;
    for (int x0 = 0; x0 < W; x0 += kChunk) {
        const int n = std::min(kChunk, W - x0);
        const quint32 *in = from + x0;
        quint32 *px = row + x0;
        int allOpaque = 255;
        for (int i = 0; i < n; ++i) {
            const quint32 p = in[i];
            a[i] = int(p >> 24);
            r[i] = int((p >> 16) & 255);
            g[i] = int((p >> 8) & 255);
            b[i] = int(p & 255);
            allOpaque &= a[i];
        }
        if (allOpaque != 255)
            for (int i = 0; i < n; ++i)
                if (a[i] >= 5 && a[i] != 255) {
                    r[i] = r[i] * 255 / a[i];
                    g[i] = g[i] * 255 / a[i];
                    b[i] = b[i] * 255 / a[i];
                }
        if (texRow) {
            for (int i = 0; i < n; ++i) {
                const quint32 t = texRow[texX];
                texLum[i] = Lum(int((t >> 16) & 255), int((t >> 8) & 255), int(t & 255)) - TexMean;
                if (++texX == texWidth)
                    texX = 0;
            }
        }
        for (int i = 0; i < n; ++i) {
            const int L = Lum(r[i], g[i], b[i]);
            const int r1 = L + (r[i] - L) * T1 / 256, g1 = L + (g[i] - L) * T1 / 256, b1 = L + (b[i] - L) * T1 / 256;
            const int sr = std::min((r1 * 112 + g1 * 195 + b1 * 50) >> 8, 255);
            const int sg = std::min((r1 * 86 + g1 * 170 + b1 * 42) >> 8, 255);
            const int sb = (r1 * 56 + g1 * 117 + b1 * 26) >> 8;
            r[i] = r1 + (sr - r1) * T2 / 256;
            g[i] = g1 + (sg - g1) * T2 / 256;
            b[i] = b1 + (sb - b1) * T2 / 256;
        }
        if (grain) {
            for (int i = 0; i < n; ++i) {
                int noise = GrainNoise(x0 + i, y) * GrainAmp / 256;
                if (texRow)
                    noise += texLum[i] * C4 / 100;
                r[i] = ClampByte(r[i] + noise);
                g[i] = ClampByte(g[i] + noise);
                b[i] = ClampByte(b[i] + noise);
            }
        }
        if (vignette.active())
            vignette.applyRow(x0, y, n, r, g, b);
        if (allOpaque == 255) {
            // × 255 / 255 gives the value back: an opaque chunk needs no division.
            for (int i = 0; i < n; ++i)
                px[i] = 0xFF000000u | quint32(ClampByte(r[i])) << 16 | quint32(ClampByte(g[i])) << 8 | quint32(ClampByte(b[i]));
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const int R = ClampByte(r[i] * a[i] / 255), G = ClampByte(g[i] * a[i] / 255),
                      B = ClampByte(b[i] * a[i] / 255);
            const quint32 toned = quint32(a[i]) << 24 | quint32(R) << 16 | quint32(G) << 8 | quint32(B);
            px[i] = a[i] < 5 ? in[i] : toned;
        }
    }
}

} // namespace

void ApplySepia(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    if (Source.isNull())
        return;
    const int C1 = std::clamp(P1, 0, 100), C2 = std::clamp(P2, 0, 100), C3 = std::clamp(P3, 0, 100),
              C4 = std::clamp(P4, 0, 100), C5 = std::clamp(P5, 0, 100);
    const int T1 = C1 * 256 / 100, T2 = C2 * 256 / 100;
    const int GrainAmp = RoundHalfEven(double(C4) * 0.306);
    const float BlurSigma = float(C5) * 0.0375f;

    QImage texture;
    int TexMean = 0;
    if (C4 > 0) {
        if (EffectHost *host = CurrentEffectHost())
            texture = host->resourcePicture(QStringLiteral("OldFilmTexture"));
        if (!texture.isNull() && texture.format() != kPixelFormat)
            texture = texture.convertToFormat(kPixelFormat);
        if (!texture.isNull())
            TexMean = TextureMean(texture);
    }

    // Dest starts as the (blurred) picture drawn over transparent: for a premultiplied picture of Dest's size that
    // is a plain copy. The blur then writes straight into Dest and the toning works there in place; without blur
    // the toning pass makes the copy itself by reading its rows from the picture.
    const bool sameLayout = Source.size() == Dest.size() && Source.format() == kPixelFormat;
    const bool blurredInDest = C5 > 0 && sameLayout &&
                               GaussianBlurInto(PeekPixels(Source), Dest.peekPixels(), BlurSigma, BlurSigma, TileMode::Clamp);
    const QImage start = C5 > 0 && !blurredInDest ? GaussianBlur(Source, BlurSigma, BlurSigma, TileMode::Clamp) : Source;
    const ConstPixelView from = !blurredInDest && start.size() == Dest.size() && start.format() == kPixelFormat
                                    ? PeekPixels(start)
                                    : ConstPixelView{};
    if (!from && !blurredInDest)
        Dest.clearAndDraw(start);

    const int W = Source.width(), H = Source.height();
    const PixelView pixels = Dest.peekPixels();
    if (W == 0 || H == 0 || !pixels)
        return;
    const ConstPixelView tex = PeekPixels(texture);
    const Vignette vignette(W, H, C3);

    const ToneSettings settings{T1, T2, C4, GrainAmp, TexMean, &vignette};
    auto toneRow = [&](int y) {
        ToneRow(from ? from.row32(y) : pixels.row32(y), pixels.row32(y), W, y, tex ? tex.row32(y % tex.height) : nullptr,
                tex ? tex.width : 0, settings);
    };

    // Rows are independent, so each band of 64 rows is spread over the pool; between bands the body thread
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
                toneRow(y);
        });
    }
}
