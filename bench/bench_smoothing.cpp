// The similarity smoothing alone, as Watercolor runs it (radius 5, threshold 30, three iterations), at 2 and 12
// megapixels with each row kernel the processor runs.

#include "Bench.h"

#include "effects/painting/SimilaritySmooth.h"
#include "engine/Graphics.h"

namespace {

void Smooth(const QImage &photo)
{
    auto surface = Surface::MakeRaster(photo.width(), photo.height());
    surface->clearAndDraw(photo);
    SimilaritySmoothSurface_MT(*surface, QImage(), 5, 30, 3, false, 1.2f, 5.0f, 0, {});
}

} // namespace

BENCH_CASE(SimilaritySmoothing)
{
    const struct {
        SmoothKernel kernel;
        const char *name;
    } kernels[] = {{SmoothKernel::Avx512, "AVX-512"}, {SmoothKernel::Avx2, "AVX2"}, {SmoothKernel::Scalar, "scalar"}};
    for (const auto &k : kernels) {
        if (!SmoothKernelAvailable(k.kernel))
            continue;
        SetSmoothKernel(k.kernel);
        const QString name = QStringLiteral("smoothing r5 x3, %1").arg(QString::fromUtf8(k.name));
        const QImage &mp2 = bench.photo2MP();
        bench.measure(QStringLiteral("filter"), name, QStringLiteral("2 MP"), qint64(mp2.width()) * mp2.height(),
                      [&] { Smooth(mp2); });
        // The scalar kernel at 12 MP only repeats what 2 MP shows, at length.
        if (bench.include12MP() && k.kernel != SmoothKernel::Scalar) {
            const QImage &mp12 = bench.photo12MP();
            bench.measure(QStringLiteral("filter"), name, QStringLiteral("12 MP"), qint64(mp12.width()) * mp12.height(),
                          [&] { Smooth(mp12); });
        }
    }
    SetSmoothKernel(SmoothKernel::Auto);
}
