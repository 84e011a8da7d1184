/*
 * Paints the oil-pastel effect by stamping brush strokes one by one wherever the canvas still
 * differs from the source picture. The slider values become stroke sizes, trial counts and
 * opacity, and a loop of 1001 steps shrinks the stroke side from the largest size towards the
 * smallest. In each step, every attempt picks the spot that differs most among random probes,
 * tries a few brushes at random angles in a shared scratch buffer, and scores each one by how much
 * it lowers the colour distance to the source. Only the best stroke, and only if it beats a
 * threshold, is composited onto the destination. The canvas must be started before the settings
 * are built, because whether it was cleared changes them.
 */
#include "effects/painting/OilPastel.h"

#include "effects/brushes/BrushLibrary.h"
#include "effects/brushes/StrokeStamping.h"
#include "engine/Graphics.h"

#include <QTime>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

// The default sliders, 10 and 70, give stroke sides of 43 and 283 pixels through
// OilPastelSettingsFor.
const EffectDefinition OilPastelEffect{
    301, "Oil pastel", "Oil Pastel",
    {{{"min brush size", 10}, {"max brush size", 70}, {"iterations", 30}, {"quality", 30}, {"opacity", 100}}},
    &NewRandomStrokes_BestOfN};

// Each slider step adds 4 pixels to a stroke side, and 3 is the floor. DoClear is false when the
// canvas kept earlier content.
OilPastelSettings OilPastelSettingsFor(int P1, int P2, int P3, int P4, int P5, bool DoClear)
{
    OilPastelSettings s;
    P4 = std::max(P4, 1);
    // Keeps the minimum below the maximum: P1 = P2 = 70 makes P1 65, so the sides are 263 and 283.
    if (P1 >= P2)
        P1 = P2 - 5;
    P1 = std::max(P1, 0);
    s.MinSize = P1 * 4 + 3;
    s.MaxSize = P2 * 4 + 3;
    s.Iter = std::max(P3, 1);
    s.P4 = P4;
    s.TrialBudget = P4 * 25;
    s.Opacity = std::max(float(P5) / 100.0f, 0.1f);
    // Over kept content the strokes get smaller, so 283 becomes 283·2/3 = 188.
    if (!DoClear)
        s.MaxSize = s.MaxSize * 2 / 3;
    // The clamp runs after that cut, so the minimum can never exceed the shrunken maximum.
    s.MinSize = std::min(s.MinSize, s.MaxSize);
    return s;
}

// Gives extra attempts per round for small strokes and none from side 50 up. For example, S = 10
// gives (280/3 − 1)/5 = 18, S = 20 gives 4, and S = 3 is capped at 50.
int OilPastelExtra(int S)
{
    if (S >= 50 || S <= 0)
        return 0;
    return std::clamp(((2 * (14000 / (S * S))) / 3 - 1) / 5, 0, 50);
}

namespace {

inline int AlphaOf(quint32 p) { return int(p >> 24); }

// The first index ≥ from on the lattice start, start + step, … .
inline int LatticeFrom(int start, int step, int from)
{
    if (from <= start)
        return start;
    return start + ((from - start + step - 1) / step) * step;
}

} // namespace

