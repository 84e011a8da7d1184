// Filters beyond QPainter: blur, 3 × 3 convolution, colour filters, extra blend modes, nine-part drawing,
// drop shadow and the image-filter chain.

#include "engine/Graphics.h"

#include <QPainter>
#include <QThreadPool>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

QRgb Premul(int a, int r, int g, int b)
{
    return qPremultiply(qRgba(r, g, b, a));
}

QImage MakeImage(int w, int h, const std::function<QRgb(int x, int y)> &pixel)
{
    QImage image(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = pixel(x, y);
    }
    return image;
}

// Valid premultiplied noise, with some fully transparent and some opaque pixels.
QImage NoiseImage(int w, int h, quint32 seed = 7)
{
    return MakeImage(w, h, [&](int, int) {
        seed = seed * 1664525u + 1013904223u;
        const quint32 v = seed >> 8;
        int a = int(v & 255);
        if (a < 30)
            a = 0;
        else if (a > 220)
            a = 255;
        return Premul(a, int((v >> 8) & 255), int((v >> 16) & 255), int((v >> 4) & 255));
    });
}

QRgb Pixel(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

int Channel(QRgb p, int c) // 0 blue, 1 green, 2 red, 3 alpha
{
    return int((p >> (8 * c)) & 255);
}

bool IsValidPremultiplied(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = Pixel(image, x, y);
            if (qRed(p) > qAlpha(p) || qGreen(p) > qAlpha(p) || qBlue(p) > qAlpha(p))
                return false;
        }
    return true;
}

bool SamePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

// Sets the thread pool's size for the scope; ParallelFor uses it as the default thread count.
class ThreadCount {
public:
    explicit ThreadCount(int n) : m_old(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(n);
    }
    ~ThreadCount() { QThreadPool::globalInstance()->setMaxThreadCount(m_old); }

private:
    int m_old;
};

// The result with one thread and with several, which must be the same bytes.
template <typename F>
void ExpectSameOnAnyThreadCount(F run)
{
    QImage one, many;
    {
        ThreadCount threads(1);
        one = run();
    }
    {
        ThreadCount threads(7);
        many = run();
    }
    EXPECT_TRUE(SamePixels(one, many));
}

} // namespace

// ---- matrix convolution ----------------------------------------------------------------------------------------

TEST(MatrixConvolution, IdentityKernelLeavesPixelsUnchanged)
{
    const QImage src = NoiseImage(13, 9);
    for (TileMode tile : {TileMode::Clamp, TileMode::Decal})
        for (bool convolveAlpha : {true, false}) {
            MatrixConvolution identity;
            identity.tileMode = tile;
            identity.convolveAlpha = convolveAlpha;
            EXPECT_TRUE(SamePixels(ApplyMatrixConvolution(src, identity), src)) << int(tile) << convolveAlpha;
        }
}

TEST(MatrixConvolution, KnownKernelOnARow)
{
    // Grey levels 30, 60, 90 in one opaque row; kernel (1, 2, −1) in its middle row.
    const QImage src = MakeImage(3, 1, [](int x, int) { return Premul(255, 30 * (x + 1), 30 * (x + 1), 30 * (x + 1)); });
    MatrixConvolution conv;
    conv.kernel = {0, 0, 0, 1, 2, -1, 0, 0, 0};
    struct Case {
        TileMode tile;
        QPoint offset;
        int grey[3];
        int alpha[3];
    } cases[] = {
        {TileMode::Clamp, {1, 1}, {30, 60, 150}, {255, 255, 255}},
        {TileMode::Decal, {1, 1}, {0, 60, 240}, {255, 255, 255}}, // left: 0 + 510 − 255 alpha, colour 0 + 60 − 60
        {TileMode::Clamp, {0, 0}, {60, 150, 180}, {255, 255, 255}},
    };
    for (const Case &c : cases) {
        conv.tileMode = c.tile;
        conv.kernelOffset = c.offset;
        const QImage out = ApplyMatrixConvolution(src, conv);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(qRed(Pixel(out, x, 0)), c.grey[x]) << x;
            EXPECT_EQ(qBlue(Pixel(out, x, 0)), c.grey[x]) << x;
            EXPECT_EQ(qAlpha(Pixel(out, x, 0)), c.alpha[x]) << x;
        }
    }
}

TEST(MatrixConvolution, GainAndBias)
{
    const QImage src = MakeImage(2, 2, [](int, int) { return Premul(255, 100, 40, 200); });
    MatrixConvolution conv;
    conv.gain = 0.5f;
    conv.bias = 0.2f; // 51 levels
    const QRgb p = Pixel(ApplyMatrixConvolution(src, conv), 1, 1);
    EXPECT_EQ(qRed(p), 101);
    EXPECT_EQ(qGreen(p), 71);
    EXPECT_EQ(qBlue(p), 151);
    EXPECT_EQ(qAlpha(p), 179); // 127.5 + 51, half rounded up
}

