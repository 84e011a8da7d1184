#include "effects/painting/SmoothPainting.h"
#include "effects/painting/SimilaritySmooth.h"

#include "engine/Graphics.h"
#include "engine/ParallelFor.h"

#include <QPainter>
#include <QElapsedTimer>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

const EffectDefinition SmoothPaintingEffect{
    304, "Smooth painting", "Smooth painting",
    {{{"max brush size", 35}, {"iterations", 0}, {"unused", 0}, {"unused", 0}, {"unused", 0}}},
    &TemplateMatching};

namespace {

constexpr int32_t kNoScore = 999999999;
constexpr int kNumOrientations = 7;
constexpr int kCell = 250; // atlas cell side
constexpr uint32_t kDisplayIntervalMs = 1000;

inline int Red(quint32 p) { return int((p >> 16) & 255); }
inline int Green(quint32 p) { return int((p >> 8) & 255); }
inline int Blue(quint32 p) { return int(p & 255); }
inline int Alpha(quint32 p) { return int(p >> 24); }
inline int Grey(quint32 p) { return (Red(p) + Green(p) + Blue(p)) / 3; }

// x × a / 255 on the two byte pairs of a pixel at once, rounded (the raster engine's byte multiply).
inline quint32 ByteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// Σ ((|R − mR| + |G − mG| + |B − mB|) × alpha) shr 5 over groups × 4 consecutive pixels, mean = 0x00RRGGBB.
// The matching pads its runs to whole groups of four with alpha 0, which adds nothing (the pixels read past a
// run's end lie in the picture: see BuildBrushTemplates). Each group's alphas are laid out as the products want
// them: 32-bit words a0, 0, a2, 0 (the even pixels) then a1, 0, a3, 0 (the odd ones).
inline int32_t RunError(const quint32 *p, const uint32_t *alphas, int groups, quint32 mean)
{
#if defined(__SSE2__)
    // Byte differences, then per-pixel sums through two SADs (even and odd pixels), each times its alpha.
    const __m128i m = _mm_set1_epi32(int(mean & 0x00FFFFFFu));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i evenMask = _mm_set_epi32(0, -1, 0, -1);
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int k = 0; k < groups; ++k, p += 4, alphas += 8) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), colourMask);
        const __m128i diff = _mm_or_si128(_mm_subs_epu8(v, m), _mm_subs_epu8(m, v));
        const __m128i dEven = _mm_sad_epu8(_mm_and_si128(diff, evenMask), zero);
        const __m128i dOdd = _mm_sad_epu8(_mm_srli_epi64(diff, 32), zero);
        const __m128i aEven = _mm_loadu_si128(reinterpret_cast<const __m128i *>(alphas));
        const __m128i aOdd = _mm_loadu_si128(reinterpret_cast<const __m128i *>(alphas + 4));
        acc = _mm_add_epi64(acc, _mm_srli_epi64(_mm_mul_epu32(dEven, aEven), 5));
        acc = _mm_add_epi64(acc, _mm_srli_epi64(_mm_mul_epu32(dOdd, aOdd), 5));
    }
    return int32_t(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(acc, acc)));
#else
    const int mR = int((mean >> 16) & 255), mG = int((mean >> 8) & 255), mB = int(mean & 255);
    static constexpr int kSlot[4] = {0, 4, 2, 6};
    int32_t sum = 0;
    for (int i = 0; i < groups * 4; ++i) {
        const quint32 q = p[i];
        const int d = std::abs(Red(q) - mR) + std::abs(Green(q) - mG) + std::abs(Blue(q) - mB);
        sum += (d * int(alphas[(i / 4) * 8 + kSlot[i % 4]])) >> 5;
    }
    return sum;
#endif
}

struct TBrushPixelOffset {
    int64_t Offset; // dY × SrcRowBytes + dX × 4
    int16_t dX;
    int16_t dY;
    uint8_t Alpha;
};

// A row of consecutive template pixels: what the inside path sums at once.
struct TemplateRun {
    int dY;
    int dX;     // first column
    int Length;
    int First;  // index of its first pixel in the offset list
    int PaddedFirst;  // index of its first group in BrushTemplate::PaddedAlphas (8 words per group)
    int Groups;       // groups of four pixels covering the run; the extra alphas are 0
    int WideFirst;    // index of its first alpha in BrushTemplate::WideAlphas
    int WideGroups;   // groups of eight pixels covering the run; the extra alphas are 0
};

// The covered part of one template row, as drawn: from the first to the last pixel with any alpha.
struct StampSpan {
    int x0 = 0;
    int Length = 0;
    int First = 0; // index of its first alpha in BrushTemplate::StampAlphas
};

// Colour (opaque) at each pixel's alpha laid source-over on n destination pixels; alpha 0 leaves a pixel as it is.
inline void BlendSpan(quint32 *d, const uint8_t *alpha, int n, quint32 colour)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    const __m128i k80 = _mm_set1_epi16(0x80), k255 = _mm_set1_epi16(255);
    // The same rounded byte multiply as ByteMul, in 16-bit lanes (x × a + (x × a shr 8) + 128 stays below 2^16).
    auto mul = [&](__m128i x, __m128i m) {
        const __m128i t = _mm_mullo_epi16(x, m);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), k80), 8);
    };
    for (; i + 4 <= n; i += 4) {
        uint32_t a4;
        std::memcpy(&a4, alpha + i, 4);
        __m128i a = _mm_cvtsi32_si128(int(a4));
        a = _mm_unpacklo_epi8(a, a);
        a = _mm_unpacklo_epi16(a, a);
        const __m128i aLo = _mm_unpacklo_epi8(a, zero), aHi = _mm_unpackhi_epi8(a, zero);
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i rLo = _mm_add_epi16(mul(c16, aLo), mul(_mm_unpacklo_epi8(dv, zero), _mm_sub_epi16(k255, aLo)));
        const __m128i rHi = _mm_add_epi16(mul(c16, aHi), mul(_mm_unpackhi_epi8(dv, zero), _mm_sub_epi16(k255, aHi)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_packus_epi16(rLo, rHi));
    }
#endif
    for (; i < n; ++i) {
        const quint32 a = alpha[i];
        d[i] = ByteMul(colour, a) + ByteMul(d[i], 255 - a);
    }
}

