#pragma once
// Blend modes QPainter lacks: the non-separable modes of the compositing standards, which mix the hue,
// saturation and luminosity (0.30 R + 0.59 G + 0.11 B) of source and destination. Color keeps the source's hue
// and saturation and the destination's luminosity: it colours a grey drawing with a photo's colours.

#include <QImage>
#include <QPoint>

enum class NonSeparableBlendMode { Hue, Saturation, Color, Luminosity };

// Draws src with its top-left corner at `at` onto dst in the mode, composited with premultiplied alpha (where
// either side is transparent the other shows as with source-over). src's pixels are first scaled by opacity
// (0 … 1, a paint's alpha). dst must be premultiplied ARGB32 and is changed in place over the overlap only;
// src may be in any format.
void DrawImageBlended(QImage &dst, const QImage &src, QPoint at, NonSeparableBlendMode mode, float opacity = 1.0f);
