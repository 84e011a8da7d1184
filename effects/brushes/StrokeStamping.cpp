#include "effects/brushes/StrokeStamping.h"

#include "engine/EffectDriver.h"
#include "engine/EffectHost.h"
#include "engine/ParallelFor.h"
#include "engine/Resample.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------------------------------
// Starting canvas

namespace {

constexpr QRgb kOpaqueWhite = 0xFFFFFFFFu;

bool HasNonOpaquePixel(const QImage &image)
{
    const ConstPixelView view = PeekPixels(image);
    if (!view)
        return false;
    for (int y = 0; y < view.height; ++y) {
        const quint32 *row = view.row32(y);
        for (int x = 0; x < view.width; ++x)
            if ((row[x] >> 24) != 255)
                return true;
    }
    return false;
}

} // namespace

bool StartCanvas(Surface &Dest, bool Preview, CanvasVariant Variant, bool HasTransparency)
{
    if (Preview) {
        Dest.clear(Variant == CanvasVariant::A ? 0u : kOpaqueWhite);
        return true;
    }
    EffectHost *host = CurrentEffectHost();
    if (!host) {
        Dest.clear(kOpaqueWhite);
        return true;
    }
    bool DoClear = true;
    RunOnUiThread([&] {
        DoClear = host->eraseBackground();
        if (DoClear) {
            QImage source = host->sourceImage();
            if (!source.isNull() && source.format() != kPixelFormat)
                source = source.convertToFormat(kPixelFormat);
            if (Variant == CanvasVariant::A) {
                // A picture with holes keeps them: the painting starts transparent and fills only where paint lands.
                Dest.clear(HasNonOpaquePixel(source) ? 0u : kOpaqueWhite);
                return;
            }
            const ConstPixelView src = PeekPixels(source);
            const PixelView dst = Dest.peekPixels();
            if (!HasTransparency || source.isNull()) {
                Dest.clear(kOpaqueWhite);
                return;
            }
            if (!src || !dst) {
                Dest.clear(kOpaqueWhite);
                return;
            }
            Dest.clear(0u);
            const int w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
            for (int y = 0; y < h; ++y) {
                const quint32 *s = src.row32(y);
                quint32 *d = dst.row32(y);
                for (int x = 0; x < w; ++x)
                    if (s[x] >> 24)
                        d[x] = kOpaqueWhite;
            }
            return;
        }
        const QImage document = host->documentImage();
        if (document.isNull())
            return;
        const QImage base = host->manualBrushBaseImage();
        Dest.clearAndDraw(base.isNull() ? document : base);
    });
    return DoClear;
}

