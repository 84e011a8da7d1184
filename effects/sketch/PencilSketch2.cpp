#include "effects/sketch/PencilSketch2.h"

#include "effects/sketch/SketchSupport.h"
#include "engine/Graphics.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

const EffectDefinition PencilSketch2Effect{
    101, "Pencil Sketch 2", "Pencil Sketch 2",
    {{{"min stroke size", 10}, {"max stroke size", 40}, {"number of strokes", 30}, {"color intensity", 0}, {"quality", 30}}},
    &Pencil6};

using namespace sketch;

namespace {

constexpr uint32_t kDisplayIntervalMs = 200;
constexpr int kMaxStrokePoints = 2001;
constexpr float kFlatAngle = 2.6415927f;   // flat areas and random choice above 50
constexpr float kOtherAngle = 2.7415926f;  // random choice of 50 or less

// What the steps read and write at a pixel, together, so that a randomly chosen pixel costs one cache line.
struct Cell {
    uint8_t grey;        // the source's grey (255 where its alpha is 10 or less)
    uint8_t tone;        // the drawing (R = G = B); 255 where kept transparent
    uint8_t drawable;    // the source alpha is 10 or more: strokes may darken the pixel
    uint8_t transparent; // the drawing pixel is transparent (the source's transparency was kept)
};
struct Direction {
    int32_t magnitude;
    float angle;
};

inline void Prefetch(const void *p)
{
    __builtin_prefetch(p);
}

// The drawing as a picture: opaque grey tones, transparent where the source's transparency was kept.
QImage DrawingImage(const std::vector<Cell> &cells, int W, int H)
{
    QImage image(W, H, kPixelFormat);
    if (image.isNull())
        return image;
    ParallelFor(0, H, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            quint32 *row = reinterpret_cast<quint32 *>(image.scanLine(y));
            const Cell *c = cells.data() + size_t(y) * W;
            for (int x = 0; x < W; ++x)
                row[x] = c[x].transparent ? 0u : OpaqueGrey(c[x].tone);
        }
    });
    return image;
}

} // namespace

int Pencil6StepCount(int W, int H, int P3, bool Preview)
{
    const int maxi = 20 * P3 + 100;
    if (Preview)
        return maxi;
    const double scaled = double(int64_t(W) * int64_t(H)) / 40000.0 * double(maxi);
    return RoundHalfEven(std::min(scaled, 1.0e9)) + 1;
}

int Pencil6Budget(int w, int l)
{
    int B = l < 128 ? (110 - w) / ((128 - l) / 25 + 1) : (110 - w) * ((l - 127) / 15 + 1);
    if (w < 5)
        B /= 4;
    return B;
}

