// The undo history: how long storing a 24-megapixel state holds up the caller, and the compression behind it.

#include "Bench.h"

#include "engine/Resample.h"
#include "history/ImageHistory.h"

BENCH_CASE(History)
{
    if (!bench.include12MP())
        return;
    const QImage photo = ScaleImageHighQuality(bench.photo12MP(), 5657, 4243); // 24 MP
    const qint64 pixels = qint64(photo.width()) * photo.height();
    TImageHistory history;
    bench.measure(QStringLiteral("history"), QStringLiteral("Save (caller blocked)"), QStringLiteral("24 MP"), pixels,
                  [&] { history.Save(photo, photo); });
    bench.measure(QStringLiteral("history"), QStringLiteral("Save + compression done"), QStringLiteral("24 MP"), pixels, [&] {
        history.Save(photo, photo);
        history.MemoryUsedBytes(); // waits for the pending compression
    });
}
