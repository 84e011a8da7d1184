#include "effects/painting/SimilaritySmooth.h"

#include "engine/Numbers.h"
#include "engine/ParallelFor.h"
#include "engine/Raster.h"
#include "engine/ThreadHandOff.h"

#include <QRunnable>
#include <QThreadPool>
#include <exception>
#include <mutex>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DV_SMOOTH_X86 1
#endif

// Every kernel adds the same products in the same order per pixel, in single precision. A fused multiply-add
// rounds once instead of twice and would make the wide kernels differ from the scalar one, so none is formed.
#pragma GCC optimize("fp-contract=off")
// GCC 12's AVX-512 headers start some intrinsics from an undefined register and warn about it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace {

// Largest squared colour distance of two pixels (three channels of 0 … 255).
constexpr int kMaxDistance2 = 3 * 255 * 255;

struct SmoothFrame {
    const quint32 *PtrIn = nullptr;
    quint32 *PtrOut = nullptr;
    std::vector<const quint32 *> GuideRows;
    std::vector<float> SpatialKer;
    float RangeLUT[256] = {};
    bool RangeOn = false; // false when every RangeLUT entry is 1
    int thr2 = 0;
    int Saturate = 0; // > 0: the channel difference limit of the byte distance path (see Distance2Avx2)
    int KerSize = 1;
    int Radius = 0;
    int w = 0, h = 0;
};

inline int Channel(quint32 p, int shift)
{
    return int((p >> shift) & 255u);
}

// The reference: one pixel, its window cut to the image, positions in row order.
quint32 FilterPixel(const SmoothFrame &f, int x, int y)
{
    const quint32 c = f.PtrIn[size_t(y) * f.w + x];
    if ((c >> 24) == 0)
        return c;
    const quint32 g = f.GuideRows[y][x];
    const int gB = Channel(g, 0), gG = Channel(g, 8), gR = Channel(g, 16);
    const int R = f.Radius;
    const int x0 = std::max(0, x - R), x1 = std::min(f.w - 1, x + R);
    const int y0 = std::max(0, y - R), y1 = std::min(f.h - 1, y + R);
    float sb = 0.0f, sg = 0.0f, sr = 0.0f, sw = 0.0f;
    for (int yy = y0; yy <= y1; ++yy) {
        const quint32 *grow = f.GuideRows[yy];
        const quint32 *prow = f.PtrIn + size_t(yy) * f.w;
        const float *krow = f.SpatialKer.data() + size_t(yy - y + R) * f.KerSize + (R - x);
        for (int xx = x0; xx <= x1; ++xx) {
            const quint32 q = grow[xx];
            const int dB = gB - Channel(q, 0), dG = gG - Channel(q, 8), dR = gR - Channel(q, 16);
            if (dB * dB + dG * dG + dR * dR > f.thr2)
                continue;
            const quint32 p = prow[xx];
            if ((p >> 24) == 0)
                continue;
            const int m = std::max({std::abs(dB), std::abs(dG), std::abs(dR)});
            const float weight = krow[xx] * f.RangeLUT[m];
            sb += weight * float(Channel(p, 0));
            sg += weight * float(Channel(p, 8));
            sr += weight * float(Channel(p, 16));
            sw += weight;
        }
    }
    const float inv = 1.0f / sw;
    // Kept within the pixel's own alpha, so a weaker pixel beside stronger ones stays a valid premultiplied colour.
    const int a = int(c >> 24);
    const int B = std::min(RoundHalfEven(sb * inv), a);
    const int G = std::min(RoundHalfEven(sg * inv), a);
    const int Rc = std::min(RoundHalfEven(sr * inv), a);
    return (c & 0xFF000000u) | quint32(Rc) << 16 | quint32(G) << 8 | quint32(B);
}

void FilterRowScalar(const SmoothFrame &f, int y)
{
    quint32 *out = f.PtrOut + size_t(y) * f.w;
    for (int x = 0; x < f.w; ++x)
        out[x] = FilterPixel(f, x, y);
}

