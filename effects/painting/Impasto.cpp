/*
 * Paints a picture with impasto brush marks. SystematicPainting builds an ImpastoRun; it shrinks
 * large pictures to a half-size working copy, builds a coarse gradient map and cuts the brush
 * sheet, then runs Passes + 1 passes from the largest brush to the smallest. In each pass the
 * working rows are split into one band per thread. Each task picks stroke positions on a grid, or
 * in late passes at random with a bias towards badly matched areas. It keeps the brush and angle
 * that best lower the colour distance and lays that stroke on the working copy and on Dest,
 * holding the locks of every band it touches.
 */
#include "effects/painting/Impasto.h"

#include "effects/brushes/BrushLibrary.h"
#include "effects/brushes/StrokeStamping.h"
#include "effects/painting/PaintingMaps.h"
#include "engine/Graphics.h"

#include <QThread>
#include <new>
#include <system_error>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

// Registers the effect under number 303 with five parameters and their defaults, run through
// SystematicPainting; the parameters reach the run as P1 … P5 in this order.
const EffectDefinition ImpastoEffect{
    303, "Impasto brushstrokes", "Impasto brushstrokes",
    {{{"min brush size", 10}, {"max brush size", 50}, {"iterations", 50}, {"quality", 50}, {"opacity", 100}}},
    &SystematicPainting};

namespace {

// Relief strength handed to ShadeStroke for strokes wider than 15 pixels.
constexpr int kImpastoStrength = 30;
constexpr double kSideStep = 0.08726646259971647; // 5 degrees in radians
// A positive value replaces the computed thread count; 0 means no override.
std::atomic<int> g_threadCountOverride{0};

// nearbyint rounds in the current rounding mode, which by default sends halves to even: 22.5 gives
// 22 and 23.5 gives 24.
inline int64_t Round64(double v)
{
    return int64_t(std::nearbyint(v));
}

} // namespace

// Turns the five raw parameters into run settings, clamping each first so the products below
// cannot overflow.
ImpastoSettings ImpastoSettingsFor(int P1, int P2, int P3, int P4, int P5)
{
    ImpastoSettings s;
    P1 = std::clamp(P1, -1000000, 1000000);
    P2 = std::clamp(P2, -1000000, 1000000);
    // The size parameters are scaled by 5.12: P1 = 10 gives 51 and P2 = 50 gives 256. MaxSize is
    // never below MinSize.
    s.MinSize = std::clamp(RoundHalfEven(double(P1) * 5.12), 3, 1024);
    s.MaxSize = std::clamp(RoundHalfEven(double(P2) * 5.12), s.MinSize, 2048);
    // Opacity has a floor of 5 %, so P5 = 0 still paints faintly.
    s.GlobalOpacity = std::max(float(std::clamp(P5, 0, 100)) / 100.0f, 0.05f);
    s.P3 = std::clamp(P3, 0, 100);
    s.P4 = std::clamp(P4, 0, 100);
    s.RefineBase = s.P4 / 10 + 2;
    // P4 = 40 gives round(1.6) * 4 + 8 = 16 passes. P4 = 100 gives 24, clamped to 18.
    s.Passes = std::clamp(RoundHalfEven(double(s.P4) / 25.0) * 4 + 8, 6, 18);
    // The colour distance below which a spot counts as already painted. A higher P4 lowers it: P4
    // = 40 gives 27 + 20 = 47.
    s.SkipLimit = RoundHalfEven(double(100 - s.P4) * 0.45) + 20;
    return s;
}

int ImpastoScaleFactor(int w, int h, int P4)
{
    // Only pictures above 1,920,000 pixels are halved, and only when P4 is under 98. 1920 × 1080
    // gives 2; 1600 × 1200 gives exactly 1,920,000 and stays at 1.
    return int64_t(w) * int64_t(h) > 1'920'000 && std::clamp(P4, 0, 100) < 98 ? 2 : 1;
}

