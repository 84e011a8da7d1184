/*
 * Paints the Watercolor splashes effect: slider values become SplashSettings, and a small Sobel
 * gradient map is built from a reduced copy of the source. Brush cells come from the host's
 * "Brushes" picture, each with its own orientation. Passes 0 … N then lay marks from largest to
 * smallest, on a jittered grid or at the most differing of several random spots. For each mark,
 * placeMark renders brush and angle candidates into one shared scratch square, and scoreStamp
 * measures how far compositing the latest render would bring Dest towards the source. The best
 * candidate is composited into Dest if its gain passes the pass threshold, and progress goes out
 * after every pass.
 */
#include "effects/painting/WatercolorSplashes.h"

#include "effects/brushes/BrushLibrary.h"
#include "effects/brushes/StrokeStamping.h"
#include "engine/Graphics.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

// Effect 302 with its five slider defaults; the definition points at NewDirectionalStrokesgood as
// the routine that runs it.
const EffectDefinition WatercolorSplashesEffect{
    302, "Watercolor splashes", "Watercolor splashes",
    {{{"min brush size", 10}, {"max brush size", 70}, {"iterations", 50}, {"quality", 50}, {"opacity", 80}}},
    &NewDirectionalStrokesgood};

namespace {

// A mark is drawn with its anchor at the centre kC = 389 of this square. Scratch pixel (c, r)
// lands on picture pixel (X − kC + c, Y − kC + r).
constexpr int kScratchSide = 778; // round(512 × 1.5) + 10
constexpr int kC = kScratchSide / 2;

struct TGradientInfo {
    float Angle = 0;
    uint8_t Magnitude = 0;
};

inline int AlphaOf(quint32 p) { return int(p >> 24); }

// The first multiple of step that is ≥ from (from ≥ 0).
inline int MultipleFrom(int step, int from)
{
    // Lets the scored rows and columns fall on multiples of the sampling stride in scratch
    // coordinates. Example: step 3, from 7 gives (7 + 2) / 3 × 3 = 9; a negative from counts as 0.
    return ((std::max(from, 0) + step - 1) / step) * step;
}

// The source reduced to GradW × GradH: the mipmap level nearest to the reduction (box-halved), then bilinear.
QImage ReducedForGradient(const QImage &Src, int GradW, int GradH)
{
    QImage level = Src;
    const double factor = double(Src.width()) / GradW;
    // The level is the source shifted down by L = round(log2(width ratio)). Example: width 1000 to
    // 256 gives ratio 3.906 and L = 2, so the source is first scaled to 250 wide, then drawn
    // bilinearly to 256.
    const int L = factor > 1.0 ? int(std::lround(std::log2(factor))) : 0;
    if (L > 0)
        level = Src.scaled(std::max(Src.width() >> L, 1), std::max(Src.height() >> L, 1), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    QImage out(GradW, GradH, kPixelFormat);
    // Cleared first because the painter draws the level over what out already holds.
    out.fill(0u);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0, 0, GradW, GradH), level, QRectF(level.rect()));
    painter.end();
    return out;
}

std::vector<TGradientInfo> GradientMap(const QImage &Src, int GradW, int GradH)
{
    std::vector<TGradientInfo> map(size_t(GradW) * size_t(GradH));
    const QImage small = ReducedForGradient(Src, GradW, GradH);
    std::vector<int> L(size_t(GradW) * size_t(GradH));
    for (int y = 0; y < GradH; ++y) {
        const quint32 *row = reinterpret_cast<const quint32 *>(small.constScanLine(y));
        for (int x = 0; x < GradW; ++x) {
            const quint32 p = row[x];
            // Integer luminance with weights 30, 59 and 11 per hundred on the red, green and blue
            // bytes.
            L[size_t(y) * GradW + x] = (30 * int((p >> 16) & 255) + 59 * int((p >> 8) & 255) + 11 * int(p & 255)) / 100;
        }
    }
    auto at = [&](int x, int y) { return L[size_t(y) * GradW + x]; };
    for (int y = 1; y <= GradH - 2; ++y)
        for (int x = 1; x <= GradW - 2; ++x) {
            // Sobel sums over the 3 × 3 neighbourhood. Border cells are never written, so they
            // keep Magnitude 0 and count as flat, which gives their marks a random angle.
            const int gx = 2 * at(x + 1, y) + at(x + 1, y - 1) + at(x + 1, y + 1) - 2 * at(x - 1, y) - at(x - 1, y - 1) - at(x - 1, y + 1);
            const int gy = 2 * at(x, y + 1) + at(x - 1, y + 1) + at(x + 1, y + 1) - 2 * at(x, y - 1) - at(x - 1, y - 1) - at(x + 1, y - 1);
            TGradientInfo &g = map[size_t(y) * GradW + x];
            g.Magnitude = uint8_t(std::min(std::abs(gx) + std::abs(gy), 255));
            g.Angle = std::atan2(float(gy), float(gx));
        }
    return map;
}

} // namespace

