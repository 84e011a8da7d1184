#pragma once
// Nine-part image drawing: stretching a picture (a frame, a panel) to any size without stretching its corners.

#include <QImage>
#include <QRect>
#include <QRectF>

class QPainter;

// Draws image into dst cut in nine parts by the centre rectangle (image pixels): the four corners outside the
// centre keep their own size, the top and bottom strips are stretched across, the left and right strips down,
// and the centre both ways. When dst is narrower or lower than the two corners together, the corners shrink in
// proportion and the centre disappears. A centre not inside the image is cut to it; an empty one draws the whole
// image stretched. smooth selects bilinear filtering (else nearest neighbour). The painter's composition mode,
// opacity, transform and clip apply; its render hints are left as they were.
void DrawImageNine(QPainter &painter, const QImage &image, const QRect &centre, const QRectF &dst, bool smooth = true);
