// The filters beyond QPainter on the 12-megapixel photo (2 MP with --no-12mp).

#include "Bench.h"

#include "engine/Graphics.h"

#include <QPainter>

BENCH_CASE(Filters)
{
    const QImage &photo = bench.include12MP() ? bench.photo12MP() : bench.photo2MP();
    const QString size = bench.include12MP() ? QStringLiteral("12 MP") : QStringLiteral("2 MP");
    const qint64 pixels = qint64(photo.width()) * photo.height();
    const QString group = QStringLiteral("filter");
    QImage keep; // results are kept so that no work is optimised away

    for (float sigma : {1.0f, 10.0f, 40.0f, 100.0f}) {
        bench.measure(group, QStringLiteral("blur clamp sigma %1").arg(sigma), size, pixels,
                      [&] { keep = GaussianBlur(photo, sigma, sigma, TileMode::Clamp); });
    }
    bench.measure(group, QStringLiteral("blur decal sigma 10"), size, pixels,
                  [&] { keep = GaussianBlur(photo, 10, 10, TileMode::Decal); });
    bench.measure(group, QStringLiteral("convolution sharpen, alpha"), size, pixels,
                  [&] { keep = ApplyMatrixConvolution(photo, MatrixConvolution::Sharpen(0.5f, TileMode::Clamp, true)); });
    bench.measure(group, QStringLiteral("convolution sharpen, no alpha"), size, pixels,
                  [&] { keep = ApplyMatrixConvolution(photo, MatrixConvolution::Sharpen(0.5f, TileMode::Clamp, false)); });
}
