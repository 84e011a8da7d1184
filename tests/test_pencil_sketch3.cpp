// Pencil Sketch 3: random pencil walks toward the source's tone, the contrast pre-pass and the colour tint.

#include "SketchTestSupport.h"
#include "effects/sketch/PencilSketch3.h"

namespace {

using PencilSketch3Run = SketchRun;

// The generator's arithmetic, on a copy of its state.
struct Lcg {
    uint32_t state;
    uint32_t step() { return state = state * 134775813u + 1u; }
    int draw(uint32_t n) { return int((uint64_t(step()) * n) >> 32); }
};

} // namespace

TEST(PencilSketch3, WalkCounts)
{
    EXPECT_EQ(DynamicPencilWalkCount(225, 225, 20), 7720);
    EXPECT_EQ(DynamicPencilWalkCount(200, 200, 20), 6100); // 100 × 51 + 1000
    EXPECT_EQ(DynamicPencilWalkCount(200, 200, 100), 26500);
    EXPECT_EQ(DynamicPencilWalkCount(8000, 200, 20), 6100 * 35); // wider than 7000 counts as 7000
    EXPECT_EQ(DynamicPencilWalkCount(20, 20, 0), 10);
}

TEST_F(PencilSketch3Run, LightStartsDarkenOnePixelAndBlackStartsWalkFortySteps)
{
    // Grey 250 (sum 750): energy (768 − 750) div 64 = 0, so each of the 11 walks darkens its start pixel once,
    // by Z = (765 − 750) div 14 = 1: 255 × 254 div 256 = 253.
    const QImage light = Run(&DynamicPencil, FlatImage(20, 20, Grey(250)), {0, 80, 30, 0, 0}, true);
    int darkened = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const QRgb p = light.pixel(x, y);
            if (p != 0xFFFFFFFFu) {
                ++darkened;
                EXPECT_TRUE(x >= 1 && x <= 18 && y >= 1 && y <= 18) << x << "," << y;
                EXPECT_GE(qRed(p), 249);
            }
        }
    EXPECT_GE(darkened, 1);
    EXPECT_LE(darkened, 11);

    // Black: energy 12 decaying by 0.836 lasts 40 steps. Flat walks draw, per walk, the start (two
    // coordinates and the test value, again while it is 0), two draws for the direction, and per step one
    // RandomInt(100) and one wobble RandomFloat.
    RandomSeed = 77;
    Lcg expected{77};
    for (int walk = 0; walk <= 10; ++walk) {
        for (;;) {
            expected.draw(20), expected.draw(20);
            if (expected.draw(255) > 0)
                break;
        }
        expected.draw(100), expected.draw(100);
        for (int step = 0; step < 40; ++step)
            expected.draw(100), expected.step();
    }
    const QImage dark = Run(&DynamicPencil, FlatImage(20, 20, Grey(0)), {0, 80, 30, 0, 0}, true);
    EXPECT_EQ(RandomSeed.load(), expected.state);
    int walked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            walked += dark.pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(walked, 40); // the walks cover far more than their start pixels
}

TEST_F(PencilSketch3Run, NoStartPixelEndsWithWhitePaper)
{
    // White or fully transparent pictures have no acceptable start pixel; nor have pictures below 3 pixels.
    struct Case { QImage source; QRgb expected; };
    const Case cases[] = {
        {FlatImage(60, 40, 0xFFFFFFFFu), 0xFFFFFFFFu},
        {FlatImage(60, 40, 0u), 0u},
        {FlatImage(1, 1, Grey(0)), 0xFFFFFFFFu},
        {FlatImage(2, 9, Grey(0)), 0xFFFFFFFFu},
        {FlatImage(9, 2, Grey(0)), 0xFFFFFFFFu},
    };
    for (const Case &c : cases)
        for (bool preview : {true, false})
            EXPECT_EQ(Run(&DynamicPencil, c.source, {20, 80, 30, 25, 50}, preview),
                      FlatImage(c.source.width(), c.source.height(), c.expected))
                << c.source.width() << "x" << c.source.height();
}

TEST_F(PencilSketch3Run, GreyUnlessTintedAndTransparencyKept)
{
    QImage source = RampImage(70, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 10; ++x)
            source.setPixel(x, y, x < 5 ? 0u : qRgba(40, 20, 10, 100));
    const QImage grey = Run(&DynamicPencil, source, {20, 80, 30, 25, 0}, true);
    const QImage tinted = Run(&DynamicPencil, source, {20, 80, 30, 0, 100}, true);
    int coloured = 0, drawn = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x) {
            const QRgb g = grey.pixel(x, y), t = tinted.pixel(x, y);
            ASSERT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g)) << x << "," << y;
            ASSERT_EQ(qAlpha(g), x < 5 ? 0 : (x < 10 ? 100 : 255));
            ASSERT_EQ(qAlpha(t), qAlpha(g));
            drawn += qAlpha(g) == 255 && qRed(g) < 200;
            coloured += qRed(t) != qBlue(t);
        }
    EXPECT_TRUE(IsValidPremultiplied(grey));
    EXPECT_TRUE(IsValidPremultiplied(tinted));
    EXPECT_GT(drawn, 70 * 50 / 4);
    EXPECT_GT(coloured, 70 * 50 / 4);
}

TEST_F(PencilSketch3Run, FullRunReportsProgressAndShowsTheDrawing)
{
    document.openImage(RampImage(60, 60));
    const QImage out = Run(&DynamicPencil, document.FSkSourceImage, {20, 80, 30, 25, 0}, false);
    // maxi = 6100 × 0.09 = 549, every 27 walks: 0, 27, … , 540 and the last; every fourth shows the drawing.
    ASSERT_GE(document.progressValues.size(), 3u);
    EXPECT_EQ(document.progressValues.front(), 0);
    EXPECT_EQ(document.progressValues.back(), 101);
    EXPECT_EQ(document.progressValues[document.progressValues.size() - 2], 100);
    EXPECT_NE(document.FSkImage, document.FSkSourceImage); // an intermediate drawing reached the canvas
    EXPECT_TRUE(IsValidPremultiplied(out));
}
