// Black & White: the adaptive threshold, the outline test and the simplification rounds.

#include "SketchTestSupport.h"
#include "effects/sketch/BlackAndWhite.h"

#include <random>

namespace {

// Returns true only when every red, green and blue value is exactly 0 or 255. Alpha is not
// checked, and an image with no pixels counts as true.
bool OnlyBlackAndWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            for (int c : {qRed(p), qGreen(p), qBlue(p)})
                if (c != 0 && c != 255)
                    return false;
        }
    return true;
}

using BlackAndWhiteRun = SketchRun;

} // namespace

TEST_F(BlackAndWhiteRun, UniformGreyFollowsTheThresholdFormula)
{
    // A uniform grey c: T = (5c + 2 (P4 − 50) + 192 − X) div 6 everywhere, and the outline test blackens the
    // whole picture when 6c < 5 (Y − 15). Sizes include one-pixel-wide and one-pixel-high pictures.
    struct Case { int c, p1, p2, p4; };
    const Case cases[] = {
        {128, 50, 50, 0}, {20, 50, 50, 0}, {40, 100, 50, 0}, {0, 0, 0, 100}, {255, 50, 100, 0},
        {100, 50, 100, 0}, {80, 0, 0, 50}, {10, 100, 0, 0}, {150, 20, 100, 100},
    };
    const QSize sizes[] = {{9, 7}, {1, 12}, {12, 1}, {1, 1}};
    for (const Case &k : cases) {
        // Percent settings become 0–255 levels. For example, P1 = 50 gives 127.5, which half-even
        // rounds to 128, and P2 = 100 gives exactly 255.
        const int X = RoundHalfEven(k.p1 * 2.55), Y = RoundHalfEven(k.p2 * 2.55);
        // Integer division truncates. For {128, 50, 50, 0}, X = 128 and T = (640 − 100 + 192 −
        // 128) / 6 = 604 / 6 = 100.
        const int T = (5 * k.c + 2 * (k.p4 - 50) + 192 - X) / 6;
        // A pixel is white only when the grey is above T and the outline test does not fire. For
        // {20, 50, 50, 0}, T = 64 / 6 = 10, so 20 > 10, but 120 < 5 × (128 − 15) = 565 blackens
        // it.
        const bool white = k.c > T && !(6 * k.c < 5 * (Y - 15));
        for (QSize size : sizes)
            for (bool preview : {true, false}) {
                // Every case runs at each size in both preview and full mode, and all eight runs
                // must give the same flat picture.
                const QImage out = Run(&blackandwhiteInk, FlatImage(size.width(), size.height(), Grey(k.c)),
                                       {k.p1, k.p2, 0, k.p4, 0}, preview);
                EXPECT_EQ(out, FlatImage(size.width(), size.height(), white ? 0xFFFFFFFFu : 0xFF000000u))
                    << "c " << k.c << " P1 " << k.p1 << " P2 " << k.p2 << " P4 " << k.p4 << " size " << size.width()
                    << "x" << size.height() << (preview ? " preview" : " full");
            }
    }
}

TEST_F(BlackAndWhiteRun, OnlyInkAndPaperWithTheSourceTransparencyKept)
{
    // A ramp with a fully transparent band and a half-transparent corner.
    QImage source = RampImage(61, 47);
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x) {
            // Columns 20 to 25 become fully transparent in every row. The two corners to the right
            // of x = 50 get low alpha at the bottom and alpha 60 at the top.
            if (x >= 20 && x < 26)
                source.setPixel(x, y, 0);
            else if (x > 50 && y > 40)
                source.setPixel(x, y, qRgba(5, 4, 3, 9)); // alpha below 10 counts as empty
            else if (x > 50 && y < 5)
                source.setPixel(x, y, qRgba(60, 60, 60, 60));
        }
    for (int p3 : {0, 40})
        for (bool preview : {true, false}) {
            const QImage out = Run(&blackandwhiteInk, source, {50, 50, p3, 0, 0}, preview);
            EXPECT_TRUE(OnlyBlackAndWhite(out));
            EXPECT_TRUE(IsValidPremultiplied(out));
            for (int y = 0; y < 47; ++y)
                for (int x = 0; x < 61; ++x) {
                    // Output alpha is all or nothing: a source alpha of 10 or more must come out
                    // 255, and anything lower must come out 0.
                    const int a = qAlpha(source.pixel(x, y)) >= 10 ? 255 : 0;
                    ASSERT_EQ(qAlpha(out.pixel(x, y)), a) << x << "," << y;
                    if (a == 0) {
                        // A transparent output pixel must be zero in every channel, as valid
                        // premultiplied data requires.
                        ASSERT_EQ(out.pixel(x, y), 0u);
                    }
                }
        }
}