TEST(MatrixConvolution, SharpenKeepsFlatColourAndUnconvolvedAlpha)
{
    for (float k : {0.067f, 0.5f, 1.0f, 1.6667f}) {
        const QImage flat = MakeImage(5, 4, [](int, int) { return Premul(255, 201, 77, 13); });
        EXPECT_TRUE(SamePixels(ApplyMatrixConvolution(flat, MatrixConvolution::Sharpen(k, TileMode::Clamp, true)), flat));
        // A half-transparent flat colour: unpremultiplied, sharpened, premultiplied again → the same pixels.
        const QImage soft = MakeImage(5, 4, [](int, int) { return Premul(128, 201, 77, 13); });
        EXPECT_TRUE(SamePixels(ApplyMatrixConvolution(soft, MatrixConvolution::Sharpen(k, TileMode::Clamp, false)), soft));
    }
    // Alpha not convolved: every pixel keeps its own alpha, transparent ones stay transparent.
    const QImage noise = NoiseImage(17, 11);
    const QImage out = ApplyMatrixConvolution(noise, MatrixConvolution::Sharpen(1.0f, TileMode::Clamp, false));
    ASSERT_FALSE(out.isNull());
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            EXPECT_EQ(qAlpha(Pixel(out, x, y)), qAlpha(Pixel(noise, x, y)));
            if (qAlpha(Pixel(noise, x, y)) == 0) {
                EXPECT_EQ(Pixel(out, x, y), 0u);
            }
        }
    EXPECT_TRUE(IsValidPremultiplied(out));
    EXPECT_TRUE(IsValidPremultiplied(ApplyMatrixConvolution(noise, MatrixConvolution::Sharpen(1.0f, TileMode::Decal, true))));
}

TEST(MatrixConvolution, DegenerateSizesAndThreads)
{
    EXPECT_TRUE(ApplyMatrixConvolution(QImage(), MatrixConvolution()).isNull());
    for (QSize size : {QSize(1, 1), QSize(1, 7), QSize(7, 1)}) {
        const QImage src = NoiseImage(size.width(), size.height(), 3);
        const QImage out = ApplyMatrixConvolution(src, MatrixConvolution::Sharpen(0.8f, TileMode::Clamp, false));
        EXPECT_EQ(out.size(), size);
        EXPECT_TRUE(IsValidPremultiplied(out));
    }
    // A 1 × 1 image under clamping sees only itself: a kernel summing to 1 changes nothing.
    const QImage one = MakeImage(1, 1, [](int, int) { return Premul(255, 9, 99, 199); });
    EXPECT_TRUE(SamePixels(ApplyMatrixConvolution(one, MatrixConvolution::Sharpen(1.0f, TileMode::Clamp, true)), one));
    const QImage noise = NoiseImage(61, 47);
    ExpectSameOnAnyThreadCount([&] { return ApplyMatrixConvolution(noise, MatrixConvolution::Sharpen(0.7f, TileMode::Clamp, false)); });
    ExpectSameOnAnyThreadCount([&] { return ApplyMatrixConvolution(noise, MatrixConvolution::Sharpen(0.7f, TileMode::Decal, true)); });
}

// ---- Gaussian blur ---------------------------------------------------------------------------------------------

