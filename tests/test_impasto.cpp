// Impasto brushstrokes: derived values, working scale, bands, and whole runs on one and on several tasks.

#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Document.h"
#include "effects/painting/Impasto.h"
#include "engine/Graphics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

quint32 PixelAt(const QImage &image, int x, int y)
{
    return reinterpret_cast<const quint32 *>(image.constScanLine(y))[x];
}

// Mean absolute colour difference per channel.
double MeanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const quint32 p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

QImage TestPhoto(int w, int h)
{
    DecodeResult photo = DecodeImageFile(TestDataPath("orientation_1.jpg"));
    return photo ? ScaleImageHighQuality(photo.image, w, h) : QImage();
}

class ImpastoRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Cancel = false;
        RandomSeed = 3;
    }
    void TearDown() override
    {
        QCoreApplication::processEvents(); // pictures a body run here posted, while the document still takes them
        EXPECT_TRUE(document.waitUntilIdle(20000));
        SetImpastoThreadCountForTesting(0);
        Cancel = false;
    }

    QImage RunBody(const QImage &source, int P1, int P2, int P3, int P4, int P5, bool preview)
    {
        auto dest = Surface::MakeRaster(source.width(), source.height());
        dest->clear(0xFF123456u);
        SystematicPainting(source, *dest, P1, P2, P3, P4, P5, preview);
        return dest->makeImageSnapshot();
    }

    Document document;
};

} // namespace

TEST(Impasto, DerivedValues)
{
    struct Case {
        int P1, P2, P4, P5;
        int MinSize, MaxSize, Passes, RefineBase, SkipLimit;
        float Opacity;
    };
    const Case cases[] = {
        {10, 50, 50, 100, 51, 256, 16, 7, 42, 1.0f}, // the defaults
        {10, 50, 100, 100, 51, 256, 18, 12, 20, 1.0f},
        {10, 50, 0, 100, 51, 256, 8, 2, 65, 1.0f},
        {0, 0, 50, 0, 3, 3, 16, 7, 42, 0.05f},
        {100, 1, 50, 50, 512, 512, 16, 7, 42, 0.5f},   // MaxSize never below MinSize
        {300, 500, 50, 50, 1024, 2048, 16, 7, 42, 0.5f},
    };
    for (const Case &c : cases) {
        const ImpastoSettings s = ImpastoSettingsFor(c.P1, c.P2, 50, c.P4, c.P5);
        SCOPED_TRACE(testing::Message() << "P1 " << c.P1 << " P2 " << c.P2 << " P4 " << c.P4);
        EXPECT_EQ(s.MinSize, c.MinSize);
        EXPECT_EQ(s.MaxSize, c.MaxSize);
        EXPECT_EQ(s.Passes, c.Passes);
        EXPECT_EQ(s.RefineBase, c.RefineBase);
        EXPECT_EQ(s.SkipLimit, c.SkipLimit);
        EXPECT_FLOAT_EQ(s.GlobalOpacity, c.Opacity);
    }
}

TEST(Impasto, PassesShrinkFromLargeToSmallAndTurnStochastic)
{
    const ImpastoSettings s = ImpastoSettingsFor(10, 50, 80, 50, 100);
    ASSERT_EQ(s.Passes, 16);
    const ImpastoPass first = ImpastoPassFor(s, 0, 1, 1000, 800, true);
    EXPECT_EQ(first.CurrentBrushSize, 256);
    EXPECT_TRUE(first.SkipCheck);
    EXPECT_FALSE(first.IsStochastic);
    EXPECT_EQ(first.ScanLimit, 181); // round(179.2) + 2
    EXPECT_EQ(first.Threshold, 22938);
    EXPECT_EQ(first.CheckStep, 5);
    EXPECT_EQ(first.RefineCount, 7);
    EXPECT_EQ(first.SideSteps, 4);
    EXPECT_EQ(first.GridStep, 205);
    EXPECT_EQ(first.DensityLayers, 3); // P3 = 80: three jittered layers
    EXPECT_EQ(first.ScratchSize, 640);  // K = 256

    EXPECT_FALSE(ImpastoPassFor(s, 0, 1, 1000, 800, false).SkipCheck);
    EXPECT_FALSE(ImpastoPassFor(s, 11, 1, 1000, 800, true).IsStochastic);
    const ImpastoPass stochastic = ImpastoPassFor(s, 12, 1, 1000, 800, true);
    EXPECT_TRUE(stochastic.IsStochastic);
    EXPECT_EQ(stochastic.GridStep, 1);
    EXPECT_EQ(stochastic.DensityLayers, 1);

    const ImpastoPass last = ImpastoPassFor(s, 16, 2, 1000, 800, true);
    EXPECT_EQ(last.CurrentBrushSize, 51);
    EXPECT_EQ(last.WorkBrushSize, 25); // half size at scale 2
    EXPECT_EQ(last.RefineCount, 3);
    EXPECT_EQ(last.SideSteps, 1);
    EXPECT_EQ(last.CheckStep, 3);
}