SmoothPaintingPhaseTimes g_phases;

// Adds the scope's wall time to one phase.
class PhaseTimer {
public:
    explicit PhaseTimer(double &slot) : m_slot(slot) { m_timer.start(); }
    ~PhaseTimer() { m_slot += double(m_timer.nsecsElapsed()) / 1e6; }

private:
    double &m_slot;
    QElapsedTimer m_timer;
};

// The matching's jitter comes from a generator of its own for every row, seeded from the pass's seed and the
// row, so rows can be matched on any thread in any order and a seed still gives one picture. The same
// congruential step and draw as the shared generator.
inline uint32_t RowSeed(uint32_t passSeed, int y)
{
    uint32_t z = passSeed ^ (uint32_t(y) * 0x9E3779B9u);
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
}

inline int32_t RowRandomInt(uint32_t &state, uint32_t N)
{
    state = state * 134775813u + 1u;
    return int32_t(uint32_t((uint64_t(state) * N) >> 32));
}

struct BrushTemplate {
    QImage Image;
    std::vector<TBrushPixelOffset> Offsets; // alpha above 9, row-major
    std::vector<uint8_t> Alphas;            // the offsets' alphas, contiguous
    std::vector<TemplateRun> Runs;
    std::vector<uint32_t> PaddedAlphas;     // each run's alphas in groups of four, as RunError reads them
    std::vector<uint32_t> WideAlphas;       // each run's alphas in groups of eight, a × 0x10001 (the AVX2 sums)
    std::vector<StampSpan> StampRows;       // one per template row
    std::vector<uint8_t> StampAlphas;
};

// The error of a template inside the picture around centre: RunError over its runs in order, stopping after the
// first run that takes the sum beyond best (the partial sum is what the caller carries on with).
int64_t CandidateError(const uchar *centre, qsizetype rowBytes, const BrushTemplate &tp, quint32 mean, int64_t best)
{
    const uint32_t *alphas = tp.PaddedAlphas.data();
    int64_t E = 0;
    for (const TemplateRun &run : tp.Runs) {
        const quint32 *p = reinterpret_cast<const quint32 *>(centre + run.dY * rowBytes + qsizetype(run.dX) * 4);
        E += RunError(p, alphas + run.PaddedFirst, run.Groups, mean);
        if (E > best)
            break;
    }
    return E;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums eight pixels at a time: byte differences, their three channels added by a byte multiply-add,
// then each pixel's sum times its alpha by a word multiply-add (both halves of a word hold alpha).
__attribute__((target("avx2"))) int64_t CandidateErrorAvx2(const uchar *centre, qsizetype rowBytes, const BrushTemplate &tp,
                                                           quint32 mean, int64_t best)
{
    const __m256i m = _mm256_set1_epi32(int(mean & 0x00FFFFFFu));
    const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i ones = _mm256_set1_epi8(1);
    const uint32_t *alphas = tp.WideAlphas.data();
    int64_t E = 0;
    for (const TemplateRun &run : tp.Runs) {
        const quint32 *p = reinterpret_cast<const quint32 *>(centre + run.dY * rowBytes + qsizetype(run.dX) * 4);
        const uint32_t *a = alphas + run.WideFirst;
        __m256i acc = _mm256_setzero_si256();
        for (int k = 0; k < run.WideGroups; ++k, p += 8, a += 8) {
            const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), colourMask);
            const __m256i diff = _mm256_sub_epi8(_mm256_max_epu8(v, m), _mm256_min_epu8(v, m));
            const __m256i d = _mm256_maddubs_epi16(diff, ones); // B + G, R + 0 per pixel
            const __m256i da = _mm256_madd_epi16(d, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a)));
            acc = _mm256_add_epi32(acc, _mm256_srli_epi32(da, 5));
        }
        __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
        E += _mm_cvtsi128_si32(sum);
        if (E > best)
            break;
    }
    return E;
}
#endif

using CandidateErrorFn = int64_t (*)(const uchar *, qsizetype, const BrushTemplate &, quint32, int64_t);

// The AVX2 sums where the processor has them, unless the scalar kernels are asked for (tests compare the two).
CandidateErrorFn ChooseCandidateError()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (ActiveSmoothKernel() != SmoothKernel::Scalar && __builtin_cpu_supports("avx2"))
        return &CandidateErrorAvx2;
#endif
    return &CandidateError;
}

} // namespace

SmoothPaintingSettings SmoothPaintingSettingsFor(int P1, int P2)
{
    SmoothPaintingSettings s;
    s.S = std::clamp(P1 / 2, 8, 50);
    if (s.S % 2 != 0)
        s.S += 1;
    s.HalfSize = s.S / 2;
    s.Passes = std::clamp(P2 / 20, 1, 5);
    return s;
}

int64_t KeptStrokeCount(int64_t n)
{
    return int64_t(std::nearbyint(double(n) * double(0.95f)));
}

std::vector<QImage> MakeBrushTemplates(const QImage &atlasCell, int S)
{
    ColourMatrix m;
    m.m = {0, 0, 0, 0, 1, //
           0, 0, 0, 0, 1, //
           0, 0, 0, 0, 1, //
           -0.299f, -0.587f, -0.114f, 0, 1};
    const QImage cell = ApplyColourFilter(atlasCell, ColourFilter::Matrix(m));
    std::vector<QImage> templates;
    for (int i = 0; i < kNumOrientations; ++i) {
        QImage image(S, S, kPixelFormat);
        image.fill(0);
        if (!cell.isNull()) {
            QTransform t;
            t.translate(S / 2.0, S / 2.0);
            t.rotate(double(i) * 180.0 / 7.0 + 90.0);
            t.translate(-S / 2.0, -S / 2.0);
            t.scale(double(S) / cell.width(), double(S) / cell.height());
            DrawImageTransformedHighQuality(image, cell, t);
        }
        templates.push_back(image);
    }
    return templates;
}