SplashSettings SplashSettingsFor(int P1, int P2, int P3, int P4, int P5, bool DoClear)
{
    SplashSettings s;
    // P1 of 10 gives round(51.2) = 51 pixels; 100 gives 512.
    s.MinSize = std::clamp(RoundHalfEven(P1 * 5.12), 3, 512);
    // The maximum slider is never read below the minimum one, so MaxSize ≥ MinSize before the
    // painting-over shrink.
    P2 = std::max(P2, P1);
    s.MaxSize = std::min(RoundHalfEven(P2 * 5.12), 512);
    s.MinSize = std::min(s.MinSize, s.MaxSize);
    s.Iter = std::max(P3, 1);
    s.P4 = P4;
    // Quality 0 … 100 gives N = 10 … 14; quality 50 gives 12, which means 13 passes.
    s.PassCount = RoundHalfEven(double(P4) / 100.0 * 4.0) + 10;
    s.TrialsBase = P4 < 20 ? 1 : P4 < 50 ? 2 : P4 < 70 ? 3 : P4 < 90 ? 5 : 8;
    s.Samples = P4 > 80 ? 30 : P4 > 50 ? 20 : 10;
    s.EarlyStop = P4 < 75;
    // Opacity never drops below 0.1, even when the slider is 0.
    s.Opacity = std::max(float(P5) / 100.0f, 0.1f);
    if (!DoClear) {
        // When painting over the current picture, the largest mark becomes two thirds, e.g. 358
        // becomes 238.
        s.MaxSize = (2 * s.MaxSize) / 3;
        s.MinSize = std::min(s.MinSize, s.MaxSize);
    }
    return s;
}

SplashPass SplashPassFor(const SplashSettings &s, int p, bool DoClear)
{
    SplashPass pass;
    const int N = std::max(s.PassCount, 1);
    // t is 1 at pass 0 and falls to 0 at pass N, so the last pass uses MinSize.
    pass.t = float(N - p) / float(N);
    const double t = pass.t;
    // Size falls with t cubed. Example: sizes 51 … 358, N = 12, p = 1 gives t = 0.917 and t³ =
    // 0.770, so 51 + round(307 × 0.770) = 287.
    pass.Size = s.MinSize + RoundHalfEven((double(s.MaxSize - s.MinSize) * t) * (t * t));
    const float density = float(double(s.Iter) / 15.0 + 0.8);
    // With iterations 50 the density is 50 / 15 + 0.8 = 4.13, so a 358 mark gets grid spacing
    // round(86.6) = 87.
    pass.Step = std::max(RoundHalfEven(double(pass.Size) / double(density)), 1);
    pass.Trials = s.TrialsBase + (pass.Size > 40 ? 2 : 0);
    const double f = double(s.MaxSize - pass.Size) / double(std::max(s.MaxSize - s.MinSize, 1));
    // f runs from 0 for the largest mark to 1 for the smallest, so MinAvgDiff rises from 3 to 53
    // for quality 70 or less. Above 70 it runs from 2 to 43, never below 2.
    pass.MinAvgDiff = std::max(RoundHalfEven(f * 50.0) + (s.P4 > 70 ? -7 : 3), 2);
    if (!DoClear)
        pass.MinAvgDiff /= 2;
    // The gain needed grows with the mark area: a 358 side needs more than 12816.
    pass.Threshold = RoundHalfEven(double(pass.Size) * pass.Size * 0.1);
    if (!DoClear)
        pass.Threshold /= 4;
    // For N of 10 to 14 this holds for passes 0 and 1 only: with N = 12, pass 1 has t = 0.917 and
    // pass 2 has t = 0.833.
    pass.Grid = pass.t > 0.87;
    return pass;
}

