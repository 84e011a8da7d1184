#pragma once
// Iterated joint bilateral smoothing: every pixel is blended with the neighbours of its window whose guide
// colour lies within a threshold of its own, so flat washes melt together while strong edges stay sharp.

#include <QImage>
#include <functional>

class Surface;

// Smooths Surface in place. Guide: an image of the surface's size whose colours decide who is similar, or a null
// image to compare the pixels of each iteration's input. The window is (2 × Radius + 1)²; neighbours further than
// ColourThreshold (Euclidean, stored premultiplied channels) are left out. UseRangeWeights adds a weight falling
// with the largest channel difference (sigma RangeSigma, widened by 20 % per iteration). MaxThreads > 0 runs the
// rows on a private pool of that many threads, otherwise on the shared pool. OnProgress (may be empty) receives
// n / Iterations on the calling thread before iteration n; an exception it throws ends the call, the surface
// unchanged. The result does not depend on the number of threads.
void SimilaritySmoothSurface_MT(Surface &surface, const QImage &Guide, int Radius, int ColourThreshold, int Iterations,
                                bool UseRangeWeights, float SpatialSigma, float RangeSigma, int MaxThreads,
                                const std::function<void(float)> &OnProgress);

// The row kernels, all giving the same bytes; Auto picks the widest the processor runs. For tests and the
// benchmark.
enum class SmoothKernel { Auto, Scalar, Avx2, Avx512 };
bool SmoothKernelAvailable(SmoothKernel kernel);
void SetSmoothKernel(SmoothKernel kernel);
SmoothKernel ActiveSmoothKernel();