std::vector<TScoredStroke> SelectGridStrokes(std::vector<TMatch> &MatchTable, int w, int h, int G, int HalfSize)
{
    std::vector<TScoredStroke> strokes;
    if (w <= 0 || h <= 0 || G <= 0 || MatchTable.size() < size_t(w) * size_t(h))
        return strokes;
    // The best of a window is searched through the best of each of its columns (lowest score, then lowest row),
    // which gives the same entry as scanning the window row by row: the first smallest in row-major order.
    std::vector<int32_t> colScore(static_cast<size_t>(w));
    std::vector<int32_t> colRow(static_cast<size_t>(w));
    auto columnBest = [&](int x, int r0, int r1) {
        int32_t best = kNoScore;
        int row = -1;
        for (int r = r0; r <= r1; ++r) {
            const int32_t s = MatchTable[size_t(r) * size_t(w) + size_t(x)].Score;
            if (s < best) {
                best = s;
                row = r;
            }
        }
        colScore[size_t(x)] = best;
        colRow[size_t(x)] = row;
    };
    // Every column's best over rows r0 … r1, the table read row by row (the first smallest row wins, as above).
    auto allColumnsBest = [&](int r0, int r1) {
        std::fill(colScore.begin(), colScore.end(), kNoScore);
        std::fill(colRow.begin(), colRow.end(), -1);
        for (int r = r0; r <= r1; ++r) {
            const TMatch *row = MatchTable.data() + size_t(r) * size_t(w);
            for (int x = 0; x < w; ++x)
                if (row[x].Score < colScore[size_t(x)]) {
                    colScore[size_t(x)] = row[x].Score;
                    colRow[size_t(x)] = r;
                }
        }
    };
    const int jFirst = -(HalfSize / G), jLast = (h + HalfSize) / G;
    const int iFirst = -(HalfSize / G), iLast = (w + HalfSize) / G;
    for (int j = jFirst; j <= jLast; ++j) {
        const int r0 = std::max(0, j * G - HalfSize), r1 = std::min(h - 1, j * G + HalfSize);
        if (r0 > r1)
            continue;
        allColumnsBest(r0, r1);
        for (int i = iFirst; i <= iLast; ++i) {
            const int c0 = std::max(0, i * G - HalfSize), c1 = std::min(w - 1, i * G + HalfSize);
            int32_t best = kNoScore;
            int bestRow = -1, bestCol = -1;
            for (int c = c0; c <= c1; ++c) {
                const int32_t s = colScore[size_t(c)];
                if (s < best || (s == best && s < kNoScore && colRow[size_t(c)] < bestRow)) {
                    best = s;
                    bestRow = colRow[size_t(c)];
                    bestCol = c;
                }
            }
            if (bestCol < 0)
                continue;
            TMatch &m = MatchTable[size_t(bestRow) * size_t(w) + size_t(bestCol)];
            if (m.A > 4) {
                strokes.push_back({uint32_t(size_t(bestRow) * size_t(w) + size_t(bestCol)), m.Score});
                m.Score = kNoScore;
                columnBest(bestCol, r0, r1);
            }
        }
    }
    return strokes;
}

namespace {

// Worst fits first, equal scores in pixel order: a total order, so sorting parts on several threads and merging
// them gives the one result. The order as one 64-bit key compares without branches.
void SortStrokes(std::vector<TScoredStroke> &strokes)
{
    auto key = [](const TScoredStroke &s) { return uint64_t(uint32_t(0x7FFFFFFF - s.Score)) << 32 | s.Pixel; };
    auto before = [&key](const TScoredStroke &a, const TScoredStroke &b) { return key(a) < key(b); };
    const size_t n = strokes.size();
    const int parts = n < 4096 ? 1 : std::clamp(DefaultThreadCount(), 1, 16);
    std::vector<size_t> bounds(size_t(parts) + 1);
    for (int k = 0; k <= parts; ++k)
        bounds[size_t(k)] = n * size_t(k) / size_t(parts);
    ParallelFor(0, parts, [&](int first, int last) {
        for (int k = first; k < last; ++k)
            std::sort(strokes.begin() + ptrdiff_t(bounds[size_t(k)]), strokes.begin() + ptrdiff_t(bounds[size_t(k) + 1]), before);
    }, parts);
    // Neighbouring sorted parts merged pairwise, the pairs of a round side by side.
    for (int width = 1; width < parts; width *= 2) {
        const int pairs = (parts + 2 * width - 1) / (2 * width);
        ParallelFor(0, pairs, [&](int first, int last) {
            for (int p = first; p < last; ++p) {
                const int a = p * 2 * width, m = std::min(parts, a + width), b = std::min(parts, a + 2 * width);
                if (m < b)
                    std::inplace_merge(strokes.begin() + ptrdiff_t(bounds[size_t(a)]), strokes.begin() + ptrdiff_t(bounds[size_t(m)]),
                                       strokes.begin() + ptrdiff_t(bounds[size_t(b)]), before);
            }
        }, pairs);
    }
}

// The run state the nested steps share.
class TemplateMatchingRun {
public:
    TemplateMatchingRun(Surface &dest, bool preview) : Dest(dest), Preview(preview) {}

    void Run(const QImage &Source, int P1, int P2);

private:
    Surface &Dest;
    const bool Preview;
    QImage AtlasImage;
    QImage snap;
    BrushTemplate Templates[kNumOrientations];
    int S = 8, HalfSize = 4, Passes = 1;
    int w = 0, h = 0;
    std::vector<TMatch> MatchTable;
    std::vector<uint8_t> ContrastMap;
    const uchar *PixelsBase = nullptr;
    qsizetype SrcRowBytes = 0;
    int64_t Total = 0, Budget = 1;
    uint32_t PassSeed = 0;
    uint32_t LastDisplay = 0;
    const CandidateErrorFn CandidateErrorOf = ChooseCandidateError();