TEST(BlackAndWhite, SimplifyRoundMatchesTheDirectWeightedSum)
{
    std::mt19937 random(7);
    for (QSize size : {QSize(23, 17), QSize(1, 9), QSize(9, 1), QSize(3, 2)}) {
        const int W = size.width(), H = size.height();
        std::vector<uint8_t> previous(size_t(W * H));
        for (uint8_t &v : previous)
            v = (random() % 3 == 0) ? 0 : 255;
        for (int N : {3, 64, 128, 200}) {
            // The weights over the 7×7 window add up to 175, so an all-white neighbourhood sums to
            // 44625. With N = 64, a white pixel turns black at a sum of 10240 or less, and a black
            // one turns white at 30560 or more.
            const int64_t Lo = 160 * N, Hi = 160 * (255 - N);
            std::vector<uint8_t> expected = previous;
            int64_t expectedChanged = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    int64_t Wsum = 0;
                    // The weight falls from 7 at the centre to 1 at the corners. Coordinates are
                    // clamped, so pixels at the border are repeated outside the picture.
                    for (int dy = -3; dy <= 3; ++dy)
                        for (int dx = -3; dx <= 3; ++dx)
                            Wsum += (7 - std::abs(dx) - std::abs(dy)) *
                                    previous[size_t(std::clamp(y + dy, 0, H - 1) * W + std::clamp(x + dx, 0, W - 1))];
                    const uint8_t p = previous[size_t(y * W + x)];
                    // Sums are read only from previous, so within one round every decision sees
                    // the round's unchanged input, never pixels flipped earlier in the same round.
                    if (p > 128 && Wsum <= Lo) {
                        expected[size_t(y * W + x)] = 0;
                        ++expectedChanged;
                    } else if (p <= 128 && Wsum >= Hi) {
                        expected[size_t(y * W + x)] = 255;
                        ++expectedChanged;
                    }
                }
            // Output starts equal to previous, so the comparison covers unchanged pixels as well
            // as flipped ones.
            std::vector<uint8_t> output = previous;
            EXPECT_EQ(BlackAndWhiteSimplifyRound(previous.data(), output.data(), W, H, Lo, Hi), expectedChanged);
            EXPECT_EQ(output, expected) << W << "x" << H << " N " << N;
        }
    }
}

TEST_F(BlackAndWhiteRun, ProgressAndSimplificationRounds)
{
    // At the strongest simplification every dark pixel turns white and most white ones black, so every round
    // changes many pixels and the rounds run to their count: 3 in a preview, 15 in a full run, each reporting
    // 60 + its share of 40. Without simplification the reports end with the two passes.
    std::mt19937 random(3);
    // Seeded random grey noise gives every run in this test the same picture.
    const QImage noise = PictureOf(40, 40, [&](int, int) { return Grey(int(random() % 256)); });
    auto expected = [](int R, std::initializer_list<int> last) {
        std::vector<int> v;
        // Each of the two passes reports every second row, scaled to 30 points. For example, y =
        // 20 in the first pass gives 15. Round k of R then reports 60 + k / R × 40, so with R = 3
        // the first round reports 73.
        for (int y = 0; y < 40; y += 2)
            v.push_back(RoundHalfEven(double(y) / 40.0 * 30.0));
        for (int y = 0; y < 40; y += 2)
            v.push_back(30 + RoundHalfEven(double(y) / 40.0 * 30.0));
        for (int k = 1; k <= R; ++k)
            v.push_back(60 + RoundHalfEven(double(k) / R * 40.0));
        v.insert(v.end(), last);
        return v;
    };

    Run(&blackandwhiteInk, noise, {50, 50, 0, 50, 0}, true);
    EXPECT_EQ(document.previewPercents, expected(0, {101}));
    // Reports build up across runs, so they are cleared before the next comparison.
    document.previewPercents.clear();
    Run(&blackandwhiteInk, noise, {50, 50, 100, 50, 0}, true);
    EXPECT_EQ(document.previewPercents, expected(3, {101}));

    Run(&blackandwhiteInk, noise, {50, 50, 0, 50, 0}, false);
    EXPECT_EQ(document.progressValues, expected(0, {100, 101}));
    document.progressValues.clear();
    Run(&blackandwhiteInk, noise, {50, 50, 100, 50, 0}, false);
    EXPECT_EQ(document.progressValues, expected(15, {100, 101}));
}

TEST_F(BlackAndWhiteRun, SimplificationChangesThePictureAndOnlyTheFullRunTakesTheMajority)
{
    std::mt19937 random(11);
    // A horizontal ramp of x × 5 with noise of ±30, clamped to 0–255, leaves many pixels near the
    // threshold for simplification to change.
    const QImage noise = PictureOf(50, 40, [&](int x, int) { return Grey(std::clamp(x * 5 + int(random() % 60) - 30, 0, 255)); });
    const QImage plain = Run(&blackandwhiteInk, noise, {60, 40, 0, 0, 0}, false);
    EXPECT_EQ(Run(&blackandwhiteInk, noise, {60, 40, 0, 0, 0}, true), plain); // P3 = 0: preview = full run
    const QImage previewSimplified = Run(&blackandwhiteInk, noise, {60, 40, 30, 0, 0}, true);
    const QImage fullSimplified = Run(&blackandwhiteInk, noise, {60, 40, 30, 0, 0}, false);
    EXPECT_NE(previewSimplified, plain);
    // With P3 = 30 the preview and the full run must give different pictures, since the preview
    // stops after fewer rounds.
    EXPECT_NE(fullSimplified, previewSimplified);
    EXPECT_TRUE(OnlyBlackAndWhite(fullSimplified));
}
