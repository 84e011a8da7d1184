#pragma once
// The texture selector's live preview: the part of the document a 200 × 200 box shows at its pan and zoom, with
// the chosen texture laid over that part at image resolution (offset 0), drawn with high-quality sampling.
// Kept apart from the panel so the benchmark times exactly what a redraw costs.

#include <QImage>
#include <QPointF>
#include <QRectF>

struct TexturePreviewView {
    QPointF pan;       // the image's top-left corner in the box, in box pixels
    float zoom = 1.0f; // box pixels per image pixel
};

// The image rectangle the box shows (clipped to the image) and where it lands in the box; empty when nothing of
// the image is in view.
QRectF TexturePreviewVisibleRect(const QSize &image, const QSizeF &box, const TexturePreviewView &view);

// Draws the visible part of image into target (the box in device pixels, dpr device pixels per box pixel),
// textured when texture is not null. target keeps its pixels where the image does not reach.
void DrawTexturePreview(QImage &target, qreal dpr, const QImage &image, const QImage &texture, int strength, float scale,
                        const TexturePreviewView &view);