// Derives the settings of pass k (0 … Passes) from the run settings. Brush size falls with the
// fourth power of the passes left, so large strokes appear only in the first few passes.
ImpastoPass ImpastoPassFor(const ImpastoSettings &s, int k, int ScaleFactor, int WorkW, int WorkH, bool DoClear)
{
    ImpastoPass p;
    const double F = double(s.Passes - k) / double(std::max(s.Passes, 1));
    // Example with MinSize 51, MaxSize 256, Passes 16 and k = 8: F = 0.5, F⁴ = 0.0625, and 205 *
    // 0.0625 rounds to 13, giving 64. k = 0 gives MaxSize and k = Passes gives MinSize.
    p.CurrentBrushSize = s.MinSize + Round64(double(s.MaxSize - s.MinSize) * (F * F * F * F));
    p.WorkBrushSize = std::max<int64_t>(p.CurrentBrushSize / ScaleFactor, 1);
    const int64_t WBS = p.WorkBrushSize;
    // With 16 passes only k = 12 … 16 are stochastic; the earlier passes walk a grid.
    p.IsStochastic = double(k) > double(s.Passes) * 0.7;
    p.ScanLimit = Round64(double(WBS) * 0.7) + 2;
    // The scratch is sized from MaxSize, not the working size, so it also holds the full-size
    // restamp of a stroke.
    const int64_t K = std::min<int64_t>(s.MaxSize, std::min(WorkW, WorkH) / 2);
    p.ScratchSize = Round64(double(K) * 1.5) + 256;
    p.SkipCheck = k == 0 && DoClear;
    // A stroke must improve the summed distance by more than 0.35 * WBS²: WBS 32 needs more than
    // 358.
    p.Threshold = Round64(double(WBS) * double(WBS) * 0.35);
    // Larger brushes score on a sparser lattice: WBS 32 samples every third row and column.
    p.CheckStep = WBS > 80 ? 5 : WBS > 40 ? 4 : WBS > 20 ? 3 : WBS > 8 ? 2 : 1;
    p.RefineCount = s.RefineBase;
    p.SideSteps = 4;
    if (WBS < 40) {
        p.RefineCount = std::max(s.RefineBase / 2, 1);
        p.SideSteps = 1;
    }
    if (WBS < 10) {
        p.RefineCount = 1;
        p.SideSteps = 0;
    }
    if (p.IsStochastic) {
        p.GridStep = 1;
        p.DensityLayers = 1;
    } else {
        // The grid spacing is 0.8 of the working brush, at least 2: WBS 32 gives 26.
        p.GridStep = int(std::max<int64_t>(Round64(double(WBS) * 0.8), 2));
        p.DensityLayers = s.P3 >= 80 ? 3 : s.P3 >= 40 ? 2 : 1;
    }
    return p;
}

// Splits the working rows into equal bands, and the last band takes the remainder. WorkH 10 with 3
// threads gives [0,3), [3,6), [6,10). With fewer rows than threads, every band but the last is
// empty.
std::vector<std::pair<int, int>> ImpastoBands(int WorkH, int ThreadCount)
{
    std::vector<std::pair<int, int>> bands;
    ThreadCount = std::max(ThreadCount, 1);
    const int m = WorkH / ThreadCount;
    for (int t = 0; t < ThreadCount; ++t) {
        const int R0 = t * m;
        bands.emplace_back(R0, t == ThreadCount - 1 ? WorkH : R0 + m);
    }
    return bands;
}

int ImpastoThreadCount()
{
    const int forced = g_threadCountOverride.load();
    if (forced > 0)
        return forced;
    // One thread fewer than QThread reports, never less than one.
    return std::max(QThread::idealThreadCount() - 1, 1);
}

void SetImpastoThreadCountForTesting(int count)
{
    // Negative counts are stored as 0, which clears the override.
    g_threadCountOverride.store(std::max(count, 0));
}

namespace {

// The run state the body, its passes and its tasks share. During a pass the working source, the gradient map,
// the brushes and the pass settings are read-only; the working destination and the destination are written by
// every task under the locks of the bands whose rows a stroke touches.
class ImpastoRun {
public:
    // The run state is filled by Run; Task reads it from several threads at once.
    ImpastoRun(Surface &dest, bool preview) : Dest(dest), Preview(preview) {}
    void Run(const QImage &Source, int P1, int P2, int P3, int P4, int P5);

private:
    struct Tile {
        int left, top, right, bottom;
    };

