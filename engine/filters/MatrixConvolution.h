#pragma once
// 3 × 3 matrix convolution on premultiplied rasters (sharpening, edge kernels …).
//
// Each output pixel is the sum of kernel[row][col] × the input pixel at (x + col − kernelOffset.x,
// y + row − kernelOffset.y), times gain, plus bias. With convolveAlpha the premultiplied channels are convolved
// as stored and colours are limited to the result's alpha. Without it the colours are taken unpremultiplied,
// convolved, and premultiplied again by the pixel's own alpha, which is kept: sharpening then never changes
// coverage and never darkens soft edges.

#include "engine/filters/TileMode.h"

#include <QImage>
#include <QPoint>
#include <array>

struct MatrixConvolution {
    std::array<float, 9> kernel{0, 0, 0, 0, 1, 0, 0, 0, 0}; // row by row; the default is the identity
    float gain = 1;
    float bias = 0;                // added after the gain, on the 0 … 1 scale of a channel
    QPoint kernelOffset{1, 1};     // the kernel cell that lies over the output pixel, each coordinate 0 … 2
    TileMode tileMode = TileMode::Clamp;
    bool convolveAlpha = true;

    // The sharpening kernel (0, −k, 0), (−k, 1 + 4k, −k), (0, −k, 0), gain 1, bias 0, offset (1, 1).
    static MatrixConvolution Sharpen(float k, TileMode tileMode, bool convolveAlpha);
};

// A new image of src's size holding the convolution (any format is read; the result is premultiplied ARGB32).
// Results are rounded to the nearest level, so kernels summing to 1 leave flat areas exactly unchanged.
// A null image gives a null image.
QImage ApplyMatrixConvolution(const QImage &src, const MatrixConvolution &convolution);