    static bool Cancelled() { return Cancel.load(std::memory_order_relaxed); }
    const quint32 *InputRow(int y) const { return reinterpret_cast<const quint32 *>(PixelsBase + y * SrcRowBytes); }

    void UpdateProgress(int64_t v);
    void Advance(int64_t a)
    {
        Total += a;
        UpdateProgress(std::llround(double(Total) / double(Budget) * 100.0));
    }
    void UpdateDisplay(bool Force);
    void ShowSubPassPreview();
    void BuildBrushTemplates(const QRect &cell);
    void BuildContrastMap();
    void FillWhitePixelsPass();
    void RunPass();
    void MatchRows(int first, int last, std::vector<int32_t> &prefix);
    void MatchPixel(int x, int y, const int32_t *prefix, int prefixFirstRow, int prefixFirstCol, size_t prefixWidth,
                    uint32_t &random, TMatch &out) const;
    void DrawStrokes(const std::vector<TScoredStroke> &strokes, size_t first, size_t last);
    // The drawing's tiles: at least a stroke in each direction, about 128 KB of pixels.
    int TileRows() const { return std::max(S, 32); }
    int TileCols() const { return std::max(S, 1024); }
    void DespecklePass();
};

void TemplateMatchingRun::UpdateProgress(int64_t v)
{
    const int value = int(std::clamp<int64_t>(v, 0, 101));
    if (Preview) {
        SafeUpdatePreview(&Dest, value);
        return;
    }
    RunOnUiThread([value] {
        if (!Cancel.load())
            UpdateProgressBar(value);
    });
}

void TemplateMatchingRun::UpdateDisplay(bool Force)
{
    if (Preview)
        return;
    const uint32_t now = EffectTickNow();
    if (!Force && uint32_t(now - LastDisplay) <= kDisplayIntervalMs)
        return;
    snap = Dest.makeImageSnapshot();
    const QImage shown = snap;
    RunOnUiThread([shown] {
        if (!Cancel.load())
            ShowPreviewImage(shown, -1);
    });
    snap = QImage(); // the surface keeps its own pixels; the shown picture lives with the document
    LastDisplay = EffectTickNow();
}

void TemplateMatchingRun::ShowSubPassPreview()
{
    snap = Dest.makeImageSnapshot();
    const int32_t generation = ThreadPreviewGeneration;
    const QImage shown = snap;
    RunOnUiThread([shown, generation] {
        EffectHost *host = CurrentEffectHost();
        // A preview already superseded by a newer one leaves the preview box to that one.
        if (!host || Cancel.load() || !host->hasPreviewBitmap() || generation != FPreviewGeneration.load())
            return;
        const QSizeF view = host->previewViewSize();
        const int vw = RoundHalfEven(view.width()), vh = RoundHalfEven(view.height());
        if (!IsUsableRasterSize(vw, vh))
            return;
        QImage bitmap(vw, vh, kPixelFormat);
        bitmap.fill(0);
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, shown);
        painter.end();
        host->setPreviewBitmap(bitmap);
    });
    snap = QImage();
}

void TemplateMatchingRun::BuildBrushTemplates(const QRect &cell)
{
    const std::vector<QImage> images = MakeBrushTemplates(MakeSubset(AtlasImage, cell), S);
    for (int i = 0; i < kNumOrientations; ++i) {
        BrushTemplate &t = Templates[i];
        t = BrushTemplate{};
        t.Image = images[size_t(i)];
        const ConstPixelView view = PeekPixels(t.Image);
        for (int r = 0; r < S; ++r) {
            const quint32 *row = view.row32(r);
            StampSpan span;
            int c0 = 0, c1 = S - 1;
            while (c0 < S && Alpha(row[c0]) == 0)
                ++c0;
            while (c1 >= c0 && Alpha(row[c1]) == 0)
                --c1;
            span.x0 = c0;
            span.Length = std::max(0, c1 - c0 + 1);
            span.First = int(t.StampAlphas.size());
            for (int c = c0; c <= c1; ++c)
                t.StampAlphas.push_back(uint8_t(Alpha(row[c])));
            t.StampRows.push_back(span);
            for (int c = 0; c < S; ++c) {
                const int a = Alpha(row[c]);
                if (a > 9) {
                    const int dX = c - HalfSize, dY = r - HalfSize;
                    const int index = int(t.Offsets.size());
                    t.Offsets.push_back({int64_t(dY) * SrcRowBytes + int64_t(dX) * 4, int16_t(dX), int16_t(dY), uint8_t(a)});
                    t.Alphas.push_back(uint8_t(a));
                    if (!t.Runs.empty() && t.Runs.back().dY == dY && t.Runs.back().dX + t.Runs.back().Length == dX)
                        ++t.Runs.back().Length;
                    else
                        t.Runs.push_back({dY, dX, 1, index, 0, 0, 0, 0});
                }
            }
        }
        // A padded run reads up to three pixels past its end: with the template inside the picture that is at
        // most column w + 2 of a row above the last, so still within the picture's pixels (the next row).
        for (TemplateRun &run : t.Runs) {
            run.PaddedFirst = int(t.PaddedAlphas.size());
            run.Groups = (run.Length + 3) / 4;
            t.PaddedAlphas.resize(t.PaddedAlphas.size() + size_t(run.Groups) * 8, 0);
            for (int i = 0; i < run.Length; ++i) {
                static constexpr int kSlot[4] = {0, 4, 2, 6}; // even pixels first, then odd ones
                t.PaddedAlphas[size_t(run.PaddedFirst + (i / 4) * 8 + kSlot[i % 4])] = t.Alphas[size_t(run.First + i)];
            }
            // The AVX2 sums read up to seven pixels past a run's end: column w + 6 at most, of a row above the
            // last (the template is inside, which needs w > S ≥ 8), so still within the picture's pixels.
            run.WideFirst = int(t.WideAlphas.size());
            run.WideGroups = (run.Length + 7) / 8;
            t.WideAlphas.resize(t.WideAlphas.size() + size_t(run.WideGroups) * 8, 0);
            for (int i = 0; i < run.Length; ++i)
                t.WideAlphas[size_t(run.WideFirst + i)] = uint32_t(t.Alphas[size_t(run.First + i)]) * 0x10001u;
        }
    }
}