    // Holds the locks of bands first … last (ascending, so two strokes never wait for each other in a circle).
    class BandLocks {
    public:
        // The constructor blocks until every band lock from first to last is held. The destructor
        // releases them in reverse order when the scope ends, including on continue.
        BandLocks(std::vector<std::mutex> &locks, int first, int last) : m_locks(locks), m_first(first), m_last(last)
        {
            for (int b = m_first; b <= m_last; ++b)
                m_locks[size_t(b)].lock();
        }
        ~BandLocks()
        {
            for (int b = m_last; b >= m_first; --b)
                m_locks[size_t(b)].unlock();
        }

    private:
        std::vector<std::mutex> &m_locks;
        int m_first, m_last;
    };

    Surface &Dest;
    const bool Preview;
    bool DoClear = false;
    ImpastoSettings Set;
    ImpastoPass Pass;
    // w and h are the full source size. WorkW and WorkH are that size divided by ScaleFactor.
    int w = 0, h = 0, ScaleFactor = 1, WorkW = 0, WorkH = 0;
    QImage WorkSrc, WorkDst;
    // Base pointers and row strides are taken once after allocation; WorkSrcRow and WorkDstRow
    // index rows from them.
    const uchar *WorkSrcBase = nullptr;
    uchar *WorkDstBase = nullptr;
    qsizetype WorkSrcRowBytes = 0, WorkDstRowBytes = 0;
    PixelView DestView;
    // Gradient cells of a grid at most 256 wide. Tasks map working coordinates onto it in
    // proportion.
    std::vector<TGradientInfo> GradientMap;
    int GradW = 1, GradH = 1;
    std::vector<StampBrush> Brushes;
    std::vector<float> BrushAngles;
    int kBrushCount = 0;
    int ThreadCount = 1;
    std::vector<std::pair<int, int>> Bands;
    // One mutex per band, guarding WorkDst rows and the Dest rows that map onto them.
    std::vector<std::mutex> Locks;

    const quint32 *WorkSrcRow(int y) const { return reinterpret_cast<const quint32 *>(WorkSrcBase + y * WorkSrcRowBytes); }
    quint32 *WorkDstRow(int y) const { return reinterpret_cast<quint32 *>(WorkDstBase + y * WorkDstRowBytes); }
    static bool Cancelled() { return Cancel.load(std::memory_order_relaxed); }

    // The band owning a working row; a destination row belongs to the band of the working row it comes from.
    int BandOfRow(int workRow) const
    {
        // Uses the same m as ImpastoBands, so row 9 of WorkH 10 with 3 threads gives 9 / 3 = 3,
        // capped to band 2. When m is 0, every row belongs to the last band, the only non-empty
        // one.
        const int m = WorkH / ThreadCount;
        if (m <= 0)
            return ThreadCount - 1;
        return std::min(std::clamp(workRow, 0, WorkH - 1) / m, ThreadCount - 1);
    }

