#include "effects/photolab/Sepia.h"

#include "effects/photolab/FilmLook.h"
#include "engine/Graphics.h"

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

    if (C5 > 0)
        Dest.clearAndDraw(GaussianBlur(Source, BlurSigma, BlurSigma, TileMode::Clamp));
    else
        Dest.clearAndDraw(Source);

    const int W = Source.width(), H = Source.height();
    const PixelView pixels = Dest.peekPixels();
    if (W == 0 || H == 0 || !pixels)
        return;
    const ConstPixelView tex = PeekPixels(texture);
    const Vignette vignette(W, H, C3);

    auto toneRow = [&](int y) {
        quint32 *row = pixels.row32(y);
        const quint32 *texRow = tex ? tex.row32(y % tex.height) : nullptr;
        for (int x = 0; x < W; ++x) {
            const quint32 p = row[x];
            const int a = int(p >> 24);
            if (a < 5)
                continue;
            int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
            if (a != 255) {
                r = r * 255 / a;
                g = g * 255 / a;
                b = b * 255 / a;
            }
            const int L = Lum(r, g, b);
            const int r1 = L + (r - L) * T1 / 256, g1 = L + (g - L) * T1 / 256, b1 = L + (b - L) * T1 / 256;
            const int sr = std::min((r1 * 112 + g1 * 195 + b1 * 50) >> 8, 255);
            const int sg = std::min((r1 * 86 + g1 * 170 + b1 * 42) >> 8, 255);
            const int sb = (r1 * 56 + g1 * 117 + b1 * 26) >> 8;
            int R2 = r1 + (sr - r1) * T2 / 256, G2 = g1 + (sg - g1) * T2 / 256, B2 = b1 + (sb - b1) * T2 / 256;
            if (C4 > 0) {
                int noise = GrainNoise(x, y) * GrainAmp / 256;
                if (texRow) {
                    const quint32 t = texRow[x % tex.width];
                    noise += (Lum(int((t >> 16) & 255), int((t >> 8) & 255), int(t & 255)) - TexMean) * C4 / 100;
                }
                R2 = ClampByte(R2 + noise);
                G2 = ClampByte(G2 + noise);
                B2 = ClampByte(B2 + noise);
            }
            if (vignette.active())
                vignette.apply(x, y, R2, G2, B2);
            if (a < 255) {
                R2 = R2 * a / 255;
                G2 = G2 * a / 255;
                B2 = B2 * a / 255;
            }
            row[x] = quint32(a) << 24 | quint32(ClampByte(R2)) << 16 | quint32(ClampByte(G2)) << 8 | quint32(ClampByte(B2));
        }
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