void PostShowPreviewImage(const QImage &Image, int Progress)
{
    EffectHost *host = CurrentEffectHost();
    if (!host)
        return;
    struct Pending {
        std::mutex lock;
        QImage image;
        int progress = 0;
        bool queued = false;
    };
    static Pending pending;
    {
        std::lock_guard guard(pending.lock);
        pending.image = Image;
        pending.progress = Progress;
        if (pending.queued)
            return;
        pending.queued = true;
    }
    // A call the host drops without running (its document is gone) must not leave the slot marked as queued,
    // or no later picture in this process would ever be shown: the ticket frees the slot when it goes unused.
    struct Ticket {
        bool ran = false;
        ~Ticket()
        {
            if (ran)
                return;
            std::lock_guard guard(pending.lock);
            pending.image = QImage();
            pending.queued = false;
        }
    };
    host->postToUiThread([ticket = std::make_shared<Ticket>()] {
        ticket->ran = true;
        QImage image;
        int progress;
        {
            std::lock_guard inner(pending.lock);
            image = std::move(pending.image);
            pending.image = QImage();
            progress = pending.progress;
            pending.queued = false;
        }
        ShowPreviewImage(image, progress);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Stamp brushes

namespace {

// Per texel (x, y): whether the taps x + from … x + to, y + from … y + to (outside the level: 0) are all 0 or
// all 255. Minimum and maximum are taken along rows, then along columns.
std::vector<uint8_t> BlockFlags(const StampBrush::Level &level, int from, int to)
{
    const int w = level.width, h = level.height;
    const int pad = 2, pw = w + 2 * pad, ph = h + 2 * pad; // zeros around the level stand for "outside"
    std::vector<uint8_t> rowMin(size_t(pw) * ph, 0), rowMax(size_t(pw) * ph, 0), flags(size_t(w) * h);
    std::vector<uint8_t> padded(size_t(pw), 0);
    for (int y = 0; y < h; ++y) {
        std::copy_n(level.alpha.data() + size_t(y) * w, w, padded.begin() + pad);
        uint8_t *mn = rowMin.data() + size_t(y + pad) * pw + pad, *mx = rowMax.data() + size_t(y + pad) * pw + pad;
        const uint8_t *a = padded.data() + pad;
        for (int x = 0; x < w; ++x) {
            uint8_t lo = 255, hi = 0;
            for (int k = from; k <= to; ++k) {
                lo = std::min(lo, a[x + k]);
                hi = std::max(hi, a[x + k]);
            }
            mn[x] = lo;
            mx[x] = hi;
        }
    }
    std::vector<uint8_t> lo(static_cast<size_t>(w)), hi(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::fill(lo.begin(), lo.end(), uint8_t(255));
        std::fill(hi.begin(), hi.end(), uint8_t(0));
        for (int k = from; k <= to; ++k) {
            const uint8_t *mn = rowMin.data() + size_t(y + k + pad) * pw + pad, *mx = rowMax.data() + size_t(y + k + pad) * pw + pad;
            for (int x = 0; x < w; ++x) {
                lo[size_t(x)] = std::min(lo[size_t(x)], mn[x]);
                hi[size_t(x)] = std::max(hi[size_t(x)], mx[x]);
            }
        }
        uint8_t *f = flags.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            f[x] = hi[size_t(x)] == 0 ? StampBrush::kUniformZero : (lo[size_t(x)] == 255 ? StampBrush::kUniformFull : 0);
    }
    return flags;
}

} // namespace

StampBrush::StampBrush(const QImage &brush)
{
    auto data = std::make_shared<Data>();
    data->image = brush.isNull() || brush.format() == kPixelFormat ? brush : brush.convertToFormat(kPixelFormat);
    const ConstPixelView view = PeekPixels(data->image);
    if (view) {
        Level base;
        base.width = view.width;
        base.height = view.height;
        base.alpha.resize(size_t(view.width) * size_t(view.height));
        bool any = false;
        for (int y = 0; y < view.height; ++y) {
            const quint32 *row = view.row32(y);
            uint8_t *out = base.alpha.data() + size_t(y) * size_t(view.width);
            for (int x = 0; x < view.width; ++x) {
                out[x] = uint8_t(row[x] >> 24);
                any |= out[x] != 0;
            }
        }
        data->empty = !any;
        data->levels.push_back(std::move(base));
        // Halved levels (2 × 2 means, rounded) down to one pixel in the shorter direction.
        while (data->levels.back().width > 1 && data->levels.back().height > 1) {
            const Level &prev = data->levels.back();
            Level next;
            next.width = prev.width / 2;
            next.height = prev.height / 2;
            next.alpha.resize(size_t(next.width) * size_t(next.height));
            for (int y = 0; y < next.height; ++y) {
                const uint8_t *r0 = prev.alpha.data() + size_t(2 * y) * size_t(prev.width);
                const uint8_t *r1 = r0 + prev.width;
                uint8_t *out = next.alpha.data() + size_t(y) * size_t(next.width);
                for (int x = 0; x < next.width; ++x)
                    out[x] = uint8_t((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) >> 2);
            }
            data->levels.push_back(std::move(next));
        }
        for (Level &level : data->levels) {
            level.x0 = level.width;
            level.y0 = level.height;
            for (int y = 0; y < level.height; ++y) {
                const uint8_t *row = level.alpha.data() + size_t(y) * size_t(level.width);
                for (int x = 0; x < level.width; ++x)
                    if (row[x]) {
                        level.x0 = std::min(level.x0, x);
                        level.x1 = std::max(level.x1, x);
                        level.y0 = std::min(level.y0, y);
                        level.y1 = y;
                    }
            }
            level.cubicBlocks = BlockFlags(level, -1, 2);
            level.linearBlocks = BlockFlags(level, 0, 1);
        }
    }
    m_data = std::move(data);
}

const QImage &StampBrush::image() const
{
    static const QImage none;
    return m_data ? m_data->image : none;
}

const std::vector<StampBrush::Level> &StampBrush::levels() const
{
    static const std::vector<Level> none;
    return m_data ? m_data->levels : none;
}

std::vector<StampBrush> MakeStampBrushes(const std::vector<QImage> &brushes)
{
    std::vector<StampBrush> out;
    out.reserve(brushes.size());
    for (const QImage &brush : brushes)
        out.emplace_back(brush);
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Scratch

StrokeScratch::StrokeScratch(int N) : m_side(std::max(N, 1))
{
    m_image = QImage(m_side, m_side, kPixelFormat);
    m_image.fill(0u);
    m_view = PixelView{m_image.bits(), m_image.bytesPerLine(), m_side, m_side};
}

void StrokeScratch::clear()
{
    const QRect r = m_touched.intersected(QRect(0, 0, m_side, m_side));
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(m_view.row32(y) + r.left(), 0, size_t(r.width()) * 4);
    m_touched = QRect();
}

QImage StrokeScratch::snapshot() const
{
    return m_image.copy();
}

// ---------------------------------------------------------------------------------------------------------------
// Stamp rendering

namespace {

constexpr int kPhases = 256; // sub-texel positions of the filter tables
constexpr double kParallelStampPixels = 40000; // below this a stamp renders on the calling thread

struct CubicTable {
    std::array<std::array<float, 4>, kPhases + 1> w{};
    CubicTable()
    {
        for (int p = 0; p <= kPhases; ++p) {
            const float t = float(p) / kPhases;
            w[p] = {MitchellWeight(1.0f + t), MitchellWeight(t), MitchellWeight(1.0f - t), MitchellWeight(2.0f - t)};
        }
    }
};

const CubicTable &Cubic()
{
    static const CubicTable table;
    return table;
}

// a mod m in 0 … m − 1.
inline int Modulo(int a, int m)
{
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// The x-range [lo, hi] (inclusive) of pixel indices whose texel coordinate base + x·step lies in [minT, maxT).
inline void SolveSpan(double base, double step, double minT, double maxT, int &lo, int &hi)
{
    if (std::abs(step) < 1e-12) {
        if (base < minT || base >= maxT) {
            lo = 1;
            hi = 0;
        }
        return;
    }
    double a = (minT - base) / step, b = (maxT - base) / step;
    if (a > b)
        std::swap(a, b);
    lo = std::max(lo, int(std::ceil(a)));
    hi = std::min(hi, int(std::floor(b)));
}

// CompositeOver(S[i], D[i]) into D[i] for n pixels; four at a time in 16-bit lanes, where the 255-division's
// approximation stays below 2^16 and the final byte sum wraps as CompositeOver's does.
inline void CompositeSpan(quint32 *D, const quint32 *S, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(S + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(D + i));
        // 255 − alpha of each pixel in all four of its lanes.
        __m128i a = _mm_srli_epi32(s, 24);
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        const __m128i aLo = _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 1, 0, 0)), aHi = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 2, 2));
        const __m128i kLo = _mm_sub_epi16(k255, aLo), kHi = _mm_sub_epi16(k255, aHi);
        auto scale = [&](__m128i d16, __m128i k) {
            const __m128i t = _mm_mullo_epi16(d16, k);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 7)), 8);
        };
        const __m128i lo = scale(_mm_unpacklo_epi8(d, zero), kLo), hi = scale(_mm_unpackhi_epi8(d, zero), kHi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(D + i), _mm_add_epi8(s, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < n; ++i)
        D[i] = CompositeOver(S[i], D[i]);
}

