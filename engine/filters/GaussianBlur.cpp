#include "engine/filters/GaussianBlur.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

// The blur is separable: a vertical pass from the source into the result, then a horizontal pass in place. Small
// sigmas convolve with the kernel in 16-bit fixed point along whole rows; larger ones run three box blurs.
// Every output line depends only on input lines and the same arithmetic, so any split over threads gives the
// same bytes. Zero extension (Decal) and edge clamping (Clamp) of a rectangle are both separable, so the two
// passes tile each axis on its own.

namespace {

constexpr float kExactKernelBelow = 2.0f;

// Pixel index along a line of n for position p under the tile mode, or −1 for transparent.
inline int TiledIndex(int p, int n, TileMode tile)
{
    if (p >= 0 && p < n)
        return p;
    if (tile == TileMode::Decal)
        return -1;
    return p < 0 ? 0 : n - 1;
}

// ---- exact Gaussian kernel -------------------------------------------------------------------------------------

// Weights of the Gaussian (radius 3 sigma) in 16-bit fixed point, summing to exactly 65536; none when the sigma is
// so small that the kernel rounds to the identity.
std::vector<uint16_t> GaussianWeights(float sigma)
{
    const int radius = std::max(1, int(std::ceil(sigma * 3.0f)));
    std::vector<double> g(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += g[size_t(i + radius)] = std::exp(-0.5 * double(i) * i / (double(sigma) * sigma));
    std::vector<uint16_t> w(g.size());
    int total = 0;
    for (size_t i = 0; i < g.size(); ++i)
        if (i != size_t(radius))
            total += w[i] = uint16_t(std::lround(g[i] / sum * 65536.0));
    if (total == 0)
        return {};
    w[size_t(radius)] = uint16_t(65536 - total);
    return w;
}

float UsableSigma(float sigma)
{
    if (!(sigma > 0)) // also NaN
        return 0;
    sigma = std::min(sigma, kMaxBlurSigma);
    if (sigma < kExactKernelBelow && GaussianWeights(sigma).empty())
        return 0; // the kernel rounds to the identity
    return sigma;
}

// Each output is the sum of weight × value in 16-bit lanes: each product is byte × weight / 256 (the high half of
// (byte << 8) × weight, one SSE2 instruction for 8 lanes), so the sum is in 1/256 of a level and fits 16 bits.
// Each product truncates by less than 1/256; the rounding offset adds half of that back per tap.
inline uint32_t RoundingOffset(size_t taps)
{
    return 128 + uint32_t(taps) / 2;
}

// One tap over a line of n bytes, and the rounded result: plain loops with a second copy for AVX2 processors
// (twice the lanes per instruction; integer arithmetic, so the same bytes).
VECTOR_CLONES void AddWeightedLine(uint16_t *__restrict acc, const uchar *__restrict s, uint16_t w, size_t n)
{
    // 16 × 16 bits, high half: the compiler's unsigned multiply-high.
    for (size_t i = 0; i < n; ++i)
        acc[i] = uint16_t(acc[i] + uint16_t((uint32_t(uint16_t(s[i] << 8)) * uint32_t(w)) >> 16));
}

VECTOR_CLONES void StoreRoundedLine(uchar *__restrict o, const uint16_t *__restrict acc, uint32_t offset, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        o[i] = uchar((uint32_t(acc[i]) + offset) >> 8);
}

// Down the columns: each output row is the weighted sum of whole input rows, read and written in order.
void KernelVerticalPass(const ConstPixelView &in, const PixelView &out, float sigma, TileMode tile)
{
    const std::vector<uint16_t> weights = GaussianWeights(sigma);
    const int taps = int(weights.size()), radius = taps / 2;
    const uint32_t offset = RoundingOffset(weights.size());
    const int H = in.height;
    const size_t n = size_t(in.width) * 4;
    ParallelFor(0, H, [&](int first, int last) {
        std::vector<uint16_t> accRow(n);
        for (int y = first; y < last; ++y) {
            uint16_t *__restrict acc = accRow.data();
            std::fill(accRow.begin(), accRow.end(), uint16_t(0));
            for (int k = 0; k < taps; ++k) {
                const int sy = TiledIndex(y + k - radius, H, tile);
                if (sy < 0)
                    continue;
                AddWeightedLine(acc, in.row(sy), weights[size_t(k)], n);
            }
            StoreRoundedLine(out.row(y), acc, offset, n);
        }
    });
}

// Along the rows: the row is copied into a tiled line first (so in may be out), then each tap adds the line
// shifted by its offset.
void KernelHorizontalPass(const ConstPixelView &in, const PixelView &out, float sigma, TileMode tile)
{
    const std::vector<uint16_t> weights = GaussianWeights(sigma);
    const int taps = int(weights.size()), radius = taps / 2;
    const uint32_t offset = RoundingOffset(weights.size());
    const int W = in.width;
    const size_t n = size_t(W) * 4;
    ParallelFor(0, in.height, [&](int first, int last) {
        std::vector<uint16_t> accRow(n);
        std::vector<quint32> line(size_t(W + 2 * radius));
        for (int y = first; y < last; ++y) {
            const quint32 *src = reinterpret_cast<const quint32 *>(in.row(y));
            std::memcpy(line.data() + radius, src, size_t(W) * 4);
            std::fill(line.begin(), line.begin() + radius, tile == TileMode::Clamp ? src[0] : 0u);
            std::fill(line.end() - radius, line.end(), tile == TileMode::Clamp ? src[W - 1] : 0u);
            uint16_t *__restrict acc = accRow.data();
            std::fill(accRow.begin(), accRow.end(), uint16_t(0));
            for (int k = 0; k < taps; ++k) {
                AddWeightedLine(acc, reinterpret_cast<const uchar *>(line.data() + k), weights[size_t(k)], n);
            }
            StoreRoundedLine(out.row(y), acc, offset, n);
        }
    });
}

// ---- blocks of lines -------------------------------------------------------------------------------------------
//
// The running sums of the boxes go along a line position by position, so the box passes work on blocks of 16 lines
// (columns of a strip, or rows of a band) at a time, copied into a scratch buffer where each position along the
// lines is one 64-byte slot holding the 16 pixels' channels side by side. The sums then run down the slots with
// 64 independent lanes, which vectorises, and the copies in and out are the only strided memory accesses. Slot p + lead holds position p of the tiled input for p in
// [−before, n + after); slots below hold zeros.

constexpr int kBlockPixels = 16;
constexpr int kLanes = kBlockPixels * 4;

struct Layout {
    int n = 0;      // positions along the lines
    int before = 0; // tiled positions needed before the first one
    int after = 0;  // and after the last one
    int lead = 0;   // slot of position 0 (≥ before)
    size_t slotCount() const { return size_t(lead + n + after); }
};

// ---- three box blurs -------------------------------------------------------------------------------------------

// The boxes for a sigma: window d = floor(sigma × 3 √(2π) / 4 + 0.5). An odd d gives three centred boxes of d;
// an even d two boxes of d, centred half a pixel to the left and to the right, and one centred box of d + 1.
struct BoxPlan {
    int window[3];
    int left[3]; // pixels each box reaches to the left; it reaches window − 1 − left to the right
    int reachLeft = 0, reachRight = 0;
    double divisor = 1;
    bool fitsInt32 = true; // the largest triple sum (with the value about to enter it) fits a signed 32-bit int
};

BoxPlan MakeBoxPlan(float sigma)
{
    const int d = std::max(1, int(std::floor(double(sigma) * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5)));
    BoxPlan plan;
    if (d % 2 == 1) {
        for (int i = 0; i < 3; ++i)
            plan.window[i] = d, plan.left[i] = (d - 1) / 2;
    } else {
        plan.window[0] = d, plan.left[0] = d / 2;
        plan.window[1] = d, plan.left[1] = d / 2 - 1;
        plan.window[2] = d + 1, plan.left[2] = d / 2;
    }
    for (int i = 0; i < 3; ++i) {
        plan.reachLeft += plan.left[i];
        plan.reachRight += plan.window[i] - 1 - plan.left[i];
    }
    plan.divisor = double(plan.window[0]) * plan.window[1] * plan.window[2];
    // T3 + T2 before the leaving T2 is subtracted: at most 255 × (w1 w2 w3 + w1 w2).
    plan.fitsInt32 = 255.0 * (plan.divisor + double(plan.window[0]) * plan.window[1]) < 2147483647.0;
    return plan;
}

// The triple box down the slots, in place. It runs the three running sums as causal sums in one sweep: T1 over
// x, T2 over T1, T3 over T2, each window sliding by adding its newest value and subtracting the one that left
// (for T1 the input slot w1 back, for T2 and T3 a ring of the window's length). The centred result at y is T3 at
// y + reachRight. Before the first input the sums and rings are zero, which is exact because an output reaches
// only reachLeft positions back. The result for y is written into the slot of y, whose input every later step
// has already passed (reachRight ≥ w1 for every window of 2 or more).
template <typename Sum>
class BoxSweep {
public:
    explicit BoxSweep(float sigma)
        : m_plan(MakeBoxPlan(sigma)), m_ring1(size_t(m_plan.window[1]) * kLanes),
          m_ring2(size_t(m_plan.window[2]) * kLanes), m_scale(1.0 / m_plan.divisor)
    {
    }
    Layout layout(int n) const
    {
        return {n, m_plan.reachLeft, m_plan.reachRight, m_plan.reachLeft + m_plan.window[0]};
    }

    void run(uchar *scratch, const Layout &layout, uchar *out)
    {
        std::fill(std::begin(m_t1), std::end(m_t1), Sum(0));
        std::fill(std::begin(m_t2), std::end(m_t2), Sum(0));
        std::fill(std::begin(m_t3), std::end(m_t3), Sum(0));
        std::fill(m_ring1.begin(), m_ring1.end(), Sum(0));
        std::fill(m_ring2.begin(), m_ring2.end(), Sum(0));
        const int w1 = m_plan.window[0], w2 = m_plan.window[1], w3 = m_plan.window[2];
        const int R = m_plan.reachLeft, Rr = m_plan.reachRight;
        int i1 = 0, i2 = 0;
        for (int t = -R; t < layout.n + Rr; ++t) {
            const uchar *x = scratch + size_t(t + layout.lead) * kLanes;
            step(x, x - size_t(w1) * kLanes, &m_ring1[size_t(i1) * kLanes], &m_ring2[size_t(i2) * kLanes]);
            if (++i1 == w2)
                i1 = 0;
            if (++i2 == w3)
                i2 = 0;
            if (t >= Rr)
                store(out + size_t(t - Rr) * kLanes);
        }
    }

private:
    inline void step(const uchar *__restrict x, const uchar *__restrict old, Sum *__restrict r1, Sum *__restrict r2)
    {
        Sum *__restrict t1 = m_t1;
        Sum *__restrict t2 = m_t2;
        Sum *__restrict t3 = m_t3;
        for (int l = 0; l < kLanes; ++l) {
            const Sum v1 = t1[l] + Sum(x[l]) - Sum(old[l]);
            t1[l] = v1;
            const Sum v2 = t2[l] + v1 - r1[l];
            r1[l] = v1;
            t2[l] = v2;
            const Sum v3 = t3[l] + v2 - r2[l];
            r2[l] = v2;
            t3[l] = v3;
        }
    }

    // The triple sum divided by the windows' product, rounded.
    inline void store(uchar *__restrict out) const
    {
        if constexpr (std::is_same_v<Sum, int32_t>) {
            const float scale = float(m_scale);
            for (int l = 0; l < kLanes; ++l)
                out[l] = uchar(int(float(m_t3[l]) * scale + 0.5f));
        } else {
            for (int l = 0; l < kLanes; ++l)
                out[l] = uchar(int(double(m_t3[l]) * m_scale + 0.5));
        }
    }

    BoxPlan m_plan;
    alignas(64) Sum m_t1[kLanes];
    alignas(64) Sum m_t2[kLanes];
    alignas(64) Sum m_t3[kLanes];
    std::vector<Sum> m_ring1, m_ring2;
    double m_scale;
};

// ---- the two passes --------------------------------------------------------------------------------------------

// Vertical pass from in to out, in strips of 16 columns; four neighbouring strips are copied in and out together
// so that each row is visited once per 64 columns.
constexpr int kStripsPerGroup = 4;
constexpr int kPrefetchRows = 16;

template <typename Sweep>
void VerticalPass(const ConstPixelView &in, const PixelView &out, float sigma, TileMode tile)
{
    const int W = in.width, H = in.height;
    const int strips = (W + kBlockPixels - 1) / kBlockPixels;
    const int groups = (strips + kStripsPerGroup - 1) / kStripsPerGroup;
    ParallelFor(0, groups, [&](int first, int last) {
        Sweep sweep(sigma);
        const Layout layout = sweep.layout(H);
        const size_t scratchBytes = layout.slotCount() * kLanes;
        std::vector<uchar> scratch(scratchBytes * kStripsPerGroup, 0);
        auto scratchOf = [&](int g) { return scratch.data() + scratchBytes * size_t(g); };
        auto resultOf = [&](int g) { return scratchOf(g) + size_t(layout.lead) * kLanes; };
        for (int group = first; group < last; ++group) {
            const int x0 = group * kStripsPerGroup * kBlockPixels;
            const int count = std::min(kStripsPerGroup, strips - group * kStripsPerGroup);
            const size_t lastBytes = size_t(std::min(kBlockPixels, W - (x0 + (count - 1) * kBlockPixels))) * 4;
            for (int p = -layout.before; p < H + layout.after; ++p) {
                const size_t slot = size_t(p + layout.lead) * kLanes;
                const int y = TiledIndex(p, H, tile);
                if (y < 0) {
                    for (int g = 0; g < count; ++g)
                        std::memset(scratchOf(g) + slot, 0, kLanes);
                    continue;
                }
                uchar *row = const_cast<uchar *>(in.row(y)) + size_t(x0) * 4;
                if (p + kPrefetchRows >= 0 && p + kPrefetchRows < H) // rows lie pages apart: fetch ahead
                    for (int g = 0; g < count; ++g)
                        __builtin_prefetch(in.row(p + kPrefetchRows) + size_t(x0 + g * kBlockPixels) * 4);
                for (int g = 0; g < count; ++g) {
                    const bool full = g < count - 1 || lastBytes == kLanes;
                    if (full)
                        std::memcpy(scratchOf(g) + slot, row + size_t(g) * kLanes, kLanes);
                    else
                        std::memcpy(scratchOf(g) + slot, row + size_t(g) * kLanes, lastBytes);
                }
            }
            for (int g = 0; g < count; ++g)
                sweep.run(scratchOf(g), layout, resultOf(g));
            for (int y = 0; y < H; ++y) {
                uchar *row = out.row(y) + size_t(x0) * 4;
                if (y + kPrefetchRows < H)
                    for (int g = 0; g < count; ++g)
                        __builtin_prefetch(out.row(y + kPrefetchRows) + size_t(x0 + g * kBlockPixels) * 4, 1);
                for (int g = 0; g < count; ++g) {
                    const bool full = g < count - 1 || lastBytes == kLanes;
                    const uchar *from = resultOf(g) + size_t(y) * kLanes;
                    if (full)
                        std::memcpy(row + size_t(g) * kLanes, from, kLanes);
                    else
                        std::memcpy(row + size_t(g) * kLanes, from, lastBytes);
                }
            }
        }
    });
}

// Horizontal pass, bands of 16 rows; in may be out.
template <typename Sweep>
void HorizontalPass(const ConstPixelView &in, const PixelView &out, float sigma, TileMode tile)
{
    const int W = in.width, H = in.height;
    const int bands = (H + kBlockPixels - 1) / kBlockPixels;
    ParallelFor(0, bands, [&](int first, int last) {
        Sweep sweep(sigma);
        const Layout layout = sweep.layout(W);
        std::vector<quint32> scratch(layout.slotCount() * kBlockPixels, 0u);
        quint32 *result = scratch.data() + size_t(layout.lead) * kBlockPixels;
        const std::vector<quint32> zeros(size_t(W), 0u);
        for (int b = first; b < last; ++b) {
            const int y0 = b * kBlockPixels;
            const int rows = std::min(kBlockPixels, H - y0);
            // Rows past the image's end read as a zero row; the lanes they fill are computed and dropped.
            const quint32 *src[kBlockPixels];
            for (int r = 0; r < kBlockPixels; ++r)
                src[r] = r < rows ? reinterpret_cast<const quint32 *>(in.row(y0 + r)) : zeros.data();
            quint32 *__restrict slot0 = scratch.data() + size_t(layout.lead) * kBlockPixels; // position 0
            for (int p = 0; p < W; ++p) {
                quint32 *__restrict slot = slot0 + size_t(p) * kBlockPixels;
                for (int r = 0; r < kBlockPixels; ++r)
                    slot[r] = src[r][p];
            }
            for (int r = 0; r < kBlockPixels; ++r) {
                const quint32 leftPad = tile == TileMode::Clamp ? src[r][0] : 0u;
                const quint32 rightPad = tile == TileMode::Clamp ? src[r][W - 1] : 0u;
                for (int p = -layout.before; p < 0; ++p)
                    slot0[ptrdiff_t(p) * kBlockPixels + r] = leftPad;
                for (int p = W; p < W + layout.after; ++p)
                    slot0[ptrdiff_t(p) * kBlockPixels + r] = rightPad;
            }
            sweep.run(reinterpret_cast<uchar *>(scratch.data()), layout, reinterpret_cast<uchar *>(result));
            quint32 *dst[kBlockPixels];
            for (int r = 0; r < rows; ++r)
                dst[r] = reinterpret_cast<quint32 *>(out.row(y0 + r));
            const quint32 *__restrict res = result;
            for (int x = 0; x < W; ++x)
                for (int r = 0; r < rows; ++r)
                    dst[r][x] = res[size_t(x) * kBlockPixels + size_t(r)];
        }
    });
}

void Blur(const ConstPixelView &in, const PixelView &out, float sigma, TileMode tile, bool vertical)
{
    if (sigma < kExactKernelBelow) {
        if (vertical)
            KernelVerticalPass(in, out, sigma, tile);
        else
            KernelHorizontalPass(in, out, sigma, tile);
        return;
    }
    auto pass = [&]<typename Sweep>() {
        if (vertical)
            VerticalPass<Sweep>(in, out, sigma, tile);
        else
            HorizontalPass<Sweep>(in, out, sigma, tile);
    };
    if (MakeBoxPlan(sigma).fitsInt32)
        pass.template operator()<BoxSweep<int32_t>>();
    else
        pass.template operator()<BoxSweep<int64_t>>();
}

} // namespace

int GaussianBlurReach(float sigma)
{
    sigma = UsableSigma(sigma);
    if (sigma == 0)
        return 0;
    if (sigma < kExactKernelBelow)
        return std::max(1, int(std::ceil(sigma * 3.0f)));
    const BoxPlan plan = MakeBoxPlan(sigma);
    return std::max(plan.reachLeft, plan.reachRight);
}

QImage GaussianBlur(const QImage &srcAny, float sigmaX, float sigmaY, TileMode tileMode)
{
    if (srcAny.isNull())
        return {};
    const QImage src = srcAny.format() == kPixelFormat ? srcAny : srcAny.convertToFormat(kPixelFormat);
    const float sx = UsableSigma(sigmaX), sy = UsableSigma(sigmaY);
    if (sx == 0 && sy == 0)
        return src;
    QImage out(src.size(), kPixelFormat);
    if (out.isNull())
        return {};
    const PixelView result{out.bits(), out.bytesPerLine(), out.width(), out.height()};
    const ConstPixelView resultIn{result.pixels, result.rowBytes, result.width, result.height};
    const ConstPixelView in = PeekPixels(src);
    if (sy > 0)
        Blur(in, result, sy, tileMode, true);
    if (sx > 0)
        Blur(sy > 0 ? resultIn : in, result, sx, tileMode, false);
    return out;
}

bool GaussianBlurInto(const ConstPixelView &from, const PixelView &to, float sigmaX, float sigmaY, TileMode tileMode)
{
    const float sx = UsableSigma(sigmaX), sy = UsableSigma(sigmaY);
    if (!from || !to || from.width != to.width || from.height != to.height)
        return false;
    const ConstPixelView result{to.pixels, to.rowBytes, to.width, to.height};
    if (sx == 0 && sy == 0) {
        if (from.pixels != to.pixels)
            for (int y = 0; y < to.height; ++y)
                std::memcpy(to.row(y), from.row(y), size_t(to.width) * 4);
        return true;
    }
    if (sy > 0) {
        // The box passes copy each block of lines out before writing it back, so they may read what they write;
        // the kernel's vertical pass reads rows above the one it writes, so in place it works from a copy.
        QImage copy;
        ConstPixelView in = from;
        if (sy < kExactKernelBelow && from.pixels == to.pixels) {
            copy = QImage(to.width, to.height, kPixelFormat);
            if (copy.isNull())
                return false;
            for (int y = 0; y < to.height; ++y)
                std::memcpy(copy.scanLine(y), from.row(y), size_t(to.width) * 4);
            in = PeekPixels(copy);
        }
        Blur(in, to, sy, tileMode, true);
    }
    if (sx > 0)
        Blur(sy > 0 ? result : from, to, sx, tileMode, false);
    return true;
}
