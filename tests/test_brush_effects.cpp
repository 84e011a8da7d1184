// Oil pastel and Watercolor splashes: their derived settings and runs on small pictures.

#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/painting/OilPastel.h"
#include "effects/painting/WatercolorSplashes.h"
#include "engine/Graphics.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <cstring>

namespace {

bool SameBytes(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

// Every pixel valid premultiplied; the share of pixels with at least minAlpha.
double CoveredShare(const QImage &image, quint32 minAlpha = 255)
{
    qint64 opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 p = row[x], a = p >> 24;
            EXPECT_TRUE(((p >> 16) & 255) <= a && ((p >> 8) & 255) <= a && (p & 255) <= a);
            opaque += a >= minAlpha;
        }
    }
    return double(opaque) / (double(image.width()) * image.height());
}

// A picture with a few colour areas and soft edges.
QImage Scene(int w, int h)
{
    QImage image(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool sky = y < h / 2 - (x / 4) % 10;
            const int r = sky ? 90 + y : 40 + x % 60, g = sky ? 150 + y / 2 : 120, b = sky ? 230 : 50 + (x * y) % 40;
            row[x] = 0xFF000000u | quint32(std::min(r, 255)) << 16 | quint32(std::min(g, 255)) << 8 | quint32(std::min(b, 255));
        }
    }
    return image;
}

QImage RunEffect(TEffectProc body, const QImage &source, std::array<int, 5> p, bool preview, uint32_t seed, QRgb start = 0x11223344u)
{
    auto dest = Surface::MakeRaster(source.width(), source.height());
    dest->clear(start);
    RandomSeed.store(seed);
    SetRandomizeSeedOverride(seed);
    ThreadIsPreview = preview;
    ThreadPreviewGeneration = FPreviewGeneration.load();
    Cancel.store(false);
    body(source, *dest, p[0], p[1], p[2], p[3], p[4], preview);
    ThreadIsPreview = false;
    SetRandomizeSeedOverride(std::nullopt);
    return dest->makeImageSnapshot();
}

} // namespace

TEST(OilPastel, Settings)
{
    struct Case {
        int P1, P2, P4;
        bool DoClear;
        int MinSize, MaxSize, TrialBudget;
    };
    const Case cases[] = {
        {10, 70, 30, true, 43, 283, 750},
        {80, 40, 30, true, 143, 163, 750}, // minimum above maximum: P1 becomes 35
        {10, 70, 30, false, 43, 188, 750}, // over the current picture: 283 × 2 div 3
        {3, 3, 0, true, 3, 15, 25},        // P1 := max(P2 − 5, 0); quality at least 1
        {60, 60, 100, false, 162, 162, 2500},
    };
    for (const Case &c : cases) {
        const OilPastelSettings s = OilPastelSettingsFor(c.P1, c.P2, 30, c.P4, 100, c.DoClear);
        EXPECT_EQ(s.MinSize, c.MinSize) << c.P1 << "/" << c.P2;
        EXPECT_EQ(s.MaxSize, c.MaxSize) << c.P1 << "/" << c.P2;
        EXPECT_EQ(s.TrialBudget, c.TrialBudget);
    }
    EXPECT_FLOAT_EQ(OilPastelSettingsFor(10, 70, 30, 30, 0, true).Opacity, 0.1f);
    EXPECT_EQ(OilPastelSettingsFor(10, 70, 0, 30, 100, true).Iter, 1);
    // Extra attempts for small strokes.
    EXPECT_EQ(OilPastelExtra(10), 18);
    EXPECT_EQ(OilPastelExtra(49), 0);
    EXPECT_EQ(OilPastelExtra(3), 50); // clamped
    EXPECT_EQ(OilPastelExtra(50), 0);
}

