#include "effects/painting/Watercolor.h"

#include "effects/painting/EdgeLayer.h"
#include "effects/painting/SimilaritySmooth.h"
#include "engine/Graphics.h"
#include "engine/Random.h"
#include "engine/SharedOps.h"

#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const EffectDefinition WatercolorEffect{
    300, "Watercolor", "Watercolor",
    {{{"iterations", 30}, {"brush complexity", 40}, {"brush size", 40}, {"opacity", 100}, {"edge intensity", 20}}},
    &CentralSpokeEffect};

namespace {

constexpr int kAlphaThreshold = 10; // below it a source pixel counts as empty in a transparent picture
constexpr quint32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kDisplayIntervalMs = 200; // intermediate pictures of a full run

inline int Red(quint32 p) { return int((p >> 16) & 255); }
inline int Green(quint32 p) { return int((p >> 8) & 255); }
inline int Blue(quint32 p) { return int(p & 255); }
inline int Alpha(quint32 p) { return int(p >> 24); }

// Rounding half to even of a value well inside the int range, inline: the processor's conversion in its default
// (nearest-even) rounding mode. The spoke walk rounds two coordinates per step.
inline int RoundInline(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return RoundHalfEven(v);
#endif
}

// Round(d / 2^shift), halves to even, for d ≥ 0, in integers.
inline int DivRoundEven(int d, int shift)
{
    const int q = d >> shift, rest = d & ((1 << shift) - 1), half = 1 << (shift - 1);
    return q + (rest > half || (rest == half && (q & 1)));
}

inline int Redmean(quint32 P, quint32 Q)
{
    const int aP = Alpha(P), aQ = Alpha(Q);
    if (aP < kAlphaThreshold || aQ < kAlphaThreshold)
        return (aP < kAlphaThreshold && aQ < kAlphaThreshold) ? 0 : 255;
    const int dR = Red(P) - Red(Q), dG = Green(P) - Green(Q), dB = Blue(P) - Blue(Q);
    const uint32_t m = uint32_t(Red(P) + Red(Q)) / 2;
    const uint32_t sum = ((uint32_t(dR * dR) * (m + 512)) >> 8) + 4 * uint32_t(dG * dG) + (((767 - m) * uint32_t(dB * dB)) >> 8);
    // The square root of an integer is never exactly halfway between two integers.
    const int d = RoundInline(std::sqrt(double(sum)));
    if (aP == aQ)
        return d; // the alpha factor is exactly 1
    return RoundHalfEven(double(d) * (double(std::abs(aP - aQ)) / 255.0 * 0.5 + 1.0));
}

// True once more than a thousandth of the pixels are not opaque, counted at row ends.
bool DetectTransparency(const ConstPixelView &src)
{
    const qint64 limit = qint64(src.width) * src.height / 1000;
    qint64 count = 0;
    for (int y = 0; y < src.height; ++y) {
        const quint32 *row = src.row32(y);
        for (int x = 0; x < src.width; ++x)
            count += (row[x] >> 24) != 255;
        if (count > limit)
            return true;
    }
    return false;
}

} // namespace

WatercolorSettings WatercolorSettingsFor(int W, int H, int P1, int P2, int P3, int P4, bool Preview)
{
    WatercolorSettings s;
    // Round counts are kept within what a 32-bit count holds; a negative one paints nothing.
    auto count = [](double value) { return RoundHalfEven(std::clamp(value, -1.0e9, 1.0e9)); };
    const int rounds = Preview ? std::max(50, count(std::sqrt(double(W) * double(H)) * 0.2 * (double(P1) + 1.0)))
                               : count(500.0 * (double(P1) + 1.0));
    s.Scale = (W > 2048 && H > 2048) ? std::min(5.0, double(W) * double(H) / 4194304.0) : 1.0;
    s.ShapeCount = std::max(0, count(double(rounds) * s.Scale));
    // More than one spoke per degree adds nothing to a wash but time and memory.
    s.N = std::clamp(P2 / 2, 3, 360);
    s.A = float(2.0 * M_PI / double(s.N));
    s.K = std::min(1.0, std::max(0.0, double(P2) / 100.0));
    s.T = RoundHalfEven(140.0 - 80.0 * s.K);
    s.S = float(0.8 - 0.5 * s.K);
    s.SmoothLengths = s.N >= 5;
    s.O = float(std::clamp(P4, 0, 100)) / 100.0f;
    const float size = float(std::clamp(P3, -1000000, 1000000)); // keeps the square finite
    s.Z = (size * size * 0.02f + size * 0.2f) * float(s.Scale);
    return s;
}

int RedmeanDistance(quint32 P, quint32 Q)
{
    return Redmean(P, Q);
}

