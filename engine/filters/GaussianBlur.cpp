#include "engine/filters/GaussianBlur.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

// The blur is separable: a vertical pass from the source into the result, then a horizontal pass in place.
// Every output line depends only on input lines and the same arithmetic, so any split over threads gives the
// same bytes. Zero extension (Decal) and edge clamping (Clamp) of a rectangle are both separable, so the two
// passes tile each axis on its own.

namespace {

constexpr float kExactKernelBelow = 2.0f;

float UsableSigma(float sigma)
{
    if (!(sigma > 0)) // also NaN
        return 0;
    return std::min(sigma, kMaxBlurSigma);
}

// ---- exact Gaussian kernel -------------------------------------------------------------------------------------

std::vector<float> GaussianKernel(float sigma)
{
    const int radius = std::max(1, int(std::ceil(sigma * 3.0f)));
    std::vector<double> w(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += w[size_t(i + radius)] = std::exp(-0.5 * double(i) * i / (double(sigma) * sigma));
    std::vector<float> kernel(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        kernel[i] = float(w[i] / sum);
    return kernel;
}

// Rows y − r … y + r weighted into output row y, for every row.
void KernelVertical(const ConstPixelView &in, const PixelView &out, const std::vector<float> &kernel, TileMode tile)
{
    const int radius = int(kernel.size() / 2);
    const int H = in.height;
    const size_t n = size_t(in.width) * 4;
    ParallelFor(0, H, [&](int first, int last) {
        std::vector<float> acc(n);
        for (int y = first; y < last; ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (int k = -radius; k <= radius; ++k) {
                int sy = y + k;
                if (sy < 0 || sy >= H) {
                    if (tile == TileMode::Decal)
                        continue;
                    sy = std::clamp(sy, 0, H - 1);
                }
                const float w = kernel[size_t(k + radius)];
                const uchar *row = in.row(sy);
                float *a = acc.data();
                for (size_t i = 0; i < n; ++i)
                    a[i] += w * float(row[i]);
            }
            uchar *dst = out.row(y);
            for (size_t i = 0; i < n; ++i)
                dst[i] = uchar(acc[i] + 0.5f);
        }
    });
}

// Columns x − r … x + r weighted into output column x, row by row; in may be out.
void KernelHorizontal(const ConstPixelView &in, const PixelView &out, const std::vector<float> &kernel, TileMode tile)
{
    const int radius = int(kernel.size() / 2);
    const int W = in.width;
    const int taps = int(kernel.size());
    ParallelFor(0, in.height, [&](int first, int last) {
        std::vector<float> line(size_t(W + 2 * radius) * 4);
        for (int y = first; y < last; ++y) {
            const uchar *src = in.row(y);
            for (int x = -radius; x < W + radius; ++x) {
                float *p = &line[size_t(x + radius) * 4];
                if (x >= 0 && x < W) {
                    for (int c = 0; c < 4; ++c)
                        p[c] = float(src[x * 4 + c]);
                } else if (tile == TileMode::Clamp) {
                    const int cx = std::clamp(x, 0, W - 1);
                    for (int c = 0; c < 4; ++c)
                        p[c] = float(src[cx * 4 + c]);
                } else {
                    for (int c = 0; c < 4; ++c)
                        p[c] = 0.0f;
                }
            }
            uchar *dst = out.row(y);
            for (int x = 0; x < W; ++x) {
                float acc[4] = {0, 0, 0, 0};
                const float *p = &line[size_t(x) * 4];
                for (int k = 0; k < taps; ++k) {
                    const float w = kernel[size_t(k)];
                    for (int c = 0; c < 4; ++c)
                        acc[c] += w * p[k * 4 + c];
                }
                for (int c = 0; c < 4; ++c)
                    dst[x * 4 + c] = uchar(acc[c] + 0.5f);
            }
        }
    });
}

// ---- three box blurs -------------------------------------------------------------------------------------------

// The boxes for a sigma: window d = floor(sigma × 3 √(2π) / 4 + 0.5). An odd d gives three centred boxes of d;
// an even d two boxes of d, centred half a pixel to the left and to the right, and one centred box of d + 1.
struct BoxPlan {
    int window[3];
    int left[3]; // pixels each box reaches to the left; it reaches window − 1 − left to the right
    int reachLeft = 0, reachRight = 0;
    double divisor = 1;
    bool fitsInt32 = true; // the largest triple sum, 255 × the product of the windows, fits a signed 32-bit int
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
    plan.fitsInt32 = 255.0 * plan.divisor < 2147483647.0;
    return plan;
}

// The triple box along one line, for Lanes interleaved signals (channels, or the channels of a strip of columns).
// It runs the three running sums as causal sums in one sweep: T1 over x, T2 over T1, T3 over T2, each window
// sliding by adding its newest value and subtracting the one that left, kept in a ring of the window's length.
// The centred result at i is T3 at i + reachRight. Before the first input the sums and rings are zero, which is
// exact because the output only reaches reachLeft pixels back.
template <typename Sum, int Lanes>
class TripleBox {
public:
    explicit TripleBox(const BoxPlan &plan)
        : m_plan(plan), m_ring1(size_t(plan.window[1]) * Lanes), m_ring2(size_t(plan.window[2]) * Lanes)
    {
        m_scale = 1.0 / plan.divisor;
    }

    void reset()
    {
        std::fill(std::begin(m_t1), std::end(m_t1), Sum(0));
        std::fill(std::begin(m_t2), std::end(m_t2), Sum(0));
        std::fill(std::begin(m_t3), std::end(m_t3), Sum(0));
        std::fill(m_ring1.begin(), m_ring1.end(), Sum(0));
        std::fill(m_ring2.begin(), m_ring2.end(), Sum(0));
        m_i1 = m_i2 = 0;
    }

    // One step: x enters the first window, old leaves it.
    inline void step(const uchar *x, const uchar *old)
    {
        Sum *r1 = &m_ring1[size_t(m_i1) * Lanes];
        Sum *r2 = &m_ring2[size_t(m_i2) * Lanes];
        for (int l = 0; l < Lanes; ++l) {
            const Sum v1 = m_t1[l] + Sum(x[l]) - Sum(old[l]);
            m_t1[l] = v1;
            const Sum v2 = m_t2[l] + v1 - r1[l];
            r1[l] = v1;
            m_t2[l] = v2;
            const Sum v3 = m_t3[l] + v2 - r2[l];
            r2[l] = v2;
            m_t3[l] = v3;
        }
        if (++m_i1 == m_plan.window[1])
            m_i1 = 0;
        if (++m_i2 == m_plan.window[2])
            m_i2 = 0;
    }

    // The current triple sum divided by the windows' product, rounded.
    inline void store(uchar *out) const
    {
        if constexpr (std::is_same_v<Sum, int32_t>) {
            const float scale = float(m_scale);
            for (int l = 0; l < Lanes; ++l)
                out[l] = uchar(int(float(m_t3[l]) * scale + 0.5f));
        } else {
            for (int l = 0; l < Lanes; ++l)
                out[l] = uchar(int(double(m_t3[l]) * m_scale + 0.5));
        }
    }

private:
    const BoxPlan &m_plan;
    Sum m_t1[Lanes], m_t2[Lanes], m_t3[Lanes];
    std::vector<Sum> m_ring1, m_ring2;
    int m_i1 = 0, m_i2 = 0;
    double m_scale = 1;
};

constexpr int kStripColumns = 16; // 64 bytes of a row per step of the vertical pass

template <typename Sum>
void BoxVertical(const ConstPixelView &in, const PixelView &out, const BoxPlan &plan, TileMode tile)
{
    constexpr int Lanes = kStripColumns * 4;
    const int W = in.width, H = in.height;
    const int strips = (W + kStripColumns - 1) / kStripColumns;
    const int R = plan.reachLeft, Rr = plan.reachRight, w1 = plan.window[0];
    ParallelFor(0, strips, [&](int first, int last) {
        TripleBox<Sum, Lanes> box(plan);
        uchar zeros[Lanes] = {};
        uchar xBuf[Lanes], oldBuf[Lanes], outBuf[Lanes];
        for (int s = first; s < last; ++s) {
            const int x0 = s * kStripColumns;
            const int bytes = std::min(kStripColumns, W - x0) * 4;
            const bool partial = bytes < Lanes;
            // The strip's bytes of tiled input row y, or zeros.
            auto fetch = [&](int y, uchar *buf) -> const uchar * {
                if (y < 0 || y >= H) {
                    if (tile == TileMode::Decal)
                        return zeros;
                    y = std::clamp(y, 0, H - 1);
                }
                const uchar *p = in.row(y) + size_t(x0) * 4;
                if (!partial)
                    return p;
                std::memcpy(buf, p, size_t(bytes));
                std::memset(buf + bytes, 0, size_t(Lanes - bytes));
                return buf;
            };
            box.reset();
            for (int t = -R; t < H + Rr; ++t) {
                const uchar *x = fetch(t, xBuf);
                const uchar *old = t - w1 >= -R ? fetch(t - w1, oldBuf) : zeros;
                box.step(x, old);
                const int y = t - Rr;
                if (y >= 0) {
                    uchar *dst = out.row(y) + size_t(x0) * 4;
                    if (!partial) {
                        box.store(dst);
                    } else {
                        box.store(outBuf);
                        std::memcpy(dst, outBuf, size_t(bytes));
                    }
                }
            }
        }
    });
}

// Horizontal pass, row by row; in may be out (each row is copied to a line buffer first).
template <typename Sum>
void BoxHorizontal(const ConstPixelView &in, const PixelView &out, const BoxPlan &plan, TileMode tile)
{
    const int W = in.width;
    const int R = plan.reachLeft, Rr = plan.reachRight, w1 = plan.window[0];
    ParallelFor(0, in.height, [&](int first, int last) {
        TripleBox<Sum, 4> box(plan);
        // Line: w1 leading zero pixels (what leaves the first window before the input starts), then input
        // pixels −R … W − 1 + Rr, tiled.
        std::vector<quint32> line(size_t(w1 + R + W + Rr), 0u);
        quint32 *input = line.data() + w1 + R; // pixel 0
        for (int y = first; y < last; ++y) {
            const quint32 *src = reinterpret_cast<const quint32 *>(in.row(y));
            std::memcpy(input, src, size_t(W) * 4);
            const quint32 leftPad = tile == TileMode::Clamp ? src[0] : 0u;
            const quint32 rightPad = tile == TileMode::Clamp ? src[W - 1] : 0u;
            std::fill(input - R, input, leftPad);
            std::fill(input + W, input + W + Rr, rightPad);
            box.reset();
            uchar *dst = out.row(y);
            const uchar *bytes = reinterpret_cast<const uchar *>(line.data());
            for (int t = -R; t < W + Rr; ++t) {
                box.step(bytes + size_t(t + R + w1) * 4, bytes + size_t(t + R) * 4);
                if (t >= Rr)
                    box.store(dst + size_t(t - Rr) * 4);
            }
        }
    });
}

void BlurVertical(const ConstPixelView &in, const PixelView &out, float sigma, TileMode tile)
{
    if (sigma < kExactKernelBelow) {
        KernelVertical(in, out, GaussianKernel(sigma), tile);
        return;
    }
    const BoxPlan plan = MakeBoxPlan(sigma);
    if (plan.fitsInt32)
        BoxVertical<int32_t>(in, out, plan, tile);
    else
        BoxVertical<int64_t>(in, out, plan, tile);
}

void BlurHorizontal(const ConstPixelView &in, const PixelView &out, float sigma, TileMode tile)
{
    if (sigma < kExactKernelBelow) {
        KernelHorizontal(in, out, GaussianKernel(sigma), tile);
        return;
    }
    const BoxPlan plan = MakeBoxPlan(sigma);
    if (plan.fitsInt32)
        BoxHorizontal<int32_t>(in, out, plan, tile);
    else
        BoxHorizontal<int64_t>(in, out, plan, tile);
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
        BlurVertical(in, result, sy, tileMode);
    if (sx > 0)
        BlurHorizontal(sy > 0 ? resultIn : in, result, sx, tileMode);
    return out;
}
