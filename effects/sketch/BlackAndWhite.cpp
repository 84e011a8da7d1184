#include "effects/sketch/BlackAndWhite.h"

#include "effects/sketch/SketchSupport.h"
#include "engine/Graphics.h"

#include <atomic>
#include <cstring>
#include <vector>

const EffectDefinition BlackAndWhiteEffect{
    200, "Black & white", "Black & White",
    {{{"level of details", 50}, {"lighten/darken", 50}, {"simplification", 0}, {"unused", 0}, {"unused", 0}}},
    &blackandwhiteInk};

using namespace sketch;

namespace {

constexpr uint8_t kWhite = 255, kBlack = 0;

// Runs rowFn(y) for the rows [y0, y1) spread over the pool; each row's result depends only on the input maps.
template <typename RowFn>
void ForRows(int y0, int y1, const RowFn &rowFn)
{
    ParallelFor(y0, y1, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            rowFn(y);
    });
}

} // namespace

int64_t BlackAndWhiteSimplifyRound(const uint8_t *previous, uint8_t *output, int W, int H, int64_t Lo, int64_t Hi)
{
    // The 7 × 7 weights 7 − |dx| − |dy| split into a row part and a column part: 2 × weight = (7 − 2|dx|) +
    // (7 − 2|dy|). So each pixel needs a weighted and a plain count of white pixels along its row, and then
    // seven of each down its column: exact integers, the same as the direct 49-term sum.
    const size_t count = size_t(W) * size_t(H);
    std::vector<uint8_t> weighted(count), plain(count);
    ForRows(0, H, [&](int y) {
        const uint8_t *p = previous + size_t(y) * W;
        uint8_t *wRow = weighted.data() + size_t(y) * W;
        uint8_t *pRow = plain.data() + size_t(y) * W;
        for (int x = 0; x < W; ++x) {
            int ws = 0, ps = 0;
            for (int dx = -3; dx <= 3; ++dx) {
                const int white = p[std::clamp(x + dx, 0, W - 1)] > 128;
                ws += (7 - 2 * std::abs(dx)) * white;
                ps += white;
            }
            wRow[x] = uint8_t(ws);
            pRow[x] = uint8_t(ps);
        }
    });
    std::atomic<int64_t> changed{0};
    ParallelFor(0, H, [&](int first, int last) {
        int64_t localChanged = 0;
        for (int y = first; y < last; ++y) {
            const uint8_t *wRows[7], *pRows[7];
            for (int dy = -3; dy <= 3; ++dy) {
                const size_t offset = size_t(std::clamp(y + dy, 0, H - 1)) * W;
                wRows[dy + 3] = weighted.data() + offset;
                pRows[dy + 3] = plain.data() + offset;
            }
            const uint8_t *p = previous + size_t(y) * W;
            uint8_t *out = output + size_t(y) * W;
            for (int x = 0; x < W; ++x) {
                int twice = 0;
                for (int j = 0; j < 7; ++j)
                    twice += wRows[j][x] + (7 - 2 * std::abs(j - 3)) * pRows[j][x];
                const int64_t Wsum = int64_t(255) * (twice / 2);
                if (p[x] > 128) {
                    if (Wsum <= Lo) {
                        out[x] = kBlack;
                        ++localChanged;
                    }
                } else if (Wsum >= Hi) {
                    out[x] = kWhite;
                    ++localChanged;
                }
            }
        }
        changed.fetch_add(localChanged, std::memory_order_relaxed);
    });
    return changed.load();
}