// What the wide kernels read of the rows a worker's windows cover, one slot per window row, refilled as the
// worker moves down its band (so each pixel is prepared once per band, not once per window position):
// - the input's blue, green and red channels as floats;
// - a key per pixel: the guide colour, with the alpha byte 0xFF where the input pixel is transparent and 0
//   elsewhere. Compared with a centre whose alpha byte is 0, a transparent neighbour then differs by 255 in that
//   byte, which fails every threshold of the byte distance path; the other paths test the byte itself.
class ChannelRing {
public:
    void allocate(int rows, int width)
    {
        m_rows = rows;
        m_stride = size_t(width);
        m_data.assign(size_t(rows) * 3 * m_stride, 0.0f);
        m_keys.assign(size_t(rows) * m_stride, 0u);
    }
    float *plane(int y, int channel) { return m_data.data() + (size_t(y % m_rows) * 3 + size_t(channel)) * m_stride; }
    const float *plane(int y, int channel) const
    {
        return m_data.data() + (size_t(y % m_rows) * 3 + size_t(channel)) * m_stride;
    }
    quint32 *keys(int y) { return m_keys.data() + size_t(y % m_rows) * m_stride; }
    const quint32 *keys(int y) const { return m_keys.data() + size_t(y % m_rows) * m_stride; }

private:
    int m_rows = 1;
    size_t m_stride = 0;
    std::vector<float> m_data;
    std::vector<quint32> m_keys;
};

void ConvertRowScalar(const quint32 *row, const quint32 *guide, int w, quint32 *key, float *b, float *g, float *r)
{
    for (int x = 0; x < w; ++x) {
        key[x] = (guide[x] & 0x00FFFFFFu) | ((row[x] >> 24) == 0 ? 0xFF000000u : 0u);
        b[x] = float(Channel(row[x], 0));
        g[x] = float(Channel(row[x], 8));
        r[x] = float(Channel(row[x], 16));
    }
}

void FilterRowScalarRing(const SmoothFrame &f, int y, const ChannelRing &)
{
    FilterRowScalar(f, y);
}

#ifdef DV_SMOOTH_X86

// The wide kernels run blocks of adjacent pixels, one pixel per lane, each lane walking its own window in the
// reference order; the columns whose window would leave the image go through the reference.
template <int Lanes, typename Block>
inline void FilterRowBlocks(const SmoothFrame &f, int y, Block block)
{
    const int R = f.Radius, w = f.w;
    const int lastStart = w - R - Lanes;
    quint32 *out = f.PtrOut + size_t(y) * w;
    if (lastStart < R) {
        FilterRowScalar(f, y);
        return;
    }
    for (int x = 0; x < R; ++x)
        out[x] = FilterPixel(f, x, y);
    const int y0 = std::max(0, y - R), y1 = std::min(f.h - 1, y + R);
    for (int x = R;; x += Lanes) {
        x = std::min(x, lastStart); // the last block overlaps the one before; it writes the same values again
        block(x, y0, y1);
        if (x == lastStart)
            break;
    }
    for (int x = w - R; x < w; ++x)
        out[x] = FilterPixel(f, x, y);
}

// Squared colour distances of eight pixels from their key differences. With Saturate, the four byte differences
// are first cut to f.Saturate, one more than the largest channel difference the threshold allows: a cut
// difference fails the test as the true one does (so does a transparent neighbour's alpha byte), and the squares
// then fit the byte multiply-add. Otherwise the three colour channels are squared exactly.
template <bool Saturate>
__attribute__((target("avx2"))) inline __m256i Distance2Avx2(__m256i ad, __m256i satOrPickG, __m256i blueRed)
{
    if constexpr (Saturate) {
        const __m256i s = _mm256_min_epu8(ad, satOrPickG);
        return _mm256_madd_epi16(_mm256_maddubs_epi16(s, s), _mm256_set1_epi16(1));
    } else {
        const __m256i br = _mm256_and_si256(ad, blueRed);
        const __m256i gg = _mm256_shuffle_epi8(ad, satOrPickG);
        return _mm256_add_epi32(_mm256_madd_epi16(br, br), _mm256_madd_epi16(gg, gg));
    }
}