TEST(OilPastel, PicturesUnder100PixelsComeBackUnchanged)
{
    Document document;
    for (QSize size : {QSize(99, 500), QSize(500, 99)}) {
        // A preview shows the picture unchanged (not whatever the surface held before); a full run ends as too
        // small, so the driver leaves the picture as it was and says so.
        const QImage scene = Scene(size.width(), size.height());
        const QImage out = RunEffect(&NewRandomStrokes_BestOfN, scene, {10, 70, 30, 30, 100}, true, 5);
        EXPECT_TRUE(SameBytes(out, scene));
        EXPECT_THROW(RunEffect(&NewRandomStrokes_BestOfN, scene, {10, 70, 30, 30, 100}, false, 5), EEffectTooSmall);
    }
}

TEST(OilPastel, PaintsTheSceneReproducibly)
{
    Document document;
    const QImage scene = Scene(140, 110);
    document.openImage(scene);
    document.FEraseBdChecked = true;
    const std::array<int, 5> p{2, 10, 1, 15, 100};
    const QImage a = RunEffect(&NewRandomStrokes_BestOfN, scene, p, false, 42);
    const QImage b = RunEffect(&NewRandomStrokes_BestOfN, scene, p, false, 42);
    EXPECT_TRUE(SameBytes(a, b)) << "the same seed gives the same painting";
    EXPECT_GT(CoveredShare(a), 0.99); // an opaque photo starts from white: the painting stays opaque
    EXPECT_LT(ImageDifference(a, scene), ImageDifference(FlatImage(140, 110, 0xFFFFFFFFu), scene) / 4)
        << "the painting resembles the photograph";
    // A preview starts transparent and covers most of the region.
    const QImage preview = RunEffect(&NewRandomStrokes_BestOfN, scene, p, true, 42);
    EXPECT_GT(CoveredShare(preview, 128), 0.5);
}

TEST(WatercolorSplashes, Settings)
{
    const SplashSettings s = SplashSettingsFor(10, 70, 50, 50, 80, true);
    EXPECT_EQ(s.MinSize, 51);
    EXPECT_EQ(s.MaxSize, 358);
    EXPECT_EQ(s.PassCount, 12);
    const SplashPass p0 = SplashPassFor(s, 0, true), p1 = SplashPassFor(s, 1, true), p2 = SplashPassFor(s, 2, true);
    EXPECT_EQ(p0.Size, 358);
    EXPECT_EQ(p1.Size, 287);
    EXPECT_TRUE(p0.Grid);
    EXPECT_TRUE(p1.Grid);
    EXPECT_FALSE(p2.Grid);
    EXPECT_EQ(SplashPassFor(s, 12, true).Size, 51);
    EXPECT_EQ(p0.Step, 87); // 358 / (50 / 15 + 0.8)
    EXPECT_EQ(p0.Threshold, 12816);
    EXPECT_EQ(p0.MinAvgDiff, 3);
    EXPECT_EQ(SplashPassFor(s, 12, true).MinAvgDiff, 53);
    // Exactly passes 0 and 1 are grid passes for every pass count.
    for (int P4 : {0, 37, 63, 100}) {
        const SplashSettings q = SplashSettingsFor(10, 70, 50, P4, 80, true);
        for (int p = 0; p <= q.PassCount; ++p)
            EXPECT_EQ(SplashPassFor(q, p, true).Grid, p < 2) << P4 << " pass " << p;
    }

    struct Quality {
        int P4, trialsBase, samples, passCount;
        bool earlyStop;
    };
    for (const Quality &q : {Quality{50, 3, 10, 12, true}, Quality{51, 3, 20, 12, true}, Quality{19, 1, 10, 11, true},
                             Quality{75, 5, 20, 13, false}, Quality{81, 5, 30, 13, false}, Quality{90, 8, 30, 14, false}}) {
        const SplashSettings t = SplashSettingsFor(10, 70, 50, q.P4, 80, true);
        EXPECT_EQ(t.TrialsBase, q.trialsBase) << q.P4;
        EXPECT_EQ(t.Samples, q.samples) << q.P4;
        EXPECT_EQ(t.PassCount, q.passCount) << q.P4;
        EXPECT_EQ(t.EarlyStop, q.earlyStop) << q.P4;
        EXPECT_EQ(SplashPassFor(t, 0, true).Trials, q.trialsBase + 2); // marks above 40 pixels get two more
    }

    // Over the current picture: smaller marks, thresholds a quarter and MinAvgDiff half.
    const SplashSettings over = SplashSettingsFor(10, 70, 50, 50, 80, false);
    EXPECT_EQ(over.MaxSize, 238);
    const SplashPass last = SplashPassFor(over, 12, false), lastClear = SplashPassFor(over, 12, true);
    EXPECT_EQ(last.Threshold, lastClear.Threshold / 4);
    EXPECT_EQ(last.MinAvgDiff, lastClear.MinAvgDiff / 2);

    // The gradient map keeps a row for extremely wide pictures.
    EXPECT_EQ(SplashGradientRows(600, 400), 171);
    EXPECT_EQ(SplashGradientRows(6000, 10), 1);
    EXPECT_EQ(SplashGradientRows(100, 50), 50);
}

