// Stippling: Atkinson error diffusion into black and white dots.

#include "SketchTestSupport.h"
#include "effects/sketch/Stippling.h"

namespace {

using StipplingRun = SketchRun;

// Output pixels are pure black or white, so a red value of 0 alone marks a black dot.
double BlackShare(const QImage &image)
{
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            black += qRed(image.pixel(x, y)) == 0;
    return double(black) / (image.width() * image.height());
}

} // namespace

TEST_F(StipplingRun, ThresholdZeroGivesWhitePaperWithTheAlphaKept)
{
    QImage source = RampImage(33, 21);
    // A fully transparent pixel and one with alpha 40 check that the source alpha is carried
    // through at both extremes.
    source.setPixel(3, 3, 0);
    source.setPixel(4, 3, qRgba(20, 10, 5, 40));
    for (bool preview : {true, false}) {
        const QImage out = Run(&ApplyStippling, source, {0, 0, 0, 0, 0}, preview);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 33; ++x) {
                const int a = qAlpha(source.pixel(x, y));
                // White premultiplied by the pixel's own alpha.
                ASSERT_EQ(out.pixel(x, y), qRgba(a, a, a, a)) << x << "," << y;
            }
    }
}

TEST_F(StipplingRun, UniformGreyGivesDotsWhoseShareGrowsWithDarkening)
{
    double last = -1.0;
    for (int p1 : {40, 60, 80, 100}) {
        // The threshold P1 rises, so more of the grey falls below it. The black share must grow
        // strictly and stay strictly between 0 and 1.
        const QImage out = Run(&ApplyStippling, FlatImage(64, 64, Grey(60)), {p1, 0, 0, 0, 0}, false);
        const double share = BlackShare(out);
        EXPECT_GT(share, last) << "P1 " << p1;
        EXPECT_GT(share, 0.0);
        EXPECT_LT(share, 1.0);
        last = share;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_TRUE(out.pixel(x, y) == 0xFF000000u || out.pixel(x, y) == 0xFFFFFFFFu);
    }
}

TEST_F(StipplingRun, OnePixelWideColumnPassesErrorOnlyDownwards)
{
    // Grey 26 (L ≈ 0.102) against T = 30 / 255 ≈ 0.1176: worked by hand with the diffusion to (x, y + 1) and
    // (x, y + 2) only.
    const int H = 8;
    std::vector<int> grey(H, 26);
    std::vector<int> expected(H);
    const float T = float(30.0 / 255.0);
    for (int y = 0; y < H; ++y) {
        // The weights add up to 1, so L is just grey / 255. For grey 26, L ≈ 0.102, which is below
        // T, so the pixel turns black and E ≈ 0.0127. That error lifts the next two rows to 29.
        const float L = float((0.299 * grey[y] + 0.587 * grey[y] + 0.114 * grey[y]) / 255.0);
        const float Q = L >= T ? 1.0f : 0.0f;
        expected[y] = int(Q * 255.0f);
        // The quantisation error is divided by 8, and the test hands that share to each of the two
        // rows below.
        const float E = float((double(L) - Q) / 8.0);
        for (int dy : {1, 2})
            if (y + dy < H) {
                const int g = grey[y + dy];
                const float v = std::clamp(float((0.299 * g + 0.587 * g + 0.114 * g) / 255.0) + E, 0.0f, 1.0f);
                grey[y + dy] = RoundHalfEven(v * 255.0f);
            }
    }
    // These guards make sure the worked column really mixes black and white dots, so the
    // comparison tests the diffusion.
    ASSERT_NE(std::count(expected.begin(), expected.end(), 255), 0);
    ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 0);
    const QImage out = Run(&ApplyStippling, FlatImage(1, H, Grey(26)), {30, 0, 0, 0, 0}, true);
    for (int y = 0; y < H; ++y)
        EXPECT_EQ(out.pixel(0, y), Grey(expected[y])) << y;
}

TEST_F(StipplingRun, ProgressEveryFiftyRowsThenTheEnd)
{
    const QImage source = RampImage(8, 120);
    Run(&ApplyStippling, source, {50, 0, 0, 0, 0}, false);
    // Progress is reported at rows 50 and 100 as a percentage of the last row index 119, which
    // gives 42 and 84, and then 101 at the end.
    EXPECT_EQ(document.progressValues, (std::vector<int>{0, RoundHalfEven(50.0 / 119 * 100), RoundHalfEven(100.0 / 119 * 100), 101}));
    Run(&ApplyStippling, source, {50, 0, 0, 0, 0}, true);
    EXPECT_EQ(document.previewPercents, (std::vector<int>{0, 42, 84, 101}));
    // Deterministic: a second run gives the same dots.
    EXPECT_EQ(Run(&ApplyStippling, source, {50, 0, 0, 0, 0}, true), Run(&ApplyStippling, source, {50, 0, 0, 0, 0}, true));
}