int SplashGradientRows(int W, int H)
{
    const int GradW = std::min(W, 256);
    // Example: 1000 × 750 gives 256 columns and round(192.0) = 192 rows.
    return std::max(RoundHalfEven(double(H) * (double(GradW) / double(W))), 1);
}

void NewDirectionalStrokesgood(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    EffectHost *host = CurrentEffectHost();
    try {
        CheckCancellation();
        const QImage Src = Source.format() == kPixelFormat ? Source : Source.convertToFormat(kPixelFormat);
        const int W = Src.width(), H = Src.height();
        // Too small to paint: the picture stays as it is (the driver's surface holds no picture of its own yet).
        if (W <= 9 || H <= 9) {
            // Pictures of side 9 or less are copied unchanged into Dest.
            Dest.clearAndDraw(Src);
            return;
        }
        CheckCancellation();
        const ConstPixelView src = PeekPixels(Src);
        if (!src)
            return;
        CheckCancellation();

        const PixelView dst = Dest.peekPixels();
        // Dest rows are indexed by picture coordinates, so Dest must cover the whole W × H
        // picture.
        if (!dst || dst.width < W || dst.height < H)
            return;
        bool DoClear = true;
        if (Preview) {
            Dest.clear(0u);
        } else {
            // The canvas result picks DoClear. False shrinks the largest mark, halves MinAvgDiff
            // and quarters Threshold.
            DoClear = StartCanvas(Dest, false, CanvasVariant::A);
            if (host) {
                const QImage InitialImg = MakeRasterCopy(Dest.image());
                PostShowPreviewImage(InitialImg, 1);
            }
        }
        const SplashSettings settings = SplashSettingsFor(P1, P2, P3, P4, P5, DoClear);

        CheckCancellation();
        const int GradW = std::min(W, 256);
        const int GradH = SplashGradientRows(W, H);
        const std::vector<TGradientInfo> gradient = GradientMap(Src, GradW, GradH);

        StrokeScratch scratch(kScratchSide);

        std::vector<QImage> cells;
        // The cells are cut on the UI thread. Without a host they come from an empty picture.
        RunOnUiThread([&] { cells = CutBrushCells(host ? host->resourcePicture(QStringLiteral("Brushes")) : QImage()); });
        std::vector<float> BrushAngles;
        for (const QImage &cell : cells)
            BrushAngles.push_back(SplashBrushOrientation(cell));
        const std::vector<StampBrush> PrecomputedBrushes = MakeStampBrushes(cells);
        cells.clear();
        const uint32_t brushCount = uint32_t(PrecomputedBrushes.size());

        const int N = settings.PassCount;
        // Runs N + 1 passes, p = 0 … N inclusive.
        for (int p = 0; p <= N; ++p) {
            CheckCancellation();
            const SplashPass pass = SplashPassFor(settings, p, DoClear);
            const int Size = pass.Size;
            // Reach bounds the scratch window that is read and composited. Example: Size 100 gives
            // 72, so the window is 317 … 461 around kC.
            const int Reach = RoundHalfEven(Size * 0.7) + 2;
            const int Lo = std::max(kC - Reach, 0), Hi = std::min(kC + Reach, kScratchSide - 1);
            // On the first pass over a cleared canvas, marks are laid without scoring.
            const bool FreeFirst = p == 0 && DoClear;
            // Scoring samples every SStep-th row and column, more sparsely for big marks.
            const int SStep = Size > 50 ? 4 : (Size > 30 ? 3 : 2);
            const int shadeLo = std::max(kC - Size / 2 - 2, 1), shadeHi = std::min(kC + Size / 2 + 2, kScratchSide - 2);

            // The score is the sum, over sampled stamp pixels with alpha > 0, of the source
            // distance before minus after compositing. Only the part inside the picture is
            // counted.
            auto scoreStamp = [&](int X, int Y) -> int64_t {
                const QRect touched = scratch.touched();
                if (touched.isEmpty())
                    return 0;
                const int ox = X - kC, oy = Y - kC;
                const int r0 = MultipleFrom(SStep, std::max({Lo, touched.top(), -oy}));
                const int r1 = std::min({Hi, touched.bottom(), H - 1 - oy});
                const int c0 = MultipleFrom(SStep, std::max({Lo, touched.left(), -ox}));
                const int c1 = std::min({Hi, touched.right(), W - 1 - ox});
                if (r1 < r0 || c1 < c0)
                    return 0;
                // Integer sums: the totals do not depend on how the rows are shared out.
                std::atomic<int64_t> totalScore{0}, totalSum{0}, totalN{0};
                ForStampRows(0, (r1 - r0) / SStep + 1, (c1 - c0) / SStep + 1, [&](int k) {
                    const int r = r0 + k * SStep;
                    const quint32 *srow = scratch.row(r);
                    const quint32 *s = src.row32(oy + r) + ox;
                    const quint32 *d = dst.row32(oy + r) + ox;
                    int64_t score = 0, sum = 0, count = 0;
                    for (int c = c0; c <= c1; c += SStep) {
                        const quint32 stamp = srow[c];
                        if (AlphaOf(stamp) == 0)
                            continue;
                        const int Before = ColourDistance(s[c], d[c]);
                        sum += Before;
                        ++count;
                        score += Before - ColourDistance(s[c], CompositeOver(stamp, d[c]));
                    }
                    totalScore.fetch_add(score, std::memory_order_relaxed);
                    totalSum.fetch_add(sum, std::memory_order_relaxed);
                    totalN.fetch_add(count, std::memory_order_relaxed);
                });
                int64_t Score = totalScore.load();
                const int64_t Sum = totalSum.load(), n = totalN.load();
                // Where Dest is already this close to the source on average, the mark is penalised
                // so that it cannot pass the threshold by a small gain.
                if (n > 0 && Sum / n < pass.MinAvgDiff)
                    Score -= 100000;
                return Score;
            };

            auto placeMark = [&](int X, int Y, size_t g, bool free) {
                // The mark takes the source colour at its anchor.
                const QRgb Colour = src.row32(Y)[X];
                const TGradientInfo &cell = gradient[g];
                // Only the stamp over the picture and the window is ever read (the relief light reads one pixel
                // around what it changes).
                const QRect clip = QRect(kC - X - 1, kC - Y - 1, W + 2, H + 2).intersected(QRect(Lo - 1, Lo - 1, Hi - Lo + 3, Hi - Lo + 3));
                // Where there is an edge (Magnitude ≥ 16), marks run along it, at the gradient
                // angle plus a quarter turn. Otherwise the angle is RandomInt(360) degrees.
                const double Base = cell.Magnitude >= 16 ? double(cell.Angle) + M_PI / 2 : RandomInt(360) * M_PI / 180.0;
                int64_t Best = -2147483647;
                bool found = false;
                int keptI = -1, lastI = -1;
                double keptA = 0, lastA = 0;
                for (int trial = 0; trial < pass.Trials; ++trial) {
                    const int I = RandomInt(brushCount);
                    if (uint32_t(I) >= brushCount || PrecomputedBrushes[size_t(I)].isEmpty())
                        continue;
                    // Each trial adds a jitter of RandomInt(40) − 20 degrees.
                    const double A = Base - BrushAngles[size_t(I)] + (RandomInt(40) - 20) * M_PI / 180.0;
                    // An unscored mark gets 100000, above any Threshold (at most 26214 for a 512
                    // side) and above twice it, so its first valid trial is kept and stops the
                    // loop when EarlyStop is on.
                    int64_t Score = 100000;
                    if (!free) {
                        // The stamp of a free mark is never read, so it is rendered only when laid.
                        StampStroke(scratch, PrecomputedBrushes[size_t(I)], Size, A, Colour, settings.Opacity,
                                    StampSampling::LinearNearestMipmap, clip, StampLattice{SStep, 0});
                        lastI = I;
                        lastA = A;
                        Score = scoreStamp(X, Y);
                    }
                    if (Score > Best) {
                        Best = Score;
                        keptI = I;
                        keptA = A;
                        found = true;
                    }
                    // With lower quality, the first trial beating twice the threshold ends the
                    // search.
                    if (settings.EarlyStop && Score > 2LL * pass.Threshold)
                        break;
                }
                if (!found || Best <= pass.Threshold)
                    return;
                // The kept candidate is rendered again in full, since trial renders cover only the
                // lattice.
                if (SStep > 1 || keptI != lastI || keptA != lastA)
                    StampStroke(scratch, PrecomputedBrushes[size_t(keptI)], Size, keptA, Colour, settings.Opacity,
                                StampSampling::LinearNearestMipmap, clip);
                // Marks larger than 14 pixels are shaded within a band two pixels beyond half
                // their size around kC.
                if (Size > 14)
                    ShadeStroke(scratch.pixels(), Size, 20, shadeLo, shadeHi);
                const QRect touched = scratch.touched();
                const int ox = X - kC, oy = Y - kC;
                // The composited area is the touched stamp inside both the window and the picture.
                const int r0 = std::max({Lo, touched.top(), -oy}), r1 = std::min({Hi, touched.bottom(), H - 1 - oy});
                const int c0 = std::max({Lo, touched.left(), -ox}), c1 = std::min({Hi, touched.right(), W - 1 - ox});
                ForStampRows(r0, r1 + 1, c1 - c0 + 1, [&](int r) {
                    const quint32 *srow = scratch.row(r);
                    quint32 *d = dst.row32(oy + r) + ox;
                    for (int c = c0; c <= c1; ++c)
                        if (AlphaOf(srow[c]) != 0)
                            d[c] = CompositeOver(srow[c], d[c]);
                });
            };

            if (pass.Grid) {
                const int Step = pass.Step;
                // A random start offset per row and per line jitters the grid between runs.
                for (int Y = RandomInt(uint32_t(Step)); Y < H; Y += Step) {
                    CheckCancellation();
                    // The picture position is scaled to its gradient cell, e.g. Y = 500 of 750
                    // with 192 rows gives cell row 128.
                    const int gy = int(std::clamp<int64_t>(int64_t(Y) * GradH / H, 0, GradH - 1));
                    for (int X = RandomInt(uint32_t(Step)); X < W; X += Step) {
                        const int gx = int(std::clamp<int64_t>(int64_t(X) * GradW / W, 0, GradW - 1));
                        placeMark(X, Y, size_t(gy) * GradW + gx, FreeFirst);
                    }
                }
            } else {
                // About three marks per mark area, kept between 200 and 30000. Example: 1000 × 750
                // at Size 100 gives 225.
                const int Count = int(std::clamp<double>(std::nearbyint(double(W) * H * 3.0 / (double(Size) * Size)), 200, 30000));
                for (int k = 0; k < Count; ++k) {
                    CheckCancellation();
                    int bestD = -1, BX = 0, BY = 0;
                    for (int sIdx = 0; sIdx < settings.Samples; ++sIdx) {
                        const int X = RandomInt(uint32_t(W));
                        const int Y = RandomInt(uint32_t(H));
                        // Of Samples random spots, the one where Dest differs most from the source
                        // becomes the anchor.
                        const int d = ColourDistance(src.row32(Y)[X], dst.row32(Y)[X]);
                        if (d > bestD) {
                            bestD = d;
                            BX = X;
                            BY = Y;
                        }
                    }
                    // A mark is placed only where the difference reaches MinAvgDiff.
                    if (bestD >= pass.MinAvgDiff) {
                        const int gy = int(std::min<int64_t>(int64_t(BY) * GradH / H, GradH - 1));
                        const int gx = int(std::min<int64_t>(int64_t(BX) * GradW / W, GradW - 1));
                        placeMark(BX, BY, size_t(gy) * GradW + gx, false);
                    }
                }
            }

            // Q runs up to 101 at p = N. Example: N = 12, p = 5 gives round(46.15) + 1 = 47.
            const int Q = RoundHalfEven(double(p + 1) / double(N + 1) * 100.0) + 1;
            if (Preview) {
                if (p == N)
                    LastUiUpdateTick.store(0, std::memory_order_relaxed);
                SafeUpdatePreview(&Dest, Q);
            } else if (host) {
                // Reports during the loop stop at 100; 101 is sent once after the last pass.
                const int Progress = std::min(Q, 100);
                const QImage TempImg = MakeRasterCopy(Dest.image());
                PostShowPreviewImage(TempImg, Progress);
            }
        }

        if (!Preview && host) {
            const QImage FinalImg = MakeRasterCopy(Dest.image());
            PostShowPreviewImage(FinalImg, 101);
        }
    } catch (const EEffectAborted &) {
        // Cancelled or superseded: what is painted stays.
    }
}