// Colour × coverage for every coverage byte: the colour premultiplied, then scaled. The trials of one mark all
// use its colour, so each thread keeps the table of the colour it last used (making it cost as much as rendering
// a small trial stamp).
const std::array<quint32, 256> &TintTable(QRgb Colour)
{
    struct Cached {
        QRgb colour = 0;
        bool made = false;
        std::array<quint32, 256> tint;
    };
    thread_local Cached cached;
    if (cached.made && cached.colour == Colour)
        return cached.tint;
    const int ca = int(qAlpha(Colour));
    const int pr = (qRed(Colour) * ca + 127) / 255, pg = (qGreen(Colour) * ca + 127) / 255,
              pb = (qBlue(Colour) * ca + 127) / 255;
    for (int c = 0; c < 256; ++c)
        cached.tint[size_t(c)] = quint32((ca * c + 127) / 255) << 24 | quint32((pr * c + 127) / 255) << 16 |
                                 quint32((pg * c + 127) / 255) << 8 | quint32((pb * c + 127) / 255);
    cached.colour = Colour;
    cached.made = true;
    return cached.tint;
}

// One row of a stamp in a brush level: texel coordinates u = ub + x·dux, v = vb + x·dvx.
struct StampRow {
    const uint8_t *alpha, *blocks; // the level's alpha plane and the sampler's block flags
    int lw, lh;
    double ub, vb, dux, dvx;

