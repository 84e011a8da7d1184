/*
 * Tests of the gallery. Some cases cover how TGallery::ImagesDiffer compares two pictures. Others
 * cover how a Document fills its gallery, newest first, when a picture is opened or an effect is
 * applied, and what showing or opening a gallery item does to the display, the source and the
 * history. Another case checks that undo and redo are refused while FCurrentEffectNumber marks a
 * run. The last case covers the gallery's memory budgets. The fixture resets the shared globals
 * before each test and waits for background work to finish after it.
 */
#include "TestSupport.h"
#include "app/core/Document.h"
#include "engine/Graphics.h"
#include "history/Gallery.h"

#include <gtest/gtest.h>

namespace {

class GalleryDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cancel and FCurrentEffectNumber are global. A test that fails between setting
        // FCurrentEffectNumber and resetting it would otherwise leave Undo and Redo refused in
        // every later test.
        Cancel = false;
        FCurrentEffectNumber = -1;
    }
    // This wait runs before the document member is destroyed, so no background work still runs on
    // it afterwards.
    void TearDown() override { EXPECT_TRUE(document.waitUntilIdle(5000)); }
    Document document;
};

// cacheKey identifies the shared image data, so an equal-pixel copy counts as another object. A
// null image never matches, not even another null image.
bool SameObject(const QImage &a, const QImage &b)
{
    return !a.isNull() && a.cacheKey() == b.cacheKey();
}

} // namespace

TEST(Gallery, ImagesDifferCases)
{
    const QImage ramp = RampImage(40, 30);
    QImage oneChanged = MakeRasterCopy(ramp);
    for (int y = 0; y < 30; ++y) // a whole column: 1000 samples over 1200 pixels cannot all miss it
        oneChanged.setPixel(17, y, 0xFF000000);
    const struct {
        const char *what;
        QImage a, b;
        bool differ;
    } cases[] = {
        {"both missing", {}, {}, false},
        {"one missing", ramp, {}, true},
        {"same object", ramp, ramp, false},
        {"equal pixels, other object", ramp, MakeRasterCopy(ramp), false},
        {"equal pixels, other format", ramp, ramp.convertToFormat(QImage::Format_RGB32), false},
        {"other size", ramp, RampImage(30, 40), true},
        {"other pixels", ramp, FlatImage(40, 30, 0xFF808080), true},
        {"one column changed", ramp, oneChanged, true},
        {"1 x 1", FlatImage(1, 1, 0xFF102030), FlatImage(1, 1, 0xFF102031), true},
    };
    for (const auto &c : cases) {
        // Each case is checked in both argument orders, so ImagesDiffer must give the same answer
        // either way; 1000 is the sample count.
        EXPECT_EQ(TGallery::ImagesDiffer(c.a, c.b, 1000), c.differ) << c.what;
        EXPECT_EQ(TGallery::ImagesDiffer(c.b, c.a, 1000), c.differ) << c.what << " (swapped)";
    }
}

TEST_F(GalleryDocument, OpeningAddsOneItemAndEachAppliedEffectItsResultNewestFirst)
{
    ASSERT_TRUE(document.openFile(TestDataPath("orientation_1.jpg")));
    ASSERT_EQ(document.FGallery.count(), 1);
    const QImage opened = document.FSkImage;
    EXPECT_TRUE(SameObject(document.FGallery.item(0), opened));

    QImage results[2];
    for (QImage &result : results) {
        // The second argument is 0 on the first pass and 100 on the second, so the two results
        // come from different settings.
        ProcessEffect(402, &result == &results[0] ? 0 : 100, 70, 50, 0, 0, false);
        ASSERT_TRUE(document.waitUntilIdle(10000));
        result = document.FSkImage;
        ASSERT_FALSE(SameObject(result, opened));
    }
    ASSERT_EQ(document.FGallery.count(), 3);
    EXPECT_TRUE(SameObject(document.FGallery.item(0), results[1]));
    EXPECT_TRUE(SameObject(document.FGallery.item(1), results[0]));
    EXPECT_TRUE(SameObject(document.FGallery.item(2), opened));
    // An index past the end gives a null image rather than failing.
    EXPECT_TRUE(document.FGallery.item(3).isNull());
}

TEST_F(GalleryDocument, DoubleClickShowsTheItemAndReplacesTheSourceOnlyWhenTheSizeDiffers)
{
    const QImage first = RampImage(40, 30), second = FlatImage(40, 30, 0xFF336699);
    document.openImage(first);
    document.openImage(second);
    ASSERT_EQ(document.FGallery.count(), 2);

    // Item 1 is the older, first picture. Both pictures are 40 × 30, so the source stays the
    // second one.
    ASSERT_TRUE(document.showGalleryItem(1));
    EXPECT_TRUE(SameObject(document.FSkImage, first));
    EXPECT_TRUE(SameObject(document.FSkSourceImage, second));
    EXPECT_EQ(document.FHistory.Count(), 2); // no history entry

    const QImage small = FlatImage(20, 10, 0xFF00FF00);
    document.FGallery.AddThumbnailToGallery(small); // the add-image button
    // The 20 × 10 item differs in size from the 40 × 30 source, so it becomes the source as well.
    ASSERT_TRUE(document.showGalleryItem(0));
    EXPECT_TRUE(SameObject(document.FSkImage, small));
    EXPECT_TRUE(SameObject(document.FSkSourceImage, small));

    // Indices out of range are refused and leave the shown picture as it was.
    EXPECT_FALSE(document.showGalleryItem(3));
    EXPECT_FALSE(document.showGalleryItem(-1));
    EXPECT_TRUE(SameObject(document.FSkImage, small));
}

