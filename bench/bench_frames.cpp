// Frames: the brushstroke frame (effect 900) at 2 and 12 MP on the same photo, whose strokes grow with the
// border's length (the 12 MP / 2 MP time ratio should stay near the perimeter ratio, about 2.45, not the area
// ratio 6), on one thread and on the pool; and a picture frame laid around both sizes. Oil pastel at 12 MP, for
// comparison in the same run, is in the effect rows.

#include "Bench.h"

#include "app/core/Frames.h"
#include "effects/painting/BrushstrokesFrame.h"
#include "engine/Random.h"
#include "resources/U_repository.h"

BENCH_CASE(Frames)
{
    const QImage atlas = RepositoryPicture(QStringLiteral("TemplateMatchingBrushes"));
    const QImage frame = RepositoryPicture(QStringLiteral("FrameList/2"));
    for (const QImage *photo : {&bench.photo2MP(), bench.include12MP() ? &bench.photo12MP() : nullptr}) {
        if (!photo || photo->isNull())
            continue;
        const QString size = photo == &bench.photo2MP() ? QStringLiteral("2 MP") : QStringLiteral("12 MP");
        const qint64 pixels = qint64(photo->width()) * photo->height();
        for (int threads : {1, 0}) {
            const QString name = threads == 1 ? QStringLiteral("brushstrokes frame, margin 150, 1 thread")
                                              : QStringLiteral("brushstrokes frame, margin 150, pool");
            bench.measure(QStringLiteral("frame"), name, size, pixels, [&] {
                RandomSeed = 2024;
                MakeBrushstrokesFrame(*photo, *photo, atlas, 0xFFFFFFFF, 150, 40, {}, {}, threads);
            });
        }
        bench.measure(QStringLiteral("frame"), QStringLiteral("picture frame 2, margin 150, one picture"), size, pixels,
                      [&] { ComposeFramedImage(*photo, frame, FindFrameWindow(frame), 150, 0xFFFFFFFF); });
    }
}
