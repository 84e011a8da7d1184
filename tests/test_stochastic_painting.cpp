// Stochastic painting: its derived counts, the random draws per attempt, transparent sources and whole runs.

#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Document.h"
#include "effects/painting/StochasticPainting.h"
#include "engine/Graphics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

quint32 PixelAt(const QImage &image, int x, int y)
{
    return reinterpret_cast<const quint32 *>(image.constScanLine(y))[x];
}

// How many steps of the generator lead from `from` to `to` (−1 beyond ten million).
int64_t StepsBetween(uint32_t from, uint32_t to)
{
    for (int64_t steps = 0; steps <= 10'000'000; ++steps) {
        if (from == to)
            return steps;
        from = from * 134775813u + 1u;
    }
    return -1;
}

class StochasticRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        Cancel = false;
        RandomSeed = 99;
    }
    void TearDown() override
    {
        QCoreApplication::processEvents(); // pictures a body run here posted, while the document still takes them
        EXPECT_TRUE(document.waitUntilIdle(20000));
        Cancel = false;
    }

    QImage RunBody(const QImage &source, int P1, int P2, int P3, int P4, int P5, bool preview)
    {
        auto dest = Surface::MakeRaster(source.width(), source.height());
        dest->clear(0xFF123456u);
        StochasticPainting(source, *dest, P1, P2, P3, P4, P5, preview);
        return dest->makeImageSnapshot();
    }

    Document document;
};

} // namespace

TEST(StochasticPainting, DerivedCounts)
{
    struct Case {
        int W, H, P1, P2, P3, P4, P5;
        int MinSize, MaxSize, Alpha;
        double Density;
        int64_t Total;
        int SampleStep, Trials;
    };
    const Case cases[] = {
        {1000, 1000, 10, 50, 20, 50, 90, 20, 100, 229, 35.0, 87500, 5, 6},  // the defaults
        {1000, 1000, 100, 20, 20, 50, 90, 40, 200, 229, 35.0, 87500, 5, 6}, // MinSize and MaxSize swapped
        {1000, 1000, 10, 50, 90, 95, 90, 20, 100, 229, 105.0, 262500, 3, 2},
        {1000, 1000, 0, 0, 70, 100, 0, 5, 10, 20, 82.5, 206250, 2, 5},
        {1000, 1000, 10, 50, 0, 0, 100, 20, 100, 255, 5.0, 12500, 10, 1},
        {19, 20, 10, 50, 20, 50, 90, 20, 100, 229, 35.0, 0, 5, 6},         // under 400 pixels: nothing to do
    };
    for (const Case &c : cases) {
        const StochasticSettings s = StochasticSettingsFor(c.W, c.H, c.P1, c.P2, c.P3, c.P4, c.P5);
        SCOPED_TRACE(testing::Message() << "P " << c.P1 << "," << c.P2 << "," << c.P3 << "," << c.P4 << "," << c.P5);
        EXPECT_EQ(s.MinSize, c.MinSize);
        EXPECT_EQ(s.MaxSize, c.MaxSize);
        EXPECT_EQ(s.Alpha, c.Alpha);
        EXPECT_DOUBLE_EQ(s.Density, c.Density);
        EXPECT_EQ(s.Total, c.Total);
        EXPECT_EQ(s.SampleStep, c.SampleStep);
        EXPECT_EQ(s.Trials, c.Trials);
    }
}

