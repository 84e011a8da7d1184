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

// The blurred channels of one pixel by direct 2-D summation.
std::array<double, 4> ReferenceBlur(const QImage &src, int x, int y, const std::vector<double> &kx, int rx,
                                    const std::vector<double> &ky, int ry, TileMode tile)
{
    std::array<double, 4> sum{0, 0, 0, 0};
    for (int j = -ry; j <= ry; ++j)
        for (int i = -rx; i <= rx; ++i) {
            int sx = x + i, sy = y + j;
            if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) {
                if (tile == TileMode::Decal)
                    continue;
                sx = std::clamp(sx, 0, src.width() - 1);
                sy = std::clamp(sy, 0, src.height() - 1);
            }
            const double w = kx[size_t(i + rx)] * ky[size_t(j + ry)];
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
        if (sigma <= 2.0f)
            EXPECT_EQ(Pixel(decal, 15, 8), colour) << sigma; // far enough inside
    }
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
