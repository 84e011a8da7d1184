// Frames: the window search, the laying of a frame around the picture, the picture-frame and brushstroke-frame
// runs on the document.

#include "TestSupport.h"

#include "app/core/Document.h"
#include "app/core/Frames.h"
#include "effects/painting/BrushstrokesFrame.h"
#include "engine/EffectDriver.h"
#include "engine/Random.h"
#include "resources/U_repository.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

constexpr QRgb kBody = 0xFF6B3A1E;   // an opaque frame body
constexpr QRgb kMargin = 0xFFF0E6D2; // the margin colour

// A frame of FW × FH: opaque body, transparent window [window).
QImage FrameWithWindow(int FW, int FH, const QRect &window)
{
    QImage frame = FlatImage(FW, FH, kBody);
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(window, Qt::transparent);
    return frame;
}

bool SameBytes(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

} // namespace

TEST(Frames, WindowSearchAlongTheCentreLines)
{
    struct Case {
        const char *what;
        QImage frame;
        QRect expected;
    };
    QImage dotted = FlatImage(200, 100, 0x80FFFFFF); // translucent everywhere: no opaque pixel
    dotted.setPixel(0, 0, kBody);                     // an opaque pixel off the centre lines changes nothing
    const Case cases[] = {
        {"the worked example", FrameWithWindow(2244, 2424, QRect(QPoint(300, 280), QPoint(1943, 2143))),
         QRect(QPoint(300, 280), QPoint(1943, 2143))},
        {"no opaque centre-line pixel: all window", dotted, QRect(0, 0, 200, 100)},
        {"fully transparent: all window", FlatImage(40, 30, 0), QRect(0, 0, 40, 30)},
        {"opaque at the centre: an empty window just past it", FlatImage(10, 8, kBody), QRect(QPoint(6, 5), QPoint(4, 3))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindFrameWindow(c.frame), c.expected) << c.what;

    // Even then a picture can be framed: the frame's two halves meet around it.
    EXPECT_EQ(ComposeFramedImage(RampImage(4, 3), FlatImage(10, 8, kBody), QRect(QPoint(6, 5), QPoint(4, 3)), 2, kMargin).size(),
              QSize(6 + 4 + 4 + 5, 5 + 4 + 3 + 4));

    // Alpha 250 is not opaque for the search, 251 is.
    QImage soft = FrameWithWindow(100, 100, QRect(QPoint(20, 20), QPoint(79, 79)));
    for (int y = 0; y < 100; ++y)
        soft.setPixel(19, y, qRgba(250, 250, 250, 250));
    EXPECT_EQ(FindFrameWindow(soft).left(), 19);
    for (int y = 0; y < 100; ++y)
        soft.setPixel(19, y, qRgba(251, 251, 251, 251));
    EXPECT_EQ(FindFrameWindow(soft).left(), 20);
}

TEST(Frames, TheWorkedExampleAndTheMarginRing)
{
    const QImage picture = RampImage(1000, 800);
    const QRect window(QPoint(300, 280), QPoint(1943, 2143));
    const QImage frame = FrameWithWindow(2244, 2424, window);
    const QImage framed = ComposeFramedImage(picture, frame, FindFrameWindow(frame), 150, kMargin);
    ASSERT_EQ(framed.size(), QSize(1900, 1660));
    EXPECT_EQ(framed.pixel(450, 430), picture.pixel(0, 0));
    EXPECT_EQ(framed.pixel(1449, 1229), picture.pixel(999, 799));
    EXPECT_EQ(framed.pixel(449, 429), kMargin);
    EXPECT_EQ(framed.pixel(300, 280), kMargin);
    EXPECT_EQ(framed.pixel(299, 280), kBody); // the frame's corner at its own size, over the ring
    EXPECT_EQ(framed.pixel(0, 0), kBody);
    EXPECT_EQ(framed.pixel(1899, 1659), kBody);

    // The margin's extent, seen through a frame that is all transparent: with margin M it runs from one pixel
    // under the window's edge to the picture, so margin 0 leaves only that one-pixel ring.
    const QImage clear = FlatImage(100, 90, 0);
    const QRect hole(QPoint(20, 15), QPoint(79, 74));
    const QImage small = RampImage(30, 20);
    for (int M : {0, 1, 7}) {
        const QImage out = ComposeFramedImage(small, clear, hole, M, kMargin);
        ASSERT_EQ(out.size(), QSize(20 + 2 * M + 30 + 20, 15 + 2 * M + 20 + 15)) << M;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const bool inPicture = x >= 20 + M && x < 20 + M + 30 && y >= 15 + M && y < 15 + M + 20;
                const bool inMargin = x >= 19 && x <= 20 + 2 * M + 30 && y >= 14 && y <= 15 + 2 * M + 20;
                const QRgb expected = inPicture ? small.pixel(x - 20 - M, y - 15 - M) : inMargin ? kMargin : 0u;
                ASSERT_EQ(out.pixel(x, y), expected) << "margin " << M << " at " << x << "," << y;
            }
    }
}

