#pragma once
// Gaussian blur image filter on premultiplied rasters, with a sigma per axis.

#include <QImage>

// How pixels beyond the image's border are seen: Clamp repeats the border, Decal is transparent.
enum class TileMode { Clamp, Decal };

// A new image of src's size: src blurred with the given sigmas (≤ 0 leaves that axis alone).
QImage GaussianBlur(const QImage &src, float sigmaX, float sigmaY, TileMode tileMode);