__attribute__((target("avx2"))) void ConvertRowAvx2(const quint32 *row, const quint32 *guide, int w, quint32 *key,
                                                     float *b, float *g, float *r)
{
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaBits = _mm256_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + x));
        const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(p, alphaBits), _mm256_setzero_si256());
        const __m256i gd = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(guide + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(key + x),
                            _mm256_or_si256(_mm256_and_si256(gd, colour), _mm256_and_si256(clear, alphaBits)));
        _mm256_storeu_ps(b + x, _mm256_cvtepi32_ps(_mm256_and_si256(p, lowByte)));
        _mm256_storeu_ps(g + x, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), lowByte)));
        _mm256_storeu_ps(r + x, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), lowByte)));
    }
    ConvertRowScalar(row + x, guide + x, w - x, key + x, b + x, g + x, r + x);
}

template <bool Range, bool Saturate>
__attribute__((target("avx2"))) void FilterRowAvx2T(const SmoothFrame &f, int y, const ChannelRing &ring)
{
    const int R = f.Radius, KS = f.KerSize;
    const quint32 *in = f.PtrIn + size_t(y) * f.w;
    quint32 *out = f.PtrOut + size_t(y) * f.w;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i blueRed = _mm256_set1_epi32(0x00FF00FF);
    const __m256i alphaBits = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i satOrPickG =
        Saturate ? _mm256_set1_epi8(char(f.Saturate))
                 : _mm256_setr_epi8(1, -128, -128, -128, 5, -128, -128, -128, 9, -128, -128, -128, 13, -128, -128, -128,
                                    1, -128, -128, -128, 5, -128, -128, -128, 9, -128, -128, -128, 13, -128, -128, -128);
    const __m256i thr = _mm256_set1_epi32(f.thr2);

    FilterRowBlocks<8>(f, y, [&](int x, int y0, int y1) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + x));
        const __m256i alphaC = _mm256_srli_epi32(c, 24);
        const __m256i cClear = _mm256_cmpeq_epi32(alphaC, zero);
        if (_mm256_movemask_epi8(cClear) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), c);
            return;
        }
        const __m256i g = _mm256_andnot_si256(alphaBits, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(f.GuideRows[y] + x)));
        __m256 sb = _mm256_setzero_ps(), sg = _mm256_setzero_ps(), sr = _mm256_setzero_ps(), sw = _mm256_setzero_ps();
        for (int yy = y0; yy <= y1; ++yy) {
            const quint32 *krowKeys = ring.keys(yy) + (x - R);
            const float *rowB = ring.plane(yy, 0) + (x - R);
            const float *rowG = ring.plane(yy, 1) + (x - R);
            const float *rowR = ring.plane(yy, 2) + (x - R);
            const float *krow = f.SpatialKer.data() + size_t(yy - y + R) * KS;
            for (int i = 0; i < KS; ++i) {
                const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(krowKeys + i));
                const __m256i ad = _mm256_sub_epi8(_mm256_max_epu8(g, q), _mm256_min_epu8(g, q));
                const __m256i d2 = Distance2Avx2<Saturate>(ad, satOrPickG, blueRed);
                __m256i fail = _mm256_cmpgt_epi32(d2, thr);
                if constexpr (!Saturate)
                    fail = _mm256_or_si256(fail, _mm256_srai_epi32(q, 31)); // transparent neighbour
                __m256 weight = _mm256_broadcast_ss(krow + i);
                if constexpr (Range) {
                    __m256i m = _mm256_max_epu8(ad, _mm256_srli_epi32(ad, 8));
                    m = _mm256_and_si256(_mm256_max_epu8(m, _mm256_srli_epi32(ad, 16)), lowByte);
                    weight = _mm256_mul_ps(weight, _mm256_i32gather_ps(f.RangeLUT, m, 4));
                }
                weight = _mm256_andnot_ps(_mm256_castsi256_ps(fail), weight);
                sb = _mm256_add_ps(sb, _mm256_mul_ps(weight, _mm256_loadu_ps(rowB + i)));
                sg = _mm256_add_ps(sg, _mm256_mul_ps(weight, _mm256_loadu_ps(rowG + i)));
                sr = _mm256_add_ps(sr, _mm256_mul_ps(weight, _mm256_loadu_ps(rowR + i)));
                sw = _mm256_add_ps(sw, weight);
            }
        }
        const __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), sw);
        const __m256i B = _mm256_min_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(sb, inv)), alphaC);
        const __m256i G = _mm256_min_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(sg, inv)), alphaC);
        const __m256i Rc = _mm256_min_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(sr, inv)), alphaC);
        __m256i result = _mm256_or_si256(_mm256_or_si256(B, _mm256_slli_epi32(G, 8)),
                                         _mm256_or_si256(_mm256_slli_epi32(Rc, 16), _mm256_and_si256(c, alphaBits)));
        result = _mm256_blendv_epi8(result, c, cClear);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), result);
    });
}

