#pragma once
// Pieces Stochastic painting and Impasto share: the reduced copies of the source they decide on, and the cells of
// their edge-direction maps.

#include <QImage>
#include <cstdint>

// One cell of an edge-direction map.
struct TGradientInfo {
    float Angle = 0.0f;    // radians
    uint8_t Magnitude = 0;
};

// Src drawn into the whole of a new Width × Height raster with linear sampling on the nearest mipmap level
// (the level halved round(log2(reduction)) times, each halving a box filter), no paint, over transparent.
// Null for an unusable size or a null Src.
QImage DrawReducedLinearNearestMipmap(const QImage &Src, int Width, int Height);
