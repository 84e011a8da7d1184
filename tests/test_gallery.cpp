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
        Cancel = false;
        FCurrentEffectNumber = -1;
    }
    void TearDown() override { EXPECT_TRUE(document.waitUntilIdle(5000)); }
    Document document;
};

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
        ProcessEffect(402, &result == &results[0] ? 0 : 100, 70, 50, 0, 0, false);
        ASSERT_TRUE(document.waitUntilIdle(10000));
        result = document.FSkImage;
        ASSERT_FALSE(SameObject(result, opened));
    }
    ASSERT_EQ(document.FGallery.count(), 3);
    EXPECT_TRUE(SameObject(document.FGallery.item(0), results[1]));
    EXPECT_TRUE(SameObject(document.FGallery.item(1), results[0]));
    EXPECT_TRUE(SameObject(document.FGallery.item(2), opened));
    EXPECT_TRUE(document.FGallery.item(3).isNull());
}

TEST_F(GalleryDocument, DoubleClickShowsTheItemAndReplacesTheSourceOnlyWhenTheSizeDiffers)
{
    const QImage first = RampImage(40, 30), second = FlatImage(40, 30, 0xFF336699);
    document.openImage(first);
    document.openImage(second);
    ASSERT_EQ(document.FGallery.count(), 2);

    ASSERT_TRUE(document.showGalleryItem(1));
    EXPECT_TRUE(SameObject(document.FSkImage, first));
    EXPECT_TRUE(SameObject(document.FSkSourceImage, second));
    EXPECT_EQ(document.FHistory.Count(), 2); // no history entry

    const QImage small = FlatImage(20, 10, 0xFF00FF00);
    document.FGallery.AddThumbnailToGallery(small); // the add-image button
    ASSERT_TRUE(document.showGalleryItem(0));
    EXPECT_TRUE(SameObject(document.FSkImage, small));
    EXPECT_TRUE(SameObject(document.FSkSourceImage, small));

    EXPECT_FALSE(document.showGalleryItem(3));
    EXPECT_FALSE(document.showGalleryItem(-1));
    EXPECT_TRUE(SameObject(document.FSkImage, small));
}

TEST_F(GalleryDocument, AnItemDroppedOnAnEmptyCanvasOpensAsAHistoryState)
{
    const QImage added = RampImage(24, 16);
    document.FGallery.AddThumbnailToGallery(added);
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

    ASSERT_TRUE(document.Undo());
    EXPECT_GT(qRed(document.FSkImage.pixel(5, 5)), 240);
    EXPECT_GT(qRed(document.FSkSourceImage.pixel(5, 5)), 240);
    ASSERT_TRUE(document.Redo());
    EXPECT_GT(qBlue(document.FSkImage.pixel(5, 5)), 240);
    EXPECT_GT(qBlue(document.FSkSourceImage.pixel(5, 5)), 240);
}