void TemplateMatchingRun::BuildContrastMap()
{
    ContrastMap.assign(size_t(w) * size_t(h), 0);
    if (w < 3 || h < 3)
        return;
    ParallelFor(1, h - 1, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const quint32 *up = InputRow(y - 1), *row = InputRow(y), *down = InputRow(y + 1);
            uint8_t *out = ContrastMap.data() + size_t(y) * size_t(w);
            for (int x = 1; x < w - 1; ++x) {
                if (Alpha(row[x]) <= 9)
                    continue;
                int sum[3] = {};
                const quint32 n[8] = {up[x - 1], up[x], up[x + 1], row[x - 1], row[x + 1], down[x - 1], down[x], down[x + 1]};
                for (quint32 p : n) {
                    sum[0] += Red(p);
                    sum[1] += Green(p);
                    sum[2] += Blue(p);
                }
                const int dR = Red(row[x]) - (sum[0] >> 3), dG = Green(row[x]) - (sum[1] >> 3), dB = Blue(row[x]) - (sum[2] >> 3);
                out[x] = uint8_t((std::abs(dR) + std::abs(dG) + std::abs(dB)) / 3);
            }
        }
    });
}

// One pixel of the matching (the row worker's body). prefix holds per-row running sums of R, G, B (4 ints per
// column, w + 1 columns) for the rows from prefixFirstRow on; it is used only where the template lies inside.
void TemplateMatchingRun::MatchPixel(int x, int y, const int32_t *prefix, int prefixFirstRow, int prefixFirstCol,
                                     size_t prefixWidth, uint32_t &random, TMatch &out) const
{
    const quint32 *row = InputRow(y);
    if (Alpha(row[x]) <= 9) {
        out.Score = kNoScore;
        out.A = 0;
        return;
    }
    const int c = ContrastMap[size_t(y) * size_t(w) + size_t(x)];
    int o = -1;
    if (c >= 31 && x > 0 && x < w - 1 && y > 0 && y < h - 1) {
        auto sum = [](quint32 p) { return Red(p) + Green(p) + Blue(p); };
        const int gh = sum(row[x + 1]) - sum(row[x - 1]);
        const int gv = sum(InputRow(y + 1)[x]) - sum(InputRow(y - 1)[x]);
        if (std::abs(gh) > 5 || std::abs(gv) > 5) {
            float theta = std::atan2(float(gv), float(gh)) + float(M_PI / 2);
            if (theta < 0.0f)
                theta += float(2 * M_PI);
            if (theta >= float(2 * M_PI))
                theta -= float(2 * M_PI);
            o = RoundHalfEven(theta * 7.0f / float(M_PI)) % 7;
        }
    }
    int candidates[7];
    int count = 0;
    if (c >= 31 && o >= 0) {
        for (int d = -2; d <= 2; ++d)
            candidates[count++] = ((o + d) % 7 + 7) % 7;
    } else if (c >= 16) {
        for (int t : {0, 2, 4, 6})
            candidates[count++] = t;
    } else {
        for (int t = 0; t < 7; ++t)
            candidates[count++] = t;
    }

    int64_t Best = kNoScore;
    int bestT = 0, bestR = 0, bestG = 0, bestB = 0;
    const bool inside = x >= HalfSize && x < w - HalfSize && y >= HalfSize && y < h - HalfSize;
    const uchar *centre = PixelsBase + y * SrcRowBytes + qsizetype(x) * 4;
    for (int k = 0; k < count; ++k) {
        const int t = candidates[k];
        const BrushTemplate &tp = Templates[t];
        const size_t n = tp.Offsets.size();
        if (n == 0)
            continue;
        int64_t sR = 0, sG = 0, sB = 0, K = 0;
        if (inside) {
            // A template's sums stay far below 2^31 (at most 2500 pixels of 255).
            const int32_t *base = prefix + (size_t(y - prefixFirstRow) * prefixWidth + size_t(x - prefixFirstCol)) * 4;
            const ptrdiff_t rowInts = ptrdiff_t(prefixWidth) * 4;
#if defined(__SSE2__)
            __m128i acc = _mm_setzero_si128();
            for (const TemplateRun &run : tp.Runs) {
                const int32_t *a = base + run.dY * rowInts + run.dX * 4;
                acc = _mm_add_epi32(acc, _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + run.Length * 4)),
                                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(a))));
            }
            alignas(16) int32_t sums[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(sums), acc);
            sR = sums[0];
            sG = sums[1];
            sB = sums[2];
#else
            for (const TemplateRun &run : tp.Runs) {
                const int32_t *a = base + run.dY * rowInts + run.dX * 4, *b = a + run.Length * 4;
                sR += b[0] - a[0];
                sG += b[1] - a[1];
                sB += b[2] - a[2];
            }
