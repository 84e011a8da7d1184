/*
 * Checks the image halving used for far-out zoom, and the canvas rendition that draws a wanted
 * region of a picture at a given scale, reports in region the area it covers, and hands back its
 * cached image for a pan inside that area.
 */
#include "TestSupport.h"

#include "app/core/CanvasRendition.h"

#include <gtest/gtest.h>

TEST(CanvasRendition, HalvingAveragesBlocksAndRepeatsTheLastOddRowAndColumn)
{
    QImage image(3, 3, kPixelFormat);
    image.fill(qRgba(0, 0, 0, 255));
    image.setPixel(0, 0, qRgba(200, 100, 4, 255));
    image.setPixel(2, 2, qRgba(40, 40, 40, 255));
    // Each output pixel averages a 2x2 block: (0,0) gets (200+0+0+0)/4 = 50, 100/4 = 25 and 4/4 =
    // 1. The odd third row and column are repeated, so (1,1) averages four copies of (40,40,40).
    const QImage half = HalveImage(image);
    ASSERT_EQ(half.size(), QSize(2, 2));
    EXPECT_EQ(half.pixel(0, 0), qRgba(50, 25, 1, 255));
    EXPECT_EQ(half.pixel(1, 1), qRgba(40, 40, 40, 255));
    EXPECT_EQ(half.pixel(1, 0), qRgba(0, 0, 0, 255));
    // Odd sizes round up, so 7x5 halves to 4x3, and a flat colour comes through unchanged.
    EXPECT_EQ(HalveImage(FlatImage(7, 5, qRgba(30, 60, 90, 255))), FlatImage(4, 3, qRgba(30, 60, 90, 255)));
}

TEST(CanvasRendition, FarOutZoomKeepsFlatColourAndReusesTheRendition)
{
    const QImage picture = FlatImage(4000, 3000, qRgba(10, 120, 240, 255));
    CanvasRendition rendition;
    QRect region;
    const QRect wanted(0, 0, 400, 300);
    const QImage first = rendition.render(picture, 0.1, 0.1, wanted, &region);
    EXPECT_TRUE(region.contains(wanted));
    EXPECT_EQ(first.size(), region.size());
    for (const QPoint p : {QPoint(0, 0), QPoint(200, 150), QPoint(399, 299)})
        EXPECT_EQ(first.pixel(p - region.topLeft()), qRgba(10, 120, 240, 255));
    // A pan inside the margin draws from the same pixels; another zoom makes new ones.
    QRect again;
    // An equal cacheKey means the very image data from the first call is returned, not a fresh
    // copy with equal pixels.
    EXPECT_EQ(rendition.render(picture, 0.1, 0.1, wanted.translated(-5, 0).intersected(wanted), &again).cacheKey(), first.cacheKey());
    EXPECT_NE(rendition.render(picture, 0.11, 0.11, wanted, &again).cacheKey(), first.cacheKey());
    // An empty wanted rectangle gives a null image.
    EXPECT_TRUE(rendition.render(picture, 0.1, 0.1, QRect(), &again).isNull());
}

TEST(CanvasRendition, HundredPercentShowsThePixelsThemselves)
{
    const QImage picture = RampImage(300, 200);
    CanvasRendition rendition;
    QRect region;
    const QImage pixels = rendition.render(picture, 1.0, 1.0, QRect(100, 50, 80, 60), &region);
    ASSERT_FALSE(pixels.isNull());
    // At scale 1 the result is the picture's own pixels over the reported region, which may be
    // larger than the 80x60 asked for.
    EXPECT_EQ(pixels, picture.copy(region));
}
