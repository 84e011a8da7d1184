#include "FilmLookReference.h"
#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Document.h"
#include "effects/photolab/Sepia.h"
#include "engine/Graphics.h"

#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

QImage RunSepia(const QImage &source, int p1, int p2, int p3, int p4, int p5, bool preview = true)
{
    auto dest = Surface::MakeRaster(source.width(), source.height());
    ApplySepia(source, *dest, p1, p2, p3, p4, p5, preview);
    return dest->makeImageSnapshot();
}

} // namespace

TEST(Sepia, SinglePixelCases)
{
    struct Case { const char *what; QRgb source; int p[5]; QRgb expected; };
    const Case cases[] = {
        {"white toned fully", qRgba(255, 255, 255, 255), {0, 100, 0, 0, 0}, qRgba(255, 255, 198, 255)},
        {"all zero: grey", qRgba(200, 100, 50, 255), {0, 0, 0, 0, 0}, qRgba(124, 124, 124, 255)}, // (200·77+100·150+50·29)>>8
        {"full colour kept", qRgba(200, 100, 50, 255), {100, 0, 0, 0, 0}, qRgba(200, 100, 50, 255)},
        {"transparent left alone", 0u, {0, 100, 100, 100, 100}, 0u},
        {"alpha 4 left alone", qRgba(3, 2, 1, 4), {0, 100, 0, 0, 0}, qRgba(3, 2, 1, 4)},
        {"half alpha re-premultiplied", qRgba(100, 100, 100, 128), {0, 100, 0, 0, 0}, qRgba(128, 115, 77, 128)},
        {"1x1 under a full vignette", qRgba(200, 200, 200, 255), {0, 0, 100, 0, 0}, qRgba(30, 30, 30, 255)},
    };
    for (const Case &c : cases) {
        const QImage out = RunSepia(FlatImage(1, 1, c.source), c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        EXPECT_EQ(out.pixel(0, 0), c.expected) << c.what << ": got " << std::hex << out.pixel(0, 0);
    }
}

TEST(Sepia, VignetteDarkensBeyondTheInnerRadius)
{
    // A 40 × 30 grey strip, colour kept and nothing else: the centre is (20, 15) and the corners 25 away. At
    // amount 100 the inner radius is 25 × 0.4 = 10, the range 15 and the depth 0.85; at 50 they are 17.5, 7.5 and
    // 0.425. A pixel at distance d keeps round(200 × (1 − ((d − inner) / range)² × depth)).
    const QImage source = FlatImage(40, 30, qRgba(200, 200, 200, 255));
    struct Case { int amount, x, y, expected; };
    const Case cases[] = {
        {100, 20, 15, 200}, {100, 30, 15, 200}, // the centre; d = 10, on the inner radius
        {100, 35, 15, 181}, {100, 20, 0, 181},  // d = 15: t = 1/3
        {100, 39, 15, 139},                      // d = 19: t = 0.6
        {100, 0, 15, 124},                       // d = 20
        {100, 39, 29, 60},                       // d = 23.6
        {100, 0, 0, 30},                         // the corner: t = 1
        {50, 35, 15, 200}, {50, 39, 15, 197}, {50, 0, 15, 191}, {50, 39, 29, 144},
    };
    QImage out[101];
    for (const Case &c : cases) {
        if (out[c.amount].isNull())
            out[c.amount] = RunSepia(source, 100, 0, c.amount, 0, 0);
        const QRgb p = out[c.amount].pixel(c.x, c.y);
        EXPECT_EQ(p, qRgba(c.expected, c.expected, c.expected, 255)) << "amount " << c.amount << " at " << c.x << "," << c.y
                                                                     << ": got " << qRed(p);
    }
}

TEST(Sepia, GrainFollowsTheHashAndTheTexture)
{
    Document document; // the host that hands the grain texture to the body
    // A texture whose left column is brighter than its mean by 10 and right column darker by 10.
    QImage texture(2, 1, kPixelFormat);
    texture.setPixel(0, 0, qRgba(110, 110, 110, 255));
    texture.setPixel(1, 0, qRgba(90, 90, 90, 255));
    document.setResourcePicture(QStringLiteral("OldFilmTexture"), texture);

    const QImage source = FlatImage(4, 3, qRgba(128, 128, 128, 255));
    const QImage out = RunSepia(source, 100, 0, 0, 50, 0); // colour kept, grain 50 → GrainAmp 15
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const int noise = ReferenceGrainNoise(x, y) * 15 / 256 + (x % 2 == 0 ? 10 : -10) * 50 / 100;
            EXPECT_EQ(qRed(out.pixel(x, y)), 128 + noise) << x << "," << y;
        }
    EXPECT_EQ(RunSepia(source, 100, 0, 0, 50, 0), out); // the same on every run
}

TEST(Sepia, SameBytesOnOneThreadAsOnMany)
{
    const QImage source = RampImage(97, 131);
    const QImage one = OnThreads(1, [&] { return RunSepia(source, 30, 70, 50, 50, 25, false); });
    for (const int threads : {4, 7})
        EXPECT_EQ(OnThreads(threads, [&] { return RunSepia(source, 30, 70, 50, 50, 25, false); }), one) << threads;
}

TEST(Sepia, FullRunThroughTheDriverTonesTheDocument)
{
    Document document;
    document.selectDefaultTexture(); // the window's start-up state: Paper at 50 over every result
    document.openImage(RampImage(64, 48));
    const QImage result = FullRunThroughTheDriver(document, 402, {0, 70, 50, 50, 25}, 11);
    ASSERT_EQ(document.FHistory.Count(), 2);
    EXPECT_EQ(result, DirectFullRun(document, 402, {0, 70, 50, 50, 25}, 11));
    EXPECT_NE(result, RunSepia(RampImage(64, 48), 0, 70, 50, 50, 25, false)); // the texture is there
    const QRgb p = result.pixel(32, 24);
    EXPECT_GT(qRed(p), qBlue(p)); // brown, not grey
    EXPECT_EQ(document.FSkSourceImage, RampImage(64, 48));
}