template <bool Saturate>
__attribute__((target("avx512f,avx512bw"))) inline __m512i Distance2Avx512(__m512i ad, __m512i satOrPickG, __m512i blueRed)
{
    if constexpr (Saturate) {
        const __m512i s = _mm512_min_epu8(ad, satOrPickG);
        return _mm512_madd_epi16(_mm512_maddubs_epi16(s, s), _mm512_set1_epi16(1));
    } else {
        const __m512i br = _mm512_and_si512(ad, blueRed);
        const __m512i gg = _mm512_shuffle_epi8(ad, satOrPickG);
        return _mm512_add_epi32(_mm512_madd_epi16(br, br), _mm512_madd_epi16(gg, gg));
    }
}

__attribute__((target("avx512f,avx512bw"))) void ConvertRowAvx512(const quint32 *row, const quint32 *guide, int w,
                                                                   quint32 *key, float *b, float *g, float *r)
{
    const __m512i lowByte = _mm512_set1_epi32(0xFF);
    const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i alphaBits = _mm512_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m512i p = _mm512_loadu_si512(row + x);
        const __mmask16 clear = _mm512_testn_epi32_mask(p, alphaBits);
        const __m512i gd = _mm512_and_si512(_mm512_loadu_si512(guide + x), colour);
        _mm512_storeu_si512(key + x, _mm512_mask_or_epi32(gd, clear, gd, alphaBits));
        _mm512_storeu_ps(b + x, _mm512_cvtepi32_ps(_mm512_and_si512(p, lowByte)));
        _mm512_storeu_ps(g + x, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p, 8), lowByte)));
        _mm512_storeu_ps(r + x, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p, 16), lowByte)));
    }
    ConvertRowScalar(row + x, guide + x, w - x, key + x, b + x, g + x, r + x);
}

