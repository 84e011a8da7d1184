/*
 * Builds the combine tool's composite on a raster surface the size of the base. The base is drawn
 * first, then the blend picture is painted at the origin in the chosen mode and opacity, and a
 * snapshot of the surface is returned.
 */
#include "app/core/CombineImages.h"

#include "engine/Raster.h"

#include <algorithm>

QStringList CombineBlendModeNames()
{
    // The order must match the indices handled by CombineBlendModeForIndex.
    return {QStringLiteral("Normal"), QStringLiteral("Multiply"), QStringLiteral("Darken"), QStringLiteral("Lighten")};
}

QPainter::CompositionMode CombineBlendModeForIndex(int index)
{
    switch (index) {
    case 1: return QPainter::CompositionMode_Multiply;
    case 2: return QPainter::CompositionMode_Darken;
    case 3: return QPainter::CompositionMode_Lighten;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

QImage ComposeCombinedImage(const QImage &base, const QImage &blend, QPainter::CompositionMode mode, float amount)
{
    if (base.isNull())
        return {};
    auto surface = Surface::MakeRaster(base.width(), base.height());
    if (!surface)
        return {};
    surface->clearAndDraw(base);
    amount = std::clamp(amount, 0.0f, 1.0f);
    // With no blend picture or an amount of 0, the result is the base alone.
    if (!blend.isNull() && amount > 0.0f) {
        QImage layer = blend;
        layer.setDevicePixelRatio(1.0); // laid on pixel for pixel, whatever the picture says of its display
        // The painter belongs to this block and is destroyed before the snapshot below, so its
        // drawing has ended when the image is taken.
        QPainter painter(&surface->image());
        painter.setCompositionMode(mode);
        painter.setOpacity(amount);
        painter.drawImage(QPoint(0, 0), layer);
    }
    return surface->makeImageSnapshot();
}
