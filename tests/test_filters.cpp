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
