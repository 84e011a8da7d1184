/*
 * Draws an image in nine parts. The source is cut along each axis at the centre rectangle's edges,
 * and Divide splits the destination into three matching spans whose ends keep the corners' source
 * sizes. Each part that is non-empty in both source and target is drawn stretched into its span.
 * The painter state is saved and restored around the drawing, so the hints set here do not leak.
 */
#include "engine/filters/NinePatch.h"

#include <QPainter>
#include <algorithm>

namespace {

// Destination edges of the three parts along one axis: the fixed ends keep their size unless they do not fit.
void Divide(double start, double length, int fixedBefore, int fixedAfter, double edges[4])
{
    double before = fixedBefore, after = fixedAfter;
    // When the corners do not fit, both shrink by the same factor. For example, ends 10 and 30 in
    // a 20-pixel span give k = 0.5, so the ends become 5 and 15 and the centre span has zero
    // width.
    if (before + after > length) {
        // This guards the division when both ends are zero.
        const double k = before + after > 0 ? length / (before + after) : 0;
        before *= k;
        after *= k;
    }
    edges[0] = start;
    edges[1] = start + before;
    edges[2] = start + length - after;
    edges[3] = start + length;
}

} // namespace

void DrawImageNine(QPainter &painter, const QImage &image, const QRect &centreAny, const QRectF &dst, bool smooth)
{
    if (image.isNull() || !(dst.width() > 0) || !(dst.height() > 0))
        return;
    painter.save();
    // Without anti-aliasing, parts sharing a fractional edge cover each pixel exactly once: no seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    const QRect centre = centreAny & image.rect();
    if (centre.isEmpty()) {
        painter.drawImage(dst, image, QRectF(image.rect()));
        painter.restore();
        return;
    }
    // QRect::right() is inclusive, so adding 1 gives the first column past the centre.
    const int sx[4] = {0, centre.left(), centre.right() + 1, image.width()};
    const int sy[4] = {0, centre.top(), centre.bottom() + 1, image.height()};
    double dx[4], dy[4];
    Divide(dst.left(), dst.width(), sx[1], sx[3] - sx[2], dx);
    Divide(dst.top(), dst.height(), sy[1], sy[3] - sy[2], dy);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // The two-point QRect constructor is inclusive, hence the −1 on the far corner.
            const QRect source(QPoint(sx[i], sy[j]), QPoint(sx[i + 1] - 1, sy[j + 1] - 1));
            const QRectF target(QPointF(dx[i], dy[j]), QPointF(dx[i + 1], dy[j + 1]));
            // This skips a zero-width source strip, left by a centre touching the image border,
            // and a collapsed target span.
            if (source.isEmpty() || !(target.width() > 0) || !(target.height() > 0))
                continue;
            painter.drawImage(target, image, QRectF(source));
        }
    painter.restore();
}
