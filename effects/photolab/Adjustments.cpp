#include "effects/photolab/Adjustments.h"

#include "engine/Graphics.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

const EffectDefinition AdjustmentsEffect{
    401, "Adjustments", "Adjustments",
    {{{"luminosity", 52}, {"contrast", 52}, {"vibrance", 55}, {"structure", 15}, {"blur/sharpen", 52}}},
    &ApplyAdjustments};

AdjustmentSettings AdjustmentSettingsFor(int P1, int P2, int P3, int P4, int P5)
{
    const int C1 = std::clamp(P1, 0, 100), C2 = std::clamp(P2, 0, 100), C3 = std::clamp(P3, 0, 100),
              C4 = std::clamp(P4, 0, 100), C5 = std::clamp(P5, 0, 100);
    AdjustmentSettings s;
    s.Lum = float((C1 - 50) / 200.0);
    s.Con = float(C2 / 50.0);
    s.Sat = float(C3 / 50.0);
    s.Structure = C4 >= 1;
    if (s.Structure) {
        s.Str = float(std::min(1.0, C4 / 100.0));
        s.Radius = C4 / 10 + 5;
        s.Boost = float(C4 / 50.0 + 1.0);
    }
    if (C5 < 50)
        s.BlurSigma = float((50 - C5) / 5.0);
    else if (C5 > 50)
        s.Sharpen = float((C5 - 50) / 30.0);
    return s;
}

ColourMatrix AdjustmentMatrix(const AdjustmentSettings &s)
{
    ColourMatrix cm;
    if (std::fabs(s.Con - 1.0f) > 0.001f)
        for (int row = 0; row < 3; ++row) {
            cm.m[size_t(row * 5 + row)] = s.Con;
            cm.m[size_t(row * 5 + 4)] = (1.0f - s.Con) * 0.5f;
        }
    if (std::fabs(s.Lum) > 0.001f)
        for (int row = 0; row < 3; ++row)
            cm.m[size_t(row * 5 + 4)] += s.Lum;
    if (std::fabs(s.Sat - 1.0f) > 0.001f)
        cm = cm.then(ColourMatrix::Saturation(s.Sat));
    return cm;
}

namespace {

inline int Luminance(quint32 p)
{
    return int((77 * ((p >> 16) & 255) + 150 * ((p >> 8) & 255) + 29 * (p & 255)) >> 8);
}

// The structure step's tables for one run: the box divisor and the colour ratio of every (luminance,
// blurred luminance) pair.
struct StructureTables {
    std::vector<uchar> boxMean;  // window sum → sum div (2r + 1)
    int boxMultiplier = 0;       // (sum × it) shr 20 = sum div (2r + 1) for every window sum (windows below 64)
    std::vector<float> ratio;    // l × 256 + b → l' / l

