#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/photolab/FilmLook.h"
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
            const int noise = GrainNoise(x, y) * 15 / 256 + (x % 2 == 0 ? 10 : -10) * 50 / 100;
            EXPECT_EQ(qRed(out.pixel(x, y)), 128 + noise) << x << "," << y;
        }
    EXPECT_EQ(RunSepia(source, 100, 0, 0, 50, 0), out); // the same on every run
}

TEST(Sepia, SameBytesOnOneThreadAsOnMany)
{
    const QImage source = RampImage(97, 131);
    const QImage many = RunSepia(source, 30, 70, 50, 50, 25, false);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const QImage one = RunSepia(source, 30, 70, 50, 50, 25, false);
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    EXPECT_EQ(one, many);
}

TEST(Sepia, FullRunThroughTheDriverTonesTheDocument)
{
    Document document;
    document.openImage(RampImage(64, 48));
    ProcessEffect(402, 0, 70, 50, 50, 25, false);
    ASSERT_TRUE(document.waitUntilIdle(5000));
    ASSERT_EQ(document.FHistory.Count(), 2);
    const QRgb p = document.FSkImage.pixel(32, 24);
    EXPECT_GT(qRed(p), qBlue(p)); // brown, not grey
    EXPECT_EQ(document.FSkSourceImage, RampImage(64, 48));
}
