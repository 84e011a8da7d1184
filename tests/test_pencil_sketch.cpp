// Pencil Sketch 1: hatching from the tone texture and edge lines on the picture turned by 30 degrees.

#include "SketchTestSupport.h"
#include "effects/sketch/PencilSketch.h"

namespace {

using PencilSketchRun = SketchRun;

} // namespace

TEST(PencilSketch, RotatedCanvasSize)
{
    EXPECT_EQ(PencilSketchRotatedSize(100, 100), QSize(137, 137));
    EXPECT_EQ(PencilSketchRotatedSize(1, 1), QSize(2, 2));
    EXPECT_EQ(PencilSketchRotatedSize(2, 2), QSize(3, 3));
    EXPECT_EQ(PencilSketchRotatedSize(200, 100), QSize(224, 187));
}

TEST_F(PencilSketchRun, CentreOfAFlatPictureFollowsTheArithmetic)
{
    // In the middle of a flat picture every neighbour equals the centre, so the two turns give back the pixel the
    // row loop wrote. P1 = 0 makes every pixel an edge pixel (no texture, no random effect on the colour);
    // a black source makes the hatching shift independent of the flag F.
    QImage uniformTexture(8, 8, kPixelFormat);
    uniformTexture.fill(Grey(100));
    struct Case { QRgb source; int p[5]; bool texture; QRgb expected; };
    const Case cases[] = {
        {qRgb(200, 100, 50), {0, 50, 65, 5, 80}, true, qRgb(238, 158, 118)},
        {qRgb(200, 100, 50), {0, 50, 65, 5, 0}, true, qRgb(171, 171, 171)},   // P5 = 0: grey
        {qRgb(200, 100, 50), {0, 0, 65, 5, 100}, true, qRgb(255, 255, 255)},
        {qRgb(0, 0, 0), {20, 50, 100, 0, 80}, true, qRgb(156, 156, 156)},     // hatching: 0 − 100 + 2 × 128
        {qRgb(0, 0, 0), {20, 50, 100, 0, 80}, false, qRgb(128, 128, 128)},    // no texture: texels of 128
    };
    for (const Case &c : cases) {
        document.setResourcePicture(QStringLiteral("PencilTexture"), c.texture ? uniformTexture : QImage());
        for (bool preview : {true, false}) {
            const QImage out = Run(&PencilSketch, FlatImage(40, 40, c.source), {c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]}, preview);
            EXPECT_EQ(out.pixel(20, 20), c.expected) << std::hex << c.source << " P1 " << std::dec << c.p[0];
        }
    }
}

TEST_F(PencilSketchRun, TinySourcesAndGreyAndTransparency)
{
    // A 1 × 1 source leaves the row loop empty: a transparent result. 2 × 2 has one working pixel.
    EXPECT_EQ(Run(&PencilSketch, FlatImage(1, 1, Grey(90)), {20, 50, 65, 5, 80}, false), FlatImage(1, 1, 0));
    const QImage two = Run(&PencilSketch, FlatImage(2, 2, Grey(90)), {20, 50, 65, 5, 80}, true);
    EXPECT_TRUE(IsValidPremultiplied(two));

    // Left third transparent, right third half transparent (alpha 128), on a ramp.
    QImage source = RampImage(90, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            const QRgb p = source.pixel(x, y);
            if (x < 30)
                source.setPixel(x, y, 0);
            else if (x >= 60)
                source.setPixel(x, y, qRgba(qRed(p) / 2, qGreen(p) / 2, qBlue(p) / 2, 128));
        }
    const QImage grey = Run(&PencilSketch, source, {20, 50, 65, 5, 0}, false);
    const QImage colour = Run(&PencilSketch, source, {20, 50, 65, 5, 80}, false);
    EXPECT_TRUE(IsValidPremultiplied(colour));
    bool someColour = false;
    for (int y = 5; y < 55; ++y)
        for (int x = 0; x < 90; ++x) {
            const QRgb g = grey.pixel(x, y), c = colour.pixel(x, y);
            EXPECT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g)) << x << "," << y;
            someColour = someColour || qRed(c) != qBlue(c);
            if (x < 27) {
                EXPECT_EQ(c, 0u) << x << "," << y;
            } else if (x > 34 && x < 56) {
                EXPECT_EQ(qAlpha(c), 255) << x << "," << y;
            } else if (x > 64 && x < 85) {
                EXPECT_NEAR(qAlpha(c), 128, 2) << x << "," << y;
            }
        }
    EXPECT_TRUE(someColour);
}

TEST_F(PencilSketchRun, EdgeThresholdZeroIgnoresTheTexture)
{
    QImage stripes(8, 8, kPixelFormat);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            stripes.setPixel(x, y, Grey((x * 37) & 255));
    const QImage source = RampImage(50, 40);
    document.setResourcePicture(QStringLiteral("PencilTexture"), stripes);
    const QImage withStripes = Run(&PencilSketch, source, {0, 30, 65, 5, 80}, true);
    const QImage hatchedStripes = Run(&PencilSketch, source, {255, 30, 65, 5, 80}, true);
    document.setResourcePicture(QStringLiteral("PencilTexture"), QImage());
    EXPECT_EQ(Run(&PencilSketch, source, {0, 30, 65, 5, 80}, true), withStripes);
    EXPECT_NE(Run(&PencilSketch, source, {255, 30, 65, 5, 80}, true), hatchedStripes);
}

TEST_F(PencilSketchRun, DeterministicWithProgressEveryTwoHundredRows)
{
    const QImage source = RampImage(300, 420); // turned: 470 × 514, progress at rows 200 and 400
    const QSize turned = PencilSketchRotatedSize(300, 420);
    ASSERT_EQ(turned.height(), 514);
    RandomSeed = 5;
    const QImage first = Run(&PencilSketch, source, {20, 50, 65, 5, 80}, false);
    RandomInt(1000); // whatever was drawn in between
    const QImage second = Run(&PencilSketch, source, {20, 50, 65, 5, 80}, false);
    EXPECT_EQ(first, second);
    auto at = [&](int y) { return RoundHalfEven(double(y * 90) / double(turned.height()) + 5.0); };
    EXPECT_EQ(document.progressValues, (std::vector<int>{5, at(200), at(400), 101, 5, at(200), at(400), 101}));
    Run(&PencilSketch, source, {20, 50, 65, 5, 80}, true);
    EXPECT_EQ(document.previewPercents, (std::vector<int>{at(200), at(400), 101}));
}
