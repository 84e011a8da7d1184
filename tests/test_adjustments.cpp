/*
 * Tests the photo adjustments effect piece by piece, then as a whole. It checks the settings
 * derived from the five parameters and the colour matrix built from them. It compares the
 * structure step byte for byte against a direct reimplementation, and checks that the matrix runs
 * before the blur or sharpen filter. It also checks that the result does not depend on the thread
 * count, that progress is reported only for full runs, and that the driver produces the same
 * picture. RunAdjustments runs the body onto a fresh raster. AdvancingTick replaces the clock so
 * no progress report is throttled away.
 */
#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/photolab/Adjustments.h"
#include "engine/Graphics.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

QImage RunAdjustments(const QImage &source, int p1, int p2, int p3, int p4, int p5, bool preview = false)
{
    auto dest = Surface::MakeRaster(source.width(), source.height());
    ApplyAdjustments(source, *dest, p1, p2, p3, p4, p5, preview);
    return dest->makeImageSnapshot();
}

// The structure step written out directly: box sums over the clamped window, no running sums, no tables.
QImage ReferenceStructure(const QImage &source, const AdjustmentSettings &s)
{
    // n is the box width. For example, radius 6 gives a 13-pixel window in each direction.
    const int W = source.width(), H = source.height(), r = s.Radius, n = 2 * r + 1;
    std::vector<int> lum(size_t(W) * H), rows(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb p = source.pixel(x, y);
            // The integer weights sum to 256, so the shift keeps the range: white gives (256 ×
            // 255) >> 8 = 255.
            lum[size_t(y) * W + x] = (77 * qRed(p) + 150 * qGreen(p) + 29 * qBlue(p)) >> 8;
        }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += lum[size_t(y) * W + std::clamp(x + i, 0, W - 1)];
            // Rows are averaged first and then columns, each with truncating integer division. The
            // code under test must truncate at the same two points to match byte for byte.
            rows[size_t(y) * W + x] = sum / n;
        }
    QImage out(W, H, kPixelFormat);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += rows[size_t(std::clamp(y + i, 0, H - 1)) * W + x];
            const int l = lum[size_t(y) * W + x], b = sum / n;
            const float t = float(l) / 255.0f;
            float d = float(l - b) / 255.0f;
            // Detail brighter than its surroundings is boosted half as much as darker detail.
            d = d > 0 ? d * s.Boost * 0.5f : d * s.Boost;
            const float q = std::clamp(d + 0.5f, 0.0f, 1.0f);
            // This is an overlay of t with q. Where the pixel equals its blur, q is 0.5 and both
            // branches give v = t, so flat areas stay unchanged.
            const float v = t < 0.5f ? 2.0f * t * q : 1.0f - 2.0f * (1.0f - t) * (1.0f - q);
            const int u = int(std::nearbyint(v * 255.0f));
            const int l2 = l + int(std::nearbyint(float(u - l) * s.Str));
            // All three channels are scaled by the luminance ratio and alpha is kept. A luminance
            // of 0 gives a ratio of 1, which is what keeps near-black pixels intact in the test
            // below.
            const float ratio = l >= 1 ? float(l2) / float(l) : 1.0f;
            const QRgb p = source.pixel(x, y);
            auto scale = [ratio](int c) { return ClampByte(int(std::nearbyint(float(c) * ratio))); };
            out.setPixel(x, y, qRgba(scale(qRed(p)), scale(qGreen(p)), scale(qBlue(p)), qAlpha(p)));
        }
    return out;
}

uint32_t g_tick = 0;
uint32_t AdvancingTick()
{
    return g_tick += 1000; // every report gets through the throttle
}

} // namespace

