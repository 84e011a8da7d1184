// Every effect (each spreads rows over the thread pool, directly or through the shared filters), run in full
// through the driver with more pool threads than cores, for ThreadSanitizer to watch (scripts/tsan.sh). The
// pictures are small: what matters is that the hand-offs between threads happen, not how long they take.

#include "FullRunSupport.h"
#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/painting/StochasticPainting.h"

#include <QThreadPool>
#include <gtest/gtest.h>

TEST(PoolEffectsUnderThreads, EachFullRunFinishesWithAPicture)
{
    Document document;
    document.AddTextureOn = true; // the overlay is part of the hand-back
    document.selectDefaultTexture();
    document.openImage(RampImage(160, 120)); // Oil Pastel needs 100 pixels a side
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    // Stochastic painting's second thread, which lays its marks, is otherwise kept for large pictures.
    const int64_t defaultLayerThreadPixels = StochasticLayerThreadPixels();
    SetStochasticLayerThreadPixels(1);
    for (const int effect : {100, 101, 102, 200, 201, 202, 300, 301, 302, 303, 304, 305, 400, 401, 402, 403}) {
        SCOPED_TRACE(effect);
        const TParameters *record = FindParams(document.Params, effect);
        ASSERT_NE(record, nullptr);
        const QImage out = FullRunThroughTheDriver(document, effect, {record->Value1, record->Value2, record->Value3, record->Value4, record->Value5}, 11, 300000);
        EXPECT_FALSE(out.isNull());
    }
    SetStochasticLayerThreadPixels(defaultLayerThreadPixels);
}
