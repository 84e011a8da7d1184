#include "TestSupport.h"
#include "history/ImageHistory.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Distinct opaque states, far apart in colour so that JPEG round trips still tell them apart.
QImage State(int n)
{
    return FlatImage(16, 12, qRgb((n * 37) % 256, (n * 91) % 256, (n * 53) % 256));
}

// Which state a decoded picture shows (-1 when none is close).
int WhichState(const QImage &image, int states)
{
    if (image.isNull())
        return -1;
    const QRgb p = image.pixel(8, 6);
    for (int n = 0; n < states; ++n) {
        const QRgb q = State(n).pixel(0, 0);
        if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) < 12)
            return n;
    }
    return -1;
}

} // namespace

TEST(ImageHistory, UndoAndRedoStopAtTheEndsAndStillAnswer)
{
    TImageHistory history;
    const QImage source = State(9);
    history.Save(State(0), source);
    history.Save(State(1), source);
    QImage display, src;
    const struct { bool undo; int expected; } steps[] = {{true, 0}, {true, 0}, {false, 1}, {false, 1}};
    for (const auto &step : steps) {
        ASSERT_TRUE(step.undo ? history.Undo(display, src) : history.Redo(display, src));
        EXPECT_EQ(WhichState(display, 10), step.expected);
        EXPECT_EQ(WhichState(src, 10), 9);
    }
}

TEST(ImageHistory, SavingAfterUndoAppendsToTheTimeline)
{
    TImageHistory history;
    QImage display, src;
    history.Save(State(0), {});
    history.Save(State(1), {});
    history.Undo(display, src);
    history.Save(State(2), {});
    EXPECT_EQ(history.Count(), 3);
    ASSERT_TRUE(history.Undo(display, src));
    EXPECT_EQ(WhichState(display, 3), 1);
    // No source was ever stored: the display picture stands in for it.
    EXPECT_EQ(WhichState(src, 3), 1);
}

TEST(ImageHistory, TheRingKeepsTheLastHundredStates)
{
    TImageHistory history;
    for (int n = 0; n < 101; ++n)
        history.Save(State(n % 50), {});
    EXPECT_EQ(history.Count(), 100);
    QImage display, src;
    for (int n = 0; n < 120; ++n)
        history.Undo(display, src);
    EXPECT_EQ(WhichState(display, 50), 1); // state 0 was overwritten; undo stops at the second
}

TEST(ImageHistory, SourceIsStoredOncePerPictureObject)
{
    TImageHistory history;
    std::vector<bool> sourceChanges;
    history.OnImageSaved = [&](const QImage &, const QImage &, bool isSourceChange) {
        sourceChanges.push_back(isSourceChange);
        EXPECT_EQ(history.Count(), int(sourceChanges.size())); // raised after the lock is released
    };
    const QImage source = State(5);
    history.Save(State(0), source);
    history.Save(State(1), source);
    history.Save(State(2), MakeRasterCopy(source)); // equal pixels, another object
    EXPECT_EQ(sourceChanges, (std::vector<bool>{true, false, true}));
}

TEST(ImageHistory, TransparencyDecidesTheEncoding)
{
    // 1000 pixels, exactly one of them not opaque: stored as PNG, alpha and pixels come back exactly.
    QImage sparse = RampImage(40, 25);
    sparse.setPixel(3, 4, qRgba(10, 20, 30, 40));
    EXPECT_TRUE(TImageHistory::ImageHasTransparency(sparse));
    EXPECT_FALSE(TImageHistory::ImageHasTransparency(RampImage(40, 25)));

    TImageHistory history;
    history.Save(sparse, {});
    history.Save(RampImage(40, 25), {});
    QImage display, src;
    ASSERT_TRUE(history.Undo(display, src));
    EXPECT_EQ(display, sparse);
    ASSERT_TRUE(history.Redo(display, src));
    EXPECT_NE(display, RampImage(40, 25)); // JPEG: an approximation
    EXPECT_EQ(display.size(), QSize(40, 25));
}

TEST(ImageHistory, UnusableStatesAreIgnoredAndEmptyHistoryUsesNothing)
{
    TImageHistory history;
    int events = 0;
    history.OnImageSaved = [&](const QImage &, const QImage &, bool) { ++events; };
    history.Save(QImage(), {});
    history.Save(QImage(0, 5, kPixelFormat), {});
    EXPECT_EQ(events, 0);
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(history.MemoryUsedBytes(), 0);
    QImage display, src;
    EXPECT_FALSE(history.Undo(display, src));
    history.Save(State(0), {});
    EXPECT_FALSE(history.Undo(display, src)); // one state: nothing to step to
    EXPECT_GT(history.MemoryUsedBytes(), 0);
    history.Clear();
    EXPECT_EQ(history.MemoryUsedBytes(), 0);
}

TEST(ImageHistory, AFullRingKeepsTheSourceOfEveryStateItHolds)
{
    // The only entry carrying the source is overwritten by the 101st save; the states after it still start
    // from that source, and a later new source is not confused with it.
    TImageHistory history;
    const QImage source = State(9);
    for (int n = 0; n < 101; ++n)
        history.Save(State(n % 8), source);
    QImage display, src;
    ASSERT_TRUE(history.Undo(display, src));
    EXPECT_EQ(WhichState(src, 10), 9);
    history.Save(State(3), State(10)); // a new source object overwrites the next oldest slot
    for (int n = 0; n < 120; ++n)
        ASSERT_TRUE(history.Undo(display, src));
    EXPECT_EQ(WhichState(display, 10), 2); // the oldest state left is the third one saved
    EXPECT_EQ(WhichState(src, 10), 9);
    for (int n = 0; n < 120; ++n)
        ASSERT_TRUE(history.Redo(display, src));
    EXPECT_EQ(WhichState(display, 10), 3);
    EXPECT_EQ(WhichState(src, 11), 10);
}

TEST(ImageHistory, SourceSearchStopsAtTheOldestState)
{
    // Only the newest of 100 states carries a source; the states before it have none of their own and must
    // not be given the newer one.
    TImageHistory history;
    for (int n = 0; n < 99; ++n)
        history.Save(State(n % 8), {});
    history.Save(State(8), State(9));
    QImage display, src;
    ASSERT_TRUE(history.Undo(display, src));
    EXPECT_EQ(WhichState(display, 10), 98 % 8);
    EXPECT_EQ(WhichState(src, 10), 98 % 8);
}

TEST(ImageHistory, PicturesTooWideForJpegAreStoredLosslessly)
{
    QImage wide = RampImage(70000, 2); // JPEG sides stop at 65500 pixels
    TImageHistory history;
    int events = 0;
    history.OnImageSaved = [&](const QImage &, const QImage &, bool) { ++events; };
    history.Save(wide, wide);
    history.Save(State(0), wide);
    EXPECT_EQ(events, 2);
    QImage display, src;
    ASSERT_TRUE(history.Undo(display, src));
    EXPECT_EQ(display, wide);
    EXPECT_EQ(src, wide);
}