TEST_F(StochasticRun, RandomDrawsPerAttempt)
{
    // 40 × 40: Total = 4 × 35 = 140 attempts (140 × 0.75 = 105 above precision 80).
    // White on the white preview canvas never gains, so every trial is tried: centre (2), flat-area angle (1),
    // brush and jitter (2), then two more per further trial.
    struct Case {
        int P4;
        int64_t attempts;
        int perAttempt;
    };
    for (const Case &c : {Case{0, 140, 5}, Case{50, 140, 15}, Case{95, 105, 23}}) {
        const uint32_t before = RandomSeed.load();
        const QImage out = RunBody(FlatImage(40, 40, 0xFFFFFFFFu), 10, 50, 20, c.P4, 90, true);
        EXPECT_EQ(StepsBetween(before, RandomSeed.load()), c.attempts * c.perAttempt) << "P4 " << c.P4;
        EXPECT_EQ(out, FlatImage(40, 40, 0xFFFFFFFFu));
    }
    // A fully transparent source: only the centre is drawn, and nothing is painted on the (white) preview canvas.
    const uint32_t before = RandomSeed.load();
    const QImage out = RunBody(FlatImage(40, 40, 0u), 10, 50, 20, 50, 90, true);
    EXPECT_EQ(StepsBetween(before, RandomSeed.load()), 140 * 2);
    EXPECT_EQ(out, FlatImage(40, 40, 0xFFFFFFFFu));
}

TEST_F(StochasticRun, MarksTakeTheSourceColour)
{
    const QImage out = RunBody(FlatImage(64, 48, 0xFFC02020u), 5, 10, 100, 50, 100, true);
    int close = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const quint32 p = PixelAt(out, x, y);
            ASSERT_EQ(p >> 24, 255u);
            close += std::abs(qRed(p) - 0xC0) + std::abs(qGreen(p) - 0x20) + std::abs(qBlue(p) - 0x20) < 40;
        }
    EXPECT_GT(close, 64 * 48 * 9 / 10);
}

TEST_F(StochasticRun, TransparentBackgroundStaysClear)
{
    // An opaque disc on a transparent ground, painted in a full run with "Erase background" on: the canvas is
    // transparent outside the disc and marks centred in the disc reach at most MaxSize × √2 / 2 beyond it.
    QImage source = FlatImage(120, 120, 0u);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if ((x - 60) * (x - 60) + (y - 60) * (y - 60) <= 20 * 20)
                reinterpret_cast<quint32 *>(source.scanLine(y))[x] = 0xFF3060A0u;
    document.openImage(source);
    document.FEraseBdChecked = true;
    const QImage out = RunBody(source, 5, 10, 50, 50, 90, false); // MaxSize 20
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const int d2 = (x - 60) * (x - 60) + (y - 60) * (y - 60);
            if (d2 > 36 * 36) {
                ASSERT_EQ(PixelAt(out, x, y), 0u) << x << "," << y;
            }
            if (d2 < 15 * 15) {
                EXPECT_EQ(PixelAt(out, x, y) >> 24, 255u) << x << "," << y;
            }
        }
}

TEST_F(StochasticRun, CancelAbortsAndMissingBrushesLeaveTheCanvas)
{
    const QImage source = RampImage(40, 30);
    Cancel = true;
    auto dest = Surface::MakeRaster(40, 30);
    dest->clear(0xFF123456u);
    EXPECT_THROW(StochasticPainting(source, *dest, 10, 50, 20, 50, 90, false), EEffectAborted);
    EXPECT_EQ(dest->makeImageSnapshot(), FlatImage(40, 30, 0xFF123456u));
    Cancel = false;

    document.setResourcePicture(QStringLiteral("TemplateMatchingBrushes"), QImage());
    EXPECT_EQ(RunBody(source, 10, 50, 20, 50, 90, true), FlatImage(40, 30, 0xFFFFFFFFu));
}

TEST_F(StochasticRun, FullRunThroughTheDriver)
{
    document.openImage(RampImage(90, 70));
    std::vector<int> progress;
    document.onProgress = [&](int percent) { progress.push_back(percent); };
    document.selectDefaultTexture();
    const QImage result = FullRunThroughTheDriver(document, 305, {10, 50, 20, 50, 90}, 99);
    document.onProgress = nullptr;
    ASSERT_EQ(result.size(), QSize(90, 70));
    EXPECT_EQ(document.FHistory.Count(), 2);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 101);
    EXPECT_NE(result, RampImage(90, 70));
    EXPECT_EQ(result, DirectFullRun(document, 305, {10, 50, 20, 50, 90}, 99));
}
