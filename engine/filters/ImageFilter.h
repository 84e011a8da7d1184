#pragma once
// Image filters that can be chained and applied while an image is drawn (a paint's image filter): a filter
// takes an optional input filter, which runs first, so "colour matrix, then blur" is
// MakeBlurImageFilter(s, s, TileMode::Decal, MakeColourFilterImageFilter(ColourFilter::Matrix(m))).
//
// A filter may make its picture larger than its input (a Decal blur spreads out, a drop shadow adds its shadow):
// the result carries the position of its top-left pixel relative to the input's.

#include "engine/filters/ColourFilter.h"
#include "engine/filters/MatrixConvolution.h"
#include "engine/filters/TileMode.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <memory>

class QPainter;
struct DropShadow;

struct FilteredImage {
    QImage image;     // premultiplied ARGB32; null when the input was null
    QPoint topLeft;   // where the image's top-left pixel lies, in the input image's pixel coordinates
};

class ImageFilter;
using ImageFilterPtr = std::shared_ptr<const ImageFilter>;

class ImageFilter {
public:
    virtual ~ImageFilter() = default;
    // The input filter's result (or image itself), filtered by this filter.
    FilteredImage filter(const QImage &image) const;

protected:
    explicit ImageFilter(ImageFilterPtr input) : m_input(std::move(input)) {}
    virtual FilteredImage onFilter(const QImage &image) const = 0;

private:
    ImageFilterPtr m_input;
};

// Every pixel through a colour filter; same size.
ImageFilterPtr MakeColourFilterImageFilter(const ColourFilter &filter, ImageFilterPtr input = {});
// Gaussian blur (see GaussianBlur): with Clamp the result keeps the input's size, with Decal it grows by the
// blur's reach on every side.
ImageFilterPtr MakeBlurImageFilter(float sigmaX, float sigmaY, TileMode tileMode, ImageFilterPtr input = {});
// 3 × 3 matrix convolution (see MatrixConvolution); same size.
ImageFilterPtr MakeMatrixConvolutionImageFilter(const MatrixConvolution &convolution, ImageFilterPtr input = {});
// The input over its drop shadow (see DropShadow); grows to hold the shadow.
ImageFilterPtr MakeDropShadowImageFilter(const DropShadow &shadow, ImageFilterPtr input = {});

// Draws image with its top-left corner at `at` through the filter (none: the image as it is), with the painter's
// composition mode, opacity, transform and clip. The filter works in the image's own pixels.
void DrawImageFiltered(QPainter &painter, const QPointF &at, const QImage &image, const ImageFilter *filter);