    void BuildGradientMap();
    std::vector<Tile> DifferenceTiles(int R0, int R1);
    void Task(int t);
};

void ImpastoRun::BuildGradientMap()
{
    // Keeps the aspect ratio: 960 × 540 working pixels give a 256 × 144 map.
    GradW = std::min(WorkW, 256);
    GradH = std::max(RoundHalfEven(double(WorkH) * double(GradW) / double(std::max(WorkW, 1))), 1);
    GradientMap.assign(size_t(GradW) * size_t(GradH), TGradientInfo{});
    const QImage small = DrawReducedLinearNearestMipmap(WorkSrc, GradW, GradH);
    const ConstPixelView g = PeekPixels(small);
    if (!g)
        return;
    // Luminance with weights 30/59/11, from the reduced picture.
    std::vector<int> L(size_t(GradW) * size_t(GradH));
    for (int y = 0; y < GradH; ++y)
        for (int x = 0; x < GradW; ++x) {
            const quint32 p = g.row32(y)[x];
            L[size_t(y) * size_t(GradW) + size_t(x)] = (30 * int((p >> 16) & 255) + 59 * int((p >> 8) & 255) + 11 * int(p & 255)) / 100;
        }
    auto at = [&](int x, int y) { return L[size_t(y) * size_t(GradW) + size_t(x)]; };
    // A Sobel operator over the inner cells. Border cells keep the default TGradientInfo.
    for (int y = 1; y <= GradH - 2; ++y)
        for (int x = 1; x <= GradW - 2; ++x) {
            const int gx = 2 * at(x + 1, y) + at(x + 1, y - 1) + at(x + 1, y + 1) - 2 * at(x - 1, y) - at(x - 1, y - 1) - at(x - 1, y + 1);
            const int gy = 2 * at(x, y + 1) + at(x - 1, y + 1) + at(x + 1, y + 1) - 2 * at(x, y - 1) - at(x - 1, y - 1) - at(x + 1, y - 1);
            TGradientInfo &cell = GradientMap[size_t(y) * size_t(GradW) + size_t(x)];
            cell.Magnitude = uint8_t(std::min(std::abs(gx) + std::abs(gy), 255));
            // The gradient direction with y pointing down. Strokes use it turned by π/2, so they
            // follow the edge.
            cell.Angle = std::atan2(float(gy), float(gx));
        }
}

// Lists the tiles of band rows R0 … R1 whose mean distance between source and working destination
// is above SkipLimit. Stochastic passes prefer these tiles.
std::vector<ImpastoRun::Tile> ImpastoRun::DifferenceTiles(int R0, int R1)
{
    std::vector<Tile> tiles;
    // Tiles are at least 32 pixels across, or a brush width when that is larger.
    const int T = int(std::max<int64_t>(Pass.WorkBrushSize, 32));
    const int columns = (WorkW + T - 1) / T, rows = (R1 - R0 + T - 1) / T;
    if (columns <= 0 || rows <= 0)
        return tiles;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const Tile tile{c * T, R0 + r * T, std::min((c + 1) * T, WorkW), std::min(R0 + (r + 1) * T, R1)};
            int64_t sum = 0, count = 0;
            // Samples every fourth row and column on a grid aligned to absolute coordinates. A
            // tile holding no sample point gets count 0 and is not listed.
            for (int y = ((tile.top + 3) / 4) * 4; y < tile.bottom; y += 4) {
                const quint32 *s = WorkSrcRow(y), *d = WorkDstRow(y);
                for (int x = ((tile.left + 3) / 4) * 4; x < tile.right; x += 4) {
                    sum += RgbDistance(s[x], d[x]);
                    ++count;
                }
            }
            if (count > 0 && sum / count > Set.SkipLimit)
                tiles.push_back(tile);
        }
    return tiles;
}

