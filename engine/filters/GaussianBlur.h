#pragma once
// Gaussian blur image filter on premultiplied rasters, with a sigma per axis.
//
// Small sigmas (below 2) use the exact Gaussian kernel (radius 3 sigma); larger ones the usual approximation by
// three successive box blurs (windows from the sigma as image-filter standards define them: they spread up to
// 6 % less than the sigma), computed with integer running sums in one sweep, so the cost per pixel does not grow
// with sigma. Sigmas above kMaxBlurSigma act as kMaxBlurSigma. Rows are spread over the thread pool with the
// same bytes as on one thread; the result never has a colour above its alpha.

#include "engine/Raster.h"
#include "engine/filters/TileMode.h"

#include <QImage>

constexpr float kMaxBlurSigma = 500.0f;

// A premultiplied ARGB32 image of src's size: src blurred with the given sigmas (≤ 0 leaves that axis alone;
// with neither axis blurred, src itself in that format). A null image gives a null image.
QImage GaussianBlur(const QImage &src, float sigmaX, float sigmaY, TileMode tileMode);

// The same blur of from's premultiplied ARGB32 pixels written into to, a view of the same size, which may be from itself (a blurred picture
// replacing its input): no picture-sized allocation, except for a copy when the blur is in place and the vertical
// sigma takes the exact kernel (below 2). With Decal tiling it also gives exactly the part inside the picture of
// a blur that was given room to spread. False, with to untouched, when the views differ in size or that copy
// cannot be had.
bool GaussianBlurInto(const ConstPixelView &from, const PixelView &to, float sigmaX, float sigmaY, TileMode tileMode);

// How many pixels the blur of this sigma reaches to either side (0 for no blur): with Decal tiling the blurred
// picture spreads this far beyond the source.
int GaussianBlurReach(float sigma);
