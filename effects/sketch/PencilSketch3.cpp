#include "effects/sketch/PencilSketch3.h"

#include "effects/sketch/SketchSupport.h"
#include "engine/Graphics.h"

#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

const EffectDefinition PencilSketch3Effect{
    102, "Pencil Sketch 3", "Pencil Sketch 3",
    {{{"iterations", 20}, {"stroke length", 80}, {"blending", 30}, {"contrast", 25}, {"color intensity", 0}}},
    &DynamicPencil};

using namespace sketch;

namespace {

constexpr int kMaxWalkSteps = 5000;
// A start pixel is drawn again while the one drawn is too light. Past this many rejections in a row the picture
// is taken to have no usable start pixel left and the walks end (a normal picture needs a few dozen at most).
constexpr int kMaxStartRejections = 1 << 22;

// The 16 turn offsets a walk probes: −1.2 and then each the previous plus 1.2 / 7, summed as the walk sums them.
const std::array<double, 16> kProbeOffsets = [] {
    std::array<double, 16> offsets{};
    double b = -1.2;
    for (double &o : offsets) {
        o = b;
        b = b + 0.17142857142857143;
    }
    return offsets;
}();

inline int Scale255(int P)
{
    return RoundHalfEven(double(SaneParameter(P)) * 2.55);
}

} // namespace

int DynamicPencilWalkCount(int w, int h, int P1)
{
    const double value = (100.0 * Scale255(P1) + 1000.0) * std::min(35.0, double(w) / 200.0) * std::min(35.0, double(h) / 200.0);
    return RoundHalfEven(std::clamp(value, -1.0e9, 1.0e9));
}

