/*
 * Shrinks a source image to a requested size by first reducing it by a whole power of two, then
 * drawing that level bilinearly over a transparent raster.
 */
#include "effects/painting/PaintingMaps.h"

#include "engine/Raster.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

QImage DrawReducedLinearNearestMipmap(const QImage &Src, int Width, int Height)
{
    if (Src.isNull() || !IsUsableRasterSize(Width, Height))
        return QImage();
    QImage level = Src.format() == kPixelFormat ? Src : Src.convertToFormat(kPixelFormat);
    const double factor = std::max(double(Src.width()) / Width, double(Src.height()) / Height);
    // A 1200-pixel-wide source drawn 400 wide gives factor 3, log2 ≈ 1.58, so L = 2: a 300-wide
    // level, then stretched to 400.
    const int L = factor > 1.0 ? int(std::lround(std::log2(factor))) : 0;
    if (L > 0)
        level = level.scaled(std::max(Src.width() >> L, 1), std::max(Src.height() >> L, 1), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    QImage out(Width, Height, kPixelFormat);
    // Cleared so that the source-over draw below keeps the level's own alpha.
    out.fill(0u);
    if (level.size() == out.size()) {
        // One texel per pixel: bilinear sampling at the texel centres reads each texel as it is.
        out = level.format() == kPixelFormat ? level.copy() : level.convertToFormat(kPixelFormat);
        return out;
    }
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0, 0, Width, Height), level, QRectF(level.rect()));
    painter.end();
    return out;
}
