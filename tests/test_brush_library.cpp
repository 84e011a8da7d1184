// The brush library: cutting sheets into brushes, the luminance brushes and brush orientation.

#include "TestSupport.h"
#include "effects/brushes/BrushLibrary.h"
#include "engine/SharedOps.h"
#include "resources/U_repository.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A transparent sheet with a filled disc of radius 40 in each listed cell (8 columns of 256).
QImage SheetWithDiscs(int width, int height, std::initializer_list<int> cells, int alpha = 255)
{
    QImage sheet(width, height, kPixelFormat);
    sheet.fill(0u);
    QPainter painter(&sheet);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 60, 90, alpha));
    for (int i : cells)
        painter.drawEllipse(QPointF((i % 8) * 256 + 128, (i / 8) * 256 + 128), 40, 40);
    return sheet;
}

int AlphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST(BrushLibrary, CellTestPoints)
{
    struct Case {
        int x, y, alpha;
        bool usable;
    };
    const Case cases[] = {
        {128, 64, 11, true}, {128, 64, 10, false}, {128, 192, 255, true}, {128, 160, 40, true},
        {127, 128, 255, false}, {128, 100, 255, false}, {128, 200, 255, false},
    };
    for (const Case &c : cases) {
        QImage cell = FlatImage(256, 256, 0u);
        cell.setPixel(c.x, c.y, qRgba(0, 0, 0, c.alpha));
        EXPECT_EQ(BrushCellUsable(cell), c.usable) << c.x << "," << c.y << " alpha " << c.alpha;
    }
    EXPECT_FALSE(BrushCellUsable(QImage()));
    EXPECT_FALSE(BrushCellUsable(FlatImage(100, 100, 0xFFFFFFFFu)));
}

TEST(BrushLibrary, CutKeepsUsableCellsInOrderWithoutGaps)
{
    // Cells 0, 2 and 9 hold discs; cell 5 a faint disc under the threshold.
    QImage sheet = SheetWithDiscs(2048, 512, {0, 2, 9});
    {
        QPainter painter(&sheet);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawEllipse(QPointF(5 * 256 + 128, 128), 40, 40);
    }
    const std::vector<QImage> brushes = CutBrushCells(sheet);
    ASSERT_EQ(brushes.size(), 3u);
    for (const QImage &b : brushes) {
        EXPECT_EQ(b.size(), QSize(256, 256));
        EXPECT_EQ(b.format(), kPixelFormat);
        EXPECT_EQ(AlphaAt(b, 128, 128), 255);
        EXPECT_EQ(AlphaAt(b, 10, 10), 0);
    }
    // A sheet narrower than eight cells: cutting stops at the first cell that does not fit (row 1 never read).
    EXPECT_EQ(CutBrushCells(SheetWithDiscs(1000, 512, {0, 1, 2, 8})).size(), 3u);
    // A sheet lower than a cell has no cells.
    EXPECT_TRUE(CutBrushCells(SheetWithDiscs(2048, 255, {0})).empty());
    EXPECT_TRUE(CutBrushCells(QImage()).empty());
    // The built-in sheets.
    EXPECT_EQ(CutBrushCells(RepositoryPicture(QStringLiteral("PastelBrushes"))).size(), 12u);
    EXPECT_EQ(CutBrushCells(RepositoryPicture(QStringLiteral("WatercolorBrushes"))).size(), 20u);
}

TEST(BrushLibrary, CutWithoutTestKeepsEveryCell)
{
    // A horizontal bar in cell 0, a vertical bar in cell 1, nothing in cell 2.
    QImage sheet(2048, 256, kPixelFormat);
    sheet.fill(0u);
    {
        QPainter painter(&sheet);
        painter.fillRect(QRect(28, 118, 200, 20), QColor(0, 0, 0));
        painter.fillRect(QRect(256 + 118, 28, 20, 200), QColor(0, 0, 0));
    }
    const BrushSet set = CutBrushCellsWithoutTest(sheet, 10);
    ASSERT_EQ(set.PrecomputedBrushes.size(), 10u);
    ASSERT_EQ(set.BrushAngles.size(), 10u);
    EXPECT_NEAR(set.BrushAngles[0], 0.0, 1e-4);
    EXPECT_NEAR(std::abs(set.BrushAngles[1]), M_PI / 2, 1e-4);
    for (int i = 2; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.PrecomputedBrushes[size_t(i)].size(), QSize(256, 256)); // cells 8, 9 lie outside: transparent
        EXPECT_EQ(AlphaAt(set.PrecomputedBrushes[size_t(i)], 128, 128), 0);
        EXPECT_EQ(set.BrushAngles[size_t(i)], 0.0f);
    }
    EXPECT_TRUE(CutBrushCellsWithoutTest(sheet, -3).PrecomputedBrushes.empty());
    EXPECT_EQ(CutBrushCellsWithoutTest(RepositoryPicture(QStringLiteral("DefaultBrushes")), 40).PrecomputedBrushes.size(), 40u);
}

