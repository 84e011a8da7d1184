/*
 * Checks the Orton glow, which screens a sharp copy of the picture over a Gaussian-blurred copy
 * and then adjusts lightness and vibrance. RunOrton renders through ApplyOrton into a raster
 * surface the size of the source and snapshots it. ReferencePixel redoes one pixel's arithmetic so
 * whole images can be compared byte for byte against a blur computed separately with clamped
 * edges. The five settings are positional: the blur radius, the blur's exposure, the glow
 * strength, vibrance and lightness. Further tests pin single flat pixels, show the result does not
 * depend on the thread count, and run the effect through the document's driver.
 */
#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/photolab/Orton.h"
#include "engine/Graphics.h"

#include <QThread>
#include <QThreadPool>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QImage RunOrton(const QImage &source, int p1, int p2, int p3, int p4, int p5)
{
    auto dest = Surface::MakeRaster(source.width(), source.height());
    ApplyOrton(source, *dest, p1, p2, p3, p4, p5, false);
    return dest->makeImageSnapshot();
}

// One pixel of the glow written out step by step: S sharp, B blurred.
QRgb ReferencePixel(QRgb S, QRgb B, int P2, int P3, int P4, int P5)
{
    // Nearly transparent pixels, alpha 5 or less, come back exactly as given; alpha 6 is already
    // processed.
    const int a = qAlpha(S);
    if (a <= 5)
        return S;
    int s[3] = {qRed(S), qGreen(S), qBlue(S)}, b[3] = {qRed(B), qGreen(B), qBlue(B)};
    // Maps P5 from 0..100 to L in −100..100, so 50 changes nothing. A negative L scales both
    // layers by f (P5 = 25: L = −50, f = 0.5; P5 = 0: f = 0, both black), while a positive L adds
    // to the sharp layer only.
    const int L = 2 * P5 - 100;
    const float f = float(L / 100.0 + 1);
    for (int ch = 0; ch < 3; ++ch) {
        if (L < 0) {
            s[ch] = ClampByte(int(std::nearbyint(double(s[ch]) * f)));
            b[ch] = ClampByte(int(std::nearbyint(double(b[ch]) * f)));
        } else if (L > 0) {
            s[ch] = ClampByte(s[ch] + L);
        }
        // Exposure adds P2/200 of the blur with integer division: b = 100, P2 = 100 gives 100 + 50
        // = 150.
        if (P2 > 0)
            b[ch] = ClampByte(b[ch] * P2 / 200 + b[ch]);
        // Screen blend, then a move toward it by P3 percent: s = 100, b = 150 gives T = 255 − 155
        // × 105 / 255 = 192, reached fully at P3 = 100.
        const int T = 255 - ((255 - s[ch]) * (255 - b[ch])) / 255;
        s[ch] = ClampByte(s[ch] + (T - s[ch]) * P3 / 100);
    }
    if (P4 > 0) {
        // The weights 77, 150 and 29 add up to 256, so the shift by 8 is a weighted mean; each
        // channel's distance from it is scaled by (P4 + 100)/100, doubled at P4 = 100.
        const int K = (77 * s[0] + 150 * s[1] + 29 * s[2]) >> 8;
        for (int &c : s)
            c = ClampByte(K + (P4 + 100) * (c - K) / 100);
    }
    // Colours are capped at alpha to keep the premultiplied pixel valid: 200 with alpha 128
    // becomes 128.
    return qRgba(std::min(s[0], a), std::min(s[1], a), std::min(s[2], a), a);
}

} // namespace

TEST(Orton, NeutralSettingsReproduceTheSource)
{
    const QImage source = RampWithAlpha(67, 41);
    // Strength 0 leaves the sharp layer, vibrance 0 skips that step and lightness 50 gives L = 0,
    // so every byte, alpha included, must match.
    EXPECT_EQ(RunOrton(source, 40, 100, 0, 0, 50), source); // strength 0, no vibrance, L = 0
}