#endif
            K = int64_t(n);
        } else {
            for (const TBrushPixelOffset &off : tp.Offsets) {
                const int px = x + off.dX, py = y + off.dY;
                if (px < 0 || py < 0 || px >= w || py >= h)
                    continue;
                const quint32 p = InputRow(py)[px];
                sR += Red(p);
                sG += Green(p);
                sB += Blue(p);
                ++K;
            }
            if (K == 0)
                continue;
        }
        // Sums and counts fit 32 bits: the narrower division gives the same quotients, sooner.
        const int k32 = int(K);
        const int mR = int(sR) / k32, mG = int(sG) / k32, mB = int(sB) / k32;

        // The error stops growing once it exceeds the best so far; such a candidate can no longer win, whatever
        // the jitter adds, so checking after each run of pixels gives the same choice as after each pixel.
        int64_t E = 0;
        if (inside) {
            E = CandidateErrorOf(centre, SrcRowBytes, tp, quint32(mR) << 16 | quint32(mG) << 8 | quint32(mB), Best);
        } else {
            for (const TBrushPixelOffset &off : tp.Offsets) {
                const int px = x + off.dX, py = y + off.dY;
                if (px < 0 || py < 0 || px >= w || py >= h) {
                    E += (int(off.Alpha) * 255) >> 5;
                } else {
                    const quint32 q = InputRow(py)[px];
                    const int d = std::abs(Red(q) - mR) + std::abs(Green(q) - mG) + std::abs(Blue(q) - mB);
                    E += (d * off.Alpha) >> 5;
                }
                if (E > Best)
                    break;
            }
        }
        E += RowRandomInt(random, uint32_t(std::max<int64_t>(1, E >> 4)));
        if (E < Best) {
            Best = E;
            bestT = t;
            bestR = mR;
            bestG = mG;
            bestB = mB;
            if (Best < K * 12)
                break;
        }
    }
    out.BrushAngle = int8_t(bestT);
    out.Score = int32_t(Best);
    out.R = uint8_t(bestR);
    out.G = uint8_t(bestG);
    out.B = uint8_t(bestB);
    out.A = 255;
}

void TemplateMatchingRun::MatchRows(int first, int last, std::vector<int32_t> &prefix)
{
    // The rows are matched a block of columns at a time, so that the running sums and input rows the templates
    // read stay in the core's cache however wide the picture. Each row's generator carries on from block to block
    // in column order.
    constexpr int kBlock = 512;
    std::vector<uint32_t> random(size_t(std::max(0, last - first)));
    for (int y = first; y < last; ++y)
        random[y - first] = RowSeed(PassSeed, y);
    const int p0 = std::max(0, first - HalfSize), p1 = std::min(h, last + HalfSize);
    for (int bx0 = 0; bx0 < w; bx0 += kBlock) {
        const int bx1 = std::min(w, bx0 + kBlock);
        // Running sums of R, G and B from column c0 on, over the input rows and columns these pixels' templates
        // reach (only the differences are used, so where they start does not matter).
        const int c0 = std::max(0, bx0 - HalfSize), c1 = std::min(w, bx1 + HalfSize);
        const size_t width = size_t(c1 - c0) + 1;
        prefix.resize(size_t(p1 - p0) * width * 4);
        for (int y = p0; y < p1; ++y) {
            const quint32 *row = InputRow(y) + c0;
            int32_t *out = prefix.data() + size_t(y - p0) * width * 4;
            out[0] = out[1] = out[2] = out[3] = 0;
            for (int k = 0; k < c1 - c0; ++k) {
                const quint32 p = row[k];
                out[4 * k + 4] = out[4 * k] + Red(p);
                out[4 * k + 5] = out[4 * k + 1] + Green(p);
                out[4 * k + 6] = out[4 * k + 2] + Blue(p);
                out[4 * k + 7] = 0;
            }
        }
        for (int y = first; y < last; ++y) {
            TMatch *out = MatchTable.data() + size_t(y) * size_t(w);
            for (int x = bx0; x < bx1; ++x)
                MatchPixel(x, y, prefix.data(), p0, c0, width, random[size_t(y - first)], out[x]);
        }
    }
}

void TemplateMatchingRun::DrawStrokes(const std::vector<TScoredStroke> &strokes, size_t first, size_t last)
{
    PixelView dst = Dest.peekPixels();
    if (!dst || first >= last)
        return;
    // Tiles are painted in parallel, each with every stroke that reaches it, in list order: every pixel receives
    // the same strokes in the same order as on one thread. The strokes are first sorted into the tiles they reach
    // (stably, so each tile keeps list order). A tile of about 128 KB stays in the core's cache while its strokes,
    // spread at random over it, land; whole-width bands of a large picture would not, and the drawing would slow
    // down more than the picture grows.
    const int tileRows = TileRows(), tileCols = TileCols();
    const int tilesX = (w + tileCols - 1) / tileCols, tilesY = (h + tileRows - 1) / tileRows;
    const int tiles = tilesX * tilesY;
    // What drawing a stroke needs, gathered once in list order: the match table is far larger than the cache, and
    // reading it from the tiles would miss it at every stroke.
    struct TileStroke {
        int32_t X, Y;
        quint32 Colour; // opaque
        int32_t Angle;
    };
    // A stroke is no larger than a tile, so it reaches the tile of its first pixel and at most the next one
    // across, down, or both.
    auto tileSpan = [&](int X, int Y, int &tx0, int &tx1, int &ty0, int &ty1) {
        tx0 = std::max(0, X) / tileCols, tx1 = std::min(w - 1, X + S - 1) / tileCols;
        ty0 = std::max(0, Y) / tileRows, ty1 = std::min(h - 1, Y + S - 1) / tileRows;
    };
    std::vector<uint32_t> start(size_t(tiles) + 1, 0);
    std::vector<TileStroke> gathered(last - first);
    constexpr size_t kAhead = 16; // strokes whose match entries are fetched ahead: they lie anywhere in the table
    for (size_t k = first; k < last; ++k) {
        if (k + kAhead < last)
            __builtin_prefetch(&MatchTable[strokes[k + kAhead].Pixel]);
        const uint32_t pixel = strokes[k].Pixel;
        const TMatch &m = MatchTable[pixel];
        const int X = int(pixel % uint32_t(w)) - HalfSize, Y = int(pixel / uint32_t(w)) - HalfSize;
        gathered[k - first] = {X, Y, 0xFF000000u | quint32(m.R) << 16 | quint32(m.G) << 8 | quint32(m.B), m.BrushAngle};
        int tx0, tx1, ty0, ty1;
        tileSpan(X, Y, tx0, tx1, ty0, ty1);
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx)
                ++start[size_t(ty * tilesX + tx) + 1];
    }
    for (int t = 0; t < tiles; ++t)
        start[size_t(t) + 1] += start[size_t(t)];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    std::vector<TileStroke> order(start[size_t(tiles)]);
    for (const TileStroke &g : gathered) {
        int tx0, tx1, ty0, ty1;
        tileSpan(g.X, g.Y, tx0, tx1, ty0, ty1);
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx)
                order[fill[size_t(ty * tilesX + tx)]++] = g;
    }

    std::atomic<int> next{0};
    const int threads = std::min(DefaultThreadCount(), tiles);
    ParallelFor(0, threads, [&](int, int) {
        // A cancelled run hands nothing back: the tiles left need not be drawn.
        for (int tile = next.fetch_add(1); tile < tiles && !Cancelled(); tile = next.fetch_add(1)) {
            const int top = (tile / tilesX) * tileRows, bottom = std::min(h, top + tileRows);
            const int left = (tile % tilesX) * tileCols, right = std::min(w, left + tileCols);
            for (uint32_t i = start[size_t(tile)]; i < start[size_t(tile) + 1]; ++i) {
                const TileStroke &g = order[i];
                const int X = g.X, Y = g.Y;
                const BrushTemplate &t = Templates[g.Angle];
                // The template is white: tinted by the opaque colour it is that colour at its own alpha.
                const int r0 = std::max(0, top - Y), r1 = std::min(S, bottom - Y);
                for (int r = r0; r < r1; ++r) {
                    const StampSpan &span = t.StampRows[size_t(r)];
                    const int x0 = X + span.x0;
                    const int from = std::max(0, left - x0), to = std::min(span.Length, right - x0);
                    if (from < to)
                        BlendSpan(dst.row32(Y + r) + (x0 + from), t.StampAlphas.data() + span.First + from, to - from,
                                  g.Colour);
                }
            }
        }
    }, threads);
}

