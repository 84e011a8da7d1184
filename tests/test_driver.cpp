#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/EffectRegistry.h"
#include "engine/Graphics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Test bodies, installed in place of the real effects for the driver's tests.
std::atomic<int> g_bodyWidth{0}, g_bodyHeight{0};
std::atomic<bool> g_releaseSlowBody{false};
std::atomic<bool> g_releaseSecondBody{false};

// Fills Dest with a colour chosen by P1; P2 = 1 makes it wait (ignoring cancellation) until released.
void FillBody(const QImage &Source, Surface &Dest, int P1, int P2, int, int, int, bool)
{
    g_bodyWidth = Source.width();
    g_bodyHeight = Source.height();
    while ((P2 == 1 && !g_releaseSlowBody.load()) || (P2 == 3 && !g_releaseSecondBody.load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Dest.clear(P1 == 1 ? 0xFFFF0000 : 0xFF0000FF);
}

// Shows an intermediate picture on the canvas, then runs until cancelled.
void CancellableBody(const QImage &, Surface &Dest, int, int, int, int, int, bool)
{
    Dest.clear(0xFF00FF00);
    const QImage intermediate = Dest.makeImageSnapshot();
    RunOnUiThread([&] { ShowPreviewImage(intermediate, 30); });
    for (;;) {
        CheckCancellation();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps the user-interface thread's events flowing until the condition holds; false when it did not within the
// time, which is generous: a loaded machine is slow, never wrong.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

const EffectDefinition kFill{402, "Vintage / Sepia", "Sepia", {}, &FillBody};
const EffectDefinition kCancellable{300, "Watercolor", "Watercolor", {}, &CancellableBody};
const EffectDefinition *const kTestEffects[] = {&kFill, &kCancellable};

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterEffects(kTestEffects);
        g_releaseSlowBody = false;
        g_releaseSecondBody = false;
        Cancel = false;
        FCurrentEffectNumber = -1;
    }
    void TearDown() override
    {
        g_releaseSlowBody = true;
        g_releaseSecondBody = true;
        EXPECT_TRUE(document.waitUntilIdle(20000));
        SetEffectTickSourceForTesting(nullptr);
        InstallEffects();
    }
    Document document;
};

} // namespace

TEST_F(Driver, PreviewRegionIsClampedIntoTheSource)
{
    struct Case { QSize source; QPoint start; float zoom; QSize view; QPoint clampedStart; QSize region; };
    const Case cases[] = {
        {{1000, 300}, {5000, 900}, 1.0f, {220, 220}, {780, 80}, {220, 220}},
        {{500, 400}, {0, 0}, 0.25f, {220, 220}, {0, 0}, {500, 400}},   // 880 > source: the whole source
        {{150, 100}, {-25, -50}, 1.0f, {225, 225}, {0, 0}, {150, 100}},
        {{600, 600}, {100, 50}, 2.0f, {225, 225}, {100, 50}, {112, 112}}, // round(112.5) = 112
    };
    for (const Case &c : cases) {
        document.openImage(FlatImage(c.source.width(), c.source.height(), 0xFFFFFFFF));
        document.PreviewStart = c.start;
        document.FPreviewZoomFactor = c.zoom;
        document.PreviewViewSize = QSizeF(c.view);
        ProcessEffect(402, 2, 0, 0, 0, 0, true);
        ASSERT_TRUE(document.waitUntilIdle(20000));
        EXPECT_EQ(document.PreviewStart, c.clampedStart);
        EXPECT_EQ(QSize(g_bodyWidth, g_bodyHeight), c.region);
        EXPECT_EQ(document.PreviewBitmap.size(), c.view); // the region fills the view, proportions not kept
        EXPECT_EQ(document.PreviewBitmap.pixel(c.view.width() / 2, c.view.height() / 2), 0xFF0000FFu);
    }
}

TEST_F(Driver, OnlyTheNewestPreviewReachesThePreviewImage)
{
    document.openImage(FlatImage(300, 300, 0xFFFFFFFF));
    ProcessEffect(402, 1, 1, 0, 0, 0, true); // red, held until released
    ProcessEffect(402, 2, 0, 0, 0, 0, true); // blue, immediate
    ASSERT_TRUE(WaitFor([&] { return document.PreviewBitmapUpdates > 0; }));
    g_releaseSlowBody = true; // the superseded run now finishes later
    ASSERT_TRUE(document.waitUntilIdle(20000));
    EXPECT_EQ(document.PreviewBitmapUpdates, 1);
    EXPECT_EQ(document.PreviewBitmap.pixel(10, 10), 0xFF0000FFu);
}

TEST_F(Driver, RefusesRunsWithoutImageAndSecondFullRun)
{
    ProcessEffect(402, 0, 0, 0, 0, 0, false);
    ASSERT_EQ(document.Messages.size(), 1);
    EXPECT_EQ(document.Messages.last(), QStringLiteral("No image loaded"));

    document.openImage(FlatImage(50, 50, 0xFFFFFFFF));
    FCurrentEffectNumber = 402; // Sepia is running
    ProcessEffect(300, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(document.Messages.last(), QStringLiteral("Please wait for \"Sepia\" to finish processing."));
    EXPECT_EQ(FCurrentEffectNumber.load(), 402);
    ProcessEffect(402, 2, 0, 0, 0, 0, true); // a preview still starts, and ends
    ASSERT_TRUE(WaitFor([&] { return document.PreviewBitmapUpdates == 1 && ActiveEffectWorkers() == 0; }));
    EXPECT_FALSE(document.waitUntilIdle(50)); // the simulated run is still claimed
    EXPECT_EQ(FCurrentEffectNumber.load(), 402);
    FCurrentEffectNumber = -1;
}

TEST_F(Driver, ARunEndingLateGivesBackOnlyItsOwnClaim)
{
    document.openImage(FlatImage(40, 30, 0xFFFFFFFF));
    g_bodyWidth = 0;
    ProcessEffect(402, 1, 1, 0, 0, 0, false); // held until released
    ASSERT_TRUE(WaitFor([] { return g_bodyWidth.load() != 0; }));
    UpdateProgressBar(101); // the bar hidden early gives the claim up (as Felt-tip's last step does)
    ProcessEffect(402, 2, 3, 0, 0, 0, false); // the next run of the same effect, held as well
    EXPECT_EQ(FCurrentEffectNumber.load(), 402);
    g_releaseSlowBody = true; // the first run ends now, while the second holds the claim
    ASSERT_TRUE(WaitFor([] { return ActiveEffectWorkers() == 1; }));
    EXPECT_EQ(FCurrentEffectNumber.load(), 402);
    g_releaseSecondBody = true;
    ASSERT_TRUE(document.waitUntilIdle(20000));
    EXPECT_EQ(FCurrentEffectNumber.load(), -1);
}

TEST_F(Driver, FullRunHandsBackAndNumberWithoutBodyReleasesTheClaim)
{
    document.openImage(FlatImage(40, 30, 0xFFFFFFFF));
    ProcessEffect(900, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(FCurrentEffectNumber.load(), 900);
    ASSERT_TRUE(document.waitUntilIdle(20000));
    EXPECT_EQ(document.FSkImage.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(document.FHistory.Count(), 1);

    ProcessEffect(402, 1, 0, 0, 0, 0, false);
    ASSERT_TRUE(document.waitUntilIdle(20000));
    EXPECT_EQ(document.FSkImage.size(), QSize(40, 30));
    EXPECT_EQ(document.FSkImage.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(document.FHistory.Count(), 2);
    EXPECT_EQ(document.FSkSourceImage.pixel(5, 5), 0xFFFFFFFFu);
}

TEST_F(Driver, CancelledFullRunKeepsTheLastShownPictureInTheHistory)
{
    document.openImage(FlatImage(40, 30, 0xFFFFFFFF));
    QImage stored;
    document.FHistory.OnImageSaved = [&](const QImage &display, const QImage &, bool) { stored = display; };
    ProcessEffect(300, 0, 0, 0, 0, 0, false);
    ASSERT_TRUE(WaitFor([&] { return document.FSkImage.pixel(0, 0) == 0xFF00FF00u; }));
    EXPECT_TRUE(document.ProgressVisible);
    Cancel = true; // Escape
    ASSERT_TRUE(document.waitUntilIdle(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(FCurrentEffectNumber.load(), -1);
    EXPECT_FALSE(document.ProgressVisible);
    ASSERT_EQ(document.FHistory.Count(), 2);
    EXPECT_EQ(stored.pixel(0, 0), 0xFF00FF00u);
}

namespace {
std::atomic<uint32_t> g_fakeTick{0};
uint32_t FakeTick() { return g_fakeTick.load(); }
} // namespace

TEST_F(Driver, ProgressReportsAreThrottledButTheAbortIsImmediate)
{
    SetEffectTickSourceForTesting(&FakeTick);
    std::vector<int> shown;
    document.onProgress = [&](int percent) { shown.push_back(percent); };
    ThreadIsPreview = false;

    // Start just below the wrap of the 32-bit tick: differences are taken modulo 2^32.
    g_fakeTick = 0xFFFFFFF0u;
    LastUiUpdateTick = g_fakeTick - 1000;
    const struct { uint32_t advance; int percent; } reports[] = {{0, 10}, {20, 20}, {30, 30}, {1, 40}, {60, 50}};
    for (const auto &r : reports) {
        g_fakeTick += r.advance;
        SafeUpdateProgress(r.percent);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, (std::vector<int>{10, 40, 50})); // 40 is 51 ms after 10; 50 is 61 ms after 40, past the wrap

    Cancel = true;
    EXPECT_THROW(SafeUpdateProgress(60), EEffectAborted);
    EXPECT_THROW(CheckCancellation(), EEffectAborted);
    Cancel = false;
    document.onProgress = nullptr;
}
