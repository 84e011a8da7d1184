// Smooth painting: its settings, the stroke selection, the rotated templates and whole runs.

#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Document.h"
#include "effects/painting/SmoothPainting.h"
#include "effects/painting/SimilaritySmooth.h"
#include "engine/Graphics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QPainter>
#include <cmath>
#include <random>

namespace {

// Reads the raw 32-bit word with no format conversion, so it relies on 32-bit pixels.
quint32 PixelAt(const QImage &image, int x, int y)
{
    return reinterpret_cast<const quint32 *>(image.constScanLine(y))[x];
}

// The selection as written: every window scanned row by row, left to right.
std::vector<TScoredStroke> ReferenceSelection(std::vector<TMatch> table, int w, int h, int G, int H)
{
    // The window grid starts at -(H / G) so that windows overhanging the top and left edges are
    // scanned too. For example, h = 23, G = 1, H = 4 gives rows j from -4 to 27.
    std::vector<TScoredStroke> strokes;
    for (int j = -(H / G); j <= (h + H) / G; ++j)
        for (int i = -(H / G); i <= (w + H) / G; ++i) {
            // Because the comparison is strict, a pixel whose score is still the sentinel is never
            // chosen, and among equal scores the first in row-major order wins.
            int64_t best = 999999999;
            int bx = -1, by = -1;
            for (int y = std::max(0, j * G - H); y <= std::min(h - 1, j * G + H); ++y)
                for (int x = std::max(0, i * G - H); x <= std::min(w - 1, i * G + H); ++x)
                    if (table[size_t(y * w + x)].Score < best) {
                        best = table[size_t(y * w + x)].Score;
                        bx = x;
                        by = y;
                    }
            // Only pixels with alpha above 4 become strokes. A window whose best pixel is fainter
            // adds nothing.
            if (bx >= 0 && table[size_t(by * w + bx)].A > 4) {
                strokes.push_back({uint32_t(by * w + bx), table[size_t(by * w + bx)].Score});
                // The taken pixel is given the sentinel score, so a later overlapping window
                // cannot pick it again. The table is a by-value copy, so the caller's vector is
                // untouched.
                table[size_t(by * w + bx)].Score = 999999999;
            }
        }
    return strokes;
}

class SmoothPaintingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cancel flag is cleared and the seed fixed, so every run in a test starts from the
        // same state.
        Cancel = false;
        RandomSeed = 7;
    }
    void TearDown() override
    {
        QCoreApplication::processEvents(); // pictures a body run here posted, while the document still takes them
        // The document must finish its pending work before the member is destroyed after TearDown.
        EXPECT_TRUE(document.waitUntilIdle(20000));
        Cancel = false;
    }

    QImage RunBody(const QImage &source, int P1, int P2, bool preview = false)
    {
        auto dest = Surface::MakeRaster(source.width(), source.height());
        // The destination starts with a known colour. A run that draws nothing therefore returns
        // exactly FlatImage(…, 0xFF123456), which CancelOrMissingAtlasLeavesDestAlone checks.
        dest->clear(0xFF123456u);
        TemplateMatching(source, *dest, P1, P2, 0, 0, 0, preview);
        return dest->makeImageSnapshot();
    }

    // Tests configure resources through this document, for example by clearing the brush atlas
    // picture.
    Document document;
};

} // namespace

TEST(SmoothPainting, TemplateSizeAndPasses)
{
    struct Case {
        int P1, P2, S, passes;
    };
    // The cases show S growing with P1 in steps. P1 17 gives 8 and P1 18 gives 10. S stops at 50
    // from P1 99 upward, and negatives give 8. Passes go from 1 to 5 with P2, where 39 gives 1 and
    // 40 gives 2.
    const Case cases[] = {{0, 0, 8, 1}, {17, 39, 8, 1}, {18, 40, 10, 2}, {35, 0, 18, 1}, {37, 59, 18, 2},
                          {99, 99, 50, 4}, {100, 100, 50, 5}, {400, 400, 50, 5}, {-50, -50, 8, 1}};
    for (const Case &c : cases) {
        const SmoothPaintingSettings s = SmoothPaintingSettingsFor(c.P1, c.P2);
        EXPECT_EQ(s.S, c.S) << "P1 " << c.P1;
        EXPECT_EQ(s.HalfSize, c.S / 2) << "P1 " << c.P1;
        EXPECT_EQ(s.Passes, c.passes) << "P2 " << c.P2;
    }
}

TEST(SmoothPainting, WorstFivePercentDropped)
{
    // Whole counts keep these values: 10 keeps 9, 20 keeps 19, 30 keeps 28 and 1000 keeps 950.
    // Counts of 0, 1 and 2 keep every stroke.
    const int64_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {10, 9}, {20, 19}, {30, 28}, {1000, 950}};
    for (const auto &c : cases)
        EXPECT_EQ(KeptStrokeCount(c[0]), c[1]) << c[0] << " strokes";
}