    // Where column x's centre falls: the base texel of its filter footprint (iu, iv), the fractions past it, and
    // the footprint's block flag (0 off the level).
    struct Spot {
        int iu, iv;
        float tu, tv;
        bool inBase;
        uint8_t flag;
    };
    Spot locate(int x) const
    {
        // u, v ≥ −2 inside the span: the shift makes truncation a floor.
        const double us = ub + x * dux + 4.0, vs = vb + x * dvx + 4.0;
        const int ius = int(us), ivs = int(vs);
        Spot spot{ius - 4, ivs - 4, float(us - ius), float(vs - ivs), false, 0};
        spot.inBase = unsigned(spot.iu) < unsigned(lw) && unsigned(spot.iv) < unsigned(lh);
        if (spot.inBase)
            spot.flag = blocks[size_t(spot.iv) * lw + spot.iu];
        return spot;
    }
    // A texel, 0 off the level.
    int tap(int tx, int ty) const
    {
        return (unsigned(tx) < unsigned(lw) && unsigned(ty) < unsigned(lh)) ? alpha[size_t(ty) * lw + tx] : 0;
    }
};

// The bilinear sampler along one row of a stamp.
struct LinearRowSampler : StampRow {
    float coverageScale;

    // The coverage byte of column x.
    int coverage(int x) const
    {
        const auto [iu, iv, tu, tv, inBase, flag] = locate(x);
        if (flag == StampBrush::kUniformZero)
            return 0;
        float a = 255.0f;
        if (flag != StampBrush::kUniformFull) {
            float a00, a10, a01, a11;
            if (inBase && iu + 1 < lw && iv + 1 < lh) {
                const uint8_t *r = alpha + size_t(iv) * lw + iu;
                a00 = r[0], a10 = r[1], a01 = r[lw], a11 = r[lw + 1];
            } else {
                a00 = float(tap(iu, iv)), a10 = float(tap(iu + 1, iv)), a01 = float(tap(iu, iv + 1)), a11 = float(tap(iu + 1, iv + 1));
            }
            a = (a00 + (a10 - a00) * tu) * (1.0f - tv) + (a01 + (a11 - a01) * tu) * tv;
        }
        return int(std::clamp(a * coverageScale, 0.0f, 255.0f) + 0.5f);
    }

