/*
 * Turns brush-sheet images into lists of brush images, reading cells from a copy converted to the
 * engine's pixel format. One path keeps only cells that pass a centre-column alpha test. One cuts
 * a fixed count untested and measures each cell's orientation. One recolours a dark-on-light sheet
 * through a colour matrix, then resamples its cells and also exports their raw pixels.
 */
#include "effects/brushes/BrushLibrary.h"

#include "engine/Raster.h"
#include "engine/Resample.h"
#include "engine/SharedOps.h"
#include "engine/filters/ColourFilter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Cell (column c, row r) of a sheet as its own 256 × 256 raster, transparent where it lies outside the sheet.
QImage CutCell(const QImage &sheet, int c, int r, int side)
{
    // The fill leaves every pixel the copy does not reach transparent, which is how a cell hanging
    // past the sheet's edge comes out.
    QImage cell(side, side, kPixelFormat);
    cell.fill(0u);
    CopyImageRegionToBitmap(sheet, cell, c * side, r * side);
    return cell;
}

} // namespace

bool BrushCellUsable(const QImage &cell)
{
    const QImage image = InPixelFormat(cell);
    const ConstPixelView view = PeekPixels(image);
    // A view that is null or 128 pixels wide or narrower fails at once, since the test column x =
    // 128 would be out of range.
    if (!view || view.width <= 128)
        return false;
    // Alpha is the top byte of each 32-bit pixel, and test rows at or past the image's height are
    // skipped rather than read.
    for (int y : {64, 96, 128, 160, 192})
        if (y < view.height && (view.row32(y)[128] >> 24) > 10)
            return true;
    return false;
}

std::vector<QImage> CutBrushCells(const QImage &Sheet)
{
    std::vector<QImage> brushes;
    const QImage sheet = InPixelFormat(Sheet);
    if (sheet.isNull())
        return brushes;
    // Only whole rows of cells count. For example, a 1024 × 512 sheet gives count 16, but cell 4
    // would need x up to 1280, so the loop stops after the four cells of the first row and never
    // cuts the second row.
    const int count = (sheet.height() / kBrushCell) * kBrushSheetColumns;
    for (int k = 0; k < count; ++k) {
        const int c = k % kBrushSheetColumns, r = k / kBrushSheetColumns;
        if ((c + 1) * kBrushCell > sheet.width() || (r + 1) * kBrushCell > sheet.height())
            break;
        QImage cell = CutCell(sheet, c, r, kBrushCell);
        if (BrushCellUsable(cell))
            brushes.push_back(std::move(cell));
    }
    return brushes;
}

BrushSet CutBrushCellsWithoutTest(const QImage &Sheet, int Count)
{
    BrushSet set;
    const QImage sheet = InPixelFormat(Sheet);
    Count = std::max(Count, 0);
    set.PrecomputedBrushes.reserve(size_t(Count));
    set.BrushAngles.reserve(size_t(Count));
    for (int i = 0; i < Count; ++i) {
        QImage cell = CutCell(sheet, i % kBrushSheetColumns, i / kBrushSheetColumns, kBrushCell);
        // The angle is taken before the cell is moved into the set, so both vectors stay
        // index-aligned.
        set.BrushAngles.push_back(AlphaOrientation(cell));
        set.PrecomputedBrushes.push_back(std::move(cell));
    }
    return set;
}

LuminanceBrushSet MakeLuminanceBrushes(const QImage &Sheet)
{
    LuminanceBrushSet set;
    constexpr int side = LuminanceBrushSet::kSide;
    // White everywhere, opaque where the sheet is dark.
    ColourMatrix m;
    // Each colour row outputs only its constant term, making every brush white. The alpha row
    // gives one minus the Rec. 601 luminance, so black marks turn opaque and the light ground
    // transparent.
    m.m = {0, 0, 0, 0, 1, //
           0, 0, 0, 0, 1, //
           0, 0, 0, 0, 1, //
           -0.299f, -0.587f, -0.114f, 0, 1};
    const QImage sheet = Sheet.isNull() ? QImage() : ApplyColourFilter(Sheet, ColourFilter::Matrix(m));
    for (int i = 0; i < LuminanceBrushSet::kCount; ++i) {
        const int c = i % LuminanceBrushSet::kColumns, r = i / LuminanceBrushSet::kColumns;
        QImage brush(side, side, kPixelFormat);
        brush.fill(0u);
        // With a null sheet the brush stays fully transparent, yet every one of the kCount slots
        // is still filled.
        if (!sheet.isNull())
            DrawImageRectHighQuality(brush, sheet, QRectF(c * side, r * side, side, side), QRectF(0, 0, side, side));
        set.BrushAngles.push_back(AlphaOrientation(brush));
        std::vector<uint32_t> pixels(size_t(side) * side);
        const ConstPixelView view = PeekPixels(brush);
        for (int y = 0; y < side; ++y)
            std::copy_n(view.row32(y), side, pixels.begin() + ptrdiff_t(y) * side);
        set.BrushPixels.push_back(std::move(pixels));
        set.PrecomputedBrushes.push_back(std::move(brush));
    }
    return set;
}

