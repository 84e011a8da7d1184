#pragma once
// Gaussian blur image filter on premultiplied rasters, with a sigma per axis.
//
// Small sigmas (below 2) use the exact Gaussian kernel (radius 3 sigma); larger ones the usual approximation by
// three successive box blurs (windows from the sigma as image-filter standards define them), computed with
// integer running sums in one sweep, so the cost per pixel does not grow with sigma. Sigmas above
// kMaxBlurSigma act as kMaxBlurSigma. The result never has a colour above its alpha.

#include "engine/filters/TileMode.h"

#include <QImage>

constexpr float kMaxBlurSigma = 500.0f;

// A new image of src's size: src blurred with the given sigmas (≤ 0 leaves that axis alone). A null image
// gives a null image.
QImage GaussianBlur(const QImage &src, float sigmaX, float sigmaY, TileMode tileMode);

// How many pixels the blur of this sigma reaches to either side (0 for no blur): with Decal tiling the blurred
// picture spreads this far beyond the source.
int GaussianBlurReach(float sigma);