    // Coverage bytes of columns x0, x0 + step, … (n of them) into cov.
    void coverages(int x0, int step, int n, uint8_t *cov) const
    {
        for (int j = 0; j < n; ++j)
            cov[j] = uint8_t(coverage(x0 + j * step));
    }

#if defined(__x86_64__)
    // The same, four columns at a time: the same IEEE operations in the same order (no fused multiply-adds), the
    // taps gathered. A group with a footprint reaching past the level's last row or column goes one by one.
    __attribute__((target("avx2"))) void coveragesAvx2(int x0, int step, int n, uint8_t *cov) const
    {
        const __m256d vub = _mm256_set1_pd(ub), vvb = _mm256_set1_pd(vb), vdux = _mm256_set1_pd(dux),
                      vdvx = _mm256_set1_pd(dvx), four = _mm256_set1_pd(4.0);
        const __m128i lanes = _mm_setr_epi32(0, step, 2 * step, 3 * step), shift = _mm_set1_epi32(4);
        const __m128i lastU = _mm_set1_epi32(lw - 2), lastV = _mm_set1_epi32(lh - 2), minusOne = _mm_set1_epi32(-1);
        const __m128i width = _mm_set1_epi32(lw), byte = _mm_set1_epi32(255), nextRow = _mm_set1_epi32(lw - 2);
        const __m128i zeroFlag = _mm_set1_epi32(StampBrush::kUniformZero), fullFlag = _mm_set1_epi32(StampBrush::kUniformFull);
        const __m128 one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f), zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f),
                     scale = _mm_set1_ps(coverageScale);
        const int *alphaWords = reinterpret_cast<const int *>(alpha), *blockWords = reinterpret_cast<const int *>(blocks);
        int j = 0;
        for (; j + 4 <= n; j += 4) {
            const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x0 + j * step), lanes);
            const __m256d xd = _mm256_cvtepi32_pd(xs);
            const __m256d us = _mm256_add_pd(_mm256_add_pd(vub, _mm256_mul_pd(xd, vdux)), four);
            const __m256d vs = _mm256_add_pd(_mm256_add_pd(vvb, _mm256_mul_pd(xd, vdvx)), four);
            const __m128i ius = _mm256_cvttpd_epi32(us), ivs = _mm256_cvttpd_epi32(vs);
            const __m128i iu = _mm_sub_epi32(ius, shift), iv = _mm_sub_epi32(ivs, shift);
            // Every footprint inside the level (base texel at most the last but one): else one by one.
            const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(iu, lastU), _mm_cmpgt_epi32(iv, lastV));
            const __m128i inside = _mm_andnot_si128(outside, _mm_and_si128(_mm_cmpgt_epi32(iu, minusOne), _mm_cmpgt_epi32(iv, minusOne)));
            if (_mm_movemask_ps(_mm_castsi128_ps(inside)) != 0xF) {
                coverages(x0 + j * step, step, 4, cov + j);
                continue;
            }
            const __m128 tu = _mm256_cvtpd_ps(_mm256_sub_pd(us, _mm256_cvtepi32_pd(ius)));
            const __m128 tv = _mm256_cvtpd_ps(_mm256_sub_pd(vs, _mm256_cvtepi32_pd(ivs)));
            const __m128i index = _mm_add_epi32(_mm_mullo_epi32(iv, width), iu);
            // Four bytes read at each texel: the last of them lies at most two texels on, inside the plane.
            const __m128i flags = _mm_and_si128(_mm_i32gather_epi32(blockWords, index, 1), byte);
            const __m128i top = _mm_i32gather_epi32(alphaWords, index, 1);
            const __m128i bottom = _mm_i32gather_epi32(alphaWords, _mm_add_epi32(index, nextRow), 1); // bytes 2, 3
            const __m128 a00 = _mm_cvtepi32_ps(_mm_and_si128(top, byte));
            const __m128 a10 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(top, 8), byte));
            const __m128 a01 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(bottom, 16), byte));
            const __m128 a11 = _mm_cvtepi32_ps(_mm_srli_epi32(bottom, 24));
            const __m128 upper = _mm_add_ps(a00, _mm_mul_ps(_mm_sub_ps(a10, a00), tu));
            const __m128 lower = _mm_add_ps(a01, _mm_mul_ps(_mm_sub_ps(a11, a01), tu));
            __m128 a = _mm_add_ps(_mm_mul_ps(upper, _mm_sub_ps(one, tv)), _mm_mul_ps(lower, tv));
            a = _mm_blendv_ps(a, full, _mm_castsi128_ps(_mm_cmpeq_epi32(flags, fullFlag)));
            const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_mul_ps(a, scale), zero), full);
            __m128i c = _mm_cvttps_epi32(_mm_add_ps(clamped, half));
            c = _mm_andnot_si128(_mm_cmpeq_epi32(flags, zeroFlag), c);
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(c, c), _mm_setzero_si128());
            const int bytes = _mm_cvtsi128_si32(packed);
            std::memcpy(cov + j, &bytes, 4);
        }
        coverages(x0 + j * step, step, n - j, cov + j);
    }
#endif
};

std::atomic<bool> g_scalarStamps{false};

bool WideStamps()
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !g_scalarStamps.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// Where a rendered stamp goes: into the scratch (each covered pixel set to its tinted value), or laid source-over
// straight onto a canvas whose pixel (x + dx, y + dy) lies under scratch pixel (x, y).
struct StampTarget {
    PixelView view;
    int dx = 0, dy = 0;
    bool over = false;
};

