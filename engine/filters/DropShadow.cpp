#include "engine/filters/DropShadow.h"

#include "engine/Raster.h"

#include <QPainter>
#include <cmath>

FilteredImage ApplyDropShadow(const QImage &imageAny, const DropShadow &shadow)
{
    if (imageAny.isNull())
        return {};
    const QImage image = imageAny.format() == kPixelFormat ? imageAny : imageAny.convertToFormat(kPixelFormat);
    const double ox = shadow.offset.x(), oy = shadow.offset.y();
    // A shadow too far away to be held with the picture is dropped; the picture itself is never lost.
    if (!std::isfinite(ox) || !std::isfinite(oy) || std::abs(ox) > 1e6 || std::abs(oy) > 1e6)
        return {image, {0, 0}};
    const QPoint offset(int(std::lround(ox)), int(std::lround(oy)));

    // The blur spreads beyond the picture; the colour then replaces the picture's own, keeping the blurred alpha.
    FilteredImage silhouette = MakeBlurImageFilter(shadow.sigmaX, shadow.sigmaY, TileMode::Decal)->filter(image);
    if (silhouette.image.isNull())
        return {};
    ApplyColourFilterInPlace(silhouette.image, ColourFilter::BlendSourceIn(shadow.colour));

    const QRect shadowRect(offset + silhouette.topLeft, silhouette.image.size());
    const QRect bounds = shadowRect | image.rect();
    if (!IsUsableRasterSize(bounds.width(), bounds.height()))
        return {image, {0, 0}};
    QImage out(bounds.size(), kPixelFormat);
    if (out.isNull())
        return {image, {0, 0}};
    out.fill(0);
    {
        QPainter painter(&out);
        painter.drawImage(shadowRect.topLeft() - bounds.topLeft(), silhouette.image);
        painter.drawImage(-bounds.topLeft(), image);
    }
    return {out, bounds.topLeft()};
}

void DrawImageWithDropShadow(QPainter &painter, const QPointF &at, const QImage &image, const DropShadow &shadow)
{
    const FilteredImage result = ApplyDropShadow(image, shadow);
    if (!result.image.isNull())
        painter.drawImage(at + QPointF(result.topLeft), result.image);
}
