#pragma once
// Drop shadow: a picture drawn over a soft, offset copy of its own silhouette.

#include "engine/filters/ImageFilter.h"

#include <QPointF>
#include <QRgb>

struct DropShadow {
    QPointF offset;             // where the shadow lies relative to the picture, rounded to whole pixels
    float sigmaX = 0, sigmaY = 0; // blur of the shadow (transparent beyond the picture)
    QRgb colour = 0xFF000000;   // unpremultiplied 0xAARRGGBB; its alpha scales the shadow's
};

// The picture over its shadow: the picture's alpha blurred, in the shadow colour, moved by the offset, and the
// picture drawn over it with source-over. The result is large enough for both.
FilteredImage ApplyDropShadow(const QImage &image, const DropShadow &shadow);

// Draws image with its top-left corner at `at`, with its shadow, through the painter.
void DrawImageWithDropShadow(QPainter &painter, const QPointF &at, const QImage &image, const DropShadow &shadow);
