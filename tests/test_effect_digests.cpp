// Every effect's bytes on a small photo, pinned: faster code paths (more threads, direct mark laying, cancel
// checks) must not move a single byte. Each case runs at two sizes and on 1, 2 and 4 pool threads from a fixed
// seed; a failure prints the digest the run gave, so a deliberate change of an effect's output is one edit here.

#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Document.h"
#include "engine/EffectDriver.h"
#include "engine/Graphics.h"

#include "effects/painting/StochasticPainting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>

namespace {

QImage SmallPhoto(int width, int height)
{
    static const QImage photo = [] {
        const DecodeResult decoded = DecodeImageFile(TestDataPath("orientation_1.jpg"));
        return decoded ? decoded.image : QImage();
    }();
    return photo.isNull() ? QImage() : ScaleImageHighQuality(photo, width, height);
}

// The first 16 hex digits of the SHA-1 of the size and every pixel row.
std::string Digest(const QImage &image)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const int size[2] = {image.width(), image.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(size), sizeof size));
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4));
    return hash.result().toHex().left(16).toStdString();
}

// What a case expects of a picture below the effect's smallest side: refused, nothing painted.
constexpr const char *kTooSmall = "too small";

struct DigestCase {
    int effect;
    std::array<int, 5> p;
    const char *small;  // 96 × 72
    const char *medium; // 203 × 151
    // Thread counts that must give the pinned bytes (a bit per count: 1, 2, 4).
    int threads = 1 | 2 | 4;
};

void PrintTo(const DigestCase &c, std::ostream *os)
{
    *os << "effect " << c.effect << " {" << c.p[0] << ", " << c.p[1] << ", " << c.p[2] << ", " << c.p[3] << ", " << c.p[4] << "}";
}

class EffectDigests : public ::testing::TestWithParam<DigestCase> {
protected:
    void TearDown() override
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(document.waitUntilIdle(20000));
        Cancel = false;
        SetRandomizeSeedOverride(std::nullopt);
    }
    Document document;
};

TEST_P(EffectDigests, SameBytesOnEveryThreadCount)
{
    const DigestCase &c = GetParam();
    for (const auto &[w, h, expected] : {std::tuple{96, 72, c.small}, std::tuple{203, 151, c.medium}}) {
        const QImage source = SmallPhoto(w, h);
        ASSERT_FALSE(source.isNull());
        document.openImage(source);
        // Stochastic painting lays its marks on a second thread only on large pictures; here it is made to as well.
        const bool layerThread = c.effect == 305;
        for (const auto &[threads, layerThreadPixels] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{4, 0}, std::pair{2, 1}, std::pair{4, 1}}) {
            if (!(c.threads & threads) || (layerThreadPixels && !layerThread))
                continue;
            const int64_t defaultLayerThreadPixels = StochasticLayerThreadPixels();
            if (layerThreadPixels)
                SetStochasticLayerThreadPixels(layerThreadPixels);
            bool tooSmall = false;
            const QImage out = OnThreads(threads, [&] {
                auto dest = Surface::MakeRaster(w, h);
                dest->clear(0xFF808080u);
                Cancel = false;
                SeedEveryDraw(1234);
                try {
                    ProcessEffectOnSurface(source, *dest, c.effect, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
                } catch (const EEffectTooSmall &) {
                    tooSmall = true;
                }
                return dest->makeImageSnapshot();
            });
            SetStochasticLayerThreadPixels(defaultLayerThreadPixels);
            EXPECT_EQ(tooSmall ? std::string(kTooSmall) : Digest(out), std::string(expected)) << "effect " << c.effect << " " << w << "x" << h << " on "
                                                           << threads << " threads" << (layerThreadPixels ? " with the layer thread" : "");
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(document.waitUntilIdle(20000));
    }
}

// Defaults of each effect, plus a second setting where a slider changes the path taken. Smooth painting's matching
// draws its jitter from a generator per row (seeded from the run's seed), so its bytes too hold on every count.
INSTANTIATE_TEST_SUITE_P(
    AllEffects, EffectDigests,
    ::testing::Values(
        DigestCase{100, {20, 50, 65, 5, 80}, "79829a5a1719f471", "6e1912bf9d002b82"},
        DigestCase{101, {10, 40, 30, 0, 30}, "3e0ad1cc58f202b4", "64100d1221b8297a"},
        DigestCase{101, {5, 80, 70, 60, 90}, "4fb807c02845090c", "2185ca1f09156593"},
        DigestCase{102, {20, 80, 30, 25, 0}, "bda486a8500a7bb5", "4c7654b5de2fd570"},
        DigestCase{102, {60, 30, 70, 60, 50}, "6d80d942c3dbb06c", "a14479f8c1a4ff88"},
        DigestCase{200, {50, 50, 0, 0, 0}, "ef9ca532fae8ff74", "95ca31c02f82ca56"},
        DigestCase{201, {50, 0, 0, 0, 0}, "b90bc6e9771e6045", "72df3ec56b9f0333"},
        DigestCase{202, {65, 70, 30, 5, 40}, "29d093229ef586a0", "935d22c598bd37c8"},
        DigestCase{202, {90, 40, 80, 20, 0}, "52c9f36cd03dff4f", "d38d059c3e59af44"},
        DigestCase{300, {30, 40, 40, 100, 20}, "fc343c59264be457", "20c32b0c112a0903"},
        DigestCase{301, {10, 70, 30, 30, 100}, kTooSmall, "0ffd6f0f3ed8cd67"},
        DigestCase{302, {10, 70, 50, 50, 80}, "d65edbc1192dd076", "75819671586da25c"},
        DigestCase{303, {10, 50, 50, 50, 100}, "757b065203edb010", "be7c831e04869fe1"},
        DigestCase{304, {35, 0, 0, 0, 0}, "1acc26b47be7f6c3", "2d4c6eb982aa8990"},
        DigestCase{304, {20, 60, 0, 0, 0}, "5db7eaae5bafc915", "a1bcef50b9827983"},
        DigestCase{305, {10, 50, 20, 50, 90}, "2c8624532e512949", "a6cf20e844ea002e"},
        DigestCase{305, {5, 30, 90, 95, 60}, "12e73162f2ffbadd", "995b09743c632850"},
        DigestCase{400, {40, 25, 50, 50, 40}, "eee05a8e8d82cba1", "512919c5ce26d305"},
        DigestCase{401, {52, 52, 55, 15, 52}, "27f1fa7db7cf429a", "54d5fae5269ee12b"},
        DigestCase{401, {20, 80, 10, 70, 10}, "f5b83ebcddd717e5", "406d5789860b8470"},
        DigestCase{402, {0, 70, 50, 50, 25}, "e4ae7c62fac26f60", "f00b2413643b1c96"},
        DigestCase{402, {60, 30, 0, 90, 70}, "adafbb04f68495d5", "01a729381eff3533"},
        DigestCase{403, {30, 35, 60, 20, 25}, "48f56e289516ebc7", "261781fa2bccc1b1"}),
    [](const ::testing::TestParamInfo<DigestCase> &info) {
        return "Effect" + std::to_string(info.param.effect) + "_" + std::to_string(info.index);
    });

} // namespace