void DynamicPencil(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    CheckCancellation();
    if (Source.isNull())
        return;
    const int P2s = std::clamp(Scale255(P2), 0, 255), P3s = Scale255(P3), P4s = Scale255(P4), P5s = Scale255(P5);

    const QImage raster = WorkingRaster(Source);
    if (raster.isNull())
        return;
    const int w = raster.width(), h = raster.height();
    if (w <= 0 || h <= 0)
        return;
    const ConstPixelView src = PeekPixels(raster);
    if (!src)
        return;
    const size_t count = size_t(w) * size_t(h);

    // Source copy composited over white, and the alpha map.
    std::vector<quint32> copy(count);
    std::vector<uint8_t> alphaMap(count);
    ParallelFor(0, h, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const quint32 *row = src.row32(y);
            for (int x = 0; x < w; ++x) {
                const quint32 p = row[x];
                const size_t i = size_t(y) * w + x;
                const int A = Alpha(p);
                alphaMap[i] = uint8_t(A);
                if (A < 10) {
                    copy[i] = 0xFFFFFFFFu;
                } else {
                    const double a = double(A) / 255.0;
                    auto over = [a](int c) { return RoundHalfEven(double(c) * a + (1.0 - a) * 255.0); };
                    copy[i] = Pack(255, over(Red(p)), over(Green(p)), over(Blue(p)));
                }
            }
        }
    });

    auto EnhanceLocalContrast = [&](int amount) {
        CheckCancellation();
        std::vector<uint8_t> plane[3];
        for (auto &p : plane)
            p.resize(count);
        // The planes and the channel sums over the pool: integer sums do not depend on the split.
        std::atomic<int64_t> total[3] = {0, 0, 0};
        ParallelFor(0, h, [&](int first, int last) {
            int64_t part[3] = {0, 0, 0};
            for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i) {
                const quint32 p = copy[i];
                plane[0][i] = uint8_t(Red(p)), plane[1][i] = uint8_t(Green(p)), plane[2][i] = uint8_t(Blue(p));
                part[0] += Red(p), part[1] += Green(p), part[2] += Blue(p);
            }
            for (int c = 0; c < 3; ++c)
                total[c] += part[c];
        });
        const int64_t sums[3] = {total[0].load(), total[1].load(), total[2].load()};
        const int64_t mean[3] = {sums[0] / int64_t(count), sums[1] / int64_t(count), sums[2] / int64_t(count)};
        // Edge pixels repeat beyond the picture: the 9 × 9 window with clamped coordinates. Windows are read from
        // the planes, so rows are independent and go over the pool, band by band after their cancellation tests.
        constexpr int kBand = 32;
        for (int y0 = 0; y0 < h; y0 += kBand) {
            const int y1 = std::min(h, y0 + kBand);
            for (int y = y0; y < y1; ++y)
                CheckCancellation();
            ParallelFor(y0, y1, [&](int first, int last) {
                std::vector<int32_t> columns(static_cast<size_t>(w)), prefix(static_cast<size_t>(w) + 9);
                std::vector<int32_t> window[3];
                for (auto &v : window)
                    v.resize(size_t(w));
                for (int y = first; y < last; ++y) {
                    for (int c = 0; c < 3; ++c)
                        ClampedBoxRow(plane[c].data(), w, h, y, 4, columns.data(), prefix.data(), window[c].data());
                    for (int x = 0; x < w; ++x) {
                        const size_t i = size_t(y) * w + x;
                        int out[3];
                        for (int c = 0; c < 3; ++c) {
                            const int centre = plane[c][i];
                            const int n = (window[c][size_t(x)] - centre) / 80;
                            const int local = int((2 * n + mean[c]) / 3);
                            out[c] = std::clamp(centre + RoundHalfEven(double((centre - local) * amount) / 100.0), 0, 255);
                        }
                        copy[i] = Pack(255, out[0], out[1], out[2]);
                    }
                }
            });
        }
    };
    if (P4s > 0)
        EnhanceLocalContrast(P4s);

    const int maxi = DynamicPencilWalkCount(w, h, P1);
    const int UpdateEvery = std::max(1, maxi / 20);
    EffectHost *host = CurrentEffectHost();
    if (!Preview)
        RunOnUiThread([] { UpdateProgressBar(0); });

    // What a walk reads and writes at a pixel, in one word so that a random start costs one cache line:
    // R + G + B of the prepared source (bits 0 … 15), the drawing's grey tone (16 … 23, R = G = B, starting
    // white) and the source's red (24 … 31).
    std::vector<uint32_t> cell(count);
    ParallelFor(0, h, [&](int first, int last) {
        for (size_t i = size_t(first) * w, end = size_t(last) * w; i < end; ++i)
            cell[i] = uint32_t(Red(copy[i]) + Green(copy[i]) + Blue(copy[i])) | 255u << 16 | uint32_t(Red(copy[i])) << 24;
    });
    auto sumAt = [&cell](size_t i) { return int(cell[i] & 0xFFFFu); };
    auto toneAt = [&cell](size_t i) { return int((cell[i] >> 16) & 255u); };

    auto drawingImage = [&] {
        QImage image(w, h, kPixelFormat);
        if (image.isNull())
            return image;
        uchar *bits = image.bits(); // detached once, here, not from the pool's threads
        const qsizetype stride = image.bytesPerLine();
        ParallelFor(0, h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                quint32 *row = reinterpret_cast<quint32 *>(bits + y * stride);
                const uint32_t *c = cell.data() + size_t(y) * w;
                for (int x = 0; x < w; ++x)
                    row[x] = OpaqueGrey(int((c[x] >> 16) & 255u));
            }
        });
        return image;
    };
    auto copyDrawingToDest = [&] {
        const PixelView dst = Dest.peekPixels();
        if (!dst)
            return;
        ParallelFor(0, h, [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                quint32 *row = dst.row32(y);
                const uint32_t *c = cell.data() + size_t(y) * w;
                for (int x = 0; x < w; ++x)
                    row[x] = OpaqueGrey(int((c[x] >> 16) & 255u));
            }
        });
    };
    auto UpdatePreviewUI = [&](const QImage &picture) {
        if (!Preview || !host)
            return;
        RunOnUiThread([&] { host->showIntermediatePreview(picture, ProgressPercent.load(std::memory_order_relaxed)); });
    };
    auto percentAt = [maxi](int i) { return maxi > 0 ? RoundHalfEven(double(i) / double(maxi) * 100.0) : 100; };

    // A walk needs its start pixel's 3 × 3 neighbourhood inside the picture, and a start pixel that can be
    // accepted: one of the interior pixels whose mean brightness is 253 or less.
    bool canWalk = w >= 3 && h >= 3;
    if (canWalk) {
        canWalk = false;
        for (int y = 1; y <= h - 2 && !canWalk; ++y)
            for (int x = 1; x <= w - 2; ++x)
                if (sumAt(size_t(y) * w + x) / 3 <= 253) {
                    canWalk = true;
                    break;
                }
    }

    const double decay = 0.7 + double(P2s) / 1500.0;
    const int darkenDivisor = (255 - P2s) / 8 + 8;
    const int edgeLimit = P3s + 1;
    const int tolerance = P3s / 3;
    int shows = 0;

    // A walk's path reads only the source (its sums and gradients), never the drawing, and the number of draws it
    // takes follows from its start: the energy (768 − sum) div 64 fixes its step count, and a step draws once, or
    // twice on flat ground. A pixel's darkening depends only on its tone and its own source values, so its final
    // tone is that darkening applied once per visit, in whatever order the visits come. So the walks are laid out
    // in order on this thread (start pixel, direction, where their draws begin), their paths traced over the pool
    // counting visits, and the visits then applied pixel by pixel: the same drawing as walking them one by one.
    std::array<int, 13> stepsForEnergy{};
    for (int e = 0; e <= 12; ++e) {
        double E = double(e);
        int steps = 0;
        while (steps < kMaxWalkSteps) {
            ++steps;
            E = E * decay;
            if (E < 0.01)
                break;
        }
        stepsForEnergy[size_t(e)] = steps;
    }
    struct Walk {
        double fx, fy, m;
        int x, y;
        uint32_t state; // the generator's state where the walk's first step draws
        bool flat;
    };
    std::vector<Walk> walks;
    std::vector<uint32_t> visits(canWalk ? count : 0);
    const bool preview = ThreadIsPreview;
    const int generation = ThreadPreviewGeneration;
    auto stopNow = [preview, generation] {
        return preview ? generation != FPreviewGeneration.load(std::memory_order_relaxed) : Cancel.load(std::memory_order_relaxed);
    };

    // One walk's path: each pixel it darkens counted once per step there.
    auto trace = [&](const Walk &walk) {
        RandomSequence random(walk.state);
        double fx = walk.fx, fy = walk.fy;
        int x = walk.x, y = walk.y;
        const double m = walk.m;
        const bool flat = walk.flat;
        double E = double((768 - sumAt(size_t(y) * w + x)) / 64);
        // The probe directions depend only on the base direction, which a walk keeps.
        double probeCos[16], probeSin[16];
        if (!flat)
            for (int k = 0; k < 16; ++k) {
                probeCos[k] = std::cos(m + kProbeOffsets[size_t(k)]);
                probeSin[k] = std::sin(m + kProbeOffsets[size_t(k)]);
            }
        const double baseCos = std::cos(m + 0.0), baseSin = std::sin(m + 0.0);
        for (int steps = 0; steps < kMaxWalkSteps;) {
            if (steps % 100 == 0 && stopNow())
                return false;
            std::atomic_ref<uint32_t>(visits[size_t(y) * w + x]).fetch_add(1, std::memory_order_relaxed);
            // Turn toward the darkest probe within the tolerance (the last that passes wins).
            int turn = -1; // −1: straight on
            if (random.Int(100) >= 25 && !flat) {
                int best = 768;
                for (int k = 0; k < 16; ++k) {
                    const int px = RoundInline(fx + probeCos[k]), py = RoundInline(fy + probeSin[k]);
                    if (px >= 1 && px <= w - 2 && py >= 1 && py <= h - 2) {
                        const int s = sumAt(size_t(py) * w + px);
                        if (s - best < tolerance) {
                            best = s;
                            turn = k;
                        }
                    }
                }
            }
            if (flat) {
                const double l = random.Float() * 0.3 - 0.15;
                fx = fx + std::cos(m + l);
                fy = fy + std::sin(m + l);
            } else if (turn < 0) {
                fx = fx + baseCos;
                fy = fy + baseSin;
            } else {
                fx = fx + probeCos[turn];
                fy = fy + probeSin[turn];
            }
            x = RoundInline(fx);
            y = RoundInline(fy);
            ++steps;
            E = E * decay;
            if (E < 0.01)
                break;
            if (x < 1)
                x = 1, fx = 1;
            if (y < 1)
                y = 1, fy = 1;
            if (x >= w - 1)
                x = w - 2, fx = w - 2;
            if (y >= h - 1)
                y = h - 2, fy = h - 2;
        }
        return true;
    };

    // The walks laid out so far, traced; with apply, every visit counted so far applied: darken the paper toward
    // the source. Visits are applied only where the drawing is looked at, as each application passes over the
    // whole picture.
    bool unapplied = false;
    auto drawWalks = [&](bool apply) {
        unapplied = unapplied || !walks.empty();
        if (!walks.empty()) {
            std::atomic<bool> stopped{false};
            ParallelFor(0, int(walks.size()), [&](int first, int last) {
                for (int k = first; k < last && !stopped.load(std::memory_order_relaxed); ++k)
                    if (!trace(walks[size_t(k)]))
                        stopped.store(true);
            });
            walks.clear();
            if (stopped.load()) {
                CheckCancellation();
                throw EEffectAborted{};
            }
        }
        if (!apply || !unapplied)
            return;
        unapplied = false;
        ParallelFor(0, h, [&](int first, int last) {
            for (size_t p = size_t(first) * w, end = size_t(last) * w; p < end; ++p) {
                uint32_t n = visits[p];
                if (n == 0)
                    continue;
                visits[p] = 0;
                const uint32_t here = cell[p];
                int tone = int((here >> 16) & 255u);
                for (; n > 0; --n) {
                    int Z = (3 * tone - int(here & 0xFFFFu)) / darkenDivisor;
                    int darker;
                    if (Z < -4) {
                        darker = std::min(255, RoundInline(double(here >> 24) * 1.1));
                    } else {
                        Z = std::max(Z, 0);
                        darker = tone * (255 - Z) / 256;
                    }
                    if (darker == tone)
                        break; // a fixed point: further visits change nothing
                    tone = darker;
                }
                cell[p] = (here & 0xFF00FFFFu) | uint32_t(tone) << 16;
            }
        });
    };

    // The start candidate `ahead` rejections after the generator's state (a candidate takes three draws: x, y and
    // the acceptance test), as a pixel index; only read to fetch memory early.
    constexpr int kStartsAhead = 3;
    auto startAhead = [&](uint32_t state, int ahead) {
        RandomSequence peek(state);
        peek.skip(uint64_t(3 * ahead));
        const int px = std::clamp(peek.Int(uint32_t(w)), 1, w - 2);
        const int py = std::clamp(peek.Int(uint32_t(h)), 1, h - 2);
        return size_t(py) * w + px;
    };

    // The walks' layout is the only draw while it runs: the generator's sequence stepped here, without its atomic.
    LocalRandom random;
    // Laying out the walks follows the generator's sequence: in order only.
    std::optional<SerialSection> inOrder(std::in_place);
    for (int i = 0; canWalk && i <= maxi; ++i) {
        CheckCancellation();
        if (i % UpdateEvery == 0 || i == maxi) {
            // The drawing as the walks before this one left it, where it is shown.
            inOrder.reset();
            drawWalks(Preview ? i % (5 * UpdateEvery) == 0 : (shows + 1) % 4 == 0);
            inOrder.emplace();
            if (!Preview) {
                const int percent = percentAt(i);
                RunOnUiThread([percent] { UpdateProgressBar(percent); });
                if (++shows % 4 == 0) {
                    copyDrawingToDest();
                    const QImage snapshot = MakeRasterCopy(Dest.image());
                    RunOnUiThread([&snapshot] { ShowPreviewImage(snapshot, -1); });
                }
            } else if (i % (5 * UpdateEvery) == 0) {
                copyDrawingToDest(); // the preview service shows the destination
                SafeUpdatePreview(&Dest, percentAt(i));
                UpdatePreviewUI(drawingImage());
            }
        }

        // Start pixel: dark pixels are accepted far more often.
        double fx, fy;
        int x, y;
        int rejections = 0;
        for (int k = 1; k <= kStartsAhead; ++k)
            __builtin_prefetch(&cell[startAhead(random.state(), k)]);
        for (;;) {
            // The candidate kStartsAhead rejections on is fetched while this one is tested.
            __builtin_prefetch(&cell[startAhead(random.state(), kStartsAhead)]);
            fx = random.Int(uint32_t(w));
            fy = random.Int(uint32_t(h));
            x = std::max(int(fx), 1);
            if (x >= w - 1)
                x = w - 2;
            y = std::max(int(fy), 1);
            if (y >= h - 1)
                y = h - 2;
            const int e = random.Int(255);
            if (e > sumAt(size_t(y) * w + x) / 3)
                break;
            if (++rejections >= kMaxStartRejections)
                break;
        }
        if (rejections >= kMaxStartRejections)
            break;

        // Gradient of each channel; the signed maxima over the channels.
        const quint32 *up = copy.data() + size_t(y - 1) * w, *mid = copy.data() + size_t(y) * w,
                      *down = copy.data() + size_t(y + 1) * w;
        int Gx = INT32_MIN, Gy = INT32_MIN;
        for (int shift : {16, 8, 0}) {
            auto at = [shift](const quint32 *row, int col) { return int((row[col] >> shift) & 255); };
            const int gy = 3 * at(up, x - 1) + 10 * at(up, x) + 3 * at(up, x + 1) - 3 * at(down, x - 1) -
                           10 * at(down, x) - 3 * at(down, x + 1);
            const int gx = 3 * at(up, x - 1) + 10 * at(mid, x - 1) + 3 * at(down, x - 1) - 3 * at(up, x + 1) -
                           10 * at(mid, x + 1) - 3 * at(down, x + 1);
            Gy = std::max(Gy, gy);
            Gx = std::max(Gx, gx);
        }
        const int N = std::abs(Gx) + std::abs(Gy);
        double m;
        if (N > edgeLimit) {
            m = double(std::atan2(float(Gy), float(Gx))) + 1.5707;
        } else if (random.Int(100) < 27) {
            m = random.Int(100) <= 50 ? 3.81229 : 0.6707;
        } else {
            m = random.Int(100) <= 50 ? 2.74159 : -0.4;
        }
        const bool flat = N < edgeLimit;
        walks.push_back({fx, fy, m, x, y, random.state(), flat});
        // Every step draws the turn test; a flat walk also draws its wobble.
        const int steps = stepsForEnergy[size_t((768 - sumAt(size_t(y) * w + x)) / 64)];
        random.skip(uint64_t(steps) * (flat ? 2u : 1u));
    }
    inOrder.reset();
    drawWalks(true);
    random.commit();

    // Finishing: the colour tint, the source's alpha, premultiplied for the surface.
    std::vector<quint32> finished(count);
    const double u = double(P5s) / 255.0;
    ParallelFor(0, h, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (size_t i = size_t(y) * w, end = i + w; i < end; ++i) {
                const int g = toneAt(i);
                int r = g, gr = g, b = g;
                if (P5s > 0 && g <= 200) {
                    const int R = Red(copy[i]), G = Green(copy[i]), B = Blue(copy[i]);
                    const int lum = (30 * R + 59 * G + 11 * B) / 100;
                    const int sat = std::max({R, G, B}) - std::min({R, G, B});
                    int cr = g, cg = g, cb = g;
                    if (!(sat < 10 || lum < 5)) {
                        double D = double(g) / double(lum);
                        if (D < 0.7)
                            D = D * 0.7 + 0.21;
                        const int R1 = ClampByte(RoundHalfEven(double(R) * D));
                        const int G1 = ClampByte(RoundHalfEven(double(G) * D));
                        const int B1 = ClampByte(RoundHalfEven(double(B) * D));
                        const double k = std::min(1.0, double(sat) / 50.0);
                        cr = RoundHalfEven(double(g) * (1.0 - k) + double(R1) * k);
                        cg = RoundHalfEven(double(g) * (1.0 - k) + double(G1) * k);
                        cb = RoundHalfEven(double(g) * (1.0 - k) + double(B1) * k);
                    }
                    r = RoundHalfEven(double(g) * (1.0 - u) + double(cr) * u);
                    gr = RoundHalfEven(double(g) * (1.0 - u) + double(cg) * u);
                    b = RoundHalfEven(double(g) * (1.0 - u) + double(cb) * u);
                }
                finished[i] = Premultiply(alphaMap[i], r, gr, b);
            }
    });
    copy = {};
    cell = {};

    if (Preview) {
        QImage picture(w, h, kPixelFormat);
        for (int y = 0; y < h; ++y)
            std::copy_n(finished.data() + size_t(y) * w, w, reinterpret_cast<quint32 *>(picture.scanLine(y)));
        UpdatePreviewUI(picture);
    }
    if (const PixelView dst = Dest.peekPixels())
        ParallelFor(0, h, [&](int first, int last) {
            for (int y = first; y < last; ++y)
                std::copy_n(finished.data() + size_t(y) * w, w, dst.row32(y));
        });
    if (Preview) {
        LastUiUpdateTick.store(0, std::memory_order_relaxed);
        SafeUpdatePreview(&Dest, 101);
    } else {
        RunOnUiThread([] { UpdateProgressBar(101); });
    }
}
