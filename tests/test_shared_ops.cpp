#include "TestSupport.h"
#include "engine/Numbers.h"
#include "engine/Random.h"
#include "engine/Raster.h"
#include "engine/SharedOps.h"

#include <QPainter>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// The generator written out from its definition, to check the shared one against.
struct ReferenceLcg {
    uint32_t state;
    uint32_t step() { return state = state * 134775813u + 1u; }
    uint32_t nextInt(uint32_t n) { return uint32_t((uint64_t(step()) * n) >> 32); }
};

// Restores the generator and its override after a test that changes them.
class RandomGenerator : public ::testing::Test {
protected:
    void SetUp() override { m_saved = RandomSeed.load(); }
    void TearDown() override
    {
        SetRandomizeSeedOverride(std::nullopt);
        RandomSeed = m_saved;
    }

private:
    uint32_t m_saved = 0;
};

QImage Filled(int w, int h, QRgb premultiplied)
{
    QImage image(w, h, kPixelFormat);
    image.fill(premultiplied);
    return image;
}

// Every pixel different, with a spread of alphas, all valid premultiplied values.
QImage Varied(int w, int h)
{
    QImage image(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = (x * 37 + y * 11) % 4 == 0 ? 255 : (x * 53 + y * 29) % 256;
            const QColor colour((x * 67 + y * 3) % 256, (x * 5 + y * 71) % 256, (x * 13 + y * 17) % 256, a);
            image.setPixel(x, y, qPremultiply(colour.rgba()));
        }
    return image;
}

// Runs fn with the thread pool limited to one thread.
template <typename Fn>
void WithOneThread(Fn fn)
{
    PoolThreads threads(1);
    fn();
}

QImage Transparent(int w, int h) { return Filled(w, h, 0); }

} // namespace

TEST_F(RandomGenerator, FixedSequenceAfterSeeding)
{
    RandomSeed = 1969;
    ReferenceLcg reference{1969};
    for (int i = 0; i < 10; ++i) {
        const uint32_t expected = reference.nextInt(100);
        EXPECT_EQ(RandomInt(100), int32_t(expected)) << "draw " << i;
        EXPECT_EQ(RandomSeed.load(), reference.state);
    }
    const uint32_t expectedState = reference.step();
    EXPECT_DOUBLE_EQ(RandomFloat(), double(expectedState) / 4294967296.0);
    EXPECT_EQ(RandomSeed.load(), expectedState);
}

// A replayed stretch must start exactly where the skipped draws would have left the generator.
TEST_F(RandomGenerator, SkipLandsWhereTheDrawsWould)
{
    for (const uint64_t draws : {0ull, 1ull, 2ull, 3ull, 7ull, 64ull, 1000ull, 123457ull}) {
        ReferenceLcg reference{0xDEADBEEFu};
        for (uint64_t i = 0; i < draws; ++i)
            reference.step();
        RandomSequence skipped(0xDEADBEEFu);
        skipped.skip(draws);
        EXPECT_EQ(skipped.state(), reference.state) << draws << " draws";
        EXPECT_EQ(uint32_t(skipped.Int(1000)), reference.nextInt(1000)) << draws << " draws";
    }
}

TEST_F(RandomGenerator, EdgeRanges)
{
    RandomSeed = 123456789;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(RandomInt(1), 0);

    // A draw from an empty range still takes its step.
    RandomSeed = 77;
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_EQ(RandomSeed.load(), 77u * 134775813u + 1u);

    // The range is taken as unsigned: the top of a 2^31 − 1 range is reachable without overflow.
    RandomSeed = 0xFFFFFFFFu;
    ReferenceLcg reference{0xFFFFFFFFu};
    EXPECT_EQ(RandomInt(2147483647u), int32_t(reference.nextInt(2147483647u)));

    // 0x4D60AE66 steps to 0xFFFFFFFF, the highest state: the float stays below 1, the integer below N.
    RandomSeed = 0x4D60AE66u;
    EXPECT_LT(RandomFloat(), 1.0);
    RandomSeed = 0x4D60AE66u;
    EXPECT_EQ(uint32_t(RandomInt(0xFFFFFFFFu)), 0xFFFFFFFEu);
}