// Paints band t for the current pass. Scratch pixel (col, row) maps to working pixel (X - C + col,
// Y - C + row) and to Dest pixel (X·ScaleFactor - C + col, Y·ScaleFactor - C + row).
void ImpastoRun::Task(int t)
{
    const ImpastoPass &P = Pass;
    const int N = int(P.ScratchSize), C = N / 2;
    StrokeScratch scratch(N);
    const int64_t WBS = P.WorkBrushSize, CBS = P.CurrentBrushSize;
    // Lo … Hi is the part of the scratch scored around its centre: C ± ScanLimit, cut to the
    // scratch.
    const int Lo = int(std::max<int64_t>(C - P.ScanLimit, 0));
    const int Hi = int(std::min<int64_t>(N - 1, C + P.ScanLimit));
    // H2 is the half extent of the full-size stroke, taken from the full brush size.
    const int H2 = int(Round64(double(CBS) * 0.7) + 2);
    const int shadeFirst = int(std::max<int64_t>(C - CBS / 2 - 2, 1));
    const int shadeLast = int(std::min<int64_t>(C + CBS / 2 + 2, N - 2));
    const int R0 = Bands[size_t(t)].first, R1 = Bands[size_t(t)].second;

    std::vector<Tile> tiles;
    if (P.IsStochastic) {
        // Other tasks may be writing this band's WorkDst rows, so the tile scan holds its own band
        // lock.
        BandLocks own(Locks, t, t);
        tiles = DifferenceTiles(R0, R1);
    }

    // The bands whose rows a stroke centred on working row Y may read or write, here or at full size.
    auto bandRange = [&](int Y) {
        int lo = std::max(Y - C + Lo, 0), hi = std::min(Y - C + Hi, WorkH - 1);
        const int f0 = std::max(Y * ScaleFactor - C + std::max(C - H2, 0), 0);
        const int f1 = std::min(Y * ScaleFactor - C + std::min(C + H2, N - 1), h - 1);
        if (f0 <= f1) {
            lo = std::min(lo, std::min(f0 / ScaleFactor, WorkH - 1));
            hi = std::max(hi, std::min(f1 / ScaleFactor, WorkH - 1));
        }
        lo = std::min(lo, Y);
        hi = std::max(hi, Y);
        return std::pair<int, int>(BandOfRow(lo), BandOfRow(hi));
    };
    auto cellOf = [&](int X, int Y) -> const TGradientInfo * {
        const int64_t cx = int64_t(X) * GradW / WorkW, cy = int64_t(Y) * GradH / WorkH;
        if (cx < 0 || cy < 0 || cx >= GradW || cy >= GradH)
            return nullptr;
        return &GradientMap[size_t(cy) * size_t(GradW) + size_t(cx)];
    };

    // Grid passes walk the band once per density layer. Stochastic passes use one layer.
    for (int layer = 1; layer <= P.DensityLayers && !Cancelled(); ++layer) {
        int64_t Target = 0, Attempts = 0, Placed = 0;
        int X = 0, Y = 0;
        if (P.IsStochastic) {
            const float d = float(Set.P3) / 100.0f;
            // Strokes per brush area: P3 = 50 gives 0.25 * 8 + 0.002 = 2.002. A band of 960 × 180
            // working pixels with WBS 16 holds 675 brush areas, so the target is 1351 strokes.
            const float density = d * d * 8.0f + 0.002f;
            const double wanted = double(WorkW) * double(R1 - R0) / double(std::max<int64_t>(WBS * WBS, 1)) * double(density);
            Target = std::clamp<int64_t>(Round64(wanted), 1, 100000);
        } else {
            int JX = 0, JY = 0;
            // Layers after the first shift the grid by a random jitter, so their strokes fall
            // between the earlier ones.
            if (layer > 1) {
                JX = RandomInt(uint32_t(P.GridStep));
                JY = RandomInt(uint32_t(P.GridStep));
            }
            Y = R0 + RandomInt(uint32_t(P.GridStep / 2)) + JY;
            X = RandomInt(uint32_t(P.GridStep / 2)) + JX;
        }

        while (!Cancelled()) {
            quint32 Colour = 0;
            bool fromTile = false;
            std::pair<int, int> range;
            if (P.IsStochastic) {
                ++Attempts;
                // Rejected draws count as attempts too. Capping them at 20 times the target ends a
                // band where few positions pass the chance test.
                if (Attempts > 20 * Target || Placed >= Target)
                    break;
                // Most picks, those where the RandomInt(100) draw is below 80, come from the badly
                // matched tiles.
                fromTile = !tiles.empty() && RandomInt(100) < 80;
                if (fromTile) {
                    const Tile &tile = tiles[size_t(RandomInt(uint32_t(tiles.size())))];
                    X = tile.left + RandomInt(uint32_t(std::max(tile.right - tile.left, 1)));
                    Y = tile.top + RandomInt(uint32_t(std::max(tile.bottom - tile.top, 1)));
                } else {
                    Y = R0 + RandomInt(uint32_t(R1 - R0));
                    X = RandomInt(uint32_t(WorkW));
                }
                if (X < 0 || X >= WorkW || Y < R0 || Y >= R1)
                    continue;
            } else {
                if (Y >= R1)
                    break;
                // At the end of a row the walk moves down one grid step and starts again at a new
                // random offset.
                if (X >= WorkW) {
                    Y += P.GridStep;
                    X = RandomInt(uint32_t(P.GridStep / 2));
                    if (Y >= R1)
                        break;
                }
            }
            Colour = WorkSrcRow(Y)[X];
            range = bandRange(Y);
            // The locks stay held until the end of this iteration, including the scoring and both
            // writes below.
            BandLocks locks(Locks, range.first, range.second);

            if (P.IsStochastic) {
                const int Diff = ColourDistance(Colour, WorkDstRow(Y)[X]);
                const TGradientInfo *cell = cellOf(X, Y);
                if (!cell)
                    continue;
                // The chance of painting starts at the gradient strength and is raised where the
                // working copy still differs. Flat spots that already match drop to 5, and values
                // of 255 or more are capped by the comparison below.
                int Pr = cell->Magnitude;
                if (fromTile) {
                    Pr = Diff > 30 ? 300 : 100;
                } else {
                    if (Diff > Set.SkipLimit + 20)
                        Pr = 300;
                    else if (Diff > Set.SkipLimit && Pr < 100)
                        Pr = 120;
                    if (Diff < Set.SkipLimit && cell->Magnitude < 20)
                        Pr = 5;
                }
                if (RandomInt(255) >= std::min(Pr, 255))
                    continue;
                // Counted before the later checks, so a placed position may still draw nothing.
                ++Placed;
            }

            // Source pixels with alpha under 10 are not painted.
            if ((Colour >> 24) < 10) {
                if (!P.IsStochastic)
                    X += P.GridStep;
                continue;
            }
            // Grid points whose working colour is already within SkipLimit of the source are
            // passed over, except on the first pass over a cleared canvas.
            if (!P.IsStochastic && !P.SkipCheck && ColourDistance(Colour, WorkDstRow(Y)[X]) < Set.SkipLimit) {
                X += P.GridStep;
                continue;
            }

            double Angle;
            const TGradientInfo *cell = cellOf(X, Y);
            // Along the edge where the gradient is clear; a random direction where it is weak.
            if (cell && cell->Magnitude > 15)
                Angle = double(cell->Angle) + M_PI / 2;
            else
                Angle = RandomFloat() * 2.0 * M_PI;

            // The scoring window inside the working picture.
            int YLo = Lo, YHi = Hi, XLo = Lo, XHi = Hi;
            // Shrinks the window so it maps inside the picture. Example: Y = 5, C = 200, Lo = 176
            // gives 5 - 200 + 176 = -19, so YLo becomes 195 and maps to row 0.
            if (Y - C + YLo < 0)
                YLo = C - Y;
            if (Y - C + YHi >= WorkH)
                YHi = WorkH - (Y - C) - 1;
            if (X - C + XLo < 0)
                XLo = C - X;
            if (X - C + XHi >= WorkW)
                XHi = WorkW - (X - C) - 1;
            if (YLo > YHi || XLo > XHi) {
                if (!P.IsStochastic)
                    X += P.GridStep;
                continue;
            }
            const int step = P.CheckStep;
            // The first scratch row and column that are multiples of the scoring step.
            const int YS = ((YLo + step - 1) / step) * step, XS = ((XLo + step - 1) / step) * step;
            const QRect window(XLo, YLo, XHi - XLo + 1, YHi - YLo + 1);

            int64_t Best = -2147483647;
            bool found = false;
            int bestI = 0;
            double bestA = 0.0;
            // Tries RefineCount random brushes, each at 2·SideSteps + 1 angles 5° apart. Every
            // candidate is stamped into the scratch and scored on the sampled pixels it covers.
            for (int r = 1; r <= P.RefineCount; ++r) {
                const int I = RandomInt(uint32_t(std::max(kBrushCount, 0)));
                if (I < 0 || I >= int(Brushes.size()))
                    continue;
                const double Base = Angle - double(BrushAngles[size_t(I)]);
                for (int s = -P.SideSteps; s <= P.SideSteps; ++s) {
                    const double A = Base + double(s) * kSideStep;
                    const QRect touched = StampStroke(scratch, Brushes[size_t(I)], double(WBS), A, Colour, Set.GlobalOpacity,
                                                      StampSampling::LinearNearestMipmap, window, StampLattice{step, 0});
                    int64_t Imp = 0, SumAfter = 0, Count = 0;
                    const QRect part = touched & window;
                    if (!part.isEmpty()) {
                        const int rowFirst = std::max(YS, ((part.top() + step - 1) / step) * step);
                        const int colFirst = std::max(XS, ((part.left() + step - 1) / step) * step);
                        for (int row = rowFirst; row <= part.bottom(); row += step) {
                            const quint32 *sc = scratch.row(row);
                            const quint32 *ws = WorkSrcRow(Y - C + row), *wd = WorkDstRow(Y - C + row);
                            for (int col = colFirst; col <= part.right(); col += step) {
                                const quint32 st = sc[col];
                                if ((st >> 24) == 0)
                                    continue;
                                const quint32 src = ws[X - C + col], dst = wd[X - C + col];
                                const int Before = ColourDistance(src, dst);
                                const int After = ColourDistance(src, CompositeOver(st, dst));
                                Imp += Before - After;
                                SumAfter += After;
                                ++Count;
                            }
                        }
                    }
                    // Score rewards the total gain and penalises the mean distance left. A
                    // candidate with no samples gets a huge Avg, but its zero gain already fails
                    // the threshold.
                    const int64_t Avg = Count == 0 ? 2147483647 : SumAfter / Count;
                    const int64_t Score = Imp - 2 * Avg;
                    if (Imp > P.Threshold && Score > Best) {
                        Best = Score;
                        bestI = I;
                        bestA = A;
                        found = true;
                    }
                }
            }

            if (found) {
                // On the working picture: the window, one pixel wider for the relief light's neighbours.
                const QRect wide = window.adjusted(-1, -1, 1, 1) & QRect(0, 0, N, N);
                QRect touched = StampStroke(scratch, Brushes[size_t(bestI)], double(WBS), bestA, Colour, Set.GlobalOpacity,
                                            StampSampling::LinearNearestMipmap, wide);
                if (CBS > 15)
                    ShadeStroke(scratch.pixels(), int(CBS), kImpastoStrength, shadeFirst, shadeLast);
                const QRect lay = touched & window;
                for (int row = lay.top(); row <= lay.bottom(); ++row) {
                    const quint32 *sc = scratch.row(row);
                    quint32 *wd = WorkDstRow(Y - C + row);
                    for (int col = lay.left(); col <= lay.right(); ++col)
                        if (sc[col] >> 24)
                            wd[X - C + col] = CompositeOver(sc[col], wd[X - C + col]);
                }

                // At full size: the same brush and angle at the full side.
                const int fx = X * ScaleFactor - C, fy = Y * ScaleFactor - C;
                // Rows and columns within H2 of the centre, inside the scratch and inside Dest.
                const int rFirst = std::max({C - H2, 0, -fy}), rLast = std::min({C + H2, N - 1, h - 1 - fy});
                const int cFirst = std::max({C - H2, 0, -fx}), cLast = std::min({C + H2, N - 1, w - 1 - fx});
                if (rFirst <= rLast && cFirst <= cLast) {
                    const QRect full(cFirst, rFirst, cLast - cFirst + 1, rLast - rFirst + 1);
                    // With a working picture at full size the stamp just laid is the same one.
                    if (ScaleFactor != 1 || !wide.contains(full.adjusted(-1, -1, 1, 1) & QRect(0, 0, N, N))) {
                        touched = StampStroke(scratch, Brushes[size_t(bestI)], double(CBS), bestA, Colour,
                                              Set.GlobalOpacity, StampSampling::LinearNearestMipmap,
                                              full.adjusted(-1, -1, 1, 1) & QRect(0, 0, N, N));
                        if (CBS > 15)
                            ShadeStroke(scratch.pixels(), int(CBS), kImpastoStrength, shadeFirst, shadeLast);
                    }
                    // Dest rows written here lie in bands that bandRange included, so the locks
                    // already cover them.
                    const QRect layFull = touched & full;
                    for (int row = layFull.top(); row <= layFull.bottom(); ++row) {
                        const quint32 *sc = scratch.row(row);
                        quint32 *d = DestView.row32(fy + row);
                        for (int col = layFull.left(); col <= layFull.right(); ++col)
                            if (sc[col] >> 24)
                                d[fx + col] = CompositeOver(sc[col], d[fx + col]);
                    }
                }
            }
            if (!P.IsStochastic)
                X += P.GridStep;
        }
    }
}