namespace {

std::vector<double> TrueGaussian(double sigma, int &radius)
{
    radius = int(std::ceil(sigma * 4));
    std::vector<double> w(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += w[size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double &v : w)
        v /= sum;
    return w;
}

// The 1-D kernel the blur is meant to apply: the exact Gaussian (radius 3 sigma) below sigma 2, else the three
// boxes of the standard windows convolved together.
std::vector<double> IntendedKernel(double sigma, int &radius)
{
    if (sigma < 2) {
        radius = std::max(1, int(std::ceil(float(sigma) * 3.0f)));
        std::vector<double> w(size_t(2 * radius + 1));
        double sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += w[size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
        for (double &v : w)
            v /= sum;
        return w;
    }
    const int d = std::max(1, int(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5)));
    struct Box {
        int window, left;
    };
    std::vector<Box> boxes;
    if (d % 2)
        boxes = {{d, (d - 1) / 2}, {d, (d - 1) / 2}, {d, (d - 1) / 2}};
    else
        boxes = {{d, d / 2}, {d, d / 2 - 1}, {d + 1, d / 2}};
    // Kernel over offsets −left … right, built box by box.
    std::vector<double> k{1.0};
    int left = 0;
    for (const Box &b : boxes) {
        std::vector<double> next(k.size() + size_t(b.window) - 1, 0.0);
        for (size_t i = 0; i < k.size(); ++i)
            for (int j = 0; j < b.window; ++j)
                next[i + size_t(j)] += k[i] / b.window;
        k = next;
        left += b.left;
    }
    const int right = int(k.size()) - 1 - left;
    radius = std::max(left, right);
    std::vector<double> centred(size_t(2 * radius + 1), 0.0);
    for (size_t i = 0; i < k.size(); ++i)
        centred[size_t(int(i) - left + radius)] = k[i];
    return centred;
}

// The weight each pixel of a line of n gets in the output at x: the kernel's taps, with those beyond the ends
// falling on the end pixel (Clamp) or on nothing (Decal).
std::vector<double> FoldedWeights(const std::vector<double> &k, int radius, int x, int n, TileMode tile)
{
    std::vector<double> w(size_t(n), 0.0);
    for (int i = -radius; i <= radius; ++i) {
        const int p = x + i;
        if (p >= 0 && p < n)
            w[size_t(p)] += k[size_t(i + radius)];
        else if (tile == TileMode::Clamp)
            w[size_t(std::clamp(p, 0, n - 1))] += k[size_t(i + radius)];
    }
    return w;
}

// The blurred channels of one pixel by direct 2-D summation over the image.
std::array<double, 4> ReferenceBlur(const QImage &src, int x, int y, const std::vector<double> &kx, int rx,
                                    const std::vector<double> &ky, int ry, TileMode tile)
{
    const auto wx = FoldedWeights(kx, rx, x, src.width(), tile);
    const auto wy = FoldedWeights(ky, ry, y, src.height(), tile);
    std::array<double, 4> sum{0, 0, 0, 0};
    for (int sy = 0; sy < src.height(); ++sy)
        for (int sx = 0; sx < src.width(); ++sx) {
            const double w = wx[size_t(sx)] * wy[size_t(sy)];
            const QRgb p = Pixel(src, sx, sy);
            for (int c = 0; c < 4; ++c)
                sum[size_t(c)] += w * Channel(p, c);
        }
    return sum;
}

// Largest difference between the blur and a reference over a set of pixels (borders, corners, inside).
double MaxDifference(const QImage &src, const QImage &blurred, double sigmaX, double sigmaY, TileMode tile, bool trueGaussian)
{
    int rx, ry;
    const auto kx = trueGaussian ? TrueGaussian(sigmaX, rx) : IntendedKernel(sigmaX, rx);
    const auto ky = trueGaussian ? TrueGaussian(sigmaY, ry) : IntendedKernel(sigmaY, ry);
    const int W = src.width(), H = src.height();
    double worst = 0;
    for (int y : {0, 1, H / 2, H - 2, H - 1})
        for (int x : {0, 1, W / 3, W / 2, W - 2, W - 1}) {
            const auto ref = ReferenceBlur(src, std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1), kx, rx, ky, ry, tile);
            const QRgb p = Pixel(blurred, std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1));
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(ref[size_t(c)] - Channel(p, c)));
        }
    return worst;
}

} // namespace

TEST(GaussianBlur, MatchesDirectReference)
{
    // Sigmas on both sides of the switch to boxes, odd and even windows, and one beyond the 32-bit sums.
    const QImage src = NoiseImage(37, 23);
    const QImage blocks = MakeImage(40, 30, [](int x, int y) {
        return ((x / 6 + y / 5) % 2) ? Premul(255, 250, 20, 120) : Premul(90, 10, 80, 40);
    });
    for (TileMode tile : {TileMode::Clamp, TileMode::Decal})
        for (double sigma : {0.4, 1.0, 1.9, 2.0, 2.5, 3.7, 10.0, 40.0, 100.0, 150.0}) {
            const QImage out = GaussianBlur(src, float(sigma), float(sigma * 0.7), tile);
            ASSERT_EQ(out.size(), src.size());
            EXPECT_TRUE(IsValidPremultiplied(out)) << sigma;
            EXPECT_LE(MaxDifference(src, out, sigma, sigma * 0.7, tile, false), 1.0) << sigma << " tile " << int(tile);
            const QImage outBlocks = GaussianBlur(blocks, float(sigma), float(sigma), tile);
            EXPECT_TRUE(IsValidPremultiplied(outBlocks)) << sigma;
            EXPECT_LE(MaxDifference(blocks, outBlocks, sigma, sigma, tile, false), 1.0) << sigma << " tile " << int(tile);
        }
}

TEST(GaussianBlur, BoxesStayCloseToTheTrueGaussian)
{
    // A hard step from black to white, the hardest case for the approximation: the three boxes' windows are
    // whole pixels, so their spread is up to 6 % off the sigma; that costs at most 3 % of the step.
    const int W = 420;
    const QImage step = MakeImage(W, 3, [&](int x, int) { return x < W / 2 ? Premul(255, 0, 0, 0) : Premul(255, 255, 255, 255); });
    for (double sigma : {0.7, 1.5, 2.0, 2.3, 3.0, 5.0, 10.0, 25.0, 40.0, 100.0}) {
        const QImage out = GaussianBlur(step, float(sigma), 0, TileMode::Clamp);
        int r;
        const auto g = TrueGaussian(sigma, r);
        double worst = 0;
        for (int x = 0; x < W; ++x) {
            double ref = 0;
            for (int i = -r; i <= r; ++i)
                ref += g[size_t(i + r)] * (std::clamp(x + i, 0, W - 1) < W / 2 ? 0 : 255);
            worst = std::max(worst, std::abs(ref - qRed(Pixel(out, x, 1))));
        }
        EXPECT_LE(worst, sigma < 2 ? 1.0 : 0.03 * 255) << sigma;
    }
}