    explicit StructureTables(const AdjustmentSettings &s)
    {
        const int window = 2 * s.Radius + 1;
        boxMultiplier = ((1 << 20) + window - 1) / window;
        boxMean.resize(size_t(window) * 255 + 1);
        for (size_t sum = 0; sum < boxMean.size(); ++sum)
            boxMean[sum] = uchar(int(sum) / window);

        ratio.resize(256 * 256);
        for (int l = 0; l < 256; ++l)
            for (int b = 0; b < 256; ++b) {
                const float t = float(l) / 255.0f;
                float d = float(l - b) / 255.0f;
                d = d > 0 ? d * s.Boost * 0.5f : d * s.Boost;
                const float q = std::clamp(d + 0.5f, 0.0f, 1.0f);
                const float v = t < 0.5f ? 2.0f * t * q : 1.0f - 2.0f * (1.0f - t) * (1.0f - q);
                const int u = RoundHalfEven(v * 255.0f);
                const int l2 = l + RoundHalfEven(float(u - l) * s.Str);
                ratio[size_t(l * 256 + b)] = l >= 1 ? float(l2) / float(l) : 1.0f;
            }
    }
};

// out[x] = (sum of v[clamp(x + i)] for i = −r … r) div (2r + 1), by a running sum: add the entering value,
// take away the leaving one, both clamped into the row. The clamping is only needed near the ends, so the row
// is walked in three stretches.
void BoxRow(const uchar *v, uchar *out, int n, int r, const uchar *boxMean)
{
    int sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += v[std::clamp(i, 0, n - 1)];
    out[0] = boxMean[sum];
    int x = 1;
    for (; x < n && x - r - 1 < 0; ++x) {
        sum += v[std::min(x + r, n - 1)] - v[0];
        out[x] = boxMean[sum];
    }
    for (; x + r <= n - 1; ++x) {
        sum += v[x + r] - v[x - r - 1];
        out[x] = boxMean[sum];
    }
    for (; x < n; ++x) {
        sum += v[n - 1] - v[std::max(0, x - r - 1)];
        out[x] = boxMean[sum];
    }
}

constexpr int kChunk = 64;

// One output row: each colour byte scaled by the pixel's luminance ratio. Luminances and blurred luminances
// first, then the ratios looked up, then the products rounded channel by channel, so that the arithmetic
// vectorises.
VECTOR_CLONES void StructureRow(const quint32 *src, const int *columnSums, quint32 *out, int W, const StructureTables &tables)
{
    const int multiplier = tables.boxMultiplier;
    const float *ratioTable = tables.ratio.data();
    for (int x0 = 0; x0 < W; x0 += kChunk) {
        const int n = std::min(kChunk, W - x0);
        const quint32 *in = src + x0;
        int key[kChunk];
        for (int i = 0; i < n; ++i)
            key[i] = Luminance(in[i]) << 8 | (columnSums[x0 + i] * multiplier) >> 20;
        float ratio[kChunk];
        for (int i = 0; i < n; ++i)
            ratio[i] = ratioTable[key[i]];
        int o[3][kChunk];
        for (int ch = 0; ch < 3; ++ch) {
            const int shift = 16 - 8 * ch;
            for (int i = 0; i < n; ++i)
                o[ch][i] = std::min(int(RoundHalfEvenNonNegative(float((in[i] >> shift) & 255) * ratio[i])), 255);
        }
        for (int i = 0; i < n; ++i)
            out[x0 + i] = (in[i] & 0xFF000000u) | quint32(o[0][i]) << 16 | quint32(o[1][i]) << 8 | quint32(o[2][i]);
    }
}

} // namespace

namespace {

// The structure step from src into out, both of the same size. afterRows, when given, is called for each row
// as soon as it is made, on the thread that made it, while the row is still in that core's cache.
void StructureInto(const ConstPixelView &src, const PixelView &out, const AdjustmentSettings &settings, bool Preview,
                   const std::function<void(int first, int last)> &afterRows = {})
{
    const int W = src.width, H = src.height, r = settings.Radius;
    auto report = [Preview](int percent) {
        if (!Preview)
            SafeUpdateProgress(percent);
    };

    report(5);
    const StructureTables tables(settings);
    // Luminance and its box blur along the rows, one row at a time; only the row-blurred values are kept.
    auto rowBlurred = std::make_unique_for_overwrite<uchar[]>(size_t(W) * size_t(H));
    ParallelFor(0, H, [&](int first, int last) {
        std::vector<uchar> lum(static_cast<size_t>(W));
        for (int y = first; y < last; ++y) {
            const quint32 *row = src.row32(y);
            for (int x = 0; x < W; ++x)
                lum[size_t(x)] = uchar(Luminance(row[x]));
            BoxRow(lum.data(), rowBlurred.get() + size_t(y) * size_t(W), W, r, tables.boxMean.data());
        }
    });
    report(15);
    report(30);
    report(40);

    const uchar *hs = rowBlurred.get();
    auto hsRow = [&](int y) { return hs + size_t(std::clamp(y, 0, H - 1)) * size_t(W); };

    // Down the columns: each thread starts its running column sums at its first row, then slides them; the
    // sums are exact integers, so the split does not change a byte.
    auto columnPass = [&](int first, int last) {
        std::vector<int> sums(size_t(W), 0);
        for (int i = -r; i <= r; ++i) {
            const uchar *v = hsRow(first + i);
            for (int x = 0; x < W; ++x)
                sums[size_t(x)] += v[x];
        }
        for (int y = first; y < last; ++y) {
            StructureRow(src.row32(y), sums.data(), out.row32(y), W, tables);
            if (afterRows)
                afterRows(y, y + 1);
            if (y + 1 < last) {
                const uchar *enter = hsRow(y + 1 + r), *leave = hsRow(y - r);
                for (int x = 0; x < W; ++x)
                    sums[size_t(x)] += int(enter[x]) - int(leave[x]);
            }
        }
    };

    // Progress every 65536 pixels, given out between groups of rows from the body thread.
    const qint64 total = qint64(W) * H;
    const int groupRows = std::max(64, int((qint64(1) << 20) / W));
    qint64 nextReport = 0;
    for (int y0 = 0; y0 < H; y0 += groupRows) {
        const int y1 = std::min(H, y0 + groupRows);
        for (; nextReport < qint64(y1) * W; nextReport += 65536)
            report(40 + RoundHalfEven(double(nextReport) / double(total) * 50.0));
        ParallelFor(y0, y1, columnPass);
    }
    report(90);
}

} // namespace

