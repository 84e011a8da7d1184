// The texture overlay: what the "Add texture" switch costs on every effect result (a 12 MP picture), and one
// redraw of the texture selector's 200 × 200 live preview of a 12 MP document at a few zooms.

#include "Bench.h"

#include "app/core/TextureOverlay.h"
#include "app/core/TexturePreview.h"
#include "engine/Raster.h"
#include "resources/U_repository.h"

BENCH_CASE(Texture)
{
    const QList<RepositoryItem> textures = BuiltinTextureList();
    if (textures.size() < 2)
        return;
    const QImage paper = textures[1].picture;
    for (const QImage *photo : {&bench.photo2MP(), bench.include12MP() ? &bench.photo12MP() : nullptr}) {
        if (!photo || photo->isNull())
            continue;
        const QString size = photo == &bench.photo2MP() ? QStringLiteral("2 MP") : QStringLiteral("12 MP");
        const qint64 pixels = qint64(photo->width()) * photo->height();
        // A texture seen for the first time (its grey tile is made), as after choosing a new one.
        bench.measure(QStringLiteral("texture"), QStringLiteral("overlay, new texture"), size, pixels, [&] {
            QImage fresh = paper.copy(); // a new picture to the overlay's tile cache
            QImage image = *photo;
            ApplyCustomTextureAt(image, fresh, 50, 1.0f, 17);
        });
        // The switch's case: the same texture on every effect result.
        bench.measure(QStringLiteral("texture"), QStringLiteral("overlay, same texture"), size, pixels, [&] {
            QImage image = *photo;
            ApplyCustomTexture(image, paper, 50, 1.0f);
        });
        bench.measure(QStringLiteral("texture"), QStringLiteral("overlay, same texture, scale 0.37"), size, pixels, [&] {
            QImage image = *photo;
            ApplyCustomTexture(image, paper, 80, 0.37f);
        });
        // The selector's preview box (200 × 200) over the whole document at three zooms.
        for (const float zoom : {1.0f, 0.1f, 5.0f}) {
            const TexturePreviewView view{QPointF((200 - photo->width() * zoom) / 2, (200 - photo->height() * zoom) / 2), zoom};
            bench.measure(QStringLiteral("texture"), QStringLiteral("selector preview 200 x 200, zoom %1").arg(double(zoom)), size,
                          200 * 200, [&] {
                              QImage box(200, 200, kPixelFormat);
                              box.fill(0xFFD3D3D3);
                              DrawTexturePreview(box, 1.0, *photo, paper, 50, 1.0f, view);
                          });
        }
    }
}
