/*
 * Checks the vintage sepia look against a reference written pixel by pixel, and checks the
 * settings derived from the five parameters, single-pixel edge cases, grain, thread counts,
 * cancellation and runs through the document driver. RunVintage draws into a fresh raster surface
 * and snapshots it. ReferencePixel follows the look's steps in order: unpremultiply, warm matrix,
 * saturation about luma, contrast about 0.5, rounding to bytes, grain, vignette, then premultiply
 * again. Tests that set the global Cancel flag clear it before they end.
 */
#include "FilmLookReference.h"
#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/photolab/VintageSepia.h"
#include "engine/Graphics.h"

#include <QThread>
#include <QThreadPool>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// preview defaults to true, so tests of the full-run path must pass false; only that path checks
// Cancel.
QImage RunVintage(const QImage &source, int p1, int p2, int p3, int p4, int p5, bool preview = true)
{
    auto dest = Surface::MakeRaster(source.width(), source.height());
    ApplyVintageSepia(source, *dest, p1, p2, p3, p4, p5, preview);
    return dest->makeImageSnapshot();
}

// The look written out pixel by pixel, step for step, without tables or chunks.
QRgb ReferencePixel(QRgb p, int x, int y, int W, int H, const VintageSepiaSettings &s)
{
    const int a = qAlpha(p);
    // Near-transparent pixels (alpha below 5) are returned byte for byte, as the "alpha 4 keeps
    // its bytes" case expects.
    if (a < 5)
        return p;
    // Unpremultiplies to 0 … 1. An opaque pixel divides by 255; otherwise this works out to c / a,
    // so c = 64 at a = 128 gives 0.5.
    auto unit = [a](int c) { return a == 255 ? float(c / 255.0) : float(c * 255.0 / a / 255.0); };
    const float r = unit(qRed(p)), g = unit(qGreen(p)), b = unit(qBlue(p));
    auto clamp1 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    // Warm is added to red in full, to green at 0.4 and taken from blue at half, each on top of a
    // fixed offset.
    float u = clamp1(1.12f * r + 0.05f * g - 0.02f * b + (0.03f + s.Warm));
    float v = clamp1(-0.02f * r + 1.0f * g + 0.05f * b + (0.01f + s.Warm * 0.4f));
    float w = clamp1(-0.04f * r - 0.04f * g + 0.9f * b + (0.05f - s.Warm * 0.5f));
    // Saturation scales each channel's distance from this luma, so Sat 1 leaves the channels as
    // they are.
    const float grey = 0.299f * u + 0.587f * v + 0.114f * w;
    u = clamp1(grey + (u - grey) * s.Sat);
    v = clamp1(grey + (v - grey) * s.Sat);
    w = clamp1(grey + (w - grey) * s.Sat);
    // Contrast stretches about mid grey. With Con 1.28, 0.8 becomes (0.8 − 0.5) · 1.28 + 0.5 =
    // 0.884.
    u = clamp1((u - 0.5f) * s.Con + 0.5f);
    v = clamp1((v - 0.5f) * s.Con + 0.5f);
    w = clamp1((w - 0.5f) * s.Con + 0.5f);
    // Rounding to bytes comes before grain and vignette, which then work in integers.
    int R = int(std::nearbyint(u * 255.0f)), G = int(std::nearbyint(v * 255.0f)), B = int(std::nearbyint(w * 255.0f));
    if (s.GrainAmp > 0) {
        // Integer division truncates toward zero. With GrainAmp at most 41, the noise is about a
        // sixth of the reference noise or less.
        const int noise = ReferenceGrainNoise(x, y) * s.GrainAmp / 256;
        R = ClampByte(R + noise);
        G = ClampByte(G + noise);
        B = ClampByte(B + noise);
    }
    ReferenceVignette(x, y, W, H, s.Vignette, R, G, B);
    // Re-premultiplies with truncation, e.g. R = 200 at a = 128 gives 100.
    if (a < 255) {
        R = R * a / 255;
        G = G * a / 255;
        B = B * a / 255;
    }
    return qRgba(ClampByte(R), ClampByte(G), ClampByte(B), a);
}

} // namespace