TEST(GaussianBlur, FlatColourAndEdges)
{
    const QRgb colour = Premul(200, 180, 90, 30);
    const QImage flat = MakeImage(31, 17, [&](int, int) { return colour; });
    for (float sigma : {0.5f, 1.5f, 2.0f, 6.0f, 60.0f, 300.0f}) {
        // Clamp: a flat picture stays exactly the same.
        EXPECT_TRUE(SamePixels(GaussianBlur(flat, sigma, sigma, TileMode::Clamp), flat)) << sigma;
        // Decal: the transparent outside pulls the border down, most at the corners.
        const QImage decal = GaussianBlur(flat, sigma, sigma, TileMode::Decal);
        EXPECT_TRUE(IsValidPremultiplied(decal));
        EXPECT_LE(MaxDifference(flat, decal, sigma, sigma, TileMode::Decal, false), 1.0) << sigma;
        EXPECT_LE(qAlpha(Pixel(decal, 0, 0)), qAlpha(Pixel(decal, 15, 0)));
        EXPECT_LT(qAlpha(Pixel(decal, 15, 0)), 200);
        if (sigma <= 2.0f) {
            EXPECT_EQ(Pixel(decal, 15, 8), colour) << sigma; // far enough inside
        }
    }
    // Opaque white gives the largest running sums, at the last sigmas summed in 32 bits and the first in 64.
    const QImage white = MakeImage(9, 300, [](int, int) { return 0xFFFFFFFFu; });
    for (float sigma : {107.9f, 108.3f, 500.0f})
        EXPECT_TRUE(SamePixels(GaussianBlur(white, sigma, sigma, TileMode::Clamp), white)) << sigma;
    // No blur asked, or nonsense sigmas: the picture itself.
    for (float sigma : {0.0f, -3.0f, std::nanf("")})
        EXPECT_TRUE(SamePixels(GaussianBlur(flat, sigma, sigma, TileMode::Decal), flat));
    EXPECT_TRUE(GaussianBlur(QImage(), 3, 3, TileMode::Clamp).isNull());
}

TEST(GaussianBlur, AlphaOnlyAndThinImages)
{
    // Black with varying alpha: colours stay 0, alpha is blurred like any channel.
    const QImage mask = MakeImage(29, 21, [](int x, int y) { return Premul((x * 37 + y * 11) % 256, 0, 0, 0); });
    for (float sigma : {1.0f, 7.0f}) {
        const QImage out = GaussianBlur(mask, sigma, sigma, TileMode::Decal);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(Pixel(out, x, y) & 0xFFFFFFu, 0u);
        EXPECT_LE(MaxDifference(mask, out, sigma, sigma, TileMode::Decal, false), 1.0);
    }
    // 1 × 1: clamping sees only the pixel itself; decal sees transparency around it.
    const QImage one = MakeImage(1, 1, [](int, int) { return Premul(255, 10, 200, 90); });
    for (float sigma : {0.8f, 3.0f, 120.0f}) {
        EXPECT_TRUE(SamePixels(GaussianBlur(one, sigma, sigma, TileMode::Clamp), one));
        const QImage decal = GaussianBlur(one, sigma, sigma, TileMode::Decal);
        EXPECT_LE(MaxDifference(one, decal, sigma, sigma, TileMode::Decal, false), 1.0);
    }
    // One pixel wide or high: the long axis blurs as in 1-D, the short one is left as it is under clamping.
    for (QSize size : {QSize(1, 40), QSize(40, 1)}) {
        const QImage thin = NoiseImage(size.width(), size.height(), 11);
        for (float sigma : {1.2f, 4.0f, 50.0f})
            for (TileMode tile : {TileMode::Clamp, TileMode::Decal}) {
                const QImage out = GaussianBlur(thin, sigma, sigma, tile);
                EXPECT_LE(MaxDifference(thin, out, sigma, sigma, tile, false), 1.0) << sigma;
            }
    }
}

TEST(GaussianBlur, OneThreadEqualsManyAndOtherFormats)
{
    const QImage noise = NoiseImage(53, 41); // 53 columns: the last vertical strip is partial
    for (float sigma : {1.3f, 9.0f, 140.0f})
        for (TileMode tile : {TileMode::Clamp, TileMode::Decal})
            ExpectSameOnAnyThreadCount([&] { return GaussianBlur(noise, sigma, sigma * 0.5f, tile); });
    // Any input format is converted first.
    const QImage rgb = noise.convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(SamePixels(GaussianBlur(rgb, 3, 3, TileMode::Clamp),
                           GaussianBlur(rgb.convertToFormat(kPixelFormat), 3, 3, TileMode::Clamp)));
    EXPECT_EQ(GaussianBlurReach(0), 0);
    EXPECT_EQ(GaussianBlurReach(1), 3);
    EXPECT_EQ(GaussianBlurReach(10), 27); // three centred boxes of 19
}

