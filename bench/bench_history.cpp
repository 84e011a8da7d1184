// The undo history: how long storing a 24-megapixel state holds up the caller (the user-interface thread, with
// the gallery fed as in the window), the compression behind it, and an undo, which decodes on the caller.

#include "Bench.h"

#include "engine/Raster.h"
#include "engine/Resample.h"
#include "history/Gallery.h"
#include "history/ImageHistory.h"

BENCH_CASE(History)
{
    if (!bench.include12MP())
        return;
    const QImage photo = ScaleImageHighQuality(bench.photo12MP(), 5657, 4243); // 24 MP
    const qint64 pixels = qint64(photo.width()) * photo.height();
    TImageHistory history;
    TGallery gallery;
    history.OnImageSaved = [&](const QImage &display, const QImage &source, bool isSourceChange) {
        gallery.HistoryImageSaved(display, source, isSourceChange);
    };
    // A new result each time, as after an effect run: a copy made outside the timing.
    std::vector<QImage> results;
    for (int n = 0; n < std::max(2, bench.repeats()); ++n)
        results.push_back(MakeRasterCopy(photo));
    size_t next = 0;
    bench.measure(QStringLiteral("history"), QStringLiteral("Save (caller blocked)"), QStringLiteral("24 MP"), pixels,
                  [&] { history.Save(results[next++ % results.size()], photo); });
    bench.measure(QStringLiteral("history"), QStringLiteral("Save + compression done"), QStringLiteral("24 MP"), pixels, [&] {
        history.Save(results[next++ % results.size()], photo);
        history.MemoryUsedBytes(); // waits for the pending compression
    });
    QImage display, source;
    bench.measure(QStringLiteral("history"), QStringLiteral("Undo (decode on the caller)"), QStringLiteral("24 MP"), pixels,
                  [&] { history.Undo(display, source); });

    // Two states with sources of their own: each step decodes a display and a source picture.
    TImageHistory twoSources;
    twoSources.Save(results[0], MakeRasterCopy(photo));
    twoSources.Save(results[1], MakeRasterCopy(photo));
    twoSources.MemoryUsedBytes();
    bool back = true;
    bench.measure(QStringLiteral("history"), QStringLiteral("Undo to another source (two decodes)"), QStringLiteral("24 MP"), pixels, [&] {
        back ? twoSources.Undo(display, source) : twoSources.Redo(display, source);
        back = !back;
    });
}