TEST_F(GalleryDocument, AnItemDroppedOnAnEmptyCanvasOpensAsAHistoryState)
{
    const QImage added = RampImage(24, 16);
    document.FGallery.AddThumbnailToGallery(added);
    // With nothing open, the item is opened as a first history state instead of only being shown.
    ASSERT_TRUE(document.openGalleryItem(0));
    EXPECT_TRUE(SameObject(document.FSkImage, added));
    EXPECT_TRUE(SameObject(document.FSkSourceImage, added));
    EXPECT_EQ(document.FHistory.Count(), 1);
    EXPECT_EQ(document.FGallery.count(), 2); // the stored state is an item again
}

TEST_F(GalleryDocument, UndoAndRedoStepTheDocumentButNotDuringAFullRun)
{
    document.openImage(FlatImage(40, 30, 0xFFFF0000));
    document.openImage(FlatImage(40, 30, 0xFF0000FF));
    const QImage shown = document.FSkImage;

    FCurrentEffectNumber = 402; // a full run is under way
    EXPECT_FALSE(document.Undo());
    EXPECT_FALSE(document.Redo());
    EXPECT_TRUE(SameObject(document.FSkImage, shown));
    FCurrentEffectNumber = -1;

    // One step back reaches the red state; both the display and the source must show it.
    ASSERT_TRUE(document.Undo());
    EXPECT_GT(qRed(document.FSkImage.pixel(5, 5)), 240);
    EXPECT_GT(qRed(document.FSkSourceImage.pixel(5, 5)), 240);
    ASSERT_TRUE(document.Redo());
    EXPECT_GT(qBlue(document.FSkImage.pixel(5, 5)), 240);
    EXPECT_GT(qBlue(document.FSkSourceImage.pixel(5, 5)), 240);
}

// Past its budgets the gallery keeps older pictures compressed, then on disk; each still comes back whole, and
// thumbnails stay at hand.
TEST(Gallery, OlderItemsAreCompressedThenMovedToDiskAndStillComeBack)
{
    const QImage large = RampImage(900, 300);
    std::vector<QImage> added{RampWithAlpha(64, 48), large};
    for (int i = 0; i < 4; ++i) {
        QImage picture = RampImage(64, 48);
        picture.setPixel(i, i, 0xFF000000);
        added.push_back(picture);
    }
    TGallery gallery;
    for (const QImage &picture : added)
        gallery.AddThumbnailToGallery(picture);
    const qint64 allRaw = gallery.memoryUsedBytes();
    const qint64 small = added.back().sizeInBytes();
    gallery.setBudgets(2 * small, 0); // the two newest stay; every other picture goes to disk
    // Moving the others out must save more than the large picture's raw size alone.
    EXPECT_LT(gallery.memoryUsedBytes(), allRaw - large.sizeInBytes());

    ASSERT_EQ(gallery.count(), int(added.size()));
    for (int index = 0; index < gallery.count(); ++index) {
        // The gallery is newest first: with six pictures added, index 0 is added[5] and index 5 is
        // added[0].
        const QImage &original = added[added.size() - 1 - size_t(index)];
        const QImage back = gallery.item(index);
        ASSERT_EQ(back.size(), original.size()) << index;
        double error = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x) {
                const QRgb p = back.pixel(x, y), q = original.pixel(x, y);
                EXPECT_EQ(qAlpha(p), qAlpha(q)) << index;
                error += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        // Channels may drift by a mean below 6 because stored copies can be lossy, but alpha must
        // come back exactly.
        EXPECT_LT(error / (3.0 * back.width() * back.height()), 6.0) << index;
        if (index < 2) {
            EXPECT_TRUE(SameObject(back, original)) << index; // kept as it is
        }
        const QImage thumb = gallery.thumbnail(index);
        EXPECT_LE(std::max(thumb.width(), thumb.height()), TGallery::kThumbnailSide) << index;
        EXPECT_FALSE(thumb.isNull()) << index;
    }
    // Index 4 is the 900 × 300 picture. Its thumbnail keeps the 3:1 ratio, so a width of 220 gives
    // a height of 73.3, stored as 73.
    EXPECT_EQ(gallery.thumbnail(4).size(), QSize(220, 73));
}