TEST(GaussianBlur, IntoAViewOrInPlaceGivesTheSameBytes)
{
    // The view is the inside of a larger picture: what lies around it must stay as it was.
    const QImage noise = NoiseImage(61, 47);
    const QRect inside(5, 3, 53, 41);
    const QImage part = noise.copy(inside);
    for (float sigma : {0.0f, 0.8f, 1.7f, 4.0f, 12.0f})
        for (TileMode tile : {TileMode::Clamp, TileMode::Decal}) {
            SCOPED_TRACE(testing::Message() << "sigma " << sigma << (tile == TileMode::Clamp ? " clamp" : " decal"));
            QImage whole = noise.copy();
            const PixelView view{whole.bits() + inside.y() * whole.bytesPerLine() + inside.x() * 4, whole.bytesPerLine(),
                                 inside.width(), inside.height()};
            ASSERT_TRUE(GaussianBlurInto(ConstPixelView{view.pixels, view.rowBytes, view.width, view.height}, view, sigma, sigma * 0.7f, tile));
            const QImage expected = GaussianBlur(part, sigma, sigma * 0.7f, tile);
            EXPECT_TRUE(SamePixels(whole.copy(inside), expected));
            // Into another picture.
            QImage other(part.size(), kPixelFormat);
            ASSERT_TRUE(GaussianBlurInto(PeekPixels(part), PixelView{other.bits(), other.bytesPerLine(), other.width(), other.height()},
                                         sigma, sigma * 0.7f, tile));
            EXPECT_TRUE(SamePixels(other, expected));
            QImage around = whole.copy(), expectedAround = noise.copy();
            for (QImage *image : {&around, &expectedAround}) {
                QPainter painter(image);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(inside, Qt::transparent);
            }
            EXPECT_TRUE(SamePixels(around, expectedAround));
            // Decal: the part inside the picture of the filter's blur, which is given room to spread.
            if (tile == TileMode::Decal && sigma > 0) {
                const FilteredImage spread = MakeBlurImageFilter(sigma, sigma * 0.7f, TileMode::Decal)->filter(part);
                EXPECT_TRUE(SamePixels(whole.copy(inside), spread.image.copy(QRect(-spread.topLeft, inside.size()))));
            }
        }
}

// ---- colour filters --------------------------------------------------------------------------------------------

namespace {

// Every valid premultiplied (alpha, colour) pair: pixel (x, y) has alpha y and colour bytes derived from x.
QImage AllPremultipliedPairs()
{
    return MakeImage(256, 256, [](int x, int a) {
        const int c = std::min(x, a);
        return quint32(a) << 24 | quint32(c) << 16 | quint32((c * 7) % (a + 1)) << 8 | quint32(a - c);
    });
}

} // namespace

TEST(ColourFilter, IdentityMatrixKeepsEveryPixel)
{
    const QImage all = AllPremultipliedPairs();
    ASSERT_TRUE(IsValidPremultiplied(all));
    EXPECT_TRUE(SamePixels(ApplyColourFilter(all, ColourFilter::Matrix(ColourMatrix())), all));
    // White modulation keeps every pixel too.
    EXPECT_TRUE(SamePixels(ApplyColourFilter(all, ColourFilter::BlendModulate(0xFFFFFFFF)), all));
}

TEST(ColourFilter, MatrixWorksOnUnpremultipliedColours)
{
    ColourMatrix doubleRed;
    doubleRed.m[0] = 2;
    struct Case {
        QRgb in, out;
    } cases[] = {
        {Premul(255, 60, 10, 20), Premul(255, 120, 10, 20)},
        {0x80320000u, 0x80640000u},                 // alpha 128, red 50 premultiplied: 0.39 doubled
        {0x80500000u, 0x80800000u},                 // red 80/128 doubled is above 1: limited to the alpha
        {0x00000000u, 0x00000000u},                 // transparent stays transparent
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColourFilter::Matrix(doubleRed).apply(c.in), c.out) << std::hex << c.in;

    // Grey by the saturation matrix: 0.213 × 200 + 0.715 × 100 = 114.1.
    EXPECT_EQ(ColourFilter::Matrix(ColourMatrix::Saturation(0)).apply(Premul(255, 200, 100, 0)), Premul(255, 114, 114, 114));

    // A luminance-to-alpha matrix makes white brushes from a dark-on-light sheet; the constant column acts on
    // transparent pixels too.
    ColourMatrix brush;
    brush.m = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.299f, -0.587f, -0.114f, 0, 1};
    const ColourFilter toBrush = ColourFilter::Matrix(brush);
    EXPECT_EQ(toBrush.apply(Premul(255, 255, 255, 255)), 0u);
    EXPECT_EQ(toBrush.apply(Premul(255, 0, 0, 0)), 0xFFFFFFFFu);
    EXPECT_EQ(toBrush.apply(Premul(255, 128, 128, 128)), 0x7F7F7F7Fu);
    EXPECT_EQ(toBrush.apply(0u), 0xFFFFFFFFu);

    // then() applies the first matrix, then the second.
    ColourMatrix brighter;
    brighter.m[4] = brighter.m[9] = brighter.m[14] = 0.1f;
    const ColourMatrix both = brighter.then(ColourMatrix::Saturation(1.5f));
    const QRgb p = Premul(255, 90, 140, 40);
    const QRgb stepwise = ColourFilter::Matrix(ColourMatrix::Saturation(1.5f)).apply(ColourFilter::Matrix(brighter).apply(p));
    const QRgb combined = ColourFilter::Matrix(both).apply(p);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(Channel(combined, c), Channel(stepwise, c), 1);
    EXPECT_TRUE(IsValidPremultiplied(ApplyColourFilter(AllPremultipliedPairs(), ColourFilter::Matrix(both))));
}

