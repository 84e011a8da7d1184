#include "engine/filters/GaussianBlur.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"

#include <cmath>
#include <vector>

namespace {

std::vector<float> GaussianKernel(float sigma)
{
    const int radius = std::max(1, int(std::ceil(sigma * 3.0f)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-0.5 * double(i) * i / (double(sigma) * sigma));
        kernel[i + radius] = float(w);
        sum += w;
    }
    for (float &w : kernel)
        w = float(w / sum);
    return kernel;
}

// One separable pass: along rows when horizontal, else along columns. Each output line depends only on the
// matching input line, so lines run in parallel with identical results.
void BlurPass(const QImage &in, QImage &out, float sigma, TileMode tileMode, bool horizontal)
{
    const std::vector<float> kernel = GaussianKernel(sigma);
    const int radius = int(kernel.size() / 2);
    const int W = in.width(), H = in.height();
    const int length = horizontal ? W : H;
    const int lines = horizontal ? H : W;
    const ConstPixelView src = PeekPixels(in);
    uchar *dstBase = out.bits();
    const qsizetype dstStride = out.bytesPerLine();
    ParallelFor(0, lines, [&](int first, int last) {
        std::vector<quint32> line(length + 2 * radius);
        for (int l = first; l < last; ++l) {
            for (int i = -radius; i < length + radius; ++i) {
                quint32 p = 0;
                if (i >= 0 && i < length)
                    p = horizontal ? src.row32(l)[i] : src.row32(i)[l];
                else if (tileMode == TileMode::Clamp) {
                    const int c = std::clamp(i, 0, length - 1);
                    p = horizontal ? src.row32(l)[c] : src.row32(c)[l];
                }
                line[i + radius] = p;
            }
            for (int i = 0; i < length; ++i) {
                float acc[4] = {0, 0, 0, 0};
                const quint32 *taps = &line[i];
                for (int k = 0; k < int(kernel.size()); ++k) {
                    const quint32 p = taps[k];
                    const float w = kernel[k];
                    acc[0] += w * float(p & 255);
                    acc[1] += w * float((p >> 8) & 255);
                    acc[2] += w * float((p >> 16) & 255);
                    acc[3] += w * float(p >> 24);
                }
                const int a = std::clamp(int(acc[3] + 0.5f), 0, 255);
                const int b = std::min(int(acc[0] + 0.5f), a), g = std::min(int(acc[1] + 0.5f), a),
                          r = std::min(int(acc[2] + 0.5f), a);
                const quint32 v = quint32(a) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
                if (horizontal)
                    reinterpret_cast<quint32 *>(dstBase + l * dstStride)[i] = v;
                else
                    reinterpret_cast<quint32 *>(dstBase + i * dstStride)[l] = v;
            }
        }
    });
}

} // namespace

QImage GaussianBlur(const QImage &srcAny, float sigmaX, float sigmaY, TileMode tileMode)
{
    if (srcAny.isNull())
        return {};
    QImage current = srcAny.format() == kPixelFormat ? srcAny : srcAny.convertToFormat(kPixelFormat);
    if (sigmaX > 0) {
        QImage next(current.size(), kPixelFormat);
        BlurPass(current, next, sigmaX, tileMode, true);
        current = next;
    }
    if (sigmaY > 0) {
        QImage next(current.size(), kPixelFormat);
        BlurPass(current, next, sigmaY, tileMode, false);
        current = next;
    }
    return current;
}