template <bool Range, bool Saturate>
__attribute__((target("avx512f,avx512bw"))) void FilterRowAvx512T(const SmoothFrame &f, int y, const ChannelRing &ring)
{
    const int R = f.Radius, KS = f.KerSize;
    const quint32 *in = f.PtrIn + size_t(y) * f.w;
    quint32 *out = f.PtrOut + size_t(y) * f.w;
    const __m512i lowByte = _mm512_set1_epi32(0xFF);
    const __m512i blueRed = _mm512_set1_epi32(0x00FF00FF);
    const __m512i alphaBits = _mm512_set1_epi32(int(0xFF000000u));
    // The limit of Distance2Avx512, or byte 1 (green) of each pixel zero-extended (indices within 128-bit lanes).
    const __m512i satOrPickG =
        Saturate ? _mm512_set1_epi8(char(f.Saturate))
                 : _mm512_broadcast_i32x4(_mm_setr_epi8(1, -128, -128, -128, 5, -128, -128, -128, 9, -128, -128, -128, 13, -128, -128, -128));
    const __m512i thr = _mm512_set1_epi32(f.thr2);

    FilterRowBlocks<16>(f, y, [&](int x, int y0, int y1) {
        const __m512i c = _mm512_loadu_si512(in + x);
        const __mmask16 cVisible = _mm512_test_epi32_mask(c, alphaBits);
        if (cVisible == 0) {
            _mm512_storeu_si512(out + x, c);
            return;
        }
        const __m512i alphaC = _mm512_srli_epi32(c, 24);
        const __m512i g = _mm512_andnot_si512(alphaBits, _mm512_loadu_si512(f.GuideRows[y] + x));
        __m512 sb = _mm512_setzero_ps(), sg = _mm512_setzero_ps(), sr = _mm512_setzero_ps(), sw = _mm512_setzero_ps();
        for (int yy = y0; yy <= y1; ++yy) {
            const quint32 *krowKeys = ring.keys(yy) + (x - R);
            const float *rowB = ring.plane(yy, 0) + (x - R);
            const float *rowG = ring.plane(yy, 1) + (x - R);
            const float *rowR = ring.plane(yy, 2) + (x - R);
            const float *krow = f.SpatialKer.data() + size_t(yy - y + R) * KS;
            for (int i = 0; i < KS; ++i) {
                const __m512i q = _mm512_loadu_si512(krowKeys + i);
                const __m512i ad = _mm512_sub_epi8(_mm512_max_epu8(g, q), _mm512_min_epu8(g, q));
                const __m512i d2 = Distance2Avx512<Saturate>(ad, satOrPickG, blueRed);
                __mmask16 pass;
                if constexpr (Saturate)
                    pass = _mm512_cmple_epi32_mask(d2, thr);
                else // transparent neighbours by their key's alpha byte
                    pass = _mm512_mask_cmple_epi32_mask(_mm512_testn_epi32_mask(q, alphaBits), d2, thr);
                __m512 weight = _mm512_set1_ps(krow[i]);
                if constexpr (Range) {
                    __m512i m = _mm512_max_epu8(ad, _mm512_srli_epi32(ad, 8));
                    m = _mm512_and_si512(_mm512_max_epu8(m, _mm512_srli_epi32(ad, 16)), lowByte);
                    weight = _mm512_mul_ps(weight, _mm512_i32gather_ps(m, f.RangeLUT, 4));
                }
                sb = _mm512_mask_add_ps(sb, pass, sb, _mm512_mul_ps(weight, _mm512_loadu_ps(rowB + i)));
                sg = _mm512_mask_add_ps(sg, pass, sg, _mm512_mul_ps(weight, _mm512_loadu_ps(rowG + i)));
                sr = _mm512_mask_add_ps(sr, pass, sr, _mm512_mul_ps(weight, _mm512_loadu_ps(rowR + i)));
                sw = _mm512_mask_add_ps(sw, pass, sw, weight);
            }
        }
        // Lanes of transparent pixels have no weight; their quotient is discarded below.
        const __m512 inv = _mm512_div_ps(_mm512_set1_ps(1.0f), sw);
        const __m512i B = _mm512_min_epi32(_mm512_cvtps_epi32(_mm512_mul_ps(sb, inv)), alphaC);
        const __m512i G = _mm512_min_epi32(_mm512_cvtps_epi32(_mm512_mul_ps(sg, inv)), alphaC);
        const __m512i Rc = _mm512_min_epi32(_mm512_cvtps_epi32(_mm512_mul_ps(sr, inv)), alphaC);
        const __m512i result = _mm512_or_si512(_mm512_or_si512(B, _mm512_slli_epi32(G, 8)),
                                               _mm512_or_si512(_mm512_slli_epi32(Rc, 16), _mm512_and_si512(c, alphaBits)));
        _mm512_storeu_si512(out + x, _mm512_mask_blend_epi32(cVisible, c, result));
    });
}

#endif // DV_SMOOTH_X86

using RowFilter = void (*)(const SmoothFrame &, int, const ChannelRing &);
using RowConverter = void (*)(const quint32 *, const quint32 *, int, quint32 *, float *, float *, float *);

struct RowKernel {
    RowFilter filter = &FilterRowScalarRing;
    RowConverter convert = nullptr; // null: the kernel reads no channel ring
};

bool CpuHas(SmoothKernel kernel)
{
#ifdef DV_SMOOTH_X86
    switch (kernel) {
    case SmoothKernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case SmoothKernel::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    default:
        return true;
    }
#else
    return kernel == SmoothKernel::Scalar || kernel == SmoothKernel::Auto;
#endif
}

std::atomic<SmoothKernel> g_requestedKernel{SmoothKernel::Auto};