void blackandwhiteInk(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    (void)P5;
    if (Source.isNull())
        return;
    CheckCancellation();
    P1 = SaneParameter(P1), P2 = SaneParameter(P2), P3 = SaneParameter(P3), P4 = SaneParameter(P4);
    const int X = RoundHalfEven(double(P1) * 2.55);
    const int Y = RoundHalfEven(double(P2) * 2.55);
    const int N = RoundHalfEven(double(P3) * 2.55);
    const int Bias = 192 - X;
    const int EdgeLimit = 5 * (Y - 15);
    const int64_t Lo = 160LL * N, Hi = 160LL * (255 - N);

    const QImage raster = WorkingRaster(Source);
    const ConstPixelView src = PeekPixels(raster);
    if (!src || src.width <= 0 || src.height <= 0)
        return;
    const int W = src.width, H = src.height;
    const size_t count = size_t(W) * size_t(H);
    // The destination is shown by the preview service before the result is drawn: never show undefined pixels.
    Dest.clear(0);

    // Blur map: the 3 × 3 mean of the source luminances (transparent pixels count as white).
    std::vector<uint8_t> lum(count), blur(count);
    ForRows(0, H, [&](int y) {
        const quint32 *row = src.row32(y);
        uint8_t *out = lum.data() + size_t(y) * W;
        for (int x = 0; x < W; ++x) {
            const quint32 p = row[x];
            out[x] = Alpha(p) < 10 ? 255 : uint8_t((299 * Red(p) + 587 * Green(p) + 114 * Blue(p)) / 1000);
        }
    });
    ParallelFor(0, H, [&](int first, int last) {
        std::vector<int32_t> columns(static_cast<size_t>(W)), prefix(static_cast<size_t>(W) + 3), sums(static_cast<size_t>(W));
        for (int y = first; y < last; ++y) {
            ClampedBoxRow(lum.data(), W, H, y, 1, columns.data(), prefix.data(), sums.data());
            uint8_t *out = blur.data() + size_t(y) * W;
            for (int x = 0; x < W; ++x)
                out[x] = uint8_t(sums[x] / 9);
        }
    });
    lum = {};

    // Mean brightness over up to 50 evenly spaced rows.
    const int Step = std::max(1, H / 50);
    const int sampledRows = std::min(H, 50);
    int64_t sum = 0;
    for (int r = 0; r < sampledRows; ++r) {
        const uint8_t *row = blur.data() + size_t(std::min(H - 1, r * Step)) * W;
        for (int x = 0; x < W; ++x)
            sum += row[x];
    }
    const int64_t Mean = sum / (int64_t(sampledRows) * W);
    const int64_t M = Mean + 2 * int64_t(P4 - 50);

    const int PI = std::max(1, H / 20);
    std::vector<uint8_t> output(count);

    // Pass 1, adaptive threshold; rows are independent, so each band between two progress rows is spread over
    // the pool while the progress and cancellation calls stay on this thread, in row order.
    for (int y0 = 0; y0 < H; y0 += PI) {
        CheckCancellation();
        ReportProgress(Dest, Preview, RoundHalfEven(double(y0) / double(H) * 30.0));
        ParallelFor(y0, std::min(H, y0 + PI), [&](int first, int last) {
            std::vector<int32_t> columns(static_cast<size_t>(W)), prefix(static_cast<size_t>(W) + 9), sums(static_cast<size_t>(W));
            for (int y = first; y < last; ++y) {
                ClampedBoxRow(blur.data(), W, H, y, 4, columns.data(), prefix.data(), sums.data());
                const uint8_t *b = blur.data() + size_t(y) * W;
                uint8_t *out = output.data() + size_t(y) * W;
                for (int x = 0; x < W; ++x) {
                    const int64_t S = sums[x] - b[x];
                    const int64_t T = (S / 20 + M + Bias) / 6;
                    out[x] = b[x] > T ? kWhite : kBlack;
                }
            }
        });
    }

    // Pass 2, outlines from a 5 × 5 high-pass test.
    for (int y0 = 0; y0 < H; y0 += PI) {
        CheckCancellation();
        ReportProgress(Dest, Preview, 30 + RoundHalfEven(double(y0) / double(H) * 30.0));
        ParallelFor(y0, std::min(H, y0 + PI), [&](int first, int last) {
            std::vector<int32_t> columns(static_cast<size_t>(W)), prefix(static_cast<size_t>(W) + 5), sums(static_cast<size_t>(W));
            for (int y = first; y < last; ++y) {
                ClampedBoxRow(blur.data(), W, H, y, 2, columns.data(), prefix.data(), sums.data());
                const uint8_t *b = blur.data() + size_t(y) * W;
                const uint8_t *below = blur.data() + size_t(std::min(y + 2, H - 1)) * W;
                uint8_t *out = output.data() + size_t(y) * W;
                for (int x = 0; x < W; ++x) {
                    const int E = 31 * b[x] - sums[x] - 4 * below[x];
                    if (3 * E < EdgeLimit)
                        out[x] = kBlack;
                }
            }
        });
    }
    blur = {};

    // Pass 3, simplification.
    if (P3 > 0 && !IsEffectCancelled()) {
        std::vector<uint8_t> previous = output;
        const int R = Preview ? 3 : 15;
        for (int k = 1; k <= R; ++k) {
            CheckCancellation();
            const int64_t changed = BlackAndWhiteSimplifyRound(previous.data(), output.data(), W, H, Lo, Hi);
            if (changed <= 10)
                break;
            std::memcpy(previous.data(), output.data(), count);
            ReportProgress(Dest, Preview, 60 + RoundHalfEven(double(k) / double(R) * 40.0));
        }

        if (!Preview) {
            // Majority of the 3 × 3 neighbourhood, in place in raster order: pixels above and to the left are read
            // with their new values, so this pass stays on one thread.
            for (int y = 0; y < H; ++y) {
                const uint8_t *up = output.data() + size_t(std::max(y - 1, 0)) * W;
                uint8_t *mid = output.data() + size_t(y) * W;
                const uint8_t *down = output.data() + size_t(std::min(y + 1, H - 1)) * W;
                for (int x = 0; x < W; ++x) {
                    const int l = std::max(x - 1, 0), r = std::min(x + 1, W - 1);
                    const int dark = (up[l] < 128) + (up[x] < 128) + (up[r] < 128) + (mid[l] < 128) + (mid[x] < 128) +
                                     (mid[r] < 128) + (down[l] < 128) + (down[x] < 128) + (down[r] < 128);
                    mid[x] = dark > 4 ? kBlack : kWhite;
                }
            }
        }
    }

    // Transparent source pixels end transparent; their colour bytes are cleared with the alpha so that the
    // premultiplied result stays valid.
    const PixelView dst = Dest.peekPixels();
    if (!dst)
        return;
    ForRows(0, H, [&](int y) {
        const quint32 *s = src.row32(y);
        const uint8_t *o = output.data() + size_t(y) * W;
        quint32 *d = dst.row32(y);
        for (int x = 0; x < W; ++x)
            d[x] = Alpha(s[x]) >= 10 ? OpaqueGrey(o[x]) : 0u;
    });

    if (Preview) {
        LastUiUpdateTick.store(0, std::memory_order_relaxed);
        SafeUpdatePreview(&Dest, 101);
    } else {
        SafeUpdateProgress(100);
        if (EffectHost *host = CurrentEffectHost())
            host->postToUiThread([] { UpdateProgressBar(101); });
    }
}