// The stamp of StampStroke for a scratch of side N, written through Target. Returns the rectangle written, in
// scratch coordinates.
template <bool Over>
QRect RenderStamp(int N, const StampTarget &Target, const StampBrush &Brush, double Side, double Angle, QRgb Colour,
                  float Opacity, StampSampling Sampling, const QRect &Clip, StampLattice Lattice)
{
    if (Brush.isEmpty() || !(Side > 0.0) || !(Opacity > 0.0f))
        return {};
    const auto &levels = Brush.levels();
    const double C = N / 2;
    const double half = Side / 2.0;

    // Texels of the full-size brush per scratch pixel, and the level read.
    const double kx = Brush.width() / Side, ky = Brush.height() / Side;
    const double k = std::max(kx, ky);
    int L = 0;
    if (k > 1.0) {
        const double lg = std::log2(k);
        L = Sampling == StampSampling::Cubic ? int(std::floor(lg)) : int(std::lround(lg));
    }
    L = std::clamp(L, 0, int(levels.size()) - 1);
    const StampBrush::Level &lev = levels[size_t(L)];
    const double toLevelX = double(lev.width) / Brush.width(), toLevelY = double(lev.height) / Brush.height();

    // Level texel coordinates of a pixel centre: u = u0 + x·dux + y·duy (texel centres at i + 0.5).
    const double cs = std::cos(Angle), sn = std::sin(Angle);
    const double sx = kx * toLevelX, sy = ky * toLevelY;
    const double dux = cs * sx, duy = sn * sx, dvx = -sn * sy, dvy = cs * sy;
    const double u0 = (half + (0.5 - C) * cs + (0.5 - C) * sn) * sx - 0.5;
    const double v0 = (half - (0.5 - C) * sn + (0.5 - C) * cs) * sy - 0.5;

    // Pixels whose filter footprint reaches the brush: taps up to 2 texels beyond its edge.
    const double margin = Sampling == StampSampling::Cubic ? 2.0 : 1.0;
    if (lev.x1 < lev.x0)
        return {};
    const double minU = lev.x0 - margin, maxU = lev.x1 + margin, minV = lev.y0 - margin, maxV = lev.y1 + margin;
    const double reach = half * (std::abs(cs) + std::abs(sn)) + 3.0;
    const QRect area = Clip.isNull() ? QRect(0, 0, N, N) : Clip.intersected(QRect(0, 0, N, N));
    if (area.isEmpty())
        return {};
    const int y0 = std::max(area.top(), int(std::floor(C - reach))), y1 = std::min(area.bottom(), int(std::ceil(C + reach)));

    const std::array<quint32, 256> &tint = TintTable(Colour);
    const float coverageScale = std::min(Opacity, 1.0f);

    const uint8_t *alpha = lev.alpha.data();
    const int lw = lev.width, lh = lev.height;
    const CubicTable &cubic = Cubic();
    const uint8_t *blocks = (Sampling == StampSampling::Cubic ? lev.cubicBlocks : lev.linearBlocks).data();

    const bool wide = WideStamps();
    const int step = std::max(Lattice.step, 1);
    auto onLattice = [&](int from) { return from + Modulo(Lattice.origin - from, step); };
    const int firstRow = onLattice(y0);
    const int rows = firstRow <= y1 ? (y1 - firstRow) / step + 1 : 0;
    // Per rendered row: its first and last written column (−1 when none).
    std::vector<std::pair<int, int>> written(size_t(rows), {-1, -1});
    auto renderRow = [&](int k) {
        const int y = firstRow + k * step;
        const double ub = u0 + y * duy, vb = v0 + y * dvy;
        int lo = area.left(), hi = area.right();
        SolveSpan(ub, dux, minU, maxU, lo, hi);
        SolveSpan(vb, dvx, minV, maxV, lo, hi);
        lo = onLattice(lo);
        if (lo > hi)
            return;
        // Laying over a canvas, the row is rendered into a small buffer first (zero where nothing lands) and
        // composited in one pass over the covered span.
        constexpr int kRowBuffer = 1024;
        quint32 rowBuffer[Over ? kRowBuffer : 1];
        std::vector<quint32> wideRow;
        quint32 *out;
        int ox;
        if constexpr (Over) {
            quint32 *buffer = rowBuffer;
            if (hi - lo + 1 > kRowBuffer) {
                wideRow.resize(size_t(hi - lo + 1));
                buffer = wideRow.data();
            }
            std::memset(buffer, 0, size_t(hi - lo + 1) * 4);
            out = buffer;
            ox = -lo;
        } else {
            out = Target.view.row32(y + Target.dy);
            ox = Target.dx;
        }
        int firstX = -1, lastX = -1;
        if (Sampling != StampSampling::Cubic) {
            const LinearRowSampler sampler{{alpha, blocks, lw, lh, ub, vb, dux, dvx}, coverageScale};
            constexpr int kChunk = 256;
            uint8_t cov[kChunk];
            for (int x = lo; x <= hi; x += kChunk * step) {
                const int n = std::min(kChunk, (hi - x) / step + 1);
#if defined(__x86_64__)
                if (wide)
                    sampler.coveragesAvx2(x, step, n, cov);
                else
#endif
                    sampler.coverages(x, step, n, cov);
                for (int j = 0; j < n; ++j) {
                    if (cov[j] == 0)
                        continue;
                    const int at = x + j * step;
                    out[at + ox] = tint[cov[j]];
                    if (firstX < 0)
                        firstX = at;
                    lastX = at;
                }
            }
        }
        // Cubic: one pixel at a time (the bilinear sampler above has written the row otherwise).
        const StampRow cubicRow{alpha, blocks, lw, lh, ub, vb, dux, dvx};
        for (int x = lo; Sampling == StampSampling::Cubic && x <= hi; x += step) {
            const auto [iu, iv, tu, tv, inBase, flag] = cubicRow.locate(x);
            if (flag == StampBrush::kUniformZero)
                continue;
            float a = 255.0f;
            if (flag != StampBrush::kUniformFull) {
                const auto &wu = cubic.w[size_t(int(tu * kPhases + 0.5f))];
                const auto &wv = cubic.w[size_t(int(tv * kPhases + 0.5f))];
                if (iu >= 1 && iu + 2 < lw && iv >= 1 && iv + 2 < lh) {
                    const uint8_t *r = alpha + size_t(iv - 1) * lw + (iu - 1);
#if defined(__SSE2__)
                    // The four rows weighted by wv, then the four columns by wu.
                    const __m128i zero = _mm_setzero_si128();
                    auto rowVector = [&](const uint8_t *p) {
                        int32_t bytes;
                        std::memcpy(&bytes, p, 4);
                        const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
                        return _mm_cvtepi32_ps(b);
                    };
                    __m128 col = _mm_mul_ps(rowVector(r), _mm_set1_ps(wv[0]));
                    col = _mm_add_ps(col, _mm_mul_ps(rowVector(r + lw), _mm_set1_ps(wv[1])));
                    col = _mm_add_ps(col, _mm_mul_ps(rowVector(r + 2 * lw), _mm_set1_ps(wv[2])));
                    col = _mm_add_ps(col, _mm_mul_ps(rowVector(r + 3 * lw), _mm_set1_ps(wv[3])));
                    __m128 prod = _mm_mul_ps(col, _mm_loadu_ps(wu.data()));
                    prod = _mm_add_ps(prod, _mm_movehl_ps(prod, prod));
                    prod = _mm_add_ss(prod, _mm_shuffle_ps(prod, prod, 1));
                    a = _mm_cvtss_f32(prod);
#else
                    a = 0.0f;
                    for (int j = 0; j < 4; ++j, r += lw)
                        a += wv[size_t(j)] * (wu[0] * r[0] + wu[1] * r[1] + wu[2] * r[2] + wu[3] * r[3]);
#endif
                } else {
                    a = 0.0f;
                    for (int j = 0; j < 4; ++j) {
                        const int yy = iv - 1 + j;
                        a += wv[size_t(j)] * (wu[0] * cubicRow.tap(iu - 1, yy) + wu[1] * cubicRow.tap(iu, yy) +
                                              wu[2] * cubicRow.tap(iu + 1, yy) + wu[3] * cubicRow.tap(iu + 2, yy));
                    }
                }
            }
            const int cov = int(std::clamp(a * coverageScale, 0.0f, 255.0f) + 0.5f);
            if (cov == 0)
                continue;
            out[x + ox] = tint[size_t(cov)];
            if (firstX < 0)
                firstX = x;
            lastX = x;
        }
        if constexpr (Over)
            if (firstX >= 0)
                CompositeSpan(Target.view.row32(y + Target.dy) + (firstX + Target.dx), out + (firstX + ox),
                              lastX - firstX + 1);
        written[size_t(k)] = {firstX, lastX};
    };
    // Rows are independent: a large stamp is spread over the pool (the pixels do not depend on the split).
    const double pixels = double(rows) * std::min(2.0 * reach + 1.0, double(area.width())) / step;
    if (pixels >= kParallelStampPixels && rows >= 8) {
        ParallelFor(0, rows, [&](int begin, int end) {
            for (int k = begin; k < end; ++k)
                renderRow(k);
        });
    } else {
        for (int k = 0; k < rows; ++k)
            renderRow(k);
    }
    int tx0 = N, tx1 = -1, ty0 = N, ty1 = -1;
    for (int k = 0; k < rows; ++k) {
        const auto [firstX, lastX] = written[size_t(k)];
        if (firstX < 0)
            continue;
        const int y = firstRow + k * step;
        tx0 = std::min(tx0, firstX);
        tx1 = std::max(tx1, lastX);
        ty0 = std::min(ty0, y);
        ty1 = y;
    }
    if (tx1 < tx0 || ty1 < ty0)
        return {};
    return QRect(QPoint(tx0, ty0), QPoint(tx1, ty1));
}

} // namespace

