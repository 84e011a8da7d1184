/*
 * Builds the chainable image filters behind the factory functions and runs a chain. filter() first
 * runs the input filter, then this filter's onFilter on that result, and adds the input's topLeft
 * to its own, so the final offset is relative to the original image. Each concrete filter wraps
 * one routine from the colour, blur, convolution or drop-shadow code. DrawImageFiltered runs a
 * chain once and draws the result shifted by that offset. A null image from the input filter or
 * from onFilter makes the result null, and then nothing is drawn.
 */
#include "engine/filters/ImageFilter.h"

#include "engine/Raster.h"
#include "engine/filters/DropShadow.h"
#include "engine/filters/GaussianBlur.h"

#include <QPainter>
#include <cstring>

namespace {

class ColourFilterImageFilter final : public ImageFilter {
public:
    ColourFilterImageFilter(const ColourFilter &filter, ImageFilterPtr input) : ImageFilter(std::move(input)), m_filter(filter) {}
    FilteredImage onFilter(const QImage &image) const override { return {ApplyColourFilter(image, m_filter), {0, 0}}; }

private:
    ColourFilter m_filter;
};

class BlurImageFilter final : public ImageFilter {
public:
    BlurImageFilter(float sx, float sy, TileMode tile, ImageFilterPtr input)
        : ImageFilter(std::move(input)), m_sx(sx), m_sy(sy), m_tile(tile)
    {
    }
    FilteredImage onFilter(const QImage &image) const override
    {
        // Clamp tiling keeps the input's size, so no padding is needed and the offset stays (0,
        // 0).
        if (m_tile == TileMode::Clamp)
            return {GaussianBlur(image, m_sx, m_sy, TileMode::Clamp), {0, 0}};
        // Decal: room for the blur to spread beyond the picture.
        const int rx = GaussianBlurReach(m_sx), ry = GaussianBlurReach(m_sy);
        // A reach of zero on both axes means neither axis blurs, so there is nothing to spread
        // into.
        if (rx == 0 && ry == 0)
            return {GaussianBlur(image, m_sx, m_sy, TileMode::Decal), {0, 0}};
        const QImage source = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
        // The padded size is checked in 64 bits before allocating, since width plus twice the
        // reach can overflow int. A size the raster rules refuse gives a null result, which stops
        // the chain.
        if (!IsUsableRasterSize(qint64(source.width()) + 2 * rx, qint64(source.height()) + 2 * ry))
            return {};
        QImage padded(source.width() + 2 * rx, source.height() + 2 * ry, kPixelFormat);
        if (padded.isNull())
            return {};
        // Zero fills the margins with transparent black, which is what Decal tiling sees beyond
        // the border. The blur of the padded picture therefore spreads into the margins as if the
        // picture had room.
        padded.fill(0);
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(padded.scanLine(y + ry) + size_t(rx) * 4, source.constScanLine(y), size_t(source.width()) * 4);
        // The padded picture starts rx, ry pixels up and to the left of the input. For example, a
        // reach of 3 on both axes gives topLeft (−3, −3).
        return {GaussianBlur(padded, m_sx, m_sy, TileMode::Decal), {-rx, -ry}};
    }

private:
    float m_sx, m_sy;
    TileMode m_tile;
};

class ConvolutionImageFilter final : public ImageFilter {
public:
    ConvolutionImageFilter(const MatrixConvolution &c, ImageFilterPtr input) : ImageFilter(std::move(input)), m_conv(c) {}
    FilteredImage onFilter(const QImage &image) const override { return {ApplyMatrixConvolution(image, m_conv), {0, 0}}; }

private:
    MatrixConvolution m_conv;
};

class DropShadowImageFilter final : public ImageFilter {
public:
    DropShadowImageFilter(const DropShadow &shadow, ImageFilterPtr input) : ImageFilter(std::move(input)), m_shadow(shadow) {}
    FilteredImage onFilter(const QImage &image) const override { return ApplyDropShadow(image, m_shadow); }

private:
    DropShadow m_shadow;
};

} // namespace

FilteredImage ImageFilter::filter(const QImage &image) const
{
    if (image.isNull())
        return {};
    if (!m_input)
        return onFilter(image);
    const FilteredImage in = m_input->filter(image);
    if (in.image.isNull())
        return {};
    FilteredImage out = onFilter(in.image);
    // Offsets add along the chain. An input result at (−2, −2) followed by this filter at (−3, −3)
    // gives (−5, −5) in the original image's pixels.
    out.topLeft += in.topLeft;
    return out;
}

ImageFilterPtr MakeColourFilterImageFilter(const ColourFilter &filter, ImageFilterPtr input)
{
    return std::make_shared<ColourFilterImageFilter>(filter, std::move(input));
}

ImageFilterPtr MakeBlurImageFilter(float sigmaX, float sigmaY, TileMode tileMode, ImageFilterPtr input)
{
    return std::make_shared<BlurImageFilter>(sigmaX, sigmaY, tileMode, std::move(input));
}

ImageFilterPtr MakeMatrixConvolutionImageFilter(const MatrixConvolution &convolution, ImageFilterPtr input)
{
    return std::make_shared<ConvolutionImageFilter>(convolution, std::move(input));
}

ImageFilterPtr MakeDropShadowImageFilter(const DropShadow &shadow, ImageFilterPtr input)
{
    return std::make_shared<DropShadowImageFilter>(shadow, std::move(input));
}

void DrawImageFiltered(QPainter &painter, const QPointF &at, const QImage &image, const ImageFilter *filter)
{
    if (image.isNull())
        return;
    if (!filter) {
        painter.drawImage(at, image);
        return;
    }
    const FilteredImage result = filter->filter(image);
    // The offset is in the image's own pixels and is added to `at` before the painter's transform
    // applies.
    if (!result.image.isNull())
        painter.drawImage(at + QPointF(result.topLeft), result.image);
}
