// The canvas: what a still view costs to draw after a zoom (the rendition of the visible part), for a large
// photo shown whole and at 100 %.

#include "Bench.h"

#include "app/core/CanvasRendition.h"

#include <cmath>

BENCH_CASE(Canvas)
{
    const QSize view(1600, 900);
    for (const QImage *photo : {&bench.photo2MP(), bench.include12MP() ? &bench.photo12MP() : nullptr}) {
        if (!photo || photo->isNull())
            continue;
        const QString size = photo == &bench.photo2MP() ? QStringLiteral("2 MP") : QStringLiteral("12 MP");
        const double fit = std::min(double(view.width()) / photo->width(), double(view.height()) / photo->height());
        const QRect fitted(0, 0, int(std::ceil(photo->width() * fit)), int(std::ceil(photo->height() * fit)));
        // First draw after a zoom gesture on a new picture: reductions and the rendition.
        bench.measure(QStringLiteral("canvas"), QStringLiteral("best fit, new picture"), size, qint64(fitted.width()) * fitted.height(), [&] {
            CanvasRendition rendition;
            QRect region;
            rendition.render(*photo, fit, fit, fitted, &region);
        });
        CanvasRendition warm;
        QRect region;
        int step = 0;
        bench.measure(QStringLiteral("canvas"), QStringLiteral("best fit, new zoom"), size, qint64(fitted.width()) * fitted.height(), [&] {
            // The reductions are kept; every call is a zoom not seen before.
            const double zoom = fit * (1.0 - 0.001 * (++step % 100));
            warm.render(*photo, zoom, zoom, QRect(0, 0, int(photo->width() * zoom), int(photo->height() * zoom)), &region);
        });
        const QRect centre(photo->width() / 2 - view.width() / 2, photo->height() / 2 - view.height() / 2, view.width(), view.height());
        bench.measure(QStringLiteral("canvas"), QStringLiteral("100 %, view of 1600 x 900"), size, qint64(view.width()) * view.height(), [&] {
            CanvasRendition rendition;
            rendition.render(*photo, 1.0, 1.0, centre.intersected(photo->rect()), &region);
        });
    }
}