TEST(SmoothPainting, GridSelectionMatchesTheRowByRowScan)
{
    // A fixed seed makes every random table, and therefore every expected selection, reproducible.
    std::mt19937 random(5);
    struct Case {
        int w, h, G, H;
    };
    // The cases include windows far larger than the picture, such as 5 × 4 with H = 25, and a
    // single pixel.
    for (const Case &c : {Case{37, 23, 1, 4}, Case{40, 31, 2, 9}, Case{5, 4, 5, 25}, Case{64, 48, 5, 25}, Case{1, 1, 1, 4}}) {
        std::vector<TMatch> table(size_t(c.w * c.h));
        for (TMatch &m : table) {
            const unsigned roll = random() % 10;
            // About one entry in ten is given the sentinel score and alpha 0.
            if (roll == 0) { // transparent: never a stroke of its own
                m.Score = 999999999;
                m.A = 0;
            } else {
                // Drawing from only 40 values produces many ties, which tests that the row-major
                // first-wins order is kept.
                m.Score = int32_t(random() % 40); // many ties
                m.A = 255;
            }
        }
        // SelectGridStrokes marks its vector as it goes, so it gets its own copy. The table itself
        // stays unchanged for the alpha check further down.
        std::vector<TMatch> ours = table;
        const auto expected = ReferenceSelection(table, c.w, c.h, c.G, c.H);
        const auto got = SelectGridStrokes(ours, c.w, c.h, c.G, c.H);
        // ASSERT stops the test here, so the loop below never indexes past the shorter vector.
        ASSERT_EQ(got.size(), expected.size()) << c.w << "x" << c.h;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].Pixel, expected[k].Pixel) << k;
            EXPECT_EQ(got[k].Score, expected[k].Score) << k;
            EXPECT_EQ(table[got[k].Pixel].A, 255);
            EXPECT_EQ(ours[got[k].Pixel].Score, 999999999); // taken once
        }
    }
}

TEST(SmoothPainting, TemplatesTurnTheMarkBySeventhsOfAHalfTurn)
{
    // A dark horizontal bar on white: template i lies along i × 180 / 7 + 90 degrees.
    QImage cell(250, 250, kPixelFormat);
    cell.fill(0xFFFFFFFFu);
    {
        QPainter p(&cell);
        // The bar covers x 25 to 225 and y 105 to 145, so it is horizontal and centred in the 250
        // × 250 cell.
        p.fillRect(QRect(25, 105, 200, 40), QColor(20, 20, 20));
    }
    const std::vector<QImage> templates = MakeBrushTemplates(cell, 50);
    ASSERT_EQ(templates.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(templates[size_t(i)].size(), QSize(50, 50));
        // Template 0 is expected at 90 degrees and template 1 at about 115.7 degrees.
        const double expected = std::fmod((double(i) * 180.0 / 7.0 + 90.0), 180.0);
        double got = double(AlphaOrientation(templates[size_t(i)])) * 180.0 / M_PI;
        // Adding 360 before fmod maps negative angles down to -360 into the range [0, 180).
        got = std::fmod(got + 360.0, 180.0);
        double diff = std::abs(got - expected);
        // Orientations wrap every 180 degrees, so 179 against 1 counts as a difference of 2, not
        // 178.
        diff = std::min(diff, 180.0 - diff);
        EXPECT_LT(diff, 3.0) << "template " << i << " at " << got << " degrees";
        EXPECT_EQ(PixelAt(templates[size_t(i)], 0, 0), 0u) << "corners stay clear";
    }
    // White becomes transparent, the dark bar nearly opaque white.
    const quint32 centre = PixelAt(templates[0], 25, 25);
    EXPECT_GT(int(centre >> 24), 200);
    // Blue equals alpha here, which is premultiplied white at the bar's centre.
    EXPECT_EQ(centre & 0xFF, centre >> 24);
}

TEST_F(SmoothPaintingRun, FlatPictureStaysItsColourAtEverySize)
{
    // Also pictures smaller than a template: every pixel takes the border path.
    const quint32 colour = 0xFF5080B0u;
    // Both 5 × 4 and 1 × 1 are smaller than S = 8, and 60 × 40 is larger. With P1 100 the template
    // is 50 wide, so 60 × 40 is below it too.
    for (QSize size : {QSize(5, 4), QSize(1, 1), QSize(60, 40)}) {
        for (int P1 : {0, 100}) {
            const QImage out = RunBody(FlatImage(size.width(), size.height(), colour), P1, 0);
            ASSERT_EQ(out.size(), size);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const quint32 p = PixelAt(out, x, y);
                    EXPECT_EQ(p >> 24, 255u);
                    EXPECT_NEAR(qRed(p), 0x50, 12) << size.width() << "x" << size.height() << " P1 " << P1;
                    EXPECT_NEAR(qGreen(p), 0x80, 12);
                    EXPECT_NEAR(qBlue(p), 0xB0, 12);
                }
        }
    }
}