// Prepares the run once, then runs the passes in turn. Each pass starts its band tasks and waits
// for all of them before updating the preview.
void ImpastoRun::Run(const QImage &Source, int P1, int P2, int P3, int P4, int P5)
{
    if (Source.isNull() || Dest.width() <= 0 || Dest.height() <= 0)
        return;
    // StartCanvas reports whether the canvas was cleared. A cleared run paints onto an empty
    // working copy; otherwise the working copy starts from the current canvas.
    DoClear = StartCanvas(Dest, Preview, CanvasVariant::A);
    Set = ImpastoSettingsFor(P1, P2, P3, P4, P5);

    const QImage Src = Source.format() == kPixelFormat ? Source : MakeRasterCopy(Source);
    w = Src.width();
    h = Src.height();
    // Too small to paint: a full run hands the picture back unchanged and says so.
    if ((w < 50 || h < 50) && !Preview)
        PictureTooSmall(50);
    // Previews of small pictures and canvases smaller than the source also end here, without
    // painting.
    if (w < 50 || h < 50 || Dest.width() < w || Dest.height() < h)
        return;
    ScaleFactor = ImpastoScaleFactor(w, h, Set.P4);
    WorkW = std::max(w / ScaleFactor, 1);
    WorkH = std::max(h / ScaleFactor, 1);

    WorkSrc = DrawReducedLinearNearestMipmap(Src, WorkW, WorkH);
    if (DoClear) {
        WorkDst = QImage(WorkW, WorkH, kPixelFormat);
        WorkDst.fill(0u);
    } else {
        WorkDst = DrawReducedLinearNearestMipmap(Dest.makeImageSnapshot(), WorkW, WorkH);
    }
    RequireAllocated(WorkSrc);
    RequireAllocated(WorkDst);
    WorkSrcBase = WorkSrc.constBits();
    WorkSrcRowBytes = WorkSrc.bytesPerLine();
    WorkDstBase = WorkDst.bits();
    WorkDstRowBytes = WorkDst.bytesPerLine();
    BuildGradientMap();

    QImage BrushSheet;
    // The brush count and sheet are read on the user-interface thread. Without a host they stay 0
    // and null.
    RunOnUiThread([&] {
        if (EffectHost *host = CurrentEffectHost()) {
            kBrushCount = host->globalBrushCount();
            BrushSheet = host->resourcePicture(QStringLiteral("Brushes"));
        }
    });
    {
        BrushSet set = CutBrushCellsWithoutTest(BrushSheet, kBrushCount);
        Brushes = MakeStampBrushes(set.PrecomputedBrushes);
        BrushAngles = std::move(set.BrushAngles);
    }
    // The sheet is released once the stamp brushes are built.
    BrushSheet = QImage();

    const int Passes = Set.Passes;
    // k runs from 0 to Passes inclusive, so there are Passes + 1 passes, the last with MinSize
    // brushes.
    for (int k = 0; k <= Passes; ++k) {
        if (Cancelled()) {
            RunOnUiThread([] { UpdateProgressBar(101); });
            return;
        }
        Pass = ImpastoPassFor(Set, k, ScaleFactor, WorkW, WorkH, DoClear);
        // The thread count, bands and locks are rebuilt each pass, so a changed override applies
        // from the next pass on.
        ThreadCount = ImpastoThreadCount();
        Bands = ImpastoBands(WorkH, ThreadCount);
        Locks = std::vector<std::mutex>(size_t(ThreadCount));
        DestView = Dest.peekPixels(); // the last snapshot moved the canvas
        if (!DestView)
            throw std::bad_alloc();

        // One task per band: the others on threads of their own, the first on this one.
        std::vector<std::thread> threads;
        // Only the first exception from any task is kept. It is rethrown after every thread has
        // joined.
        std::exception_ptr failure;
        std::mutex failureLock;
        auto runTask = [&](int t) {
            try {
                Task(t);
            } catch (...) {
                std::lock_guard guard(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        };
        bool allStarted = true;
        try {
            for (int t = 1; t < ThreadCount; ++t)
                threads.emplace_back(runTask, t);
        } catch (const std::system_error &) {
            allStarted = false; // out of memory for a stack: the bands already started finish, then the run ends
        }
        // Task 0 is skipped when a thread could not be started; the run then ends with bad_alloc
        // after the others join.
        if (allStarted)
            runTask(0);
        for (std::thread &thread : threads)
            thread.join();
        if (!allStarted)
            throw std::bad_alloc();
        if (failure)
            std::rethrow_exception(failure);

        if (Preview) {
            // The preview shows k / Passes plus one percent: k = 8 of 16 gives 51.
            SafeUpdatePreview(&Dest, RoundHalfEven(double(k) * 100.0 / double(std::max(Passes, 1)) + 1.0));
        } else {
            const int Progress = RoundHalfEven(double(k) * 100.0 / double(std::max(Passes, 1)));
            // A picture the user-interface thread has not shown yet is replaced, never stacked.
            if (!Cancelled())
                PostShowPreviewImage(Dest.makeImageSnapshot(), Progress);
        }
    }
    // 101 marks a finished run to the user-interface thread.
    if (!Preview)
        PostShowPreviewImage(Dest.makeImageSnapshot(), 101);
}

} // namespace

// Each call uses a new ImpastoRun, so no state is kept from one call to the next.
void SystematicPainting(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    ImpastoRun(Dest, Preview).Run(Source, P1, P2, P3, P4, P5);
}