void SetStampKernel(StampKernel kernel)
{
    g_scalarStamps.store(kernel == StampKernel::Scalar);
}

QRect StampStroke(StrokeScratch &Scratch, const StampBrush &Brush, double Side, double Angle, QRgb Colour,
                  float Opacity, StampSampling Sampling, const QRect &Clip, StampLattice Lattice)
{
    Scratch.clear();
    Scratch.m_touched = RenderStamp<false>(Scratch.side(), StampTarget{Scratch.m_view}, Brush, Side, Angle, Colour,
                                           Opacity, Sampling, Clip, Lattice);
    return Scratch.m_touched;
}

void LayStroke(const PixelView &Canvas, int ScratchSide, QPoint Centre, const StampBrush &Brush, double Side,
               double Angle, QRgb Colour, float Opacity, StampSampling Sampling)
{
    const int N = std::max(ScratchSide, 1);
    const int dx = Centre.x() - N / 2, dy = Centre.y() - N / 2;
    // Only the scratch pixels over the canvas are worked; the others would have been dropped when laid.
    const QRect area = QRect(0, 0, N, N).intersected(QRect(-dx, -dy, Canvas.width, Canvas.height));
    if (area.isEmpty())
        return;
    RenderStamp<true>(N, StampTarget{Canvas, dx, dy, true}, Brush, Side, Angle, Colour, Opacity, Sampling, area, {});
}