void Pencil6(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    CheckCancellation();
    P1 = SaneParameter(P1), P2 = SaneParameter(P2), P5 = SaneParameter(P5);
    P3 = std::clamp(P3, 0, 100000); // at least one step
    const int T3 = std::clamp(P4, 0, 100);
    const int l = RoundHalfEven(double(P5) * 2.5);
    const int MaxLen = P2 + 5;
    const int MinLen = std::min(P1, MaxLen);

    const QImage raster = WorkingRaster(Source);
    const ConstPixelView src = PeekPixels(raster);
    if (!src || src.width < 1 || src.height < 1)
        return;
    const int W = src.width, H = src.height;
    const size_t count = size_t(W) * size_t(H);

    // Transparency: decided by the first 2001 pixels in memory order.
    bool transparency = false;
    for (size_t i = 0, n = std::min<size_t>(count, 2001); i < n && !transparency; ++i)
        transparency = Alpha(src.row32(int(i / W))[i % W]) < 250;

    // The drawing holds one grey tone per pixel (R = G = B); pixels kept transparent read as white paper.
    // drawable: the source alpha is 10 or more, so strokes may darken the pixel.
    std::vector<Cell> cells(count);
    // How far the drawing is from the source's grey where strokes may draw (0 elsewhere): all a centre pick
    // reads, kept beside the cells in a quarter of their size and updated wherever a stroke is kept.
    std::vector<uint8_t> difference(count);
    ParallelFor(0, H, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const quint32 *row = src.row32(y);
            const size_t base = size_t(y) * W;
            for (int x = 0; x < W; ++x) {
                const quint32 p = row[x];
                const int a = Alpha(p);
                Cell &cell = cells[base + x];
                cell.transparent = transparency && a < 10;
                cell.drawable = a >= 10;
                cell.grey = a <= 10 ? 255 : uint8_t((3 * Red(p) + 6 * Green(p) + Blue(p)) / 10);
                cell.tone = 255;
                difference[base + x] = cell.drawable ? uint8_t(255 - cell.grey) : 0;
            }
        }
    });

    // Direction field. The gradients and their angles are spread over the pool band by band; the random choice
    // for weak gradients stays on this thread in row order, as does the cancellation test of every row.
    std::vector<Direction> field(count, Direction{0, 0.0f});
    constexpr int kBand = 32;
    for (int y0 = 1; y0 <= H - 2; y0 += kBand) {
        const int y1 = std::min(H - 1, y0 + kBand);
        ParallelFor(y0, y1, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const Cell *up = cells.data() + size_t(y - 1) * W, *mid = cells.data() + size_t(y) * W,
                           *down = cells.data() + size_t(y + 1) * W;
                for (int x = 1; x <= W - 2; ++x) {
                    const int gx = 47 * up[x - 1].grey + 162 * mid[x - 1].grey + 47 * down[x - 1].grey -
                                   47 * up[x + 1].grey - 162 * mid[x + 1].grey - 47 * down[x + 1].grey;
                    const int gy = 47 * up[x - 1].grey + 162 * up[x].grey + 47 * up[x + 1].grey -
                                   47 * down[x - 1].grey - 162 * down[x].grey - 47 * down[x + 1].grey;
                    const int m = std::abs(gx) + std::abs(gy);
                    const size_t i = size_t(y) * W + x;
                    field[i].magnitude = m;
                    if (m > 3000) {
                        float h = float(double(std::atan2(float(gy), float(gx))) + 1.5707);
                        if (h < 0.0f)
                            h = float(double(h) + 2.0 * M_PI);
                        if (h > float(M_PI))
                            h = float(double(h) - M_PI);
                        field[i].angle = h;
                    }
                }
            }
        });
        LocalRandom random; // the band's draws, in row order, without the shared atomic
        const SerialSection inOrder;
        for (int y = y0; y < y1; ++y) {
            CheckCancellation();
            const size_t base = size_t(y) * W;
            for (int x = 1; x <= W - 2; ++x)
                if (field[base + x].magnitude <= 3000)
                    field[base + x].angle = random.Int(100) <= 50 ? kOtherAngle : kFlatAngle;
        }
    }
    // Flat-area fill, border included. The half cosine and sine of a pixel are taken from its angle when needed
    // (the same double values a stored map would hold); flat pixels use the constant's own double value.
    ParallelFor(0, H, [&](int first, int last) {
        for (size_t i = size_t(first) * W, end = size_t(last) * W; i < end; ++i)
            if (field[i].magnitude == 0)
                field[i].angle = kFlatAngle;
    });
    const double flatCos = std::cos(2.641592653589793) / 2, flatSin = std::sin(2.641592653589793) / 2;
    const double otherCos = std::cos(double(kOtherAngle)) / 2, otherSin = std::sin(double(kOtherAngle)) / 2;
    const double flatFloatCos = std::cos(double(kFlatAngle)) / 2, flatFloatSin = std::sin(double(kFlatAngle)) / 2;
    auto halfCosSin = [&](size_t i, double &c, double &s) {
        const float h = field[i].angle;
        if (field[i].magnitude == 0) {
            c = flatCos, s = flatSin;
        } else if (h == kOtherAngle) {
            c = otherCos, s = otherSin;
        } else if (h == kFlatAngle) {
            c = flatFloatCos, s = flatFloatSin;
        } else {
            c = std::cos(double(h)) / 2;
            s = std::sin(double(h)) / 2;
        }
    };

    const int maxi = Pencil6StepCount(W, H, P3, Preview);
    auto shownStep = std::make_shared<std::atomic<int>>(0); // `i` as the queued displays read it
    auto displayPending = std::make_shared<std::atomic<bool>>(false);
    EffectHost *host = CurrentEffectHost();

    std::vector<int32_t> points, bestPoints;
    points.reserve(kMaxStrokePoints);
    bestPoints.reserve(kMaxStrokePoints);

    // Bresenham's line from (x1, y1) to (x2, y2) into points, as pixel indices; none beyond 2000 steps either way.
    auto rasterise = [&](int x1, int y1, int x2, int y2) {
        points.clear();
        const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
        if (dx > 2000 || dy > 2000)
            return;
        const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
        int err = dx - dy;
        for (;;) {
            points.push_back(y1 * W + x1);
            Prefetch(&cells[size_t(y1) * W + x1]); // a steep stroke reads a new cache line per point
            if (x1 == x2 && y1 == y2)
                break;
            const int e2 = 2 * err;
            if (e2 > -dy) {
                err -= dy;
                x1 += sx;
            }
            if (e2 < dx) {
                err += dx;
                y1 += sy;
            }
        }
    };

    // The pixel index of the centre candidate `ahead` rejections after the generator's state: a candidate
    // takes three draws (x, y and the rejection test). Only read to fetch memory early.
    constexpr int kCentresAhead = 4;
    auto candidateAhead = [&](uint32_t state, int ahead) {
        RandomSequence peek(state);
        peek.skip(uint64_t(3 * ahead));
        const int px = peek.Int(uint32_t(W - 2)) + 1;
        const int py = peek.Int(uint32_t(H - 2)) + 1;
        return size_t(py) * W + px;
    };

    // The steps need a centre range 1 … W − 2 by 1 … H − 2 inside the picture.
    if (W >= 2 && H >= 2) {
        // The steps are the only draws while they run: the generator's sequence stepped here, without its atomic.
        LocalRandom random;
        // Each stroke is scored against the drawing the strokes before it left: in order only.
        const SerialSection inOrder;
        uint32_t T0 = EffectTickNow();
        for (int i = 0; i <= maxi; ++i) {
            CheckCancellation();
            shownStep->store(i, std::memory_order_relaxed);
            if (uint32_t(EffectTickNow() - T0) > kDisplayIntervalMs) {
                T0 = EffectTickNow();
                // A preview's intermediate display shows nothing, so only a full run makes its picture. A new
                // picture is made only once the user-interface thread has shown the last one, so copies never
                // pile up while it is busy.
                if (!Preview && host && !displayPending->exchange(true)) {
                    const QImage snapshot = DrawingImage(cells, W, H);
                    host->postToUiThread([snapshot, shownStep, displayPending, maxi] {
                        ShowPreviewImage(snapshot, int(int64_t(shownStep->load()) * 100 / maxi) + 1);
                        displayPending->store(false);
                    });
                }
            }
            const int w = int(int64_t(i) * 100 / maxi);
            const int S = w <= 5 ? 25 : int(int64_t(i) * 4 / maxi);
            const int B = Pencil6Budget(w, l);
            const int patience = B / 20 + 5;

            for (int stroke = 0; stroke <= S; ++stroke) {
                int64_t best = 0;
                int bestT = 0;
                int sinceBest = 0;
                for (int attempt = 0; attempt <= B; ++attempt) {
                    int x, y;
                    size_t c;
                    for (;;) {
                        x = random.Int(uint32_t(W - 2)) + 1;
                        y = random.Int(uint32_t(H - 2)) + 1;
                        c = size_t(y) * W + x;
                        const int d = difference[c];
                        const int r = random.Int(uint32_t(5 * w));
                        if (!(d < r && w > 4))
                            break;
                        Prefetch(&difference[candidateAhead(random.state(), kCentresAhead - 1)]);
                    }
                    const int m = field[c].magnitude;
                    const int t = (cells[c].grey + 2 * cells[c].tone) / 3;
                    int L = random.Int(uint32_t(MaxLen / 2 - w + 100)) / 3;
                    L += random.Int(uint32_t(std::min(m / 2500, 40)));
                    L += MinLen + 3;
                    if (L > MaxLen)
                        L = MaxLen;
                    // The attempt's draws are done: the next draws pick the next attempt's centre candidates,
                    // whose pixels are fetched while this one is scored.
                    {
                        const size_t next = candidateAhead(random.state(), 0);
                        Prefetch(&cells[next]);
                        Prefetch(&field[next]);
                        for (int k = 0; k < kCentresAhead; ++k)
                            Prefetch(&difference[candidateAhead(random.state(), k)]);
                    }

                    double hc, hs;
                    halfCosSin(c, hc, hs);
                    const int ex = std::clamp(x + RoundHalfEven(double(L) * hc), 0, W - 1);
                    const int ey = std::clamp(y + RoundHalfEven(double(L) * hs), 0, H - 1);
                    double turn = std::fabs(double(field[c].angle) - double(field[size_t(ey) * W + ex].angle));
                    if (turn > M_PI)
                        turn = 2.0 * M_PI - turn;
                    if (turn > 1.05)
                        L = std::max(1, L / 3);
                    const int ox = RoundHalfEven(double(L) * hc), oy = RoundHalfEven(double(L) * hs);
                    rasterise(std::clamp(x - ox, 0, W - 1), std::clamp(y - oy, 0, H - 1), std::clamp(x + ox, 0, W - 1),
                              std::clamp(y + oy, 0, H - 1));

                    // Try the candidate on a scratch copy of the stroke's pixels and score it.
                    const int N = int(points.size());
                    int64_t score = 0;
                    for (int k = 0; k < N; ++k) {
                        const size_t p = size_t(points[size_t(k)]);
                        if (!cells[p].drawable)
                            continue;
                        const int g = N > 1 ? std::clamp(std::abs(k - N / 2) * 384 / (N - 1), 0, 255) : 0;
                        const int before = cells[p].tone;
                        const int v = ((255 - g) * t + g * before) / 255;
                        score += std::abs(v - int(cells[p].grey)) - std::abs(before - int(cells[p].grey));
                    }
                    if (score < best) {
                        best = score;
                        bestT = t;
                        std::swap(points, bestPoints);
                        sinceBest = 0;
                    }
                    ++sinceBest;
                    if (sinceBest >= patience) {
                        if (best < 0)
                            break;
                        sinceBest = 0;
                    }
                }
                if (best < 0) {
                    // The kept stroke is lighter than the scored candidate.
                    const int N = int(bestPoints.size());
                    for (int k = 0; k < N; ++k) {
                        const size_t p = size_t(bestPoints[size_t(k)]);
                        if (!cells[p].drawable)
                            continue;
                        const int g = std::clamp((N > 1 ? std::abs(k - N / 2) * 384 / (N - 1) : 0) + 64, 0, 255);
                        cells[p].tone = uint8_t(((255 - g) * bestT + g * cells[p].tone) / 255);
                        difference[p] = uint8_t(std::abs(int(cells[p].grey) - int(cells[p].tone)));
                    }
                }
            }
        }
    }

    // Edge darkening of dark pixels on strong edges.
    ParallelFor(0, H, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (size_t p = size_t(y) * W, end = p + W; p < end; ++p)
                if (cells[p].drawable && !cells[p].transparent && 3 * cells[p].tone < 540)
                    cells[p].tone = uint8_t(std::max(0, int(cells[p].tone) - field[p].magnitude / 1800));
    });

    // The final display.
    const QImage drawing = DrawingImage(cells, W, H);
    if (!Preview)
        RunOnUiThread([&drawing] { ShowPreviewImage(drawing, -1); });
    Dest.clear(0);
    {
        const PixelView dst = Dest.peekPixels();
        if (dst)
            ParallelFor(0, H, [&](int first, int last) {
                for (int y = first; y < last; ++y)
                    std::copy_n(reinterpret_cast<const quint32 *>(drawing.constScanLine(y)), W, dst.row32(y));
            });
    }
    if (!Preview)
        RunOnUiThread([] { UpdateProgressBar(101); });
    if (T3 > 0) {
        const int alpha = RoundHalfEven(double(T3) / 100.0 * 255.0);
        DrawImageBlended(Dest.image(), raster, QPoint(0, 0), NonSeparableBlendMode::Color, float(alpha) / 255.0f);
        if (!Preview) {
            const QImage coloured = Dest.makeImageSnapshot();
            RunOnUiThread([&coloured] { ShowPreviewImage(coloured, -1); });
        }
    }
    if (!Preview)
        RunOnUiThread([] {
            if (EffectHost *h = CurrentEffectHost())
                h->redrawCanvas();
        });
}