#ifdef DV_SMOOTH_X86
template <template <bool, bool> class Pick>
RowFilter PickVariant(const SmoothFrame &f)
{
    const bool sat = f.Saturate > 0;
    if (f.RangeOn)
        return sat ? Pick<true, true>::fn : Pick<true, false>::fn;
    return sat ? Pick<false, true>::fn : Pick<false, false>::fn;
}
template <bool A, bool B>
struct PickAvx2 {
    static constexpr RowFilter fn = &FilterRowAvx2T<A, B>;
};
template <bool A, bool B>
struct PickAvx512 {
    static constexpr RowFilter fn = &FilterRowAvx512T<A, B>;
};
#endif

RowKernel ChooseRowKernel(const SmoothFrame &f)
{
    const SmoothKernel kernel = ActiveSmoothKernel();
#ifdef DV_SMOOTH_X86
    if (kernel == SmoothKernel::Avx512)
        return {PickVariant<PickAvx512>(f), &ConvertRowAvx512};
    if (kernel == SmoothKernel::Avx2)
        return {PickVariant<PickAvx2>(f), &ConvertRowAvx2};
#else
    (void)f;
    (void)kernel;
#endif
    return {};
}

// Where the private pool's workers hand their rows back (see ThreadHandOff.h).
const char g_privatePoolDone = 0;