void SmoothSpokeLengths(std::span<int> L, float Sigma)
{
    const int N = int(L.size());
    if (N < 1 || !(Sigma > 0.0f))
        return; // no width: every length keeps its own value
    // Every wash of a run smooths with the same width: keep the weights of the last one.
    thread_local float lastSigma = std::nanf("");
    thread_local float weight[7];
    if (!(Sigma == lastSigma)) {
        for (int b = -3; b <= 3; ++b) {
            const double t = double(b) / double(Sigma);
            weight[b + 3] = float(std::exp(-0.5 * t * t));
        }
        lastSigma = Sigma;
    }
    int smoothed[64];
    std::vector<int> large;
    int *out = smoothed;
    if (N > 64) {
        large.resize(size_t(N));
        out = large.data();
    }
    for (int k = 0; k < N; ++k) {
        float sum = 0.0f, wsum = 0.0f;
        for (int b = -3; b <= 3; ++b) {
            sum += weight[b + 3] * float(L[size_t(((k + b) % N + N) % N)]);
            wsum += weight[b + 3];
        }
        out[k] = RoundHalfEven(sum / wsum);
    }
    std::copy(out, out + N, L.begin());
}

void CentralSpokeEffect(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    // A cancel request ends the run quietly with the progress bar hidden; a superseded preview just ends.
    auto stopRequested = [Preview] {
        if (Cancel.load(std::memory_order_relaxed)) {
            RunOnUiThread([] { UpdateProgressBar(101); });
            return true;
        }
        return Preview && IsEffectCancelled();
    };
    if (stopRequested())
        return;

    // The source's own pixels when already in the working format, else a converted copy: the same bytes.
    QImage sourceCopy = Source.format() == kPixelFormat ? Source : MakeRasterCopy(Source);
    const ConstPixelView src = PeekPixels(sourceCopy);
    if (!src || src.width == 0 || src.height == 0)
        return;
    const int W = src.width, H = src.height;
    if (Dest.width() < W || Dest.height() < H)
        return;

    const bool HasTransparency = DetectTransparency(src);
    const quint32 BackgroundColor = HasTransparency ? 0u : kOpaqueWhite;

    // The canvas.
    if (Preview) {
        Dest.clear(kOpaqueWhite);
    } else {
        bool erase = true;
        QImage base;
        RunOnUiThread([&] {
            EffectHost *host = CurrentEffectHost();
            if (!host)
                return;
            erase = host->eraseBackground();
            if (!erase && !host->documentImage().isNull()) {
                base = host->manualBrushBaseImage();
                if (base.isNull())
                    base = host->documentImage();
            }
        });
        // Without a document image to paint over, the canvas starts as with "Erase background": a new surface's
        // pixels are undefined.
        if (erase || base.isNull())
            Dest.clear(BackgroundColor);
        else
            Dest.clearAndDraw(base);
    }

    RandomizeSeed();
    const WatercolorSettings set = WatercolorSettingsFor(W, H, P1, P2, P3, P4, Preview);
    const int ShapeCount = set.ShapeCount, N = set.N, T = set.T;
    const float A = set.A, S = set.S, O = set.O, Z = set.Z;
    const double K = set.K;
    uint32_t LastTick = EffectTickNow();

    // Spoke directions, and the polygon's corner directions (the last closing at 2π), are the same for every wash.
    std::vector<double> spokeCos(size_t(N) + 1), spokeSin(size_t(N) + 1);
    std::vector<float> cornerCos(size_t(N) + 1), cornerSin(size_t(N) + 1);
    for (int k = 0; k <= N; ++k) {
        const double angle = double(float(k) * A);
        spokeCos[size_t(k)] = std::cos(angle);
        spokeSin[size_t(k)] = std::sin(angle);
        cornerCos[size_t(k)] = float(spokeCos[size_t(k)]);
        cornerSin[size_t(k)] = float(spokeSin[size_t(k)]);
    }
    std::vector<int> L(static_cast<size_t>(N));
    std::vector<QPointF> polygon(size_t(N) + 1);
    const quint32 washAlphaOpaque = quint32(RoundHalfEven(O * 255.0f));

    // The canvas is never shared while the washes are painted, so one painter and one pixel view serve throughout.
    auto painter = std::make_unique<QPainter>(&Dest.image());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // The intermediate pictures of a full run: copies of the canvas into two alternating images, so that a picture
    // the canvas view has let go of is written again instead of a fresh 48 MB being mapped for every display.
    QImage shownPictures[2];
    int nextShown = 0;
    PixelView dst = Dest.peekPixels();

    for (int i = 1; i <= ShapeCount; ++i) {
        if (stopRequested())
            return;
        const int washes = std::max(0, RoundHalfEven(8.0 * (double(i) - double(ShapeCount / 2)) / double(ShapeCount))) + 1;
        for (int wash = 0; wash < washes; ++wash) {
            if (stopRequested())
                return;
            const double mValue = double(Z + 0.5f) * 8.0 * double(ShapeCount - i) / double(ShapeCount);
            // Capped far beyond any picture so the budget arithmetic cannot overflow.
            const int M = RoundHalfEven(std::min(mValue, 1.0e8)) + 1;

            // Centre: the first of up to 8 random pixels that is still white canvas over a non-white source
            // pixel, else the one whose source differs most from the canvas.
            int Best = -1, bx = 0, by = 0;
            for (int attempt = 0; attempt < 8; ++attempt) {
                const int x = RandomInt(uint32_t(W));
                const int y = RandomInt(uint32_t(H));
                const quint32 Sp = src.row32(y)[x];
                const quint32 Dp = dst.row32(y)[x];
                const int d = Redmean(Sp, Dp);
                if (d > Best) {
                    Best = d;
                    bx = x;
                    by = y;
                }
                const bool usable = !(HasTransparency && Alpha(Sp) < kAlphaThreshold);
                if (usable && Dp == kOpaqueWhite && Sp != kOpaqueWhite) {
                    bx = x;
                    by = y;
                    break;
                }
            }
            const quint32 C = src.row32(by)[bx];
            if (HasTransparency && Alpha(C) < kAlphaThreshold)
                continue;
            const float cx = float(bx) + 0.5f, cy = float(by) + 0.5f;

            for (int k = 0; k < N; ++k) {
                int B = M + RandomInt(uint32_t(M)) / 4;
                L[size_t(k)] = 1;
                const int steps = B;
                const double dirX = spokeCos[size_t(k)], dirY = spokeSin[size_t(k)];
                for (int r = 1; r <= steps; ++r) {
                    const int px = RoundInline(double(cx) + double(r) * dirX);
                    const int py = RoundInline(double(cy) + double(r) * dirY);
                    if (px < 0 || py < 0 || px >= W || py >= H)
                        break;
                    const quint32 P = src.row32(py)[px];
                    if (HasTransparency && Alpha(P) < kAlphaThreshold) {
                        B /= 2;
                        if (K > 0.6)
                            break;
                    } else {
                        const int d = Redmean(P, C);
                        if (d > T) {
                            B = K > 0.8 ? B / 2 : (B * 3) / 4;
                            B -= DivRoundEven(d, 3);
                        } else {
                            B -= std::max(1, DivRoundEven(d, 4));
                        }
                    }
                    B -= 1;
                    if (B <= 0)
                        break;
                    L[size_t(k)] = r;
                }
            }
            if (set.SmoothLengths)
                SmoothSpokeLengths(L, S);

            for (int j = 0; j <= N; ++j) {
                const float length = float(L[size_t(j % N)]);
                polygon[size_t(j)] = QPointF(cx + length * cornerCos[size_t(j)], cy + length * cornerSin[size_t(j)]);
            }
            const quint32 washAlpha = HasTransparency ? quint32(RoundHalfEven(float(Alpha(C)) * O)) : washAlphaOpaque;
            // A wash with no alpha leaves the canvas as it is.
            if (washAlpha > 0) {
                painter->setBrush(QColor(Red(C), Green(C), Blue(C), int(washAlpha)));
                painter->drawPolygon(polygon.data(), N + 1, Qt::WindingFill);
            }

            const int percent = RoundHalfEven(double(i) / double(ShapeCount) * 75.0);
            if (Preview) {
                const int Every = std::max(1, ShapeCount / 20);
                if (i % Every == 0)
                    SafeUpdatePreview(&Dest, percent);
            } else if (uint32_t(EffectTickNow() - LastTick) > kDisplayIntervalMs) {
                LastTick = EffectTickNow();
                QImage &shown = shownPictures[nextShown];
                nextShown ^= 1;
                if (shown.isNull() || !shown.isDetached() || shown.size() != QSize(dst.width, dst.height))
                    shown = QImage(dst.width, dst.height, kPixelFormat);
                RequireAllocated(shown);
                for (int y = 0; y < dst.height; ++y)
                    std::memcpy(shown.scanLine(y), dst.row(y), size_t(dst.width) * 4);
                RunOnUiThread([&] { ShowPreviewImage(shown, percent); });
                if (Cancel.load(std::memory_order_relaxed)) {
                    if (EffectHost *host = CurrentEffectHost())
                        host->postToUiThread([] { UpdateProgressBar(101); });
                    return;
                }
            }
        }
    }
    painter.reset();
    sourceCopy = QImage(); // the washes are done with it
    shownPictures[0] = shownPictures[1] = QImage();

    if (stopRequested())
        return;
    SimilaritySmoothSurface_MT(Dest, QImage(), 5, 30, 3, false, 1.2f, 5.0f, 0, [&](float f) {
        const int value = 75 + RoundHalfEven(f * 15.0f);
        if (Preview)
            SafeUpdatePreview(&Dest, value);
        else
            RunOnUiThread([value] { UpdateProgressBar(value); });
    });
    if (stopRequested())
        return;

    if (Preview)
        SafeUpdatePreview(&Dest, 92);
    {
        const QImage painted = Dest.makeImageSnapshot();
        VibrancePop(painted, Dest, 8, 5, 2, 40, 70, Preview);
    }
    if (Preview)
        SafeUpdatePreview(&Dest, 95);
    EdgeLayerOverlay(Source, Dest, 5, 230, 10, 0, P5);
    if (stopRequested())
        return;
    if (Preview)
        SafeUpdatePreview(&Dest, 98);
    SharpenSurface(QImage(), &Dest, 40);
    if (Preview) {
        LastUiUpdateTick.store(0, std::memory_order_relaxed);
        SafeUpdatePreview(&Dest, 101);
    } else {
        RunOnUiThread([] { UpdateProgressBar(101); });
    }
}
