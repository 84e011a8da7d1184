#pragma once
// "High-quality sampling": cubic resampling with the Mitchell coefficients B = C = 1/3, for scaled and rotated
// image draws (QPainter only offers bilinear). Pixels are premultiplied; samples beyond the source rectangle
// repeat its border, and the edges of the drawn area are anti-aliased.

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <functional>

// The Mitchell–Netravali cubic with B = C = 1/3 at distance x.
float MitchellWeight(float x);

// Draws the part srcRect of src into dstRect of dst (source-over), scaling each axis independently.
void DrawImageRectHighQuality(QImage &dst, const QImage &src, const QRectF &srcRect, const QRectF &dstRect,
                              float opacity = 1.0f);

// Draws src through transform (source coordinates → destination coordinates), source-over. A large draw takes
// long: given stop (asked from several threads between rows), it ends as soon as stop says so and leaves the
// destination partly drawn; the caller then throws the destination away.
void DrawImageTransformedHighQuality(QImage &dst, const QImage &src, const QTransform &transform, float opacity = 1.0f,
                                     const std::function<bool()> &stop = {});

// A new image of the given size holding src scaled to it with high-quality sampling (proportions not kept).
QImage ScaleImageHighQuality(const QImage &src, int width, int height);