void TemplateMatchingRun::RunPass()
{
    {
        const PhaseTimer timer(g_phases.contrast);
        BuildContrastMap();
    }
    Advance(8);

    // The matching, row by row on the pool; rows are handed out one stripe at a time to keep the cores busy.
    // Each row draws its jitter from its own generator, so the stripes may run anywhere in any order.
    PassSeed = uint32_t(RandomFloat() * 4294967296.0);
    std::memset(static_cast<void *>(MatchTable.data()), 255, MatchTable.size() * sizeof(TMatch));
    {
        const PhaseTimer timer(g_phases.matching);
        constexpr int kStripe = 8;
        const int stripes = (h + kStripe - 1) / kStripe;
        std::atomic<int> next{0};
        const int threads = std::min(DefaultThreadCount(), stripes);
        ParallelFor(0, threads, [&](int, int) {
            std::vector<int32_t> prefix;
            for (int s = next.fetch_add(1); s < stripes && !Cancelled(); s = next.fetch_add(1))
                MatchRows(s * kStripe, std::min(h, (s + 1) * kStripe), prefix);
        }, threads);
    }
    // A cancelled run hands nothing back: the rest of the pass would be thrown away.
    if (Cancelled())
        return;
    Advance(40);

    const int G = std::max(1, S / 10);
    std::vector<TScoredStroke> strokes;
    {
        // Each cell's choice removes its entry from the cells after it: in grid order only.
        const PhaseTimer timer(g_phases.selection);
        const SerialSection inOrder;
        strokes = SelectGridStrokes(MatchTable, w, h, G, HalfSize);
    }
    Advance(20);
    if (Cancelled())
        return;

    // Worst fits first; equal scores in pixel order. Sorted in place: at 12 megapixels the list is ~100 MB.
    {
        const PhaseTimer timer(g_phases.sorting);
        SortStrokes(strokes);
    }
    Advance(8);

    const int64_t n = int64_t(strokes.size());
    const int64_t Keep = KeptStrokeCount(n);
    const size_t firstKept = Keep < n ? size_t(n - Keep) : 0;
    const int64_t kept = n - int64_t(firstKept);
    const int64_t T = std::max<int64_t>(200, kept / 10);
    // Strokes are drawn in chunks of about a thousand per tile, enough for each tile to stay in the cache while
    // many strokes land on it; Cancel is tested between tiles.
    const size_t tiles = size_t((w + TileCols() - 1) / TileCols()) * size_t((h + TileRows() - 1) / TileRows());
    const size_t kDrawChunk = std::max<size_t>(size_t(1) << 15, tiles * 1024);
    {
        const PhaseTimer timer(g_phases.drawing);
        for (size_t k = firstKept; k < strokes.size();) {
            if (Cancelled())
                break;
            const size_t end = std::min(strokes.size(), k + size_t(T));
            while (k < end && !Cancelled()) {
                const size_t chunkEnd = std::min(end, k + kDrawChunk);
                DrawStrokes(strokes, k, chunkEnd);
                k = chunkEnd;
            }
            if (k < end)
                break;
            const int64_t drawn = int64_t(k - firstKept);
            if (drawn % T == 0) {
                UpdateProgress(std::llround((double(Total) + double(drawn) / double(kept) * 24.0) / double(Budget) * 100.0));
                UpdateDisplay(false);
            }
        }
    }
    Advance(24);
    UpdateDisplay(true);
}