TEST(VintageSepia, DerivedSettings)
{
    // The rows fit Sat = 0.5 + 1.5·P1/100, Warm = −0.04 + 0.1·P2/100, Con = 0.8 + 0.8·P3/100,
    // grain = round(40.8·P4/100) and vignette = P5.
    struct Case { int p[5]; float sat, warm, con; int grain, vignette; };
    const Case cases[] = {
        {{30, 35, 60, 20, 25}, 0.95f, -0.005f, 1.28f, 8, 25}, // the defaults; grain round(8.16)
        {{0, 0, 0, 0, 0}, 0.5f, -0.04f, 0.8f, 0, 0},
        {{100, 100, 100, 100, 100}, 2.0f, 0.06f, 1.6f, 41, 100},
        {{-20, 500, -1, 1000, -7}, 0.5f, 0.06f, 0.8f, 41, 0}, // values outside 0 … 100 are clamped first
    };
    for (const Case &c : cases) {
        const VintageSepiaSettings s = VintageSepiaSettingsFor(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        EXPECT_FLOAT_EQ(s.Sat, c.sat);
        EXPECT_NEAR(s.Warm, c.warm, 1e-7);
        EXPECT_FLOAT_EQ(s.Con, c.con);
        EXPECT_EQ(s.GrainAmp, c.grain);
        EXPECT_EQ(s.Vignette, c.vignette);
    }
}

TEST(VintageSepia, SinglePixelCases)
{
    struct Case { const char *what; QRgb source; int p[5]; QRgb expected; };
    const Case cases[] = {
        // Matrix (0.025, 0.008, 0.0525), saturation 0.95, then contrast 1.28 takes all three below 0.
        {"black stays black", qRgba(0, 0, 0, 255), {30, 35, 60, 0, 0}, qRgba(0, 0, 0, 255)},
        {"transparent kept", 0u, {30, 35, 60, 100, 100}, 0u},
        {"alpha 4 keeps its bytes", qRgba(4, 3, 1, 4), {30, 35, 60, 100, 100}, qRgba(4, 3, 1, 4)},
        {"white warmed", qRgba(255, 255, 255, 255), {30, 35, 60, 0, 0}, ReferencePixel(qRgba(255, 255, 255, 255), 0, 0, 1, 1, VintageSepiaSettingsFor(30, 35, 60, 0, 0))},
    };
    for (const Case &c : cases) {
        const QImage out = RunVintage(FlatImage(1, 1, c.source), c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        EXPECT_EQ(out.pixel(0, 0), c.expected) << c.what << ": got " << std::hex << out.pixel(0, 0);
    }
    // With P4 and P5 at 0 there is no grain or vignette, so white is toned only by the warm
    // matrix, saturation and contrast.
    const QRgb white = RunVintage(FlatImage(1, 1, 0xFFFFFFFF), 30, 35, 60, 0, 0).pixel(0, 0);
    EXPECT_EQ(qRed(white), 255);
    EXPECT_LT(qBlue(white), qGreen(white)); // warm: less blue than green
}

TEST(VintageSepia, EveryPixelFollowsTheStepsInOrder)
{
    const QImage source = RampWithAlpha(131, 77); // wider than one chunk of the row loop, odd sizes
    for (const auto &p : {std::array{30, 35, 60, 20, 25}, std::array{100, 0, 100, 100, 100}, std::array{0, 100, 0, 50, 60}}) {
        const QImage out = RunVintage(source, p[0], p[1], p[2], p[3], p[4], false);
        const VintageSepiaSettings s = VintageSepiaSettingsFor(p[0], p[1], p[2], p[3], p[4]);
        int mismatches = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                if (out.pixel(x, y) != ReferencePixel(source.pixel(x, y), x, y, source.width(), source.height(), s) && ++mismatches < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " with P1 " << p[0];
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(VintageSepia, GrainDependsOnlyOnTheCoordinates)
{
    // Without vignette the grain of a pixel is the same whatever the picture's size and on every run.
    const QImage small = RunVintage(FlatImage(40, 30, qRgba(128, 128, 128, 255)), 30, 35, 60, 100, 0);
    const QImage large = RunVintage(FlatImage(90, 70, qRgba(128, 128, 128, 255)), 30, 35, 60, 100, 0);
    // Vignette 0 leaves only coordinate-based grain, so the larger picture's top-left corner must
    // equal the smaller picture.
    EXPECT_EQ(large.copy(0, 0, 40, 30), small);
    EXPECT_EQ(RunVintage(FlatImage(40, 30, qRgba(128, 128, 128, 255)), 30, 35, 60, 100, 0), small);
    EXPECT_NE(small.pixel(0, 0), small.pixel(1, 0)); // and it is there
}

TEST(VintageSepia, SameBytesOnOneThreadAsOnMany)
{
    const QImage source = RampWithAlpha(157, 211);
    // The single-thread result is the baseline. 157 and 211 are prime, so 4 or 7 threads cannot
    // split the rows evenly.
    const QImage one = OnThreads(1, [&] { return RunVintage(source, 30, 35, 60, 20, 25, false); });
    for (const int threads : {4, 7})
        EXPECT_EQ(OnThreads(threads, [&] { return RunVintage(source, 30, 35, 60, 20, 25, false); }), one) << threads;
}

TEST(VintageSepia, CancelledFullRunStopsBeforeTheNextRows)
{
    const QImage source = RampImage(20, 10);
    // With Cancel set, the output is the source copied into the destination with no row toned.
    Cancel = true;
    const QImage out = RunVintage(source, 30, 35, 60, 20, 25, false);
    Cancel = false;
    EXPECT_EQ(out, source); // the plain copy, nothing toned
    EXPECT_NE(RunVintage(source, 30, 35, 60, 20, 25, true), source); // previews do not look at the flag
}

TEST(VintageSepia, FullRunAndPreviewThroughTheDriver)
{
    Document document;
    const QImage source = RampImage(300, 260);
    document.openImage(source);
    // The full run must leave FSkSourceImage as the opened picture and replace only FSkImage.
    ProcessEffect(403, 30, 35, 60, 20, 25, false);
    ASSERT_TRUE(document.waitUntilIdle(5000));
    ASSERT_EQ(document.FHistory.Count(), 2);
    EXPECT_EQ(document.FSkImage, RunVintage(source, 30, 35, 60, 20, 25, false));
    EXPECT_EQ(document.FSkSourceImage, source);

    // The preview is the look of the visible region, its vignette centred on the region.
    ProcessEffect(403, 30, 35, 60, 20, 25, true);
    ASSERT_TRUE(document.waitUntilIdle(5000));
    ASSERT_FALSE(document.PreviewBitmap.isNull());
    // RunVintage takes its width and height from the region, so the expected vignette is centred
    // on the visible region.
    const QImage region = source.copy(QRect(document.PreviewStart, document.PreviewBitmap.size()));
    EXPECT_EQ(document.PreviewBitmap.convertToFormat(kPixelFormat), RunVintage(region, 30, 35, 60, 20, 25, true));
}