TEST(ColourFilter, BlendColourSourceInAndModulate)
{
    // Source-in: the colour (magenta at alpha 192) with the pixel's coverage; the pixel's colour is dropped.
    const ColourFilter magenta = ColourFilter::BlendSourceIn(0xC0FF00FF);
    EXPECT_EQ(magenta.apply(Premul(255, 10, 200, 30)), 0xC0C000C0u);
    EXPECT_EQ(magenta.apply(Premul(128, 10, 200, 30)), 0x60600060u); // 192 × 128 / 255 = 96.4
    EXPECT_EQ(magenta.apply(0u), 0u);
    EXPECT_EQ(ColourFilter::BlendSourceIn(0xFFFFFFFF).apply(Premul(77, 1, 2, 3)), 0x4D4D4D4Du);
    // Modulate: premultiplied channels multiplied, alpha included.
    const ColourFilter half = ColourFilter::BlendModulate(0xFF808080);
    EXPECT_EQ(half.apply(Premul(255, 200, 100, 50)), Premul(255, 100, 50, 25));
    EXPECT_EQ(ColourFilter::BlendModulate(0x80FF0000).apply(Premul(255, 200, 100, 50)), 0x80640000u);
    // Whole images agree with single pixels, in place or not, on any number of threads.
    const QImage all = AllPremultipliedPairs();
    for (const ColourFilter &f : {magenta, half, ColourFilter::Matrix(ColourMatrix::Saturation(2))}) {
        const QImage out = ApplyColourFilter(all, f);
        EXPECT_TRUE(IsValidPremultiplied(out));
        for (int y = 0; y < 256; y += 17)
            for (int x = 0; x < 256; x += 13)
                ASSERT_EQ(Pixel(out, x, y), f.apply(Pixel(all, x, y)));
        QImage inPlace = all;
        ApplyColourFilterInPlace(inPlace, f);
        EXPECT_TRUE(SamePixels(inPlace, out));
        EXPECT_EQ(Pixel(all, 200, 255), Pixel(AllPremultipliedPairs(), 200, 255)); // the shared original is untouched
        ExpectSameOnAnyThreadCount([&] { return ApplyColourFilter(all, f); });
    }
}

// ---- blend modes -----------------------------------------------------------------------------------------------

namespace {

double Luminosity(QRgb p)
{
    return 0.30 * qRed(p) + 0.59 * qGreen(p) + 0.11 * qBlue(p);
}

QImage Blended(const QImage &dst, const QImage &src, NonSeparableBlendMode mode, float opacity = 1, QPoint at = {})
{
    QImage out = dst.copy();
    DrawImageBlended(out, src, at, mode, opacity);
    return out;
}

} // namespace

TEST(BlendModes, ColorKeepsDestinationLuminosity)
{
    const QImage photo = MakeImage(24, 16, [](int x, int y) { return Premul(255, x * 10, y * 15, 255 - x * 7); });
    const QImage grey = MakeImage(24, 16, [](int x, int y) { return Premul(255, 40 + x * 5 + y, 40 + x * 5 + y, 40 + x * 5 + y); });
    // A grey source has no hue or saturation to give: the result is the destination's luminosity in grey.
    const QImage greyed = Blended(photo, grey, NonSeparableBlendMode::Color);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const QRgb p = Pixel(greyed, x, y);
            EXPECT_EQ(qAlpha(p), 255);
            EXPECT_NEAR(qRed(p), Luminosity(Pixel(photo, x, y)), 1.0);
            EXPECT_EQ(qRed(p), qGreen(p));
            EXPECT_EQ(qRed(p), qBlue(p));
        }
    // The other way round, a grey drawing coloured by the photo keeps the drawing's luminosity and takes the
    // photo's hue: where the photo is reddest, the result is too.
    const QImage coloured = Blended(grey, photo, NonSeparableBlendMode::Color);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const QRgb p = Pixel(coloured, x, y), src = Pixel(photo, x, y);
            EXPECT_NEAR(Luminosity(p), Luminosity(Pixel(grey, x, y)), 1.5);
            if (qRed(src) > qGreen(src) + 20 && qRed(src) > qBlue(src) + 20) {
                EXPECT_GT(qRed(p), qGreen(p));
                EXPECT_GT(qRed(p), qBlue(p));
            }
        }
    // Luminosity is Color with the roles swapped; a picture blended with itself is unchanged.
    const QImage swapped = Blended(photo, grey, NonSeparableBlendMode::Luminosity);
    const QImage self = Blended(photo, photo, NonSeparableBlendMode::Color);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(Channel(Pixel(swapped, x, y), c), Channel(Pixel(coloured, x, y), c), 1);
                EXPECT_NEAR(Channel(Pixel(self, x, y), c), Channel(Pixel(photo, x, y), c), 1);
            }
}