TEST(Impasto, HalfResolutionOnlyForBigPicturesBelowQuality98)
{
    EXPECT_EQ(ImpastoScaleFactor(2000, 1000, 97), 2);
    EXPECT_EQ(ImpastoScaleFactor(2000, 1000, 98), 1);
    EXPECT_EQ(ImpastoScaleFactor(1600, 1200, 50), 1); // exactly 1 920 000 pixels
    EXPECT_EQ(ImpastoScaleFactor(1601, 1200, 0), 2);
}

TEST(Impasto, BandsSplitTheWorkingRows)
{
    using Bands = std::vector<std::pair<int, int>>;
    EXPECT_EQ(ImpastoBands(100, 3), (Bands{{0, 33}, {33, 66}, {66, 100}}));
    EXPECT_EQ(ImpastoBands(500, 1), (Bands{{0, 500}}));
    EXPECT_EQ(ImpastoBands(2, 3), (Bands{{0, 0}, {0, 0}, {0, 2}}));
}

TEST_F(ImpastoRunTest, SmallSourceIsNotPainted)
{
    // A preview starts from a transparent canvas; a source under 50 pixels either way leaves it so.
    for (QSize size : {QSize(49, 100), QSize(100, 49), QSize(10, 10)})
        EXPECT_EQ(RunBody(RampImage(size.width(), size.height()), 10, 50, 50, 50, 100, true),
                  FlatImage(size.width(), size.height(), 0u));
    // A full run does not pretend: it ends as too small, and the driver leaves the picture as it was.
    document.openImage(RampImage(40, 60));
    EXPECT_THROW(RunBody(RampImage(40, 60), 10, 50, 50, 50, 100, false), EEffectTooSmall);
}

TEST_F(ImpastoRunTest, PaintsThePhotoOnOneAndOnSeveralTasks)
{
    const QImage source = TestPhoto(120, 90);
    ASSERT_FALSE(source.isNull());
    for (int tasks : {1, 3}) {
        SetImpastoThreadCountForTesting(tasks);
        const QImage out = RunBody(source, 2, 10, 50, 0, 100, true); // strokes of 10 … 51 pixels, 9 passes
        SCOPED_TRACE(testing::Message() << tasks << " tasks");
        int opaque = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                opaque += (PixelAt(out, x, y) >> 24) >= 200;
        // With several tasks the bands' strokes interleave in varying order, so the cover varies a little
        // from run to run (94–97 % seen); a canvas left mostly bare is what this catches.
        EXPECT_GT(opaque, 120 * 90 * 90 / 100);
        EXPECT_LT(MeanDifference(out, source), 30.0);
        EXPECT_NE(out, source);
    }
}

TEST_F(ImpastoRunTest, FullRunThroughTheDriver)
{
    // One band, so the strokes come in one order and the run repeats from its seed.
    SetImpastoThreadCountForTesting(1);
    const QImage source = TestPhoto(120, 90);
    document.selectDefaultTexture();
    document.openImage(source);
    std::vector<int> progress;
    document.onProgress = [&](int percent) { progress.push_back(percent); };
    const QImage result = FullRunThroughTheDriver(document, 303, {2, 10, 30, 50, 100}, 3);
    document.onProgress = nullptr;
    ASSERT_EQ(result.size(), source.size());
    EXPECT_EQ(document.FHistory.Count(), 2);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 101);
    EXPECT_LT(MeanDifference(result, source), 35.0);
    EXPECT_EQ(result, DirectFullRun(document, 303, {2, 10, 30, 50, 100}, 3));
}

TEST_F(ImpastoRunTest, CancelBeforeAPassEndsWithTheCanvasAsPrepared)
{
    Cancel = true;
    document.ProgressValue = 40;
    const QImage out = RunBody(TestPhoto(80, 60), 10, 50, 50, 50, 100, true);
    EXPECT_EQ(out, FlatImage(80, 60, 0u));
    EXPECT_EQ(document.ProgressValue, 101);
}