// ---------------------------------------------------------------------------------------------------------------
// Row loops

void ForStampRows(int first, int last, int rowPixels, const std::function<void(int)> &row)
{
    const int rows = last - first;
    if (rows <= 0)
        return;
    if (double(rows) * std::max(rowPixels, 0) >= kParallelStampPixels && rows >= 8) {
        ParallelFor(first, last, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                row(y);
        });
    } else {
        for (int y = first; y < last; ++y)
            row(y);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Relief light

void ShadeStroke(const PixelView &Scratch, int Size, int Strength, int First, int Last)
{
    if (!Scratch || Scratch.width < 3 || Scratch.height < 3)
        return;
    const int R = std::max(Size / 2 + Size / 4, 1);
    const int C = Scratch.width / 2;
    const int lo = std::max(First, 1), hiY = std::min(Last, Scratch.height - 2), hiX = std::min(Last, Scratch.width - 2);
    if (hiY < lo)
        return;
    // The fall-off f·f div 255 with f = 255 − d·255 div R, per Manhattan distance d < R.
    std::vector<int> falloff(static_cast<size_t>(R));
    for (int d = 0; d < R; ++d) {
        const int f = 255 - (d * 255) / R;
        falloff[size_t(d)] = f * f / 255;
    }
    // Each row reads its neighbours' alpha bytes, which are never written, and writes only its own colour bytes:
    // rows may run in any order, and no byte is read by one row while another writes it.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 pixels are read as bytes B, G, R, A");
    auto alphaOf = [](const quint32 *row, int j) { return int(reinterpret_cast<const uchar *>(row + j)[3]); };
    ForStampRows(lo, hiY + 1, hiX - lo + 1, [&](int i) {
        // Only pixels within the diamond |i − C| + |j − C| < R can change.
        const int di = std::abs(i - C);
        if (di >= R)
            return;
        const int j0 = std::max(lo, C - (R - di) + 1), j1 = std::min(hiX, C + (R - di) - 1);
        quint32 *row = Scratch.row32(i);
        const quint32 *up = Scratch.row32(i - 1);
        const quint32 *down = Scratch.row32(i + 1);
        for (int j = j0; j <= j1; ++j) {
            uchar *pixel = reinterpret_cast<uchar *>(row + j);
            const int a = pixel[3];
            if (a <= 5)
                continue;
            const int gx = std::clamp(alphaOf(row, j + 1) - alphaOf(row, j - 1), -40, 40);
            const int gy = std::clamp(alphaOf(down, j) - alphaOf(up, j), -40, 40);
            int v = ((gx - gy) * Strength) / 10;
            v = (v * (a * a / 255)) / 255;
            const int d = std::abs(j - C) + di;
            if (d >= R)
                continue;
            v = (v * falloff[size_t(d)]) / 255;
            v = std::clamp(v, -50, 50);
            if (v == 0)
                continue;
            if (v > 0) {
                for (int ch = 0; ch < 3; ++ch)
                    pixel[ch] = uchar(std::clamp(pixel[ch] + ((a - pixel[ch]) * v) / 512, 0, 255));
            } else {
                const int m = 255 - (-v) / 2;
                for (int ch = 0; ch < 3; ++ch)
                    pixel[ch] = uchar((pixel[ch] * m) >> 8);
            }
        }
    });
}