// The rows fit lum = (p1 − 50) / 200, con = p2 / 50, sat = p3 / 50 and str = p4 / 100. Blur is (50
// − p5) / 5 below 50 and sharpen is (p5 − 50) / 30 above it. For example, p2 = 52 gives con 1.04.
TEST(Adjustments, DerivedSettings)
{
    struct Case { int p[5]; float lum, con, sat; bool structure; float str; int radius; float boost, blur, sharpen; };
    const Case cases[] = {
        {{52, 52, 55, 15, 52}, 0.01f, 1.04f, 1.1f, true, 0.15f, 6, 1.3f, 0, 2.0f / 30}, // the defaults
        {{50, 50, 50, 0, 50}, 0, 1, 1, false, 0, 0, 1, 0, 0},
        {{0, 100, 0, 100, 100}, -0.25f, 2, 0, true, 1, 15, 3, 0, 50.0f / 30},
        {{100, 0, 100, 1, 0}, 0.25f, 0, 2, true, 0.01f, 5, 1.02f, 10, 0},
        {{-40, 300, 50, -3, 49}, -0.25f, 2, 1, false, 0, 0, 1, 0.2f, 0}, // out-of-range values clamped first
    };
    for (const Case &c : cases) {
        const AdjustmentSettings s = AdjustmentSettingsFor(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        EXPECT_NEAR(s.Lum, c.lum, 1e-6);
        EXPECT_FLOAT_EQ(s.Con, c.con);
        EXPECT_FLOAT_EQ(s.Sat, c.sat);
        EXPECT_EQ(s.Structure, c.structure);
        EXPECT_FLOAT_EQ(s.Str, c.str);
        EXPECT_EQ(s.Radius, c.radius);
        EXPECT_FLOAT_EQ(s.Boost, c.boost);
        EXPECT_FLOAT_EQ(s.BlurSigma, c.blur);
        EXPECT_NEAR(s.Sharpen, c.sharpen, 1e-6);
    }
}

TEST(Adjustments, MatrixAppliesContrastAndBrightnessThenSaturation)
{
    // Neutral settings must give exactly the default matrix, compared element by element.
    EXPECT_EQ(AdjustmentMatrix(AdjustmentSettingsFor(50, 50, 50, 0, 50)).m, ColourMatrix().m);
    const ColourMatrix m = AdjustmentMatrix(AdjustmentSettingsFor(52, 52, 55, 15, 52));
    const float con = 1.04f, sat = 1.1f;
    EXPECT_NEAR(m.m[0], (0.213f * (1 - sat) + sat) * con, 1e-6);     // red from red
    EXPECT_NEAR(m.m[1], 0.715f * (1 - sat) * con, 1e-6);             // red from green
    EXPECT_NEAR(m.m[4], (1 - con) * 0.5f + 0.01f, 1e-6);             // constants: saturation keeps grey
    EXPECT_NEAR(m.m[14], (1 - con) * 0.5f + 0.01f, 1e-6);
    // The matrix is 4 × 5, one row per output channel. The last row (15 to 19) passes alpha
    // through unchanged.
    EXPECT_EQ((std::array<float, 5>{m.m[15], m.m[16], m.m[17], m.m[18], m.m[19]}), (std::array<float, 5>{0, 0, 0, 1, 0}));
}

TEST(Adjustments, NeutralSettingsAreTheIdentity)
{
    const QImage source = RampWithAlpha(67, 41);
    EXPECT_EQ(RunAdjustments(source, 50, 50, 50, 0, 50), source);
}

TEST(Adjustments, StructureFollowsTheStepsInOrder)
{
    struct Case { QSize size; int p4; };
    // Odd sizes, a picture narrower than the box, and a wide one whose rows fall into two groups.
    const Case cases[] = {{{37, 23}, 15}, {{7, 5}, 100}, {{1, 1}, 40}, {{16384, 70}, 15}};
    for (const Case &c : cases) {
        const QImage source = RampWithAlpha(c.size.width(), c.size.height());
        const AdjustmentSettings s = AdjustmentSettingsFor(50, 50, 50, c.p4, 50);
        // The third argument is passed as true both here and in the other direct StructureImage
        // call.
        const QImage out = StructureImage(source, s, true);
        const QImage expected = ReferenceStructure(source, s);
        EXPECT_EQ(out, expected) << c.size.width() << "x" << c.size.height();
    }
}

TEST(Adjustments, BlackPixelsKeepTheirColourInTheStructureStep)
{
    QImage source = FlatImage(9, 9, qRgba(220, 220, 220, 255));
    source.setPixel(4, 4, qRgba(3, 0, 0, 255)); // luminance (3 × 77) shr 8 = 0
    source.setPixel(5, 4, qRgba(0, 1, 0, 255));
    const QImage out = StructureImage(source, AdjustmentSettingsFor(50, 50, 50, 100, 50), true);
    EXPECT_EQ(out.pixel(4, 4), qRgba(3, 0, 0, 255));
    EXPECT_EQ(out.pixel(5, 4), qRgba(0, 1, 0, 255));
}

TEST(Adjustments, FilterChainRunsTheMatrixFirst)
{
    const QImage source = RampWithAlpha(61, 47);
    const ColourMatrix m = AdjustmentMatrix(AdjustmentSettingsFor(60, 70, 80, 0, 50));
    const QImage matrixed = ApplyColourFilter(source, ColourFilter::Matrix(m));

    // Sharpening with clamped edges, alpha convolved too.
    EXPECT_EQ(RunAdjustments(source, 60, 70, 80, 0, 80), ApplyMatrixConvolution(matrixed, MatrixConvolution::Sharpen(1.0f, TileMode::Clamp, true)));

    // Blur with transparent edges: the picture spread beyond the border, drawn back at its place.
    const FilteredImage blurred = MakeBlurImageFilter(6, 6, TileMode::Decal)->filter(matrixed);
    // The blurred result carries a margin. The copy is offset by its topLeft so that the window
    // lines up with the source again.
    EXPECT_EQ(RunAdjustments(source, 60, 70, 80, 0, 20), blurred.image.copy(QRect(-blurred.topLeft, source.size())));
}

TEST(Adjustments, MatrixFollowsTheStructureStepRowByRow)
{
    // Large enough for several groups of rows, each spread over the threads; every row takes the matrix once.
    const QImage source = RampWithAlpha(4096, 300);
    const AdjustmentSettings s = AdjustmentSettingsFor(60, 70, 80, 40, 50);
    const QImage expected = ApplyColourFilter(StructureImage(source, s, true), ColourFilter::Matrix(AdjustmentMatrix(s)));
    EXPECT_EQ(OnThreads(4, [&] { return RunAdjustments(source, 60, 70, 80, 40, 50, true); }), expected);
}

TEST(Adjustments, FullBlurFadesTheEdges)
{
    // p5 = 0 gives sigma 10 per the settings table. Pixel (60, 60) is the centre of 121 × 121.
    const QImage out = RunAdjustments(FlatImage(121, 121, qRgba(200, 100, 50, 255)), 50, 50, 50, 0, 0); // sigma 10
    EXPECT_EQ(qAlpha(out.pixel(60, 60)), 255);
    // Decal tiling treats the outside as transparent, so alpha at an edge falls roughly in
    // proportion to how much of the kernel lies outside.
    EXPECT_NEAR(qAlpha(out.pixel(60, 0)), 128, 12); // half the kernel lies outside
    EXPECT_NEAR(qAlpha(out.pixel(0, 0)), 64, 12);   // three quarters outside
}

TEST(Adjustments, ProgressOfAFullRunNoneForAPreview)
{
    Document document; // the progress bar the reports reach
    SetEffectTickSourceForTesting(&AdvancingTick);
    std::vector<int> shown;
    document.onProgress = [&](int percent) { shown.push_back(percent); };
    ThreadIsPreview = false;
    const QImage source = RampImage(300, 300); // 90000 pixels: reports at pixels 0 and 65536

    RunAdjustments(source, 52, 52, 55, 15, 52, false);
    QCoreApplication::processEvents();
    // The exact sequence of percentages a full run reports with the default parameters, once every
    // tick passes the throttle.
    EXPECT_EQ(shown, (std::vector<int>{5, 15, 30, 40, 40, 76, 90, 92}));

    shown.clear();
    RunAdjustments(source, 52, 52, 55, 15, 52, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.empty());
    // The callback and the clock are reset here, so later code in this test sees neither.
    document.onProgress = nullptr;
    SetEffectTickSourceForTesting(nullptr);
}

TEST(Adjustments, SameBytesOnOneThreadAsOnMany)
{
    const QImage source = RampWithAlpha(157, 211);
    // 52 takes the sharpening path and 10 the blur path. Each is compared at 4 and 7 threads
    // against the single-thread result.
    for (const int p5 : {52, 10}) {
        const QImage one = OnThreads(1, [&] { return RunAdjustments(source, 52, 52, 55, 40, p5); });
        for (const int threads : {4, 7})
            EXPECT_EQ(OnThreads(threads, [&] { return RunAdjustments(source, 52, 52, 55, 40, p5); }), one) << p5 << " on " << threads;
    }
}

TEST(Adjustments, FullRunThroughTheDriver)
{
    Document document;
    const QImage source = RampImage(120, 90);
    document.openImage(source);
    ProcessEffect(401, 52, 52, 55, 15, 52, false);
    ASSERT_TRUE(document.waitUntilIdle(5000));
    // Opening a picture and running one effect must leave exactly two history entries.
    ASSERT_EQ(document.FHistory.Count(), 2);
    EXPECT_EQ(document.FSkImage, RunAdjustments(source, 52, 52, 55, 15, 52));
}