TEST_F(SmoothPaintingRun, WideAndScalarMatchingPaintTheSameBytes)
{
    if (!SmoothKernelAvailable(SmoothKernel::Avx2))
        GTEST_SKIP() << "this processor has no AVX2: only the scalar matching runs here";
    // Noise, so that candidates differ; an odd width leaves runs whose last group of eight is partly padding.
    QImage source(97, 61, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 noise(5);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, 0xFF000000u | (noise() & 0xFFFFFFu));
    for (const auto &[P1, P2] : {std::pair{20, 0}, std::pair{55, 40}, std::pair{100, 100}}) {
        // The scalar run goes first. Both runs reset the seed to 7, so they make the same random
        // draws and any byte difference comes from the matching kernel.
        SetSmoothKernel(SmoothKernel::Scalar);
        RandomSeed = 7;
        const QImage scalar = RunBody(source, P1, P2);
        SetSmoothKernel(SmoothKernel::Auto);
        RandomSeed = 7;
        EXPECT_EQ(RunBody(source, P1, P2), scalar) << "P1 " << P1 << " P2 " << P2;
    }
}

TEST_F(SmoothPaintingRun, TransparentAreasGetNoStrokesOfTheirOwn)
{
    // Left half empty, right half a ramp: strokes centred on the right reach at most HalfSize into the left, and
    // a second pass starts from what the first painted there.
    const QImage ramp = RampImage(80, 50);
    // The picture is copied first, and then columns 0 to 39 of every row are set to fully
    // transparent.
    QImage source = ramp.copy();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 40; ++x)
            reinterpret_cast<quint32 *>(source.scanLine(y))[x] = 0;
    for (int passes : {1, 2}) {
        // P2 20 gives one pass and P2 40 gives two, by the thresholds in TemplateSizeAndPasses.
        const int P2 = passes * 20;
        const QImage out = RunBody(source, 35, P2); // S = 18
        for (int y = 0; y < 50; ++y) {
            // HalfSize is 9 for S = 18, and each pass can reach 9 columns further left. One pass
            // must leave columns 0 to 30 clear, and two passes columns 0 to 21.
            for (int x = 0; x < 40 - 9 * passes; ++x)
                ASSERT_EQ(PixelAt(out, x, y), 0u) << x << "," << y << " P2 " << P2;
            for (int x = 45; x < 80; ++x)
                EXPECT_EQ(PixelAt(out, x, y) >> 24, 255u) << x << "," << y;
        }
    }
}

TEST_F(SmoothPaintingRun, CancelOrMissingAtlasLeavesDestAlone)
{
    const QImage source = RampImage(30, 20);
    Cancel = true;
    // A cancelled run returns without an exception and leaves the clear colour in place.
    EXPECT_EQ(RunBody(source, 35, 0), FlatImage(30, 20, 0xFF123456u));
    Cancel = false;
    // An empty picture under the atlas name gives the effect no brushes, so again nothing is
    // drawn.
    document.setResourcePicture(QStringLiteral("TemplateMatchingBrushes"), QImage());
    EXPECT_EQ(RunBody(source, 35, 0), FlatImage(30, 20, 0xFF123456u));
}

TEST_F(SmoothPaintingRun, FullRunThroughTheDriverKeepsThePhotoRecognisable)
{
    DecodeResult photo = DecodeImageFile(TestDataPath("orientation_1.jpg"));
    ASSERT_TRUE(photo);
    const QImage source = ScaleImageHighQuality(photo.image, 120, 90);
    document.openImage(source);
    std::vector<int> progress;
    document.onProgress = [&](int percent) { progress.push_back(percent); };
    // The matching draws from the generator on every thread at once; on one thread the run repeats from its seed.
    PoolThreads oneThread(1);
    // DirectFullRun below gets the same id, parameters and seed 7, so with one thread both outputs
    // must match byte for byte.
    const QImage out = FullRunThroughTheDriver(document, 304, {35, 40, 0, 0, 0}, 7);
    document.onProgress = nullptr;
    EXPECT_EQ(document.FHistory.Count(), 2);
    EXPECT_EQ(out, DirectFullRun(document, 304, {35, 40, 0, 0, 0}, 7));
    ASSERT_EQ(out.size(), source.size());
    ASSERT_FALSE(progress.empty());
    // The run ends by reporting 101, as the stippling progress test also expects.
    EXPECT_EQ(progress.back(), 101);
    // The progress values must never go back down.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Painted, yet close to the photo on average.
    double diff = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const quint32 a = PixelAt(out, x, y), b = PixelAt(source, x, y);
            diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // Dividing by 120 × 90 × 3 gives the mean absolute difference per channel. Above 0.5 shows the
    // painting changed the photo, and below 25 shows it stays close.
    diff /= 120.0 * 90.0 * 3.0;
    EXPECT_GT(diff, 0.5);
    EXPECT_LT(diff, 25.0);
}
