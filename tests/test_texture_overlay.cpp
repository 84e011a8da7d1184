#include "TestSupport.h"

#include "app/core/TextureOverlay.h"
#include "engine/Random.h"

#include <gtest/gtest.h>

namespace {

// A texture whose left half is darker and right half lighter than its mean by the same amount.
QImage TwoToneTexture(int size, int dark, int light)
{
    QImage t(size, size, kPixelFormat);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int g = x < size / 2 ? dark : light;
            t.setPixel(x, y, qRgba(g, g, g, 255));
        }
    return t;
}

} // namespace

TEST(TextureOverlay, GreyMapAndMean)
{
    const TextureGrey empty = TextureGreyMap(QImage());
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.mean, 128);
    QImage t(2, 1, kPixelFormat);
    t.setPixel(0, 0, qRgba(255, 0, 0, 255)); // 0.299 · 255 = 76.245 → 76
    t.setPixel(1, 0, qRgba(0, 0, 255, 255)); // 0.114 · 255 = 29.07 → 29
    const TextureGrey map = TextureGreyMap(t);
    ASSERT_EQ(map.grey.size(), 2u);
    EXPECT_EQ(map.grey[0], 76);
    EXPECT_EQ(map.grey[1], 29);
    EXPECT_EQ(map.mean, (76 + 29) / 2);
}

TEST(TextureOverlay, IdentitiesLeaveThePictureUnchanged)
{
    const QImage picture = RampImage(40, 30);
    QImage flatTexture = FlatImage(16, 16, qRgba(90, 90, 90, 255));
    struct Case {
        const char *what;
        QImage texture;
        int strength;
    };
    for (const Case &c : {Case{"uniform grey texture", flatTexture, 100}, Case{"strength 0", TwoToneTexture(16, 20, 200), 0},
                          Case{"empty texture", QImage(), 100}}) {
        QImage image = picture;
        ApplyCustomTexture(image, c.texture, c.strength, 1.0f);
        EXPECT_EQ(image, picture) << c.what;
    }
}

TEST(TextureOverlay, StrengthScalesTheShiftByTheDeviationFromTheMean)
{
    // Mean 100; the dark half is 40 below it and brightens the picture by strength % of 40, the light half darkens
    // it by as much. Worked by hand at the strengths users get: 50 is every result's default.
    const QImage texture = TwoToneTexture(64, 60, 140);
    struct Case { int strength; QRgb brightened, darkened; };
    const Case cases[] = {
        {100, qRgba(140, 255, 50, 255), qRgba(60, 190, 0, 255)}, // green clamped at 255, blue at 0
        {50, qRgba(120, 250, 30, 255), qRgba(80, 210, 0, 255)},  // ± 20
        {25, qRgba(110, 240, 20, 255), qRgba(90, 220, 0, 255)},  // ± 10
        {37, qRgba(115, 245, 25, 255), qRgba(85, 215, 0, 255)},  // ± 14.8, rounded to 15
        {80, qRgba(132, 255, 42, 255), qRgba(68, 198, 0, 255)},  // ± 32
    };
    for (const Case &c : cases) {
        QImage image = FlatImage(64, 4, qRgba(100, 230, 10, 255));
        ApplyCustomTextureAt(image, texture, c.strength, 1.0f, 0);
        EXPECT_EQ(image.pixel(5, 1), c.brightened) << c.strength << ": got " << std::hex << image.pixel(5, 1);
        EXPECT_EQ(image.pixel(40, 1), c.darkened) << c.strength << ": got " << std::hex << image.pixel(40, 1);
    }
}

TEST(TextureOverlay, HalfScaleRepeatsEveryHalfTextureAndKeepsTransparency)
{
    const QImage texture = TwoToneTexture(64, 60, 140);
    QImage image = FlatImage(128, 2, qRgba(100, 100, 100, 255));
    image.setPixel(3, 0, 0);                       // fully transparent: never changed
    image.setPixel(4, 0, qRgba(50, 50, 50, 128));  // half transparent: shifted, but stays a valid premultiplied pixel
    ApplyCustomTextureAt(image, texture, 100, 0.5f, 0);
    // A 64-pixel texture at scale 0.5 repeats every 32 picture pixels, its two tones 16 pixels each.
    for (int x = 0; x < 96; ++x)
        EXPECT_EQ(image.pixel(x, 1), image.pixel(x + 32, 1)) << x;
    EXPECT_EQ(qRed(image.pixel(2, 1)), 140);
    EXPECT_EQ(qRed(image.pixel(20, 1)), 60);
    EXPECT_EQ(image.pixel(3, 0), 0u);
    const QRgb half = image.pixel(4, 0);
    EXPECT_EQ(qAlpha(half), 128);
    EXPECT_LE(qRed(half), 128);
    EXPECT_GT(qRed(half), 50);
}

TEST(TextureOverlay, OffsetIsOneDrawFromTheGenerator)
{
    const QImage texture = TwoToneTexture(64, 60, 140);
    const QImage picture = RampImage(50, 20);
    RandomSeed = 1234;
    QImage viaGenerator = picture;
    ApplyCustomTexture(viaGenerator, texture, 60, 1.0f);
    RandomSeed = 1234;
    const int offset = RandomInt(64);
    QImage viaOffset = picture;
    ApplyCustomTextureAt(viaOffset, texture, 60, 1.0f, offset);
    EXPECT_EQ(viaGenerator, viaOffset);
}