void TemplateMatchingRun::FillWhitePixelsPass()
{
    PixelView dst = Dest.peekPixels();
    if (!dst)
        return;
    const PhaseTimer timer(g_phases.filling);
    const size_t N = size_t(w) * size_t(h);
    std::vector<uint8_t> marked(N, 0);
    ParallelFor(0, h, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const quint32 *in = InputRow(y), *d = dst.row32(y);
            uint8_t *m = marked.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                m[x] = Alpha(in[x]) > 9 && Grey(d[x]) - Grey(in[x]) > 15;
        }
    });
    Advance(10);

    // Regions are grown from seeds in raster order and claim their pixels: in order only.
    const SerialSection inOrder;

    // Regions of at most radius 25 around each seed, 4-connected; marked[] becomes 2 once a pixel is visited.
    std::vector<uint32_t> stack, region;
    for (int sy = 0; sy < h; ++sy) {
        if (Cancelled())
            return;
        for (int sx = 0; sx < w; ++sx) {
            const size_t seed = size_t(sy) * size_t(w) + size_t(sx);
            if (marked[seed] != 1)
                continue;
            region.clear();
            stack.clear();
            marked[seed] = 2;
            stack.push_back(uint32_t(seed));
            while (!stack.empty()) {
                const uint32_t p = stack.back();
                stack.pop_back();
                region.push_back(p);
                const int px = int(p % uint32_t(w)), py = int(p / uint32_t(w));
                const int nx[4] = {px - 1, px + 1, px, px};
                const int ny[4] = {py, py, py - 1, py + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h)
                        continue;
                    const size_t q = size_t(ny[k]) * size_t(w) + size_t(nx[k]);
                    const int dx = nx[k] - sx, dy = ny[k] - sy;
                    if (marked[q] != 1 || dx * dx + dy * dy > 625)
                        continue;
                    marked[q] = 2;
                    stack.push_back(uint32_t(q));
                }
            }
            int64_t sR = 0, sG = 0, sB = 0, count = 0;
            for (uint32_t p : region) {
                const quint32 q = InputRow(int(p / uint32_t(w)))[p % uint32_t(w)];
                if (Alpha(q) > 10) {
                    sR += Red(q);
                    sG += Green(q);
                    sB += Blue(q);
                    ++count;
                }
            }
            if (count == 0)
                continue;
            const quint32 colour = 0xFF000000u | quint32(sR / count) << 16 | quint32(sG / count) << 8 | quint32(sB / count);
            for (uint32_t p : region)
                dst.row32(int(p / uint32_t(w)))[p % uint32_t(w)] = colour;
        }
    }
    Advance(10);
    UpdateDisplay(true);
}

void TemplateMatchingRun::DespecklePass()
{
    PixelView dst = Dest.peekPixels();
    if (!dst)
        return;
    // In raster order and in place: a pixel sees its upper and left neighbours already cleaned.
    const PhaseTimer timer(g_phases.despeckle);
    const SerialSection inOrder;
    for (int y = 1; y < h - 1; ++y) {
        if (Cancelled())
            return;
        quint32 *up = dst.row32(y - 1), *row = dst.row32(y), *down = dst.row32(y + 1);
        for (int x = 1; x < w - 1; ++x) {
            const quint32 p = row[x];
            if (Alpha(p) <= 9)
                continue;
            const int c = Grey(p);
            const quint32 n[8] = {up[x - 1], up[x], up[x + 1], row[x - 1], row[x + 1], down[x - 1], down[x], down[x + 1]};
            int usable = 0, darker = 0, sR = 0, sG = 0, sB = 0;
            for (quint32 q : n) {
                if (Alpha(q) <= 9)
                    continue;
                ++usable;
                darker += c - Grey(q) > 30;
                sR += Red(q);
                sG += Green(q);
                sB += Blue(q);
            }
            if (usable > 0 && darker > 5)
                row[x] = 0xFF000000u | quint32(sR / usable) << 16 | quint32(sG / usable) << 8 | quint32(sB / usable);
        }
    }
}

void TemplateMatchingRun::Run(const QImage &Source, int P1, int P2)
{
    g_phases = {};
    if (Cancelled())
        return;
    RunOnUiThread([this] {
        if (EffectHost *host = CurrentEffectHost())
            AtlasImage = host->resourcePicture(QStringLiteral("TemplateMatchingBrushes"));
    });
    if (AtlasImage.isNull())
        return;

    const SmoothPaintingSettings settings = SmoothPaintingSettingsFor(P1, P2);
    S = settings.S;
    HalfSize = settings.HalfSize;
    Passes = settings.Passes;
    w = Source.width();
    h = Source.height();
    if (w <= 0 || h <= 0 || Dest.width() < w || Dest.height() < h)
        return;
    MatchTable.resize(size_t(w) * size_t(h));
    Budget = int64_t(Passes) * 430;
    LastDisplay = EffectTickNow();
    UpdateProgress(0);
    QImage Current = Source.format() == kPixelFormat ? Source : MakeRasterCopy(Source);

    for (int pass = 1; pass <= Passes; ++pass) {
        if (Cancelled())
            break;
        const ConstPixelView in = PeekPixels(Current);
        if (!in)
            return;
        PixelsBase = in.pixels;
        SrcRowBytes = in.rowBytes;

        // A white silhouette of the input: white at each pixel's own alpha.
        {
            PixelView dst = Dest.peekPixels();
            if (!dst)
                return;
            for (int y = 0; y < h; ++y) {
                const quint32 *src = InputRow(y);
                quint32 *d = dst.row32(y);
                for (int x = 0; x < w; ++x) {
                    const quint32 a = src[x] >> 24;
                    d[x] = a * 0x01010101u;
                }
            }
        }
        UpdateDisplay(true);

        for (int k = 1; k <= 4; ++k) {
            if (Cancelled())
                break;
            if (k == 2)
                FillWhitePixelsPass();
            if (k == 1)
                BuildBrushTemplates(QRect(250, 1250, kCell, kCell));
            else if (k == 2)
                BuildBrushTemplates(QRect(250, 1750, kCell, kCell));
            RunPass();
            if (Preview)
                ShowSubPassPreview();
        }
        if (Cancelled())
            break;
        DespecklePass();
        Advance(10);
        if (pass < Passes)
            Current = Dest.makeImageSnapshot();
    }
    UpdateDisplay(true);
    UpdateProgress(101);
}

} // namespace

SmoothPaintingPhaseTimes LastSmoothPaintingPhaseTimes()
{
    return g_phases;
}

void TemplateMatching(const QImage &Source, Surface &Dest, int P1, int P2, int, int, int, bool Preview)
{
    TemplateMatchingRun(Dest, Preview).Run(Source, P1, P2);
}