TEST_F(RandomGenerator, ConcurrentDrawsEachTakeOneStep)
{
    constexpr int kThreads = 4, kDraws = 20000;
    RandomSeed = 2024;
    std::vector<std::thread> threads;
    std::vector<int> outOfRange(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &outOfRange] {
            for (int i = 0; i < kDraws; ++i) {
                const int32_t v = RandomInt(37);
                if (v < 0 || v >= 37)
                    ++outOfRange[t];
                const double f = RandomFloat();
                if (!(f >= 0.0 && f < 1.0))
                    ++outOfRange[t];
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(outOfRange[t], 0);

    // No draw was lost or doubled: the state moved exactly one step per draw.
    ReferenceLcg reference{2024};
    for (int i = 0; i < kThreads * kDraws * 2; ++i)
        reference.step();
    EXPECT_EQ(RandomSeed.load(), reference.state);
}

TEST_F(RandomGenerator, RandomizeSeedOverride)
{
    SetRandomizeSeedOverride(42u);
    RandomSeed = 7;
    RandomizeSeed();
    EXPECT_EQ(RandomSeed.load(), 42u);
    EXPECT_EQ(RandomizeSeedOverride(), std::optional<uint32_t>(42u));
    SetRandomizeSeedOverride(0xFFFFFFFFu);
    RandomizeSeed();
    EXPECT_EQ(RandomSeed.load(), 0xFFFFFFFFu);

    SetRandomizeSeedOverride(std::nullopt);
    EXPECT_FALSE(RandomizeSeedOverride().has_value());
    // From the clock, two reseeds in a row still differ (the draw mixed in changes between them).
    RandomSeed = 5;
    RandomizeSeed();
    const uint32_t first = RandomSeed.load();
    RandomSeed = 5;
    RandomizeSeed();
    EXPECT_NE(RandomSeed.load(), first);
}

TEST(SharedOps, ClampByte)
{
    EXPECT_EQ(ClampByte(-5), 0);
    EXPECT_EQ(ClampByte(300), 255);
    EXPECT_EQ(ClampByte(0), 0);
    EXPECT_EQ(ClampByte(255), 255);
    EXPECT_EQ(ClampByte(128), 128);
}

TEST(SharedOps, ImageDifference)
{
    const QImage a = Varied(33, 21);
    EXPECT_EQ(ImageDifference(a, a), 0.0);
    EXPECT_EQ(ImageDifference(a, a.copy()), 0.0);
    EXPECT_EQ(ImageDifference(a, Varied(33, 22)), 0.0);
    EXPECT_EQ(ImageDifference(a, Varied(32, 21)), 0.0);
    EXPECT_EQ(ImageDifference(a, QImage()), 0.0);
    EXPECT_EQ(ImageDifference(QImage(), QImage()), 0.0);

    // 25 × 25 samples at columns and rows 0, 10, 20: nine points, each (3² + 4² + 0²).
    const QImage b = Filled(25, 25, qRgba(100, 100, 100, 255));
    const QImage c = Filled(25, 25, qRgba(103, 96, 100, 255));
    EXPECT_EQ(ImageDifference(b, c), 9.0 * 25.0);
    // Only sampled points count, and alpha is not compared.
    QImage d = b.copy();
    d.setPixel(5, 5, qRgba(0, 0, 0, 255));
    d.setPixel(10, 20, qRgba(100, 100, 100, 100));
    EXPECT_EQ(ImageDifference(b, d), 0.0);
    d.setPixel(20, 10, qRgba(110, 100, 100, 255));
    EXPECT_EQ(ImageDifference(b, d), 100.0);
}

TEST(SharedOps, AlphaOrientation)
{
    QImage horizontal = Transparent(40, 20);
    QImage vertical = Transparent(20, 40);
    QImage diagonal = Transparent(30, 30);
    {
        QPainter p(&horizontal);
        p.fillRect(5, 8, 30, 4, QColor(0, 0, 0, 200));
    }
    {
        QPainter p(&vertical);
        p.fillRect(8, 5, 4, 30, QColor(255, 255, 255, 255));
    }
    for (int i = 2; i < 28; ++i)
        diagonal.setPixel(i, i, qRgba(0, 0, 0, 255));

    EXPECT_NEAR(AlphaOrientation(horizontal), 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(AlphaOrientation(vertical)), float(std::numbers::pi / 2), 1e-6f);
    // y points down: a bar from the top-left to the bottom-right lies at +45°.
    EXPECT_NEAR(AlphaOrientation(diagonal), float(std::numbers::pi / 4), 1e-6f);
    EXPECT_EQ(AlphaOrientation(Transparent(16, 16)), 0.0f);
    EXPECT_EQ(AlphaOrientation(QImage()), 0.0f);
}

TEST(SharedOps, RotateImage90)
{
    const QImage source = Varied(5, 3);
    const QImage cw = RotateImage90(source, true);
    const QImage ccw = RotateImage90(source, false);
    ASSERT_EQ(cw.size(), QSize(3, 5));
    ASSERT_EQ(ccw.size(), QSize(3, 5));
    ASSERT_EQ(cw.format(), kPixelFormat);
    // Clockwise: (x, y) → (H − 1 − y, x); counter-clockwise: (x, y) → (y, W − 1 − x).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(cw.pixel(2 - y, x), source.pixel(x, y));
            EXPECT_EQ(ccw.pixel(y, 4 - x), source.pixel(x, y));
        }

    // Four turns either way give the starting pixels back; one turn each way cancels.
    for (bool clockwise : {true, false}) {
        QImage turned = source;
        for (int i = 0; i < 4; ++i)
            turned = RotateImage90(turned, clockwise);
        EXPECT_EQ(turned, source) << clockwise;
    }
    EXPECT_EQ(RotateImage90(cw, false), source);
    EXPECT_TRUE(RotateImage90(QImage(), true).isNull());

    // 1 × 1 and a size spanning several bands of rows, on one thread and on many.
    EXPECT_EQ(RotateImage90(Varied(1, 1), true), Varied(1, 1));
    const QImage wide = Varied(101, 37);
    QImage single;
    WithOneThread([&] { single = RotateImage90(wide, true); });
    EXPECT_EQ(OnThreads(7, [&] { return RotateImage90(wide, true); }), single);
    EXPECT_EQ(RotateImage90(RotateImage90(single, false), true), single);
}

TEST(SharedOps, ResizeImage)
{
    const QImage flat = Filled(10, 10, qRgba(40, 80, 120, 255));
    const QImage resized = ResizeImage(flat, 23, 7);
    ASSERT_EQ(resized.size(), QSize(23, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 23; ++x)
            ASSERT_EQ(resized.pixel(x, y), flat.pixel(0, 0)) << x << "," << y;
    EXPECT_TRUE(ResizeImage(QImage(), 10, 10).isNull());
    EXPECT_TRUE(ResizeImage(flat, 0, 10).isNull());
}

TEST(SharedOps, VibrancePopWithoutMixReproducesTheInput)
{
    const QImage source = Varied(37, 23);
    auto dest = Surface::MakeRaster(37, 23);
    dest->clear(qRgba(9, 9, 9, 9));
    VibrancePop(source, *dest, 80, 40, 30, 50, 0, false);
    const QImage result = dest->makeImageSnapshot();
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb in = source.pixel(x, y), out = result.pixel(x, y);
            ASSERT_EQ(qAlpha(out), qAlpha(in));
            const int tolerance = qAlpha(in) == 255 || qAlpha(in) == 0 ? 0 : 1;
            ASSERT_LE(std::abs(qRed(out) - qRed(in)), tolerance) << x << "," << y;
            ASSERT_LE(std::abs(qGreen(out) - qGreen(in)), tolerance) << x << "," << y;
            ASSERT_LE(std::abs(qBlue(out) - qBlue(in)), tolerance) << x << "," << y;
        }
}

TEST(SharedOps, VibrancePopResults)
{
    const QImage source = Varied(64, 48);

    // Saturation −100 at full mix leaves only luminance: every pixel grey, alpha kept, valid premultiplied.
    auto dest = Surface::MakeRaster(64, 48);
    VibrancePop(source, *dest, 0, -100, 0, 0, 100, false);
    const QImage grey = dest->makeImageSnapshot();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb p = grey.pixel(x, y);
            ASSERT_EQ(qAlpha(p), qAlpha(source.pixel(x, y)));
            if (qAlpha(p) == 255) {
                ASSERT_EQ(qRed(p), qGreen(p)) << x << "," << y;
                ASSERT_EQ(qGreen(p), qBlue(p)) << x << "," << y;
            }
            ASSERT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p));
        }

    // An opaque pixel worked out by hand: (200, 100, 50), vibrance 50, no other change.
    // r, g, b = 0.7843, 0.3922, 0.1961; L = 0.4871; C = 0.5882; M = 0.4118^1.5 = 0.2642; F = 1.2642.
    // r' = 0.4871 + 1.2642 × 0.2973 = 0.8629 → 220; g' = 0.4871 − 1.2642 × 0.0949 = 0.3671 → 94;
    // b' = 0.4871 − 1.2642 × 0.2910 = 0.1192 → 30.
    auto one = Surface::MakeRaster(1, 1);
    VibrancePop(Filled(1, 1, qRgba(200, 100, 50, 255)), *one, 50, 0, 0, 0, 100, false);
    EXPECT_EQ(one->makeImageSnapshot().pixel(0, 0), qRgba(220, 94, 30, 255));

    // One thread gives the same bytes as many.
    auto serial = Surface::MakeRaster(64, 48);
    auto parallel = Surface::MakeRaster(64, 48);
    WithOneThread([&] { VibrancePop(source, *serial, 60, 20, 40, 70, 80, false); });
    {
        PoolThreads threads(7);
        VibrancePop(source, *parallel, 60, 20, 40, 70, 80, false);
    }
    EXPECT_EQ(serial->makeImageSnapshot(), parallel->makeImageSnapshot());

    // Nothing to read: Dest keeps its pixels.
    auto untouched = Surface::MakeRaster(4, 4);
    untouched->clear(qRgba(1, 2, 3, 255));
    VibrancePop(QImage(), *untouched, 50, 50, 50, 50, 50, false);
    EXPECT_EQ(untouched->makeImageSnapshot().pixel(2, 2), qRgba(1, 2, 3, 255));
}