TEST(BrushLibrary, LuminanceBrushesAreWhiteAndOpaqueWhereTheSheetIsDark)
{
    QImage sheet(1250, 2000, kPixelFormat);
    sheet.fill(0xFFF0F0F0u);
    {
        QPainter painter(&sheet);
        painter.fillRect(QRect(2 * 250 + 75, 1 * 250 + 115, 100, 20), QColor(0, 0, 0)); // cell 7: a dark bar
    }
    const LuminanceBrushSet set = MakeLuminanceBrushes(sheet);
    ASSERT_EQ(set.PrecomputedBrushes.size(), 38u);
    ASSERT_EQ(set.BrushAngles.size(), 38u);
    ASSERT_EQ(set.BrushPixels.size(), 38u);
    const QImage &bar = set.PrecomputedBrushes[7];
    EXPECT_EQ(bar.size(), QSize(250, 250));
    EXPECT_EQ(bar.pixel(125, 125), 0xFFFFFFFFu);
    EXPECT_LE(AlphaAt(bar, 20, 20), 16); // light ground: 1 − 0.94
    EXPECT_NEAR(set.BrushAngles[7], 0.0, 0.01);
    EXPECT_EQ(set.BrushPixels[7][125 * 250 + 125], 0xFFFFFFFFu);
    EXPECT_EQ(set.BrushPixels[7][20 * 250 + 20], bar.pixel(20, 20));
    EXPECT_LE(AlphaAt(set.PrecomputedBrushes[0], 125, 125), 16);
    // Every pixel white at its own alpha (premultiplied).
    for (int y = 0; y < 250; y += 7)
        for (int x = 0; x < 250; x += 7) {
            const QRgb p = bar.pixel(x, y);
            EXPECT_EQ(qRed(p), qAlpha(p));
        }
    // The built-in sheet.
    const LuminanceBrushSet builtin = MakeLuminanceBrushes(RepositoryPicture(QStringLiteral("TemplateMatchingBrushes")));
    EXPECT_EQ(builtin.PrecomputedBrushes.size(), 38u);
    EXPECT_GT(AlphaAt(builtin.PrecomputedBrushes[0], 125, 125) + AlphaAt(builtin.PrecomputedBrushes[37], 125, 125), 0);
}

TEST(BrushLibrary, Orientation)
{
    // A diagonal bar.
    QImage diagonal = FlatImage(256, 256, 0u);
    {
        QPainter painter(&diagonal);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(128, 128);
        painter.rotate(45);
        painter.fillRect(QRectF(-100, -8, 200, 16), QColor(0, 0, 0));
    }
    EXPECT_NEAR(BrushOrientation(diagonal, 1, 1.0), M_PI / 4, 0.01);
    EXPECT_NEAR(SplashBrushOrientation(diagonal), M_PI / 4, 0.01);
    EXPECT_NEAR(BrushOrientation(diagonal, 1, 1.0), AlphaOrientation(diagonal), 1e-6);
    // The splash rule ignores alpha below 21 and needs a mass of 1000.
    QImage faint = FlatImage(256, 256, 0u);
    {
        QPainter painter(&faint);
        painter.fillRect(QRect(28, 28, 200, 10), QColor(0, 0, 0, 20));  // below the floor
        painter.fillRect(QRect(120, 100, 1, 3), QColor(0, 0, 0, 255)); // mass 765 < 1000
    }
    EXPECT_EQ(SplashBrushOrientation(faint), 0.0f);
    EXPECT_NEAR(BrushOrientation(faint, 1, 1.0), 0.0, 0.05); // the faint horizontal bar dominates
    EXPECT_EQ(SplashBrushOrientation(QImage()), 0.0f);
}