TEST(Frames, AFrameWithoutOpaqueCentreLinesStretchesOverTheWholeResult)
{
    const QImage tint = FlatImage(64, 48, 0x80400000); // translucent red, premultiplied
    const QImage picture = FlatImage(200, 100, 0xFF0000FF);
    const QImage out = ComposeFramedImage(picture, tint, FindFrameWindow(tint), 10, 0xFFFFFFFF);
    ASSERT_EQ(out.size(), QSize(220, 120));
    // The tint lies over the margin at the corners and over the picture in the middle.
    for (QPoint p : {QPoint(0, 0), QPoint(219, 119), QPoint(110, 60)}) {
        EXPECT_GT(qRed(out.pixel(p)), qGreen(out.pixel(p)) + 40) << p.x() << "," << p.y();
        EXPECT_EQ(qAlpha(out.pixel(p)), 255);
    }
}

TEST(Frames, ThePictureFrameRunFramesSourceAndResultAsOneHistoryEntry)
{
    Cancel = false;
    FCurrentEffectNumber = -1;
    Document document;
    const QImage picture = RampImage(120, 80);
    document.openImage(picture);
    document.FSkImage = FlatImage(120, 80, 0xFF203040); // an effect's result over the same source
    document.saveHistory();
    const int entries = document.FHistory.Count();
    const QImage frame = FrameWithWindow(90, 70, QRect(QPoint(10, 12), QPoint(79, 59)));
    document.Repository.setFrame(frame);

    bool done = false, applied = false;
    ASSERT_TRUE(ApplySelectedFrame(document, 5, kMargin, [&](bool ok) {
        done = true;
        applied = ok;
    }));
    EXPECT_TRUE(Document::IsEffectRunning()); // marked as running until its hand-back
    EXPECT_FALSE(AddBrushstrokesFrame(document, 0xFFFFFFFF, 10, 40)); // no second frame run meanwhile
    ASSERT_TRUE(document.waitUntilIdle(10000));
    ASSERT_TRUE(done && applied);
    EXPECT_FALSE(Document::IsEffectRunning());

    const QSize expected(10 + 10 + 120 + 10, 12 + 10 + 80 + 10);
    EXPECT_EQ(document.FSkImage.size(), expected);
    EXPECT_EQ(document.FSkSourceImage.size(), expected);
    EXPECT_EQ(document.FSkSourceImage.pixel(15, 17), picture.pixel(0, 0));
    EXPECT_EQ(document.FSkImage.pixel(15, 17), 0xFF203040u);
    EXPECT_EQ(document.FSkImage.pixel(0, 0), kBody);
    EXPECT_EQ(document.FSkSourceImage.pixel(0, 0), kBody);
    EXPECT_EQ(document.FHistory.Count(), entries + 1);

    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.FSkImage.size(), QSize(120, 80));
    EXPECT_EQ(document.FSkSourceImage.size(), QSize(120, 80));
}

