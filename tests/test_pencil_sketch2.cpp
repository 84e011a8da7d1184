// Pencil Sketch 2: strokes chosen among random candidates, edge darkening and the colour blend.

#include "SketchTestSupport.h"
#include "effects/sketch/PencilSketch2.h"

namespace {

using PencilSketch2Run = SketchRun;

double MeanDistanceToGrey(const QImage &drawing, const QImage &source)
{
    double sum = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb s = source.pixel(x, y);
            sum += std::abs(qGreen(drawing.pixel(x, y)) - (3 * qRed(s) + 6 * qGreen(s) + qBlue(s)) / 10);
        }
    return sum / (source.width() * source.height());
}

} // namespace

TEST(PencilSketch2, StepCountsAndBudgets)
{
    EXPECT_EQ(Pencil6StepCount(200, 200, 30, false), 701);
    EXPECT_EQ(Pencil6StepCount(1000, 1000, 30, false), 17501);
    EXPECT_EQ(Pencil6StepCount(225, 225, 30, true), 700); // previews: 20 × P3 + 100 whatever the size
    EXPECT_EQ(Pencil6StepCount(20, 20, 0, true), 100);
    struct Case { int w, l, B; };
    const Case cases[] = {
        {50, 0, 10},    // P5 = 0: (110 − w) div 6
        {3, 0, 4},      // below 5 percent: a quarter
        {50, 250, 540}, // P5 = 100: 9 × (110 − w)
        {50, 75, 20},
        {100, 128, 10},
        {100, 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Pencil6Budget(c.w, c.l), c.B) << "w " << c.w << " l " << c.l;
}

TEST_F(PencilSketch2Run, GreyStrokesApproachTheSource)
{
    const QImage source = RampImage(90, 70);
    const QImage out = Run(&Pencil6, source, {10, 40, 30, 0, 30}, true);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) {
            const QRgb p = out.pixel(x, y);
            ASSERT_TRUE(qAlpha(p) == 255 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }
    EXPECT_LT(MeanDistanceToGrey(out, source), 0.5 * MeanDistanceToGrey(FlatImage(90, 70, 0xFFFFFFFFu), source));

    // Full colour: the source's hue over the drawing's luminosity.
    const QImage coloured = Run(&Pencil6, source, {10, 40, 30, 100, 30}, true);
    int tinted = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            tinted += qRed(coloured.pixel(x, y)) != qBlue(coloured.pixel(x, y));
    EXPECT_GT(tinted, 90 * 70 / 2);
}

TEST_F(PencilSketch2Run, TransparencyIsDecidedByTheFirstPixels)
{
    // Rows 40 and below are transparent; the first 2001 pixels (rows 0 … 33) are opaque unless one is marked.
    for (bool marked : {false, true}) {
        QImage source = RampImage(60, 60);
        for (int y = 40; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                source.setPixel(x, y, 0);
        if (marked)
            source.setPixel(5, 0, qRgba(100, 100, 100, 200));
        const QImage out = Run(&Pencil6, source, {10, 40, 30, 0, 30}, true);
        for (int y = 40; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(out.pixel(x, y), marked ? 0u : 0xFFFFFFFFu) << x << "," << y;
    }
}

TEST_F(PencilSketch2Run, NarrowAndTinySourcesStayInside)
{
    for (QSize size : {QSize(1, 1), QSize(1, 9), QSize(9, 1), QSize(2, 2), QSize(2, 9), QSize(9, 2), QSize(3, 3)})
        for (bool preview : {true, false}) {
            const QImage out = Run(&Pencil6, RampImage(size.width(), size.height()), {10, 40, 5, 50, 30}, preview);
            EXPECT_EQ(out.size(), size);
            EXPECT_TRUE(IsValidPremultiplied(out));
        }
}

TEST_F(PencilSketch2Run, FullRunShowsTheDrawingAndHidesTheBar)
{
    // With the real clock a run this small makes no intermediate display that could arrive after the final one.
    SetEffectTickSourceForTesting(nullptr);
    document.openImage(RampImage(40, 30));
    const QImage out = Run(&Pencil6, document.FSkSourceImage, {10, 40, 30, 0, 30}, false);
    EXPECT_EQ(document.FSkImage, out); // the final display put the drawing on the canvas
    ASSERT_FALSE(document.progressValues.empty());
    EXPECT_EQ(document.progressValues.back(), 101);
    // Two runs draw different pictures: the generator is not reseeded.
    EXPECT_NE(Run(&Pencil6, document.FSkSourceImage, {10, 40, 30, 0, 30}, false), out);
}
