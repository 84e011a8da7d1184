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

namespace {

// The overlay as its algorithm reads, one pixel at a time: the reference the fast path must match byte for byte.
QImage ReferenceTexture(const QImage &picture, const QImage &texture, int strength, float scale, int offset)
{
    const TextureGrey map = TextureGreyMap(texture);
    const int TW = map.width, TH = map.height;
    const float c = float(strength) / 100.0f;
    const int PX = std::max(int(std::nearbyintf(float(TW) * scale)), 1);
    const int PY = std::max(int(std::nearbyintf(float(TH) * scale)), 1);
    QImage out = picture.copy();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            const float u = float(int((int64_t(x) + offset) % PX)) / scale;
            const float v = float(int((int64_t(y) + offset) % PY)) / scale;
            const int tx = int(int64_t(std::trunc(u)) % TW), ty = int(int64_t(std::trunc(v)) % TH);
            const int tx1 = (tx + 1) % TW, ty1 = (ty + 1) % TH;
            const float fx = u - std::trunc(u), fy = v - std::trunc(v);
            auto G = [&](int row, int col) { return float(map.grey[size_t(row) * size_t(TW) + size_t(col)]); };
            const float top = G(ty, tx) * (1.0f - fx) + G(ty, tx1) * fx;
            const float bottom = G(ty1, tx) * (1.0f - fx) + G(ty1, tx1) * fx;
            const int g = int(std::nearbyintf(top * (1.0f - fy) + bottom * fy));
            const float d = c * float(map.mean - g);
            auto shift = [&](int ch) { return std::min(std::clamp(int(std::nearbyintf(float(ch) + d)), 0, 255), a); };
            out.setPixel(x, y, qRgba(shift(qRed(p)), shift(qGreen(p)), shift(qBlue(p)), a));
        }
    return out;
}

// A texture of uneven greys (not square, so both axes are told apart).
QImage NoisyTexture(int w, int h)
{
    QImage t(w, h, kPixelFormat);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            const int v = int((s >> 16) & 0xFF);
            t.setPixel(x, y, qRgba(v, (v * 3) & 0xFF, 255 - v, 255));
        }
    return t;
}

} // namespace

TEST(TextureOverlay, MatchesThePixelByPixelAlgorithm)
{
    struct Case {
        const char *what;
        int pictureW, pictureH, textureW, textureH, strength;
        float scale;
        int offset;
    };
    const Case cases[] = {
        {"scale 1", 70, 45, 24, 17, 50, 1.0f, 5},
        {"half scale, offset beyond a period", 90, 31, 32, 20, 80, 0.5f, 19},
        {"uneven scale", 101, 67, 23, 29, 100, 1.37f, 11},
        {"enlarged", 64, 40, 16, 16, 65, 3.0f, 0},
        {"tiny scale", 33, 21, 40, 30, 30, 0.1f, 7},
        // Periods of 6400 × 4800 texels: too large to keep, every row works out its own greys.
        {"huge period, narrow picture", 40, 12, 64, 48, 90, 100.0f, 37},
        {"huge period, wide picture", 6500, 2, 64, 48, 90, 100.0f, 37},
    };
    for (const Case &c : cases) {
        QImage picture = RampWithAlpha(c.pictureW, c.pictureH);
        const QImage texture = NoisyTexture(c.textureW, c.textureH);
        const QImage expected = ReferenceTexture(picture, texture, c.strength, c.scale, c.offset);
        for (int round = 0; round < 2; ++round) { // the second call finds the grey tile made by the first
            QImage image = picture;
            ApplyCustomTextureAt(image, texture, c.strength, c.scale, c.offset);
            ASSERT_EQ(image.size(), expected.size()) << c.what;
            EXPECT_EQ(image, expected) << c.what << " round " << round;
        }
        EXPECT_EQ(picture, RampWithAlpha(c.pictureW, c.pictureH)) << c.what << ": the caller's other copies are untouched";
    }
}
