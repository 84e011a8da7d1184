// Felt-tip pen: marker strokes multiplied over the paper, contour curves, and the source-alpha mask.

#include "SketchTestSupport.h"
#include "effects/sketch/FeltTipPen.h"

namespace {

using FeltTipRun = SketchRun;

} // namespace

TEST(FeltTipPen, MarkerColourAndGridSpacing)
{
    struct Case { QRgb in, out; };
    const Case cases[] = {
        {qRgba(100, 100, 100, 255), qRgba(100, 100, 100, 255)}, // grey: unchanged
        {qRgba(200, 100, 50, 255), qRgba(240, 100, 30, 255)},   // f = 40
        {qRgba(120, 80, 80, 255), qRgba(130, 75, 75, 255)},     // f = 10, both smallest channels lose 5
        {qRgba(60, 40, 25, 200), qRgba(60, 40, 25, 200)},       // a spread of exactly 35: f = 0
        {qRgba(250, 250, 10, 255), qRgba(255, 255, 0, 255)},    // capped at 255 and 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(BoostMarkerColor(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(MarkerGridSpacing(0), 13);
    EXPECT_EQ(MarkerGridSpacing(65), 5);
    EXPECT_EQ(MarkerGridSpacing(100), 1);
    EXPECT_EQ(MarkerGridSpacing(-20), 13);
}

TEST_F(FeltTipRun, ProgressCountsTheContourPassOnlyAboveTwo)
{
    // 60 rows, spacing 5: 5 edge-field reports (rows 10 … 50), 12 marker rows, and 2 contour reports (rows 20
    // and 40) when the contour pass runs; each pass's end is shown with 101.
    const QImage source = RampImage(40, 60);
    for (int p5 : {0, 2, 3, 40}) {
        document.previewPercents.clear();
        Run(&MarkerRenderingEffect, source, {65, 70, 30, 5, p5}, true);
        const bool contours = p5 > 2;
        const int total = 5 + 12 + (contours ? 2 : 0);
        std::vector<int> expected;
        for (int k = 1; k <= 17; ++k)
            expected.push_back(std::min(100, RoundHalfEven(double(k) / total * 100.0)));
        expected.push_back(101);
        if (contours) {
            expected.push_back(RoundHalfEven(18.0 / total * 100.0));
            expected.push_back(100);
            expected.push_back(101);
        }
        EXPECT_EQ(document.previewPercents, expected) << "P5 " << p5;
    }
}

TEST_F(FeltTipRun, WhiteSourceGivesBlankPaperAndTheMaskFollowsTheSourceAlpha)
{
    const QImage white = FlatImage(30, 20, 0xFFFFFFFFu);
    for (bool preview : {true, false})
        EXPECT_EQ(Run(&MarkerRenderingEffect, white, {65, 70, 30, 5, 40}, preview), white);

    // Transparent pixels read as black and start strokes, but the final mask removes whatever lies over them.
    QImage source = RampImage(30, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            if (x < 10)
                source.setPixel(x, y, 0);
            else if (x >= 20)
                source.setPixel(x, y, qRgba(60, 60, 60, 128));
    for (bool preview : {true, false}) {
        const QImage out = Run(&MarkerRenderingEffect, source, {65, 70, 30, 5, 40}, preview);
        EXPECT_TRUE(IsValidPremultiplied(out));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const int a = x < 10 ? 0 : (x < 20 ? 255 : 128);
                ASSERT_NEAR(qAlpha(out.pixel(x, y)), a, 1) << x << "," << y << (preview ? " preview" : " full");
            }
    }
}

TEST_F(FeltTipRun, PreviewOnWhiteFullRunOverThePictureUnlessErasing)
{
    const QImage red = FlatImage(24, 16, qRgb(200, 30, 30));
    document.openImage(red);
    document.FEraseBdChecked = false;
    const QImage white = FlatImage(24, 16, 0xFFFFFFFFu);
    EXPECT_EQ(Run(&MarkerRenderingEffect, white, {65, 70, 30, 5, 40}, true), white);
    EXPECT_EQ(Run(&MarkerRenderingEffect, white, {65, 70, 30, 5, 40}, false), red);
    document.FEraseBdChecked = true;
    EXPECT_EQ(Run(&MarkerRenderingEffect, white, {65, 70, 30, 5, 40}, false), white);
    // The bar is hidden at the end (here the hiding call arrives before the queued progress posts).
    EXPECT_NE(std::find(document.progressValues.begin(), document.progressValues.end(), 101), document.progressValues.end());
}

TEST_F(FeltTipRun, StrokesDarkenThePaperInTheSourceColours)
{
    // A dark red picture: every grid point starts a stroke; strokes multiply reddish colour onto white.
    const QImage source = FlatImage(60, 40, qRgb(120, 20, 20));
    const QImage out = Run(&MarkerRenderingEffect, source, {65, 70, 30, 20, 0}, true);
    int reddish = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb p = out.pixel(x, y);
            ASSERT_EQ(qAlpha(p), 255);
            reddish += qRed(p) > qGreen(p) + 30 && qGreen(p) == qBlue(p);
        }
    EXPECT_GT(reddish, 60 * 40 / 2);
    for (QSize size : {QSize(1, 1), QSize(1, 9), QSize(9, 1), QSize(2, 3), QSize(5, 5)})
        EXPECT_TRUE(IsValidPremultiplied(Run(&MarkerRenderingEffect, RampImage(size.width(), size.height()), {100, 70, 30, 100, 100}, false)));
}