TEST(BlendModes, AlphaOpacityAndPlacement)
{
    const QImage dst = MakeImage(10, 8, [](int x, int) { return x < 5 ? Premul(255, 30, 60, 200) : 0u; });
    const QImage src = MakeImage(6, 6, [](int, int y) { return y < 3 ? Premul(255, 250, 10, 10) : 0u; });
    for (NonSeparableBlendMode mode : {NonSeparableBlendMode::Hue, NonSeparableBlendMode::Saturation,
                                       NonSeparableBlendMode::Color, NonSeparableBlendMode::Luminosity}) {
        const QImage out = Blended(dst, src, mode, 1, QPoint(2, -1));
        EXPECT_TRUE(IsValidPremultiplied(out));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool covered = x >= 2 && x < 8 && y < 2; // the opaque source rows that land on dst
                if (!covered) {
                    EXPECT_EQ(Pixel(out, x, y), Pixel(dst, x, y)) << x << "," << y;
                } else if (qAlpha(Pixel(dst, x, y)) == 0) {
                    EXPECT_EQ(Pixel(out, x, y), Premul(255, 250, 10, 10)); // nothing beneath: the source as it is
                }
            }
        // Half opacity lies halfway between the destination and the full blend.
        const QImage full = Blended(dst, src, mode, 1), half = Blended(dst, src, mode, 0.5f);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(Channel(Pixel(half, 1, 1), c), (Channel(Pixel(full, 1, 1), c) + Channel(Pixel(dst, 1, 1), c)) / 2.0, 1.0);
        EXPECT_TRUE(SamePixels(Blended(dst, src, mode, 0), dst));
    }
    const QImage big = NoiseImage(70, 50, 5), over = NoiseImage(70, 50, 9);
    ExpectSameOnAnyThreadCount([&] { return Blended(big, over, NonSeparableBlendMode::Color, 0.8f); });
}

// ---- nine-part drawing -----------------------------------------------------------------------------------------