TEST(BrushstrokesFrame, MarginZeroKeepsTheSizeAndPaintsOnlyNearTheBorder)
{
    const QImage picture = RampImage(300, 200);
    const QImage atlas = RepositoryPicture(QStringLiteral("TemplateMatchingBrushes"));
    ASSERT_FALSE(atlas.isNull());
    RandomSeed = 1234;
    const BrushstrokesFrameResult r = MakeBrushstrokesFrame(picture, picture, atlas, 0xFFFFFFFF, 0, 40);
    ASSERT_TRUE(r);
    ASSERT_EQ(r.Display.size(), picture.size());
    // The bands reach 18 pixels into the top and left and 14 into the bottom and right; a stroke reaches at most
    // about 0.7 × 40 beyond its centre.
    int changedNearBorder = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const int d = std::min({x, y, 299 - x, 199 - y});
            if (d > 18 + 30)
                ASSERT_EQ(r.Display.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
            else if (r.Display.pixel(x, y) != picture.pixel(x, y))
                ++changedNearBorder;
        }
    EXPECT_GT(changedNearBorder, 300 * 4);
    // The source keeps only the flat border's one-pixel ring.
    EXPECT_EQ(r.Source.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(r.Source.pixel(1, 1), picture.pixel(1, 1));
}

TEST(BrushstrokesFrame, SameSeedSameBytesOnOneOrTwoThreads)
{
    const QImage picture = RampImage(160, 120);
    const QImage source = FlatImage(160, 120, 0xFF808080);
    const QImage atlas = RepositoryPicture(QStringLiteral("TemplateMatchingBrushes"));
    auto run = [&](uint32_t seed, int threads) {
        RandomSeed = seed;
        return MakeBrushstrokesFrame(picture, source, atlas, 0xFF102030, 25, 40, {}, {}, threads);
    };
    const BrushstrokesFrameResult one = run(77, 1), two = run(77, 2), other = run(78, 2);
    ASSERT_TRUE(one && two && other);
    EXPECT_EQ(one.Display.size(), QSize(210, 170));
    EXPECT_TRUE(SameBytes(one.Display, two.Display));
    EXPECT_TRUE(SameBytes(one.Source, two.Source));
    EXPECT_FALSE(SameBytes(one.Display, other.Display));
    // The source gets the flat border: the border colour outside, the source inside.
    EXPECT_EQ(one.Source.pixel(5, 5), 0xFF102030u);
    EXPECT_EQ(one.Source.pixel(24, 60), 0xFF102030u);
    EXPECT_EQ(one.Source.pixel(26, 60), 0xFF808080u);
}

TEST(BrushstrokesFrame, TheRunHoldsEffect900AndStoresOneHistoryEntry)
{
    Cancel = false;
    FCurrentEffectNumber = -1;
    Document document;
    document.openImage(RampImage(140, 100));
    const int entries = document.FHistory.Count();
    bool applied = false;
    ASSERT_TRUE(AddBrushstrokesFrame(document, 0xFF000000, 30, 40, [&](bool ok) { applied = ok; }));
    EXPECT_EQ(FCurrentEffectNumber.load(), 900);
    EXPECT_FALSE(ApplySelectedFrame(document, 0, 0xFFFFFFFF)); // refused while it runs, as is a full effect run
    ProcessEffect(402, 0, 70, 50, 50, 25, false);
    ASSERT_FALSE(document.Messages.isEmpty());
    EXPECT_TRUE(document.Messages.last().contains(QStringLiteral("\"Brushstrokes Frame\""))) << document.Messages.last().toStdString();
    ASSERT_TRUE(document.waitUntilIdle(20000));
    EXPECT_TRUE(applied);
    EXPECT_EQ(FCurrentEffectNumber.load(), -1);
    EXPECT_EQ(document.FSkImage.size(), QSize(200, 160));
    EXPECT_EQ(document.FSkSourceImage.size(), QSize(200, 160));
    EXPECT_EQ(document.FHistory.Count(), entries + 1);
    EXPECT_FALSE(document.ProgressVisible);

    // Escape before the hand-back: the document stays as it was.
    const QImage before = document.FSkImage;
    ASSERT_TRUE(AddBrushstrokesFrame(document, 0xFF000000, 30, 40, [&](bool ok) { applied = ok; }));
    Cancel = true;
    ASSERT_TRUE(document.waitUntilIdle(20000));
    EXPECT_FALSE(applied);
    EXPECT_EQ(document.FSkImage.cacheKey(), before.cacheKey());
    EXPECT_EQ(FCurrentEffectNumber.load(), -1);
    Cancel = false;
}