// Filters rows 0 … h − 1 on `threads` threads. Workers take bands of rows as they come and go down each band in
// order, refilling their channel ring one row at a time. Rows are independent, so who does which band does not
// change the result.
void RunRows(const SmoothFrame &f, const RowKernel &kernel, QThreadPool *privatePool, int threads)
{
    constexpr int kBand = 24;
    const int bands = (f.h + kBand - 1) / kBand;
    std::atomic<int> next{0};
    auto work = [&] {
        ChannelRing ring;
        if (kernel.convert)
            ring.allocate(f.KerSize, f.w);
        auto convert = [&](int yy) {
            kernel.convert(f.PtrIn + size_t(yy) * f.w, f.GuideRows[yy], f.w, ring.keys(yy), ring.plane(yy, 0),
                           ring.plane(yy, 1), ring.plane(yy, 2));
        };
        for (;;) {
            const int band = next.fetch_add(1, std::memory_order_relaxed);
            if (band >= bands)
                return;
            const int first = band * kBand, last = std::min(f.h, first + kBand);
            if (kernel.convert)
                for (int yy = std::max(0, first - f.Radius); yy <= std::min(f.h - 1, first + f.Radius); ++yy)
                    convert(yy);
            for (int y = first; y < last; ++y) {
                if (kernel.convert && y > first && y + f.Radius < f.h)
                    convert(y + f.Radius);
                kernel.filter(f, y, ring);
            }
        }
    };
    threads = std::clamp(threads, 1, std::max(1, bands));
    if (!privatePool) {
        ParallelFor(0, threads, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                work();
        }, threads);
        return;
    }
    // A pool thread must not let an exception out (it ends the process): a failing worker stops the others at
    // their next band, and its exception is raised again on this thread once they are done.
    std::mutex failureLock;
    std::exception_ptr failure;
    auto guarded = [&] {
        try {
            work();
        } catch (...) {
            next.store(bands);
            std::lock_guard guard(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
        AnnounceHandOff(&g_privatePoolDone);
    };
    for (int i = 1; i < threads; ++i)
        StartOnPool(*privatePool, guarded);
    guarded();
    privatePool->waitForDone();
    ReceiveHandOff(&g_privatePoolDone);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

bool SmoothKernelAvailable(SmoothKernel kernel)
{
    return CpuHas(kernel);
}

void SetSmoothKernel(SmoothKernel kernel)
{
    g_requestedKernel.store(kernel);
}

SmoothKernel ActiveSmoothKernel()
{
    const SmoothKernel requested = g_requestedKernel.load();
    if (requested != SmoothKernel::Auto)
        return CpuHas(requested) ? requested : SmoothKernel::Scalar;
    if (CpuHas(SmoothKernel::Avx512))
        return SmoothKernel::Avx512;
    if (CpuHas(SmoothKernel::Avx2))
        return SmoothKernel::Avx2;
    return SmoothKernel::Scalar;
}

void SimilaritySmoothSurface_MT(Surface &surface, const QImage &Guide, int Radius, int ColourThreshold, int Iterations,
                                bool UseRangeWeights, float SpatialSigma, float RangeSigma, int MaxThreads,
                                const std::function<void(float)> &OnProgress)
{
    const PixelView view = surface.peekPixels();
    if (!view || view.width < 1 || view.height < 1 || Iterations < 1)
        return;
    SmoothFrame f;
    f.w = view.width;
    f.h = view.height;
    const size_t count = size_t(f.w) * size_t(f.h);

    const ConstPixelView guide = PeekPixels(Guide);
    const bool fixedGuide = guide && guide.width == f.w && guide.height == f.h;

    std::unique_ptr<quint32[]> A(new quint32[count]);
    std::unique_ptr<quint32[]> B(new quint32[count]);
    for (int y = 0; y < f.h; ++y)
        std::memcpy(A.get() + size_t(y) * f.w, view.row(y), size_t(f.w) * 4);

    // A window wider than the image reads nothing more than one as wide as the image, so the kernel stops there;
    // its values still follow the requested radius.
    const int radius = std::max(0, Radius);
    f.Radius = std::min(radius, std::max(f.w, f.h) - 1);
    f.KerSize = 2 * f.Radius + 1;
    float s = SpatialSigma;
    const float minSigma = float(radius) / 2.5f;
    if (!(s >= minSigma))
        s = std::max(0.5f, minSigma);
    f.SpatialKer.resize(size_t(f.KerSize) * f.KerSize);
    for (int dy = -f.Radius; dy <= f.Radius; ++dy)
        for (int dx = -f.Radius; dx <= f.Radius; ++dx)
            f.SpatialKer[size_t(dy + f.Radius) * f.KerSize + (dx + f.Radius)] =
                float(std::exp(-0.5 * double(dx * dx + dy * dy) / (double(s) * double(s))));

    // Past the largest possible distance every neighbour passes.
    const qint64 threshold2 = qint64(ColourThreshold) * ColourThreshold;
    f.thr2 = int(std::min<qint64>(threshold2, kMaxDistance2));
    // One more than the largest channel difference the threshold lets through; the byte path needs it below 128.
    const int largestPassing = int(std::floor(std::sqrt(double(f.thr2))));
    f.Saturate = largestPassing + 1 <= 127 ? largestPassing + 1 : 0;

    std::unique_ptr<QThreadPool> privatePool;
    int threads = DefaultThreadCount();
    if (MaxThreads > 0) {
        privatePool = std::make_unique<QThreadPool>();
        privatePool->setMaxThreadCount(MaxThreads);
        threads = MaxThreads;
    }

    f.GuideRows.resize(size_t(f.h));
    if (fixedGuide)
        for (int y = 0; y < f.h; ++y)
            f.GuideRows[y] = guide.row32(y);
    f.RangeOn = UseRangeWeights;

    for (int n = 1; n <= Iterations; ++n) {
        if (OnProgress)
            OnProgress(float(n) / float(Iterations));
        if (UseRangeWeights) {
            const double rs = double(RangeSigma) * (double(n - 1) * 0.2 + 1.0);
            f.RangeLUT[0] = 1.0f;
            for (int d = 1; d < 256; ++d)
                f.RangeLUT[d] = rs > 0.0 ? float(std::exp(-double(d * d) / (2.0 * rs * rs))) : 0.0f;
        } else {
            std::fill(std::begin(f.RangeLUT), std::end(f.RangeLUT), 1.0f);
        }
        quint32 *in = (n % 2 == 1) ? A.get() : B.get();
        f.PtrIn = in;
        f.PtrOut = (n % 2 == 1) ? B.get() : A.get();
        if (!fixedGuide)
            for (int y = 0; y < f.h; ++y)
                f.GuideRows[y] = in + size_t(y) * f.w;
        RunRows(f, ChooseRowKernel(f), privatePool.get(), threads);
    }

    const quint32 *last = f.PtrOut;
    for (int y = 0; y < f.h; ++y)
        std::memcpy(view.row(y), last + size_t(y) * f.w, size_t(f.w) * 4);
}