TEST(NinePatch, CornersKeepTheirSizeAndPartsMeetWithoutSeams)
{
    // 9 × 9 picture in nine 3 × 3 parts, each its own opaque colour; the centre is (3, 3) to (5, 5).
    auto partColour = [](int i, int j) { return Premul(255, 20 + i * 80, 20 + j * 80, 100); };
    const QImage picture = MakeImage(9, 9, [&](int x, int y) { return partColour(x / 3, y / 3); });
    const QRect centre(3, 3, 3, 3);
    auto draw = [&](QSize canvas, QRectF dst) {
        QImage out(canvas, kPixelFormat);
        out.fill(0);
        QPainter painter(&out);
        DrawImageNine(painter, picture, centre, dst, false);
        return out;
    };
    const QImage out = draw({30, 20}, QRectF(0, 0, 30, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const int i = x < 3 ? 0 : (x < 27 ? 1 : 2), j = y < 3 ? 0 : (y < 17 ? 1 : 2);
            ASSERT_EQ(Pixel(out, x, y), partColour(i, j)) << x << "," << y;
        }
    // A fractional destination: every pixel whose centre lies inside is covered exactly once, by opaque parts.
    const QImage frac = draw({32, 24}, QRectF(0.5, 0.5, 29.3, 19.7));
    for (int y = 1; y < 20; ++y)
        for (int x = 1; x < 29; ++x)
            ASSERT_EQ(qAlpha(Pixel(frac, x, y)), 255) << x << "," << y;
    // Narrower than the two corners: they shrink in proportion and the centre disappears.
    const QImage small = draw({4, 4}, QRectF(0, 0, 4, 4));
    EXPECT_EQ(Pixel(small, 0, 0), partColour(0, 0));
    EXPECT_EQ(Pixel(small, 3, 0), partColour(2, 0));
    EXPECT_EQ(Pixel(small, 0, 3), partColour(0, 2));
    EXPECT_EQ(Pixel(small, 3, 3), partColour(2, 2));
    // A centre outside the picture: the whole picture stretched.
    const QImage whole = [&] {
        QImage o(18, 18, kPixelFormat);
        o.fill(0);
        QPainter painter(&o);
        DrawImageNine(painter, picture, QRect(20, 20, 4, 4), QRectF(0, 0, 18, 18), false);
        return o;
    }();
    EXPECT_EQ(Pixel(whole, 8, 8), partColour(1, 1));
    EXPECT_EQ(Pixel(whole, 17, 0), partColour(2, 0));
}

// ---- drop shadow and the filter chain --------------------------------------------------------------------------

TEST(DropShadow, ShadowLiesBehindAndAround)
{
    const QImage square = MakeImage(10, 10, [](int, int) { return Premul(255, 255, 255, 255); });
    // Hard shadow: the square's silhouette moved by (5, 5) in the colour, under the square.
    FilteredImage hard = ApplyDropShadow(square, {QPointF(5, 5), 0, 0, 0xFF000000});
    ASSERT_EQ(hard.image.size(), QSize(15, 15));
    EXPECT_EQ(hard.topLeft, QPoint(0, 0));
    EXPECT_EQ(Pixel(hard.image, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(hard.image, 12, 12), 0xFF000000u);
    EXPECT_EQ(Pixel(hard.image, 12, 2), 0u);
    // Soft shadow to the left and up, half transparent: it spreads beyond the square, so the picture grows on the
    // left and top, and it carries the square's whole coverage times the colour's alpha.
    const float sigma = 3;
    const FilteredImage soft = ApplyDropShadow(square, {QPointF(-30.4, -20.6), sigma, sigma, 0x80000000});
    const int reach = GaussianBlurReach(sigma);
    EXPECT_EQ(soft.topLeft, QPoint(-30 - reach, -21 - reach));
    EXPECT_EQ(soft.image.size(), QSize(30 + reach + 10, 21 + reach + 10));
    double mass = 0;
    for (int y = 0; y < soft.image.height(); ++y)
        for (int x = 0; x < soft.image.width(); ++x) {
            const QRgb p = Pixel(soft.image, x, y);
            if (x + soft.topLeft.x() >= 0 && y + soft.topLeft.y() >= 0) {
                EXPECT_EQ(p, 0xFFFFFFFFu); // the square itself, where its shadow does not reach
            } else {
                EXPECT_EQ(p & 0xFFFFFFu, 0u); // black
                mass += qAlpha(p);
            }
        }
    EXPECT_NEAR(mass, 100 * 128.0, 100 * 128.0 * 0.01);
    EXPECT_TRUE(ApplyDropShadow(QImage(), {}).image.isNull());
}

TEST(ImageFilter, ChainsApplyInOrderAndDrawInOneCall)
{
    const QImage photo = NoiseImage(40, 30, 21);
    const ColourMatrix grey = ColourMatrix::Saturation(0);
    const QImage greyed = ApplyColourFilter(photo, ColourFilter::Matrix(grey));

    // Colour matrix, then a decal blur: the picture grows by the blur's reach, and inside it equals the steps
    // done one by one.
    const ImageFilterPtr blur = MakeBlurImageFilter(4, 4, TileMode::Decal, MakeColourFilterImageFilter(ColourFilter::Matrix(grey)));
    const FilteredImage blurred = blur->filter(photo);
    const int r = GaussianBlurReach(4);
    EXPECT_EQ(blurred.topLeft, QPoint(-r, -r));
    ASSERT_EQ(blurred.image.size(), QSize(40 + 2 * r, 30 + 2 * r));
    EXPECT_TRUE(SamePixels(blurred.image.copy(r, r, 40, 30), GaussianBlur(greyed, 4, 4, TileMode::Decal)));

    // Colour matrix, then sharpening with clamped edges: same size, same as one by one.
    const MatrixConvolution sharpen = MatrixConvolution::Sharpen(0.6f, TileMode::Clamp, true);
    const FilteredImage sharp = MakeMatrixConvolutionImageFilter(sharpen, MakeColourFilterImageFilter(ColourFilter::Matrix(grey)))->filter(photo);
    EXPECT_EQ(sharp.topLeft, QPoint(0, 0));
    EXPECT_TRUE(SamePixels(sharp.image, ApplyMatrixConvolution(greyed, sharpen)));

    // Drawn in one call onto a same-size transparent surface: the part over the surface.
    QImage canvas(40, 30, kPixelFormat);
    canvas.fill(0);
    {
        QPainter painter(&canvas);
        DrawImageFiltered(painter, QPointF(0, 0), photo, blur.get());
    }
    EXPECT_TRUE(SamePixels(canvas, blurred.image.copy(r, r, 40, 30)));
    // No filter: the image as it is; the identity matrix changes nothing.
    canvas.fill(0);
    {
        QPainter painter(&canvas);
        DrawImageFiltered(painter, QPointF(0, 0), photo, nullptr);
    }
    EXPECT_TRUE(SamePixels(canvas, photo));
    EXPECT_TRUE(SamePixels(MakeColourFilterImageFilter(ColourFilter::Matrix(ColourMatrix()))->filter(photo).image, photo));
    // A drop shadow after a clamp blur: positions add up through the chain.
    const FilteredImage shadowed = MakeDropShadowImageFilter({QPointF(-3, 0), 0, 0, 0xFF000000}, MakeBlurImageFilter(1, 1, TileMode::Clamp))->filter(photo);
    EXPECT_EQ(shadowed.topLeft, QPoint(-3, 0));
    EXPECT_EQ(shadowed.image.size(), QSize(43, 30));
}