TEST(SharedOps, SharpenSurface)
{
    const QImage varied = Varied(29, 17);
    auto sharpened = [](const QImage &image, int amount) {
        auto surface = Surface::MakeRaster(image.width(), image.height());
        surface->clear(qRgba(1, 2, 3, 255));
        SharpenSurface(image, surface.get(), amount);
        return surface->makeImageSnapshot();
    };

    // Amount 0 is the identity kernel; a flat colour stays flat at any amount.
    EXPECT_EQ(sharpened(varied, 0), varied);
    EXPECT_EQ(sharpened(varied, -20), varied);
    for (QRgb flat : {qRgba(90, 140, 200, 255), qRgba(40, 20, 10, 128), 0u}) {
        const QImage image = Filled(13, 9, flat);
        EXPECT_EQ(sharpened(image, 100), image) << std::hex << flat;
    }
    // Above 100 acts as 100, and sharpening does change a picture with detail.
    const QImage full = sharpened(varied, 100);
    EXPECT_EQ(sharpened(varied, 250), full);
    EXPECT_NE(full, varied);
    EXPECT_NE(sharpened(varied, 50), full);

    // Alpha is not convolved.
    for (int y = 0; y < varied.height(); ++y)
        for (int x = 0; x < varied.width(); ++x)
            ASSERT_EQ(qAlpha(full.pixel(x, y)), qAlpha(varied.pixel(x, y)));

    // Without an image the surface sharpens its own pixels.
    auto surface = Surface::MakeRaster(varied.width(), varied.height());
    surface->clearAndDraw(varied);
    SharpenSurface(QImage(), surface.get(), 100);
    EXPECT_EQ(surface->makeImageSnapshot(), full);

    // A one-pixel step across a grey edge: the dark side gets darker and the light side lighter.
    QImage step = Filled(8, 4, qRgba(100, 100, 100, 255));
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            step.setPixel(x, y, qRgba(150, 150, 150, 255));
    const QImage edge = sharpened(step, 100);
    EXPECT_EQ(qRed(edge.pixel(3, 1)), 50);  // 100 × 5 − 100 × 3 − 150
    EXPECT_EQ(qRed(edge.pixel(4, 1)), 200); // 150 × 5 − 150 × 3 − 100
    EXPECT_EQ(qRed(edge.pixel(0, 1)), 100);

    SharpenSurface(varied, nullptr, 100); // no surface: nothing to do
}
