// The manual brush without widgets: the tip, the stroke mask, the region of a stroke and the blend.

#include "app/core/Document.h"
#include "app/core/ManualBrush.h"
#include "effects/EffectRegistry.h"
#include "engine/Graphics.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cmath>
#include <optional>

namespace {

int Coverage(const QImage &alpha8, int x, int y)
{
    return alpha8.constScanLine(y)[x];
}

int Alpha(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST(ManualBrushTip, HardTipIsASolidDiscAndSoftTipFadesFromTheCentre)
{
    // Size 100: S = 102, centre (51, 51), radius 50.
    const QImage hard = BuildStampImage(100, 0.0f);
    ASSERT_EQ(hard.size(), QSize(102, 102));
    for (int d : {0, 20, 40, 48})
        EXPECT_EQ(Alpha(hard, 51 + d, 51), 255) << d;
    EXPECT_LT(Alpha(hard, 51 + 50, 51), 20);
    EXPECT_EQ(Alpha(hard, 0, 0), 0);

    // Softness 0.5: opaque to half the radius, then a linear fade to the rim.
    const QImage half = BuildStampImage(100, 0.5f);
    EXPECT_EQ(Alpha(half, 51 + 20, 51), 255);
    EXPECT_NEAR(Alpha(half, 51 + 37, 51), 128, 20);
    EXPECT_LT(Alpha(half, 51 + 49, 51), 20);

    // Softness 1: the fade starts at the centre.
    const QImage soft = BuildStampImage(100, 1.0f);
    EXPECT_GT(Alpha(soft, 51, 51), 245);
    EXPECT_NEAR(Alpha(soft, 51 + 25, 51), 128, 20);
    int previous = 256;
    for (int d = 0; d < 50; d += 5) {
        const int a = Alpha(soft, 51 + d, 51);
        EXPECT_LT(a, previous) << d;
        previous = a;
    }

    // Degenerate sizes give the smallest raster, nothing drawn.
    EXPECT_EQ(BuildStampImage(0, 0.5f).size(), QSize(2, 2));
    EXPECT_EQ(Alpha(BuildStampImage(0, 0.5f), 1, 1), 0);
}

TEST(ManualBrushMask, ClickPaintsOneDiscOfTheTipsSizeInImagePixels)
{
    struct Case {
        double zoom;
        float size;
        double expectedDiameter;
    } cases[] = {{1.0, 60, 60}, {2.0, 100, 50}, {0.5, 40, 80}};
    for (const Case &c : cases) {
        TStrokeMask mask;
        ASSERT_TRUE(mask.reset(300, 200));
        mask.setMapping(c.zoom, QPointF(10, 20));
        mask.setStamp(BuildStampImage(c.size, 0.0f), c.size);
        // The screen point over image (150, 100).
        mask.beginStroke(QPointF(10 + 150 * c.zoom, 20 + 100 * c.zoom));
        mask.commitStroke();
        const QRect bounds = mask.maskBounds();
        EXPECT_NEAR(bounds.width(), c.expectedDiameter, 3) << c.zoom;
        EXPECT_NEAR(bounds.height(), c.expectedDiameter, 3) << c.zoom;
        EXPECT_NEAR(bounds.center().x(), 150, 2) << c.zoom;
        EXPECT_NEAR(bounds.center().y(), 100, 2) << c.zoom;
        int covered = 0;
        for (int y = bounds.top(); y <= bounds.bottom(); ++y)
            for (int x = bounds.left(); x <= bounds.right(); ++x)
                covered += Coverage(mask.mask(), x, y) > 127;
        const double disc = M_PI * c.expectedDiameter * c.expectedDiameter / 4;
        EXPECT_NEAR(covered, disc, disc * 0.06) << c.zoom;
        // The live raster is empty again and the mask's copy holds the same coverage.
        EXPECT_TRUE(mask.livePainted().isEmpty());
        const QImage copy = mask.maskCopy(bounds);
        EXPECT_EQ(Coverage(copy, bounds.width() / 2, bounds.height() / 2), 255);
    }
}

TEST(ManualBrushMask, FastStrokeLeavesNoGapAndShortMovesWaitForTheSpacing)
{
    TStrokeMask mask;
    ASSERT_TRUE(mask.reset(400, 100));
    mask.setMapping(1.0, QPointF(0, 0));
    mask.setStamp(BuildStampImage(20, 0.0f), 20);
    mask.beginStroke(QPointF(20, 50));
    // A move shorter than 20 % of the size (4 px) stamps nothing and keeps the last stamp.
    EXPECT_TRUE(mask.strokeTo(QPointF(23, 50)).isEmpty());
    EXPECT_EQ(mask.lastStamp(), QPointF(20, 50));
    // One jump of 360 px: stamps every 4 px, so the whole track is covered at full strength.
    EXPECT_FALSE(mask.strokeTo(QPointF(380, 50)).isEmpty());
    for (int x = 20; x <= 380; ++x)
        for (int dy : {-7, 0, 7})
            ASSERT_EQ(Coverage(mask.live(), x, 50 + dy), 255) << x << " " << dy;
    // Only the track was touched.
    EXPECT_TRUE(QRect(0, 30, 400, 41).contains(mask.livePainted()));
    EXPECT_EQ(Coverage(mask.live(), 200, 20), 0);
}

TEST(ManualBrushMask, StampsOutsideTheImageAreSkippedAndBordersAreCut)
{
    TStrokeMask mask;
    ASSERT_TRUE(mask.reset(100, 80));
    mask.setMapping(1.0, QPointF(0, 0));
    mask.setStamp(BuildStampImage(30, 0.0f), 30);
    EXPECT_FALSE(mask.stampAt(QPointF(-40, 40)));
    EXPECT_FALSE(mask.stampAt(QPointF(150, 40)));
    EXPECT_TRUE(mask.stampAt(QPointF(-5, -5))); // overlaps the corner
    mask.commitStroke();
    const QRect bounds = mask.maskBounds();
    EXPECT_EQ(bounds.topLeft(), QPoint(0, 0));
    EXPECT_LE(bounds.right(), 12);
    // Clearing forgets everything painted.
    mask.clear();
    EXPECT_TRUE(mask.maskBounds().isEmpty());
    EXPECT_FALSE(mask.hasCommitted());
    EXPECT_EQ(Coverage(mask.mask(), 0, 0), 0);
}

TEST(ManualBrushRegion, GrownByOnePercentPlusFourAndCutToTheSource)
{
    const QSize source(1000, 500); // grows 14 px horizontally and 9 px vertically
    struct Case {
        QRect bounds;
        QRect expected;
    } cases[] = {
        {QRect(100, 100, 50, 40), QRect(86, 91, 78, 58)},
        {QRect(0, 0, 10, 10), QRect(0, 0, 24, 19)},           // corner: never leaves the image
        {QRect(990, 495, 30, 30), QRect(976, 486, 24, 14)},   // partly outside
        {QRect(-50, -50, 30, 30), QRect()},                   // wholly outside
        {QRect(), QRect()},
        {QRect(0, 0, 1000, 500), QRect(0, 0, 1000, 500)},
    };
    for (const Case &c : cases) {
        const QRect region = ManualBrushRegion(c.bounds, source);
        EXPECT_EQ(region, c.expected) << c.bounds.x() << "," << c.bounds.y();
        if (!region.isEmpty()) {
            EXPECT_TRUE(QRect(QPoint(0, 0), source).contains(region));
        }
    }
}

TEST(ManualBrushBlend, OpacityAndCoverageWeighTheEffectAndNothingElseChanges)
{
    const QImage base = FlatImage(40, 30, 0xFF204060u);
    const QRect region(10, 5, 20, 10);
    const QImage effect = FlatImage(20, 10, 0xFFE0C0A0u);
    QImage mask(20, 10, QImage::Format_Alpha8);
    mask.fill(0);
    for (int x = 0; x < 10; ++x)
        mask.scanLine(0)[x] = 255;
    mask.scanLine(1)[0] = 128;

    const QImage full = BlendThroughMask(base, effect, mask, region, 1.0f);
    EXPECT_EQ(full.pixel(10, 5), 0xFFE0C0A0u);
    const QImage halfOpacity = BlendThroughMask(base, effect, mask, region, 0.5f);
    const QRgb h = halfOpacity.pixel(10, 5);
    EXPECT_NEAR(qRed(h), (0x20 + 0xE0) / 2, 1);
    EXPECT_NEAR(qGreen(h), (0x40 + 0xC0) / 2, 1);
    EXPECT_NEAR(qBlue(h), (0x60 + 0xA0) / 2, 1);
    EXPECT_EQ(qAlpha(h), 255);
    const QRgb halfCover = full.pixel(10, 6);
    EXPECT_NEAR(qRed(halfCover), (0x20 + 0xE0) / 2, 1);
    // No coverage, or outside the region: the base, exactly.
    for (const QImage &out : {full, halfOpacity})
        for (QPoint p : {QPoint(25, 5), QPoint(10, 10), QPoint(0, 0), QPoint(39, 29), QPoint(9, 5)})
            EXPECT_EQ(out.pixel(p), base.pixel(p)) << p.x() << "," << p.y();
    // The base itself is untouched and a region reaching past the base is cut.
    EXPECT_EQ(base.pixel(10, 5), 0xFF204060u);
    const QImage cut = BlendThroughMask(base, FlatImage(20, 10, 0xFFFFFFFFu), [] {
        QImage m(20, 10, QImage::Format_Alpha8);
        m.fill(255);
        return m;
    }(), QRect(30, 25, 20, 10), 1.0f);
    EXPECT_EQ(cut.size(), base.size());
    EXPECT_EQ(cut.pixel(39, 29), 0xFFFFFFFFu);
    EXPECT_EQ(cut.pixel(29, 29), base.pixel(29, 29));
}

namespace {

std::atomic<bool> g_bodyStarted{false}, g_releaseBody{false};

// Paints its surface, and once released shows it as an intermediate picture, as the painting effects do.
void ShowsItsRegionBody(const QImage &, Surface &Dest, int, int, int, int, int, bool)
{
    Dest.clear(0xFF00FF00u);
    g_bodyStarted = true;
    while (!g_releaseBody.load())
        QThread::msleep(1);
    const QImage shown = Dest.makeImageSnapshot();
    RunOnUiThread([&] { ShowPreviewImage(shown, 50); });
}

const EffectDefinition kShowsItsRegion{300, "Watercolor", "Watercolor", {}, &ShowsItsRegionBody};
const EffectDefinition *const kRegionEffects[] = {&kShowsItsRegion};

} // namespace

TEST(ManualBrushRun, ClosingThePanelDuringARunNeverShowsTheRegionAsThePicture)
{
    g_bodyStarted = false;
    g_releaseBody = false;
    Cancel = false;
    {
        Document doc; // installs the effects: the test's own replaces them after
        RegisterEffects(kRegionEffects);
        doc.openImage(RampImage(200, 150));
        const QImage before = doc.FSkImage;
        const int entries = doc.FHistory.Count();
        doc.ManualBrushOpen = true;
        TManualBrushStroke stroke;
        stroke.MaskBounds = QRect(40, 30, 50, 40);
        stroke.Mask = QImage(stroke.MaskBounds.size(), QImage::Format_Alpha8);
        stroke.Mask.fill(255);
        stroke.EffectNumber = 300;
        std::optional<TManualBrushOutcome> outcome;
        const auto run = StartManualBrushRun(doc, stroke, [&](TManualBrushOutcome o) { outcome = o; });
        EXPECT_TRUE(doc.ManualBrushApplying.load());
        QElapsedTimer waited;
        waited.start();
        while (!g_bodyStarted.load() && !run->Finished.load() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(g_bodyStarted.load()) << "outcome " << (outcome ? int(*outcome) : -1);
        // The panel closes while the effect runs (as the window does it), then the effect shows its picture.
        doc.ManualBrushOpen = false;
        Cancel = true;
        run->Discard = true;
        g_releaseBody = true;
        EXPECT_TRUE(doc.waitUntilIdle(20000));
        while (!run->Finished.load() && waited.elapsed() < 40000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(outcome, TManualBrushOutcome::Discarded);
        EXPECT_FALSE(doc.ManualBrushApplying.load());
        EXPECT_EQ(doc.FSkImage, before);
        EXPECT_EQ(doc.FHistory.Count(), entries);
    }
    Cancel = false;
    InstallEffects();
}