TEST(Orton, SinglePixelCases)
{
    // A flat picture blurs to itself, so the blurred layer equals the source here.
    struct Case { const char *what; QRgb source; int p[5]; QRgb expected; };
    const Case cases[] = {
        {"P5 = 0 turns visible pixels black", qRgba(200, 120, 40, 255), {10, 100, 100, 100, 0}, qRgba(0, 0, 0, 255)},
        {"P5 = 100 lightens the sharp layer by 100", qRgba(60, 10, 200, 255), {10, 0, 0, 0, 100}, qRgba(160, 110, 255, 255)},
        // Sharp 160 screened with the unlightened blur 60: 255 − 95 × 195 div 255 = 183 (220 if both were lightened).
        {"lightening leaves the blur alone", qRgba(60, 60, 60, 255), {10, 0, 100, 0, 100}, qRgba(183, 183, 183, 255)},
        // Exposure 100: b = 100 × 100 div 200 + 100 = 150; screen of 100 and 150 = 255 − 155 × 105 div 255 = 192.
        {"exposure brightens the blur", qRgba(100, 100, 100, 255), {0, 100, 100, 0, 50}, qRgba(192, 192, 192, 255)},
        {"alpha 5 untouched", qRgba(5, 5, 5, 5), {10, 100, 100, 100, 0}, qRgba(5, 5, 5, 5)},
        {"alpha 6 darkened", qRgba(5, 5, 5, 6), {10, 100, 100, 100, 0}, qRgba(0, 0, 0, 6)},
        {"colours stay within alpha", qRgba(100, 100, 100, 128), {0, 0, 0, 0, 100}, qRgba(128, 128, 128, 128)},
    };
    for (const Case &c : cases) {
        // The flat 3×3 picture makes the blur equal to the source, and the centre pixel is the one
        // compared.
        const QImage out = RunOrton(FlatImage(3, 3, c.source), c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        EXPECT_EQ(out.pixel(1, 1), c.expected) << c.what << ": got " << std::hex << out.pixel(1, 1);
    }
}

TEST(Orton, EveryPixelFollowsTheStepsInOrder)
{
    const QImage source = RampWithAlpha(131, 77);
    const int settings[][5] = {{40, 25, 50, 50, 40}, {0, 0, 100, 0, 50}, {5, 100, 70, 100, 80}, {15, 60, 30, 20, 10}};
    for (const auto &p : settings) {
        // Both axes use the same radius and clamped edges; ApplyOrton's output is expected to
        // match exactly this blur.
        const QImage blurred = GaussianBlur(source, float(p[0]), float(p[0]), TileMode::Clamp);
        const QImage out = RunOrton(source, p[0], p[1], p[2], p[3], p[4]);
        // Only the first four mismatches are reported, to keep the output short; the total is
        // checked after the scan.
        int mismatches = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                if (out.pixel(x, y) != ReferencePixel(source.pixel(x, y), blurred.pixel(x, y), p[1], p[2], p[3], p[4]) &&
                    ++mismatches < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " with radius " << p[0];
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Orton, SameBytesOnOneThreadAsOnMany)
{
    const QImage source = RampWithAlpha(157, 211);
    // The one-thread run is the reference, and the 4- and 7-thread runs must give identical bytes.
    const QImage one = OnThreads(1, [&] { return RunOrton(source, 40, 25, 50, 50, 40); });
    for (const int threads : {4, 7})
        EXPECT_EQ(OnThreads(threads, [&] { return RunOrton(source, 40, 25, 50, 50, 40); }), one) << threads;
}

TEST(Orton, FullRunThroughTheDriver)
{
    Document document;
    const QImage source = RampImage(120, 90);
    document.openImage(source);
    // Effect 400 is started through the driver and finishes asynchronously, so the test waits for
    // the document to go idle before reading its image.
    ProcessEffect(400, 40, 25, 50, 50, 40, false);
    ASSERT_TRUE(document.waitUntilIdle(5000));
    // After the run the history holds two entries, and the picture equals a direct ApplyOrton call
    // with the same settings.
    ASSERT_EQ(document.FHistory.Count(), 2);
    EXPECT_EQ(document.FSkImage, RunOrton(source, 40, 25, 50, 50, 40));
}
