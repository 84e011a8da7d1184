/*
 * Works out the part of the document that the preview box shows at its pan and zoom, and draws
 * that part into a target in device pixels. TexturePreviewVisibleRect maps the box back into image
 * coordinates and clips the result to the image. DrawTexturePreview draws that rectangle scaled to
 * its place. When a texture is given, it first cuts the covering whole-pixel part out of the image
 * without a copy and lays the texture over it from offset 0.
 */
#include "app/core/TexturePreview.h"

#include "app/core/TextureOverlay.h"
#include "engine/Raster.h"
#include "engine/Resample.h"

#include <cmath>

QRectF TexturePreviewVisibleRect(const QSize &image, const QSizeF &box, const TexturePreviewView &view)
{
    if (image.isEmpty() || !(view.zoom > 0.0f))
        return {};
    const double z = view.zoom;
    // Box point b shows image point (b − pan) / zoom, so this rectangle is the box seen in image
    // coordinates. For example, pan (−100, 0), zoom 2 and a 200 × 200 box give x 50…150 and y
    // 0…100.
    const QRectF wanted(-view.pan.x() / z, -view.pan.y() / z, box.width() / z, box.height() / z);
    return wanted.intersected(QRectF(QPointF(0, 0), QSizeF(image)));
}

void DrawTexturePreview(QImage &target, qreal dpr, const QImage &image, const QImage &texture, int strength, float scale,
                        const TexturePreviewView &view)
{
    const QSizeF box(target.width() / dpr, target.height() / dpr);
    const QRectF visible = TexturePreviewVisibleRect(image.size(), box, view);
    if (visible.isEmpty())
        return;
    const double z = view.zoom;
    // The screen rectangle of the visible part, in device pixels.
    const QRectF screen((view.pan + visible.topLeft() * z) * dpr, visible.size() * z * dpr);
    if (texture.isNull()) {
        DrawImageRectHighQuality(target, image, visible, screen);
        return;
    }
    // The part at image resolution (whole pixels), textured from its own corner.
    const QRect part = QRect(QPoint(int(std::floor(visible.left())), int(std::floor(visible.top()))),
                             QSize(std::max(1, int(std::lround(visible.width()))), std::max(1, int(std::lround(visible.height())))))
                           .intersected(image.rect());
    if (part.isEmpty())
        return;
    // A read-only view of the part (no copy): the overlay writes its result to a new raster.
    const QImage pixels = InPixelFormat(image);
    const ConstPixelView in = PeekPixels(pixels);
    if (!in)
        return;
    // This image shares the source's memory and row stride rather than copying it, so pixels has
    // to stay alive while cut is used, which holds inside this function.
    QImage cut(in.row(part.top()) + qsizetype(part.left()) * 4, part.width(), part.height(), in.rowBytes, kPixelFormat);
    // Offset 0 anchors the texture pattern to the part's own top-left corner rather than to the
    // image's.
    ApplyCustomTextureAt(cut, texture, strength, scale, 0);
    DrawImageRectHighQuality(target, cut, QRectF(cut.rect()), QRectF((view.pan + QPointF(part.topLeft()) * z) * dpr,
                                                                      QSizeF(part.size()) * z * dpr));
}
