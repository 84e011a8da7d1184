// The filters beyond QPainter on the 12-megapixel photo (2 MP with --no-12mp).

#include "Bench.h"

#include "engine/Graphics.h"

#include <QPainter>

// Every row uses the same pixel count, so each time is set against one memory pass over the chosen
// photo.
BENCH_CASE(Filters)
{
    const QImage &photo = bench.include12MP() ? bench.photo12MP() : bench.photo2MP();
    const QString size = bench.include12MP() ? QStringLiteral("12 MP") : QStringLiteral("2 MP");
    const qint64 pixels = qint64(photo.width()) * photo.height();
    const QString group = QStringLiteral("filter");
    QImage keep; // results are kept so that no work is optimised away
    auto measure = [&](const QString &name, const std::function<void()> &work) { bench.measure(group, name, size, pixels, work); };

    // The sigma also labels the row; a whole-number float prints without decimals, as "sigma 40".
    for (float sigma : {1.0f, 10.0f, 40.0f, 100.0f})
        measure(QStringLiteral("blur clamp sigma %1").arg(sigma), [&] { keep = GaussianBlur(photo, sigma, sigma, TileMode::Clamp); });
    // Decal at sigma 10 pairs with the clamp row of the same sigma.
    measure(QStringLiteral("blur decal sigma 10"), [&] { keep = GaussianBlur(photo, 10, 10, TileMode::Decal); });
    // The two sharpen rows differ only in Sharpen's last argument.
    measure(QStringLiteral("convolution sharpen, alpha convolved"),
            [&] { keep = ApplyMatrixConvolution(photo, MatrixConvolution::Sharpen(0.5f, TileMode::Clamp, true)); });
    measure(QStringLiteral("convolution sharpen, alpha kept"),
            [&] { keep = ApplyMatrixConvolution(photo, MatrixConvolution::Sharpen(0.5f, TileMode::Clamp, false)); });

    const ColourMatrix adjust = ColourMatrix::Saturation(1.1f);
    measure(QStringLiteral("colour matrix"), [&] { keep = ApplyColourFilter(photo, ColourFilter::Matrix(adjust)); });
    measure(QStringLiteral("colour blend source-in"), [&] { keep = ApplyColourFilter(photo, ColourFilter::BlendSourceIn(0xC0FF00FF)); });
    measure(QStringLiteral("colour blend modulate"), [&] { keep = ApplyColourFilter(photo, ColourFilter::BlendModulate(0xFF80A0C0)); });

    // A horizontal mirror of the same size, laid at the origin, so the blend covers the whole
    // photo.
    const QImage flipped = photo.mirrored(true, false);
    measure(QStringLiteral("Color blend mode, opacity 0.5"), [&] {
        // Each repeat blends onto a fresh copy rather than onto the last result, and the copy is
        // part of the time.
        keep = photo.copy();
        DrawImageBlended(keep, flipped, QPoint(0, 0), NonSeparableBlendMode::Color, 0.5f);
    });

    // A frame picture of a tenth of the photo's side stretched over the whole photo.
    const QImage frame = ScaleImageHighQuality(photo, photo.width() / 10, photo.height() / 10);
    // The middle half of the frame picture in each direction; a 400 × 300 frame gives (100, 75,
    // 200, 150).
    const QRect hole(frame.width() / 4, frame.height() / 4, frame.width() / 2, frame.height() / 2);
    measure(QStringLiteral("nine-part drawing, linear"), [&] {
        keep = QImage(photo.size(), kPixelFormat);
        keep.fill(0);
        QPainter painter(&keep);
        DrawImageNine(painter, frame, hole, QRectF(keep.rect()), true);
    });
    measure(QStringLiteral("drop shadow offset 5 sigma 3"), [&] {
        keep = ApplyDropShadow(photo, {QPointF(5, 5), 3, 3, 0xBF000000}).image;
    });

    // Colour matrix then blur (decal) or sharpening (clamp), drawn in one draw onto a cleared surface.
    const ImageFilterPtr blurChain = MakeBlurImageFilter(10, 10, TileMode::Decal, MakeColourFilterImageFilter(ColourFilter::Matrix(adjust)));
    // This sharpen is far weaker (0.067) than the 0.5 rows above, with the same colour matrix
    // feeding it.
    const ImageFilterPtr sharpenChain = MakeMatrixConvolutionImageFilter(MatrixConvolution::Sharpen(0.067f, TileMode::Clamp, true),
                                                                         MakeColourFilterImageFilter(ColourFilter::Matrix(adjust)));
    for (const auto &[name, chain] : {std::pair{QStringLiteral("chain matrix, blur decal 10, draw"), blurChain},
                                      std::pair{QStringLiteral("chain matrix, sharpen, draw"), sharpenChain}}) {
        measure(name, [&] {
            keep = QImage(photo.size(), kPixelFormat);
            keep.fill(0);
            QPainter painter(&keep);
            // The chain stays owned by its pointer; only a plain pointer is passed to the draw.
            DrawImageFiltered(painter, QPointF(0, 0), photo, chain.get());
        });
    }
}