TEST(WatercolorSplashes, PaintsTheSceneReproducibly)
{
    Document document;
    const QImage scene = Scene(160, 120);
    document.openImage(scene);
    document.FEraseBdChecked = true;
    const std::array<int, 5> p{2, 12, 50, 50, 80};
    const QImage a = RunEffect(&NewDirectionalStrokesgood, scene, p, false, 7);
    const QImage b = RunEffect(&NewDirectionalStrokesgood, scene, p, false, 7);
    EXPECT_TRUE(SameBytes(a, b));
    EXPECT_GT(CoveredShare(a), 0.99);
    EXPECT_LT(ImageDifference(a, scene), ImageDifference(FlatImage(160, 120, 0xFFFFFFFFu), scene) / 4);
    // A preview starts from a transparent canvas and covers it in the first pass.
    const QImage preview = RunEffect(&NewDirectionalStrokesgood, scene, p, true, 7);
    EXPECT_GT(CoveredShare(preview, 128), 0.6);
}

TEST(BrushEffects, OneThreadPaintsTheSameAsMany)
{
    // Large marks take the parallel row loops (stamp, score, relief light, compositing).
    Document document;
    const QImage scene = Scene(400, 330);
    document.openImage(scene);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int saved = pool->maxThreadCount();
    struct Case {
        TEffectProc body;
        std::array<int, 5> p;
    };
    for (const Case &c : {Case{&NewDirectionalStrokesgood, {10, 70, 10, 0, 80}}, Case{&NewRandomStrokes_BestOfN, {38, 40, 1, 1, 100}}}) {
        pool->setMaxThreadCount(1);
        const QImage one = RunEffect(c.body, scene, c.p, true, 11);
        pool->setMaxThreadCount(4);
        const QImage many = RunEffect(c.body, scene, c.p, true, 11);
        EXPECT_TRUE(SameBytes(one, many));
    }
    pool->setMaxThreadCount(saved);
}

TEST(WatercolorSplashes, OddShapesAndFlatPictures)
{
    Document document;
    // Tiny pictures are left alone; a very wide one and a flat one paint without reading outside the map.
    EXPECT_TRUE(SameBytes(RunEffect(&NewDirectionalStrokesgood, Scene(9, 300), {10, 70, 50, 50, 80}, true, 1), Scene(9, 300)));
    const QImage wide = Scene(3000, 10);
    document.openImage(wide);
    CoveredShare(RunEffect(&NewDirectionalStrokesgood, wide, {1, 4, 10, 0, 80}, true, 3));
    const QImage flat = FlatImage(64, 64, 0xFF408020u);
    const QImage out = RunEffect(&NewDirectionalStrokesgood, flat, {1, 6, 20, 0, 100}, true, 3);
    EXPECT_GT(CoveredShare(out, 128), 0.5);
}
