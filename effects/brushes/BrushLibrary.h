#pragma once
// The brush library: cutting brush sheets (atlases of square cells laid out row by row, cell i in column
// i mod columns, row i div columns) into brush images, and each brush's orientation.
//
// Sheets are read as they are; every result is a raster image (premultiplied BGRA). Nothing is cached: each
// effect run prepares its own brushes from its own copy of the sheet.

#include "engine/SharedOps.h"

#include <QImage>
#include <cstdint>
#include <vector>

constexpr int kBrushCell = 256;        // cell side of the 8-column sheets
constexpr int kBrushSheetColumns = 8;

// True when a 256-cell brush image has a mark under its test points: alpha above 10 at x = 128 in at least one
// of the rows 64, 96, 128, 160, 192. Smaller images never pass.
bool BrushCellUsable(const QImage &cell);

// Oil pastel and Watercolor splashes: the usable cells of an 8-column sheet of 256 cells, in cell order; unusable
// cells leave no gap. Cutting stops at the first cell that does not fit inside the sheet. May be empty.
std::vector<QImage> CutBrushCells(const QImage &Sheet);

// Brush images with one orientation each (radians).
struct BrushSet {
    std::vector<QImage> PrecomputedBrushes;
    std::vector<float> BrushAngles;
};

// Impasto: exactly Count cells of an 8-column sheet, none tested or dropped. A cell outside the sheet gives a
// fully transparent brush. Each angle is AlphaOrientation of its brush. Count below 0 counts as 0.
BrushSet CutBrushCellsWithoutTest(const QImage &Sheet, int Count);

// Stochastic painting: the 38 cells (250 × 250, 5 per row) of an opaque sheet of dark marks on a light ground,
// turned into white brushes opaque where the sheet is dark (alpha = 1 − luminance), with their orientations and
// their pixels (premultiplied 0xAARRGGBB, 250 per row) for direct sampling.
struct LuminanceBrushSet {
    static constexpr int kCount = 38;
    static constexpr int kSide = 250;
    static constexpr int kColumns = 5;
    std::vector<QImage> PrecomputedBrushes;
    std::vector<float> BrushAngles;
    std::vector<std::vector<uint32_t>> BrushPixels;
};
LuminanceBrushSet MakeLuminanceBrushes(const QImage &Sheet);

// The direction (radians, from the x axis towards y, −π/2 … π/2) of the long axis of a brush's alpha mass, over
// the pixels with alpha ≥ AlphaFloor; 0 when that mass is below MinMass or the image is null.
inline float BrushOrientation(const QImage &Brush, int AlphaFloor, double MinMass)
{
    return AlphaOrientation(Brush, AlphaFloor, MinMass);
}

// Watercolor splashes' orientation rule: alpha floor 21, minimum mass 1000.
inline float SplashBrushOrientation(const QImage &Brush)
{
    return BrushOrientation(Brush, 21, 1000.0);
}
