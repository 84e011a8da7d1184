#pragma once
// Image operations several effects and tools share.

#include <QImage>

class Surface;

// Colour pop (the end of Watercolor): vibrance weighted towards dull colours, saturation, contrast around mid
// grey, with skin tones protected, mixed with the original by Amount. Vibrance, Saturation and Contrast are
// −100 … 100, SkinProtect and Amount 0 … 100. The result replaces Dest's pixels; that last copy happens on the
// user-interface thread, waiting for it. Preview is not used. Nothing happens for an empty Source.
void VibrancePop(const QImage &Source, Surface &Dest, int Vibrance, int Saturation, int Contrast, int SkinProtect,
                 int Amount, bool Preview);

// Sharpens with the 3 × 3 kernel (0, −k, 0), (−k, 1 + 4k, −k), (0, −k, 0), k = Amount / 100 (clamped to
// 0 … 100): Image (or, when Image is null, the surface's own pixels) is filtered into surface. Alpha is kept.
void SharpenSurface(const QImage &Image, Surface *surface, int Amount);

// Sum of squared R, G, B differences of the stored bytes at every tenth column of every tenth row; 0 when
// either image is null or their sizes differ.
double ImageDifference(const QImage &A, const QImage &B);

// Angle in radians (−π/2 … π/2, y down) of the principal axis of an image's alpha mass, counting only alphas of
// at least AlphaFloor; 0 for a null image or a mass below MinMass.
float AlphaOrientation(const QImage &Image, int AlphaFloor = 1, double MinMass = 1.0);

// The image turned by a quarter, width and height swapped; pixel values move unchanged. Null when Image is null.
QImage RotateImage90(const QImage &Image, bool Clockwise);

// The image scaled to NewWidth × NewHeight with high-quality cubic sampling, proportions not kept. Null when
// Image is null or the size is unusable.
QImage ResizeImage(const QImage &Image, int NewWidth, int NewHeight);