QImage StructureImage(const QImage &Source, const AdjustmentSettings &settings, bool Preview)
{
    const QImage source = InPixelFormat(Source);
    const ConstPixelView src = PeekPixels(source);
    if (!src || src.width < 1 || src.height < 1)
        return {};
    QImage out(src.width, src.height, kPixelFormat);
    if (out.isNull())
        return {};
    StructureInto(src, PixelView{out.bits(), out.bytesPerLine(), out.width(), out.height()}, settings, Preview);
    return out;
}

namespace {

// Clearing Dest to transparent and drawing the filtered picture at its place over it: for a premultiplied
// picture that is a copy of the part inside Dest, with transparent pixels around it. Rows over the pool.
void DrawOntoCleared(Surface &Dest, const FilteredImage &picture)
{
    const PixelView dest = Dest.peekPixels();
    const ConstPixelView src = PeekPixels(picture.image);
    if (!dest)
        return;
    const QPoint at = picture.topLeft;
    const int x0 = src ? std::clamp(at.x(), 0, dest.width) : 0;
    const int x1 = src ? std::clamp(at.x() + src.width, x0, dest.width) : 0;
    ParallelFor(0, dest.height, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            uchar *row = dest.row(y);
            const int sy = y - at.y();
            if (!src || sy < 0 || sy >= src.height || x0 == x1) {
                std::memset(row, 0, size_t(dest.width) * 4);
                continue;
            }
            std::memset(row, 0, size_t(x0) * 4);
            std::memcpy(row + size_t(x0) * 4, src.row(sy) + size_t(x0 - at.x()) * 4, size_t(x1 - x0) * 4);
            std::memset(row + size_t(x1) * 4, 0, size_t(dest.width - x1) * 4);
        }
    });
}

} // namespace

void ApplyAdjustments(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    if (Source.isNull())
        return;
    const AdjustmentSettings settings = AdjustmentSettingsFor(P1, P2, P3, P4, P5);
    const ColourFilter matrix = ColourFilter::Matrix(AdjustmentMatrix(settings));
    auto blurOrSharpen = [&](ImageFilterPtr input) {
        if (settings.BlurSigma > 0)
            return MakeBlurImageFilter(settings.BlurSigma, settings.BlurSigma, TileMode::Decal, std::move(input));
        if (settings.Sharpen > 0)
            return MakeMatrixConvolutionImageFilter(MatrixConvolution::Sharpen(settings.Sharpen, TileMode::Clamp, true), std::move(input));
        return input;
    };

    if (settings.Structure) {
        // The structure step writes straight into Dest, and the colour matrix runs there in place: the chain's
        // first filter without a picture of its own. Blur or sharpening then draw their result over it.
        const QImage source = InPixelFormat(Source);
        const ConstPixelView src = PeekPixels(source);
        const PixelView dest = Dest.peekPixels();
        if (src && dest && src.width == dest.width && src.height == dest.height) {
            // The matrix runs on each structured row as soon as it is made, while it is in the cache.
            StructureInto(src, dest, settings, Preview, [&](int first, int last) {
                QImage rows(dest.row(first), dest.width, last - first, dest.rowBytes, kPixelFormat);
                ApplyColourFilterInPlace(rows, matrix);
            });
            if (!Preview)
                SafeUpdateProgress(92);
            // The blur spreads beyond the picture, and only its part inside is kept: that part is the blur in
            // place (the same bytes, without the larger picture and the copy back).
            const ConstPixelView structured{dest.pixels, dest.rowBytes, dest.width, dest.height};
            if (settings.BlurSigma > 0 &&
                GaussianBlurInto(structured, dest, settings.BlurSigma, settings.BlurSigma, TileMode::Decal))
                return;
            if (const ImageFilterPtr filter = blurOrSharpen({}))
                DrawOntoCleared(Dest, filter->filter(Dest.image()));
            return;
        }
    }
    // No structure step (or a Dest of another size): the whole chain on the source (or the structured picture).
    QImage base = Source;
    if (settings.Structure)
        if (QImage structured = StructureImage(Source, settings, Preview); !structured.isNull())
            base = std::move(structured);
    if (!Preview)
        SafeUpdateProgress(92);
    const ImageFilterPtr filter = blurOrSharpen(MakeColourFilterImageFilter(matrix));
    DrawOntoCleared(Dest, filter->filter(base));
}