void NewRandomStrokes_BestOfN(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    CheckCancellation();
    // An override seed makes the run repeatable. Otherwise the current millisecond, 0 to 999, is
    // used.
    if (const std::optional<uint32_t> seed = RandomizeSeedOverride())
        RandomSeed.store(*seed, std::memory_order_relaxed);
    else
        RandomSeed.store(uint32_t(QTime::currentTime().msec()), std::memory_order_relaxed);

    const QImage Src = Source.format() == kPixelFormat ? Source : Source.convertToFormat(kPixelFormat);
    const int W = Src.width(), H = Src.height();
    // Too small to paint: the picture stays as it is (the driver's surface holds no picture of its own yet).
    if (W < 100 || H < 100) {
        if (!Preview)
            PictureTooSmall(100);
        Dest.clearAndDraw(Src);
        return;
    }
    EffectHost *host = CurrentEffectHost();

    // A preview of a small region places proportionally fewer strokes.
    float AreaRatio = 1.0f;
    // The whole picture's size is read on the UI thread, and a zero size leaves the ratio at 1.
    if (Preview && host) {
        QSize whole;
        RunOnUiThread([&] { whole = host->sourceImage().size(); });
        if (whole.width() > 0 && whole.height() > 0)
            AreaRatio = float(double(W) * H / (double(whole.width()) * whole.height()));
    }

    const ConstPixelView src = PeekPixels(Src);
    if (!src)
        return;

    bool DoClear = true;
    // A preview starts from a fully zeroed surface and always counts as cleared. A full run lets
    // StartCanvas decide.
    if (Preview)
        Dest.clear(0u);
    else
        DoClear = StartCanvas(Dest, false, CanvasVariant::A);
    const OilPastelSettings settings = OilPastelSettingsFor(P1, P2, P3, P4, P5, DoClear);
    const int MinSize = settings.MinSize, MaxSize = settings.MaxSize;

    const PixelView dst = Dest.peekPixels();
    if (!dst)
        return;
    // The scratch side N is at least 370 and covers 1.6 times the capped stroke. With a 283 cap
    // this gives 473, so Half is 236.
    const int Cap = std::min({MaxSize, W / 2, H / 2});
    const int N = std::max(RoundHalfEven(Cap * 1.6) + 20, 370);
    const int Half = N / 2;
    StrokeScratch scratch(N);

    std::vector<QImage> cells;
    // The brush sheet is cut on the UI thread. Without a host the sheet is an empty QImage.
    RunOnUiThread([&] {
        const QImage sheet = host ? host->resourcePicture(QStringLiteral("Brushes")) : QImage();
        cells = CutBrushCells(sheet);
    });
    const std::vector<StampBrush> PrecomputedBrushes = MakeStampBrushes(cells);
    cells.clear();
    const uint32_t brushCount = uint32_t(PrecomputedBrushes.size());

    const int upper = std::min(W / 2, H / 2);
    const int Tries0 = settings.P4 / 15 + 1;

    // Progress runs from 1000 down to 0. The first 50 steps use the full maximum size.
    for (int T = 1000; T >= 0; --T) {
        CheckCancellation();
        int S;
        if (T > 950) {
            S = MaxSize;
        } else {
            // Shrinks S by the fourth power of T/950. With sides 43 to 283, T = 475 gives
            // 241·0.0625 ≈ 15, so S = 58, before the jitter of RandomInt(12) − 6.
            const float u = float(T) / 950.0f;
            const float v = u * u * u * u;
            S = RoundHalfEven(float(MaxSize - MinSize + 1) * v) + MinSize;
            const int J = std::max(RoundHalfEven(S * 0.2), 1);
            S = S + RandomInt(uint32_t(J)) - RoundHalfEven(S * 0.1);
        }
        // The minimum is tested first, so it wins when the picture's half size is smaller than
        // MinSize.
        if (S < MinSize)
            S = MinSize;
        else if (S > upper)
            S = upper;

        const int Reach = RoundHalfEven(S * 0.75) + 4;
        // The window [Lo, Hi] stays one pixel inside the scratch so the relief light can read its
        // neighbours.
        const int Lo = std::max(Half - Reach, 1), Hi = std::min(Half + Reach, N - 2);
        // With quality 30 the budget gives 1500 trials. Strokes below a quarter of the maximum
        // drop to 1500/2/3/2 = 125.
        int Trials = settings.TrialBudget * 2;
        if (MaxSize * 0.75 > S)
            Trials /= 2;
        if (MaxSize * 0.5 > S)
            Trials /= 3;
        if (MaxSize * 0.25 > S)
            Trials /= 2;
        Trials = std::max(Trials, 1);
        // Large strokes are scored on every 2nd or 4th pixel, and the score is scaled back by
        // Step².
        const int Step = S > 60 ? 4 : (S > 30 ? 2 : 1);
        const int Extra = OilPastelExtra(S);
        int Reps = settings.Iter;
        if (S > 30)
            Reps = std::max(Reps / 2, 1);
        if (S > 60)
            Reps = std::max(Reps / 3, 1);
        const int Probe = std::max(S / 3, 1);
        const int Centres = std::clamp(Trials / 10, 1, 15);
        const int Tries = S < 15 ? 1 : Tries0;
        const int64_t Accept = 20LL * S * S;
        const int64_t penalty = S < 15 ? 5 : (S < 40 ? 15 : 35);
        // Over the last half the bar jumps from 2.5·S² to 5.5·S² and then falls to 2.2·S² at T =
        // 0. For S = 20 these values are 1000, 2200 and 880.
        int64_t Threshold = T > 500 ? RoundHalfEven(double(S) * S * 2.5)
                                    : RoundHalfEven(double(S) * S * 1.1 * (double(T) / 500.0 * 3.0 + 2.0));
        if (!DoClear)
            Threshold /= 2;

        // Score of the stamp now in the scratch, centred on (BX, BY).
        auto scoreStamp = [&](int BX, int BY) -> int64_t {
            const QRect touched = scratch.touched();
            if (touched.isEmpty())
                return 0;
            const int ox = BX - Half, oy = BY - Half;
            // Both starts are snapped onto the lattice Lo, Lo + Step, …, and the ends are clipped
            // to the window, the stamp and the picture.
            const int y0 = LatticeFrom(Lo, Step, std::max({touched.top(), -oy, Lo}));
            const int y1 = std::min({Hi, touched.bottom(), H - 1 - oy});
            const int x0 = LatticeFrom(Lo, Step, std::max({touched.left(), -ox, Lo}));
            const int x1 = std::min({Hi, touched.right(), W - 1 - ox});
            if (y1 < y0 || x1 < x0)
                return 0;
            // Integer sums: the total does not depend on how the rows are shared out.
            std::atomic<int64_t> total{0};
            ForStampRows(0, (y1 - y0) / Step + 1, (x1 - x0) / Step + 1, [&](int k) {
                const int sy = y0 + k * Step;
                if (sy % 50 == 0)
                    CheckCancellation();
                const quint32 *srow = scratch.row(sy);
                const quint32 *s = src.row32(oy + sy) + ox;
                const quint32 *d = dst.row32(oy + sy) + ox;
                int64_t G = 0;
                for (int sx = x0; sx <= x1; sx += Step) {
                    const quint32 stamp = srow[sx];
                    if (AlphaOf(stamp) == 0)
                        continue;
                    const int Before = ColourDistance(s[sx], d[sx]);
                    // When the canvas kept content, a pixel that already matches the source costs
                    // a fixed penalty instead of scoring its change.
                    if (DoClear || Before >= 1)
                        G += Before - ColourDistance(s[sx], CompositeOver(stamp, d[sx]));
                    else
                        G -= penalty;
                }
                total.fetch_add(G, std::memory_order_relaxed);
            });
            // Multiplying by Step² estimates the full-resolution sum from the sampled pixels.
            return total.load() * Step * Step;
        };

        auto attempt = [&] {
            // 1. The spot that differs most among random probes.
            int Best = -1, BX = -1, BY = -1;
            auto distanceAt = [&](int x, int y) { return ColourDistance(src.row32(y)[x], dst.row32(y)[x]); };
            bool done = false;
            for (int c = 0; c < Centres && !done; ++c) {
                // Centres stay 10 pixels inside the picture, and the probes scatter around them by
                // RandomInt(64) − 32.
                const int CX = RandomInt(uint32_t(W - 20)) + 10;
                const int CY = RandomInt(uint32_t(H - 20)) + 10;
                for (int k = 0; k < 10; ++k) {
                    const int PX = CX + RandomInt(64) - 32;
                    const int PY = CY + RandomInt(64) - 32;
                    if (PX < 1 || PX >= W - 1 || PY < 1 || PY >= H - 1 || AlphaOf(src.row32(PY)[PX]) < 10)
                        continue;
                    int score = distanceAt(PX, PY);
                    // In the first 200 steps of a cleared canvas, a destination pixel with its
                    // three low bytes all above 230 scores fifty times higher.
                    if (DoClear && T > 800) {
                        const quint32 d = dst.row32(PY)[PX];
                        if (((d >> 16) & 255) > 230 && ((d >> 8) & 255) > 230 && (d & 255) > 230)
                            score *= 50;
                    }
                    // Spots that already differ add the distances at four diagonal points, Probe
                    // pixels away.
                    if (score > 20) {
                        for (int dy : {-Probe, Probe})
                            for (int dx : {-Probe, Probe}) {
                                const int x = PX + dx, y = PY + dy;
                                if (x >= 0 && x < W && y >= 0 && y < H)
                                    score += distanceAt(x, y);
                            }
                    }
                    if (score > Best) {
                        Best = score;
                        BX = PX;
                        BY = PY;
                    }
                    // A score above 2000 ends the whole search early.
                    if (Best > 2000) {
                        done = true;
                        break;
                    }
                }
            }
            if (BX == -1)
                return;

            // 2. Best of a few brushes and angles. Only the stamp over the picture and the window is ever read
            // (the relief light reads one pixel around what it changes).
            const QRgb Colour = src.row32(BY)[BX];
            // In scratch coordinates the picture starts at Half − BX. One extra pixel on each side
            // is kept for the relief light.
            const QRect clip = QRect(Half - BX - 1, Half - BY - 1, W + 2, H + 2).intersected(QRect(Lo, Lo, Hi - Lo + 1, Hi - Lo + 1));
            int64_t BestStroke = -2147483647;
            bool found = false;
            int bestIdx = -1;
            double bestAngle = 0;
            int lastIdx = -1;
            double lastAngle = 0;
            // A skipped index still uses up a try. Ties keep the earlier brush, and a score above
            // 20·S² stops the loop.
            for (int t = 0; t < Tries; ++t) {
                const int Idx = RandomInt(brushCount);
                if (uint32_t(Idx) >= brushCount || PrecomputedBrushes[size_t(Idx)].isEmpty())
                    continue;
                const double Angle = RandomInt(360) * M_PI / 180.0;
                CheckCancellation();
                StampStroke(scratch, PrecomputedBrushes[size_t(Idx)], S, Angle, Colour, settings.Opacity, StampSampling::Cubic, clip,
                            StampLattice{Step, Lo});
                lastIdx = Idx;
                lastAngle = Angle;
                const int64_t Score = scoreStamp(BX, BY);
                if (Score > BestStroke) {
                    BestStroke = Score;
                    bestIdx = Idx;
                    bestAngle = Angle;
                    found = true;
                    if (Score > Accept)
                        break;
                }
            }
            // If the stroke is kept, the scratch must end up holding it in full. With Step above 1
            // it was stamped only on the lattice, and unless the last try was the winner it holds
            // a different brush, so it is stamped again.
            if (!found || BestStroke <= Threshold)
                return;

            // 3. Lay it.
            if (Step > 1 || lastIdx != bestIdx || lastAngle != bestAngle)
                StampStroke(scratch, PrecomputedBrushes[size_t(bestIdx)], S, bestAngle, Colour, settings.Opacity, StampSampling::Cubic, clip);
            // Only strokes of side 30 or more get the relief light, inside the window shrunk by
            // one pixel.
            if (S >= 30)
                ShadeStroke(scratch.pixels(), S, 35, Lo + 1, Hi - 1);
            const QRect touched = scratch.touched();
            const int ox = BX - Half, oy = BY - Half;
            const int y0 = std::max({Lo, touched.top(), -oy}), y1 = std::min({Hi, touched.bottom(), H - 1 - oy});
            const int x0 = std::max({Lo, touched.left(), -ox}), x1 = std::min({Hi, touched.right(), W - 1 - ox});
            ForStampRows(y0, y1 + 1, x1 - x0 + 1, [&](int sy) {
                const quint32 *srow = scratch.row(sy);
                quint32 *d = dst.row32(oy + sy) + ox;
                for (int sx = x0; sx <= x1; ++sx)
                    if (AlphaOf(srow[sx]) != 0)
                        d[sx] = CompositeOver(srow[sx], d[sx]);
            });
        };

        // Each step runs Reps + 1 rounds, and each round runs Extra + 1 attempts.
        for (int r = 0; r <= Reps; ++r) {
            // A preview of a region skips a round whenever RandomFloat exceeds twice the area
            // ratio. A ratio of 0.25 sets that bar at 0.5.
            if (Preview && AreaRatio < 1.0f && RandomFloat() > 2.0 * AreaRatio)
                continue;
            for (int e = 0; e <= Extra; ++e) {
                CheckCancellation();
                attempt();
            }
            CheckCancellation();
        }

        // The condition matches T = 990, 940, …, 40, which report 1 to 96 %. Full runs also post a
        // copy of the canvas every 100 steps.
        if ((T + 10) % 50 == 0) {
            CheckCancellation();
            const int P = (1000 - T) / 10;
            if (Preview) {
                SafeUpdatePreview(&Dest, P);
            } else {
                SafeUpdateProgress(P);
                if ((T + 10) % 100 == 0 && host) {
                    const QImage TempImg = MakeRasterCopy(Dest.image());
                    CheckCancellation();
                    PostShowPreviewImage(TempImg, -1);
                }
            }
        }
    }

    // The value 101 lies past every percentage the loop reports, whose last is 96.
    if (Preview) {
        LastUiUpdateTick.store(0, std::memory_order_relaxed);
        SafeUpdatePreview(&Dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}
