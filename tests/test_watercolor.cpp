// Watercolor and its two finishing passes: the similarity smoothing and the edge-stroke layer.

#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Document.h"
#include "effects/painting/EdgeLayer.h"
#include "effects/painting/SimilaritySmooth.h"
#include "effects/painting/Watercolor.h"
#include "engine/Graphics.h"
#include "engine/Random.h"
#include "engine/SharedOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

quint32 Opaque(int r, int g, int b)
{
    return 0xFF000000u | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
}

QImage MakeImage(int w, int h, const std::function<quint32(int x, int y)> &pixel)
{
    QImage image(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = pixel(x, y);
    }
    return image;
}

// A picture with flat areas, soft ramps, noise and a few transparent and semi-transparent pixels: every branch
// of the smoothing is taken somewhere.
QImage MixedPicture(int w, int h, unsigned seed, bool withTransparency)
{
    std::mt19937 random(seed);
    return MakeImage(w, h, [&](int x, int y) {
        const unsigned roll = random() % 100;
        if (withTransparency && roll < 6)
            return 0u;
        int r = (x * 7 + y * 3) % 256, g = (x < w / 2) ? 40 : 200, b = (y * 11) % 256;
        if (roll < 30) {
            r = std::clamp(r + int(random() % 41) - 20, 0, 255);
            g = std::clamp(g + int(random() % 41) - 20, 0, 255);
            b = std::clamp(b + int(random() % 41) - 20, 0, 255);
        }
        if (withTransparency && roll < 10) {
            const int a = 60 + int(random() % 150);
            return quint32(a) << 24 | quint32(r * a / 255) << 16 | quint32(g * a / 255) << 8 | quint32(b * a / 255);
        }
        return Opaque(r, g, b);
    });
}

std::unique_ptr<Surface> SurfaceOf(const QImage &image)
{
    auto surface = Surface::MakeRaster(image.width(), image.height());
    surface->clearAndDraw(image);
    return surface;
}

QImage Smoothed(const QImage &image, int radius, int threshold, int iterations, bool range, int maxThreads = 0,
                const QImage &guide = QImage())
{
    auto surface = SurfaceOf(image);
    SimilaritySmoothSurface_MT(*surface, guide, radius, threshold, iterations, range, 1.2f, 5.0f, maxThreads, {});
    return surface->makeImageSnapshot();
}

quint32 PixelAt(const QImage &image, int x, int y)
{
    return reinterpret_cast<const quint32 *>(image.constScanLine(y))[x];
}

bool SameBytes(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

class KernelScope {
public:
    explicit KernelScope(SmoothKernel kernel) { SetSmoothKernel(kernel); }
    ~KernelScope() { SetSmoothKernel(SmoothKernel::Auto); }
};

// True when this processor can run the kernel; when it cannot, the test's output and its XML record say which
// kernel went unchecked, so a run on an older processor does not pass in silence.
bool KernelRunsHere(SmoothKernel kernel)
{
    if (SmoothKernelAvailable(kernel))
        return true;
    const char *name = kernel == SmoothKernel::Avx2 ? "AVX2" : kernel == SmoothKernel::Avx512 ? "AVX-512" : "scalar";
    std::printf("note: the %s kernel was not checked: this processor lacks its instructions\n", name);
    ::testing::Test::RecordProperty(std::string("skipped_kernel_") + name, "instruction set missing");
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Similarity smoothing

TEST(SimilaritySmooth, PixelWithoutSimilarNeighbourKeepsItsValue)
{
    struct Case {
        const char *what;
        quint32 centre, around;
        int radius, threshold;
        bool range;
    };
    const Case cases[] = {
        {"red dot on black", Opaque(200, 20, 20), Opaque(0, 0, 0), 5, 30, false},
        {"just past the threshold", Opaque(131, 100, 100), Opaque(100, 100, 100), 5, 30, false},
        {"with range weights", Opaque(10, 250, 90), Opaque(10, 200, 90), 5, 30, true},
        {"small window", Opaque(0, 0, 255), Opaque(0, 0, 0), 1, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // 23 × 19 so the centre sits in a wide kernel's block and the borders go through the column reference.
        const QImage image = MakeImage(23, 19, [&](int x, int y) { return x == 11 && y == 9 ? c.centre : c.around; });
        const QImage out = Smoothed(image, c.radius, c.threshold, 3, c.range);
        EXPECT_EQ(PixelAt(out, 11, 9), c.centre);
        EXPECT_EQ(PixelAt(out, 0, 0), c.around);
        EXPECT_EQ(PixelAt(out, 10, 9), c.around);
    }
}

TEST(SimilaritySmooth, TransparentPixelsAreCopiedAndNeverContribute)
{
    // Grey 10 beside transparent pixels (premultiplied 0, within the threshold of 10): if a transparent pixel
    // counted, the grey would darken. A transparent pixel carrying stray colour bytes is copied as it is.
    const quint32 stray = 0x00102030u;
    const QImage image = MakeImage(40, 13, [&](int x, int y) {
        if (x == 20 && y == 6)
            return stray;
        return (x + y) % 3 == 0 ? 0u : Opaque(10, 10, 10);
    });
    for (SmoothKernel kernel : {SmoothKernel::Scalar, SmoothKernel::Avx2, SmoothKernel::Avx512}) {
        if (!KernelRunsHere(kernel))
            continue;
        KernelScope scope(kernel);
        SCOPED_TRACE(int(kernel));
        for (const QImage &guide : {QImage(), image}) {
            const QImage out = Smoothed(image, 5, 30, 3, true, 0, guide);
            EXPECT_TRUE(SameBytes(out, image));
        }
    }
}

TEST(SimilaritySmooth, DegenerateInputsLeaveTheSurfaceAlone)
{
    const QImage one = MakeImage(1, 1, [](int, int) { return Opaque(1, 2, 3); });
    EXPECT_TRUE(SameBytes(Smoothed(one, 5, 30, 3, false), one));
    EXPECT_TRUE(SameBytes(Smoothed(one, 5, 30, 3, true), one));

    const QImage picture = MixedPicture(20, 10, 3, false);
    EXPECT_TRUE(SameBytes(Smoothed(picture, 5, 30, 0, false), picture)); // no iteration asked for
    EXPECT_TRUE(SameBytes(Smoothed(picture, 0, 30, 2, false), picture)); // a window of the pixel alone
    EXPECT_TRUE(SameBytes(Smoothed(picture, -3, 30, 2, false), picture));
}

TEST(SimilaritySmooth, WeightsFollowTheSpatialGaussian)
{
    // A grey ramp 0, 100, 200 with radius 1 and sigma 1.2: the side weight is exp(−0.5 / 1.44) = 0.7066, so the
    // middle stays 100 and the ends become 100 w / (1 + w) = 41.4 and (200 + 100 w) / (1 + w) = 158.6.
    const int grey[] = {0, 100, 200};
    const QImage image = MakeImage(3, 1, [&](int x, int) { return Opaque(grey[x], grey[x], grey[x]); });
    const QImage out = Smoothed(image, 1, 255, 1, false);
    EXPECT_EQ(PixelAt(out, 0, 0), Opaque(41, 41, 41));
    EXPECT_EQ(PixelAt(out, 1, 0), Opaque(100, 100, 100));
    EXPECT_EQ(PixelAt(out, 2, 0), Opaque(159, 159, 159));
    // Huge thresholds let every neighbour in, without overflow.
    EXPECT_TRUE(SameBytes(Smoothed(image, 1, 100000, 1, false), out));
}

TEST(SimilaritySmooth, SemiTransparentPixelsStayValidPremultiplied)
{
    // A faint pixel inside a bright opaque area takes the area's colour but no more than its own alpha.
    const QImage image = MakeImage(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 0x30303030u : Opaque(60, 60, 60); });
    const QImage out = Smoothed(image, 5, 60, 2, false);
    const quint32 p = PixelAt(out, 4, 4);
    EXPECT_EQ(p >> 24, 0x30u);
    EXPECT_LE((p >> 16) & 255, 0x30u);
    EXPECT_LE(p & 255, 0x30u);
}

TEST(SimilaritySmooth, SameBytesForEveryThreadCountAndKernel)
{
    struct Case {
        int w, h, radius, threshold;
        bool range, guided, transparency;
    };
    const Case cases[] = {
        {97, 61, 5, 40, false, false, true}, {97, 61, 5, 40, true, false, true}, {64, 40, 5, 40, false, true, false},
        {33, 17, 2, 40, true, true, true},   {7, 30, 5, 40, false, false, true}, {26, 9, 5, 40, true, false, false},
        {41, 23, 1, 40, false, false, false}, {53, 29, 3, 126, false, false, true}, {53, 29, 3, 127, true, false, true},
        {53, 29, 4, 200, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.radius << " t" << c.threshold << " range "
                                        << c.range << " guided " << c.guided);
        const QImage picture = MixedPicture(c.w, c.h, unsigned(c.w * 131 + c.h), c.transparency);
        const QImage guide = c.guided ? MixedPicture(c.w, c.h, 99, false) : QImage();
        QImage reference;
        {
            KernelScope scope(SmoothKernel::Scalar);
            reference = Smoothed(picture, c.radius, c.threshold, 3, c.range, 1, guide);
        }
        EXPECT_FALSE(SameBytes(reference, picture));
        for (SmoothKernel kernel : {SmoothKernel::Scalar, SmoothKernel::Avx2, SmoothKernel::Avx512}) {
            if (!KernelRunsHere(kernel))
                continue;
            KernelScope scope(kernel);
            for (int threads : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message() << "kernel " << int(kernel) << " threads " << threads);
                EXPECT_TRUE(SameBytes(Smoothed(picture, c.radius, c.threshold, 3, c.range, threads, guide), reference));
            }
        }
    }
}

TEST(SimilaritySmooth, ProgressBeforeEachIterationAndAbortLeavesSurface)
{
    const QImage picture = MixedPicture(30, 20, 5, false);
    auto surface = SurfaceOf(picture);
    std::vector<float> seen;
    SimilaritySmoothSurface_MT(*surface, QImage(), 5, 30, 3, false, 1.2f, 5.0f, 0, [&](float f) { seen.push_back(f); });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(seen[1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(seen[2], 1.0f);

    auto aborted = SurfaceOf(picture);
    int calls = 0;
    EXPECT_THROW(SimilaritySmoothSurface_MT(*aborted, QImage(), 5, 30, 3, false, 1.2f, 5.0f, 2,
                                            [&](float) {
                                                if (++calls == 2)
                                                    throw EEffectAborted{};
                                            }),
                 EEffectAborted);
    EXPECT_TRUE(SameBytes(aborted->makeImageSnapshot(), picture));
}

// ---------------------------------------------------------------------------------------------------------------
// Edge-stroke layer

TEST(EdgeLayer, FlatPicturesGiveAPlainLayerAndLeaveThePaintingAlone)
{
    struct Case {
        const char *what;
        quint32 colour;
        quint32 layer;
    };
    const Case cases[] = {
        {"opaque", Opaque(90, 140, 30), 0xFFFFFFFFu},
        {"semi-transparent", 0x80402010u, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // White multiplied over a transparent pixel shows white, so the opaque layer goes over an opaque painting.
        const QImage painting = MixedPicture(31, 17, 8, c.layer == 0);
        const QImage flat = MakeImage(31, 17, [&](int, int) { return c.colour; });
        auto layer = Surface::MakeRaster(31, 17);
        DrawEdgeStrokes(flat, *layer, 5, 230, 10);
        EXPECT_TRUE(SameBytes(layer->makeImageSnapshot(), MakeImage(31, 17, [&](int, int) { return c.layer; })));
        for (int mode : {0, 1}) { // multiply and darken; overlay lightens under white
            for (int amount : {20, 100}) {
                auto dest = SurfaceOf(painting);
                EdgeLayerOverlay(flat, *dest, 5, 230, 10, mode, amount);
                EXPECT_TRUE(SameBytes(dest->makeImageSnapshot(), painting)) << "mode " << mode << " amount " << amount;
            }
        }
    }
}

TEST(EdgeLayer, StrokesFollowStraightEdgesOnly)
{
    // Left half black, right half white: strokes run down the two edge columns, darkest at their centres.
    const QImage vertical = MakeImage(40, 40, [](int x, int) { return x < 20 ? Opaque(0, 0, 0) : Opaque(255, 255, 255); });
    auto layer = Surface::MakeRaster(40, 40);
    DrawEdgeStrokes(vertical, *layer, 5, 230, 10);
    const QImage out = layer->makeImageSnapshot();
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const quint32 p = PixelAt(out, x, y);
            ASSERT_EQ(p >> 24, 255u);
            ASSERT_TRUE((p & 255) == ((p >> 8) & 255) && (p & 255) == ((p >> 16) & 255)) << "grey strokes";
            if (x != 19 && x != 20) {
                ASSERT_EQ(p, 0xFFFFFFFFu) << x << "," << y;
            }
        }
    }
    EXPECT_LT(PixelAt(out, 19, 20) & 255, 100u);
    EXPECT_LT(PixelAt(out, 20, 20) & 255, 100u);

    // A diagonal step has |Gx| = |Gy| everywhere: no stroke at all.
    const QImage diagonal = MakeImage(40, 40, [](int x, int y) { return x + y < 40 ? Opaque(0, 0, 0) : Opaque(255, 255, 255); });
    DrawEdgeStrokes(diagonal, *layer, 5, 230, 10);
    EXPECT_TRUE(SameBytes(layer->makeImageSnapshot(), MakeImage(40, 40, [](int, int) { return 0xFFFFFFFFu; })));

    // Too small to have an inside: the target is left transparent.
    const QImage tiny = MakeImage(2, 5, [](int x, int) { return x == 0 ? Opaque(0, 0, 0) : Opaque(255, 255, 255); });
    auto small = Surface::MakeRaster(2, 5);
    DrawEdgeStrokes(tiny, *small, 5, 230, 10);
    EXPECT_TRUE(SameBytes(small->makeImageSnapshot(), MakeImage(2, 5, [](int, int) { return 0u; })));

    // A larger target gets the layer in its top-left corner, transparent elsewhere.
    auto wide = Surface::MakeRaster(50, 45);
    DrawEdgeStrokes(vertical, *wide, 5, 230, 10);
    const QImage wideOut = wide->makeImageSnapshot();
    EXPECT_TRUE(SameBytes(wideOut.copy(0, 0, 40, 40), out));
    EXPECT_EQ(PixelAt(wideOut, 45, 10), 0u);
    EXPECT_EQ(PixelAt(wideOut, 10, 42), 0u);
}

TEST(EdgeLayer, AmountZeroChangesNothingAndStrokesDarkenOtherwise)
{
    const QImage source = MixedPicture(48, 32, 12, false);
    const QImage painting = MixedPicture(48, 32, 13, false);
    auto dest = SurfaceOf(painting);
    EdgeLayerOverlay(source, *dest, 5, 230, 10, 0, 0);
    EXPECT_TRUE(SameBytes(dest->makeImageSnapshot(), painting));
    EdgeLayerOverlay(source, *dest, 5, 230, 10, 0, -40);
    EXPECT_TRUE(SameBytes(dest->makeImageSnapshot(), painting));

    EdgeLayerOverlay(source, *dest, 5, 230, 10, 0, 100);
    const QImage out = dest->makeImageSnapshot();
    int darker = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const quint32 before = PixelAt(painting, x, y), after = PixelAt(out, x, y);
            EXPECT_LE((after >> 8) & 255, (before >> 8) & 255); // multiply never lightens
            darker += after != before;
        }
    EXPECT_GT(darker, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Watercolor

TEST(Watercolor, DerivedSettings)
{
    struct Case {
        const char *what;
        int W, H, P1, P2, P3, P4;
        bool preview;
        int shapeCount, N, T;
        bool smoothLengths;
        double scale;
        float O, Z;
    };
    const Case cases[] = {
        {"default preview", 225, 225, 30, 40, 40, 100, true, 1395, 20, 108, true, 1.0, 1.0f, 40.0f},
        {"small preview keeps 50 rounds", 10, 10, 0, 40, 40, 100, true, 50, 20, 108, true, 1.0, 1.0f, 40.0f},
        {"no complexity: triangles", 225, 225, 30, 0, 40, 100, true, 1395, 3, 140, false, 1.0, 1.0f, 40.0f},
        {"P2 = 7: still triangles", 225, 225, 30, 7, 40, 100, true, 1395, 3, 134, false, 1.0, 1.0f, 40.0f},
        {"P2 = 8: four spokes, not smoothed", 225, 225, 30, 8, 40, 100, true, 1395, 4, 134, false, 1.0, 1.0f, 40.0f},
        {"P2 = 10: five spokes, smoothed", 225, 225, 30, 10, 40, 100, true, 1395, 5, 132, true, 1.0, 1.0f, 40.0f},
        {"full complexity", 225, 225, 30, 100, 40, 100, true, 1395, 50, 60, true, 1.0, 1.0f, 40.0f},
        {"spokes capped at one per degree", 225, 225, 30, 5000, 40, 100, true, 1395, 360, 60, true, 1.0, 1.0f, 40.0f},
        {"full run", 1632, 1224, 30, 40, 40, 100, false, 15500, 20, 108, true, 1.0, 1.0f, 40.0f},
        {"one side below 2049: not scaled", 2048, 4000, 30, 40, 40, 100, false, 15500, 20, 108, true, 1.0, 1.0f, 40.0f},
        {"12 MP: scaled", 4000, 3000, 30, 40, 40, 100, false, 44346, 20, 108, true, 12e6 / 4194304.0, 1.0f, 114.44092f},
        {"48 MP: scale capped at 5", 8000, 6000, 30, 40, 40, 100, false, 77500, 20, 108, true, 5.0, 1.0f, 200.0f},
        {"negative rounds paint nothing", 100, 100, -5, 40, 40, 100, false, 0, 20, 108, true, 1.0, 1.0f, 40.0f},
        {"opacity clamped high", 100, 100, 30, 40, 0, 150, false, 15500, 20, 108, true, 1.0, 1.0f, 0.0f},
        {"opacity clamped low", 100, 100, 30, 40, 10, -3, false, 15500, 20, 108, true, 1.0, 0.0f, 4.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const WatercolorSettings s = WatercolorSettingsFor(c.W, c.H, c.P1, c.P2, c.P3, c.P4, c.preview);
        EXPECT_EQ(s.ShapeCount, c.shapeCount);
        EXPECT_EQ(s.N, c.N);
        EXPECT_EQ(s.T, c.T);
        EXPECT_EQ(s.SmoothLengths, c.smoothLengths);
        EXPECT_DOUBLE_EQ(s.Scale, c.scale);
        EXPECT_FLOAT_EQ(s.O, c.O);
        EXPECT_NEAR(s.Z, c.Z, 1e-3f);
    }
}

TEST(Watercolor, RedmeanDistanceExamples)
{
    struct Case {
        quint32 P, Q;
        int expected;
    };
    const Case cases[] = {
        {Opaque(255, 255, 255), Opaque(0, 0, 0), 765},
        {Opaque(0, 0, 0), Opaque(255, 255, 255), 765},
        {Opaque(255, 0, 0), Opaque(0, 0, 0), 403},
        {Opaque(255, 0, 0), 0x9B000000u, 482}, // alpha 255 against 155: grown by 100 / 255 × 0.5
        {Opaque(10, 200, 30), Opaque(40, 180, 90), 118},
        {Opaque(77, 77, 77), Opaque(77, 77, 77), 0},
        {0x05010203u, 0x00000000u, 0},   // both empty
        {0x09FFFFFFu, Opaque(0, 0, 0), 255}, // one empty
        {Opaque(0, 0, 0), 0x00000000u, 255},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RedmeanDistance(c.P, c.Q), c.expected) << std::hex << c.P << " " << c.Q;
}

TEST(Watercolor, SpokeLengthsSmoothedFromTheOldValues)
{
    std::vector<int> spike{10, 0, 0, 0, 0, 0};
    SmoothSpokeLengths(spike, 0.6f);
    EXPECT_EQ(spike, (std::vector<int>{7, 2, 0, 0, 0, 2})); // written in place it would give 7, 1, …

    std::vector<int> flat(50, 13);
    SmoothSpokeLengths(flat, 0.3f);
    EXPECT_EQ(flat, std::vector<int>(50, 13));

    std::vector<int> kept{4, 9, 1, 7, 3};
    SmoothSpokeLengths(kept, 0.0f); // no width
    EXPECT_EQ(kept, (std::vector<int>{4, 9, 1, 7, 3}));
}

namespace {

class WatercolorRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        Cancel = false;
        FCurrentEffectNumber = -1;
        SetRandomizeSeedOverride(20240601u);
    }
    void TearDown() override
    {
        EXPECT_TRUE(document.waitUntilIdle(20000));
        SetRandomizeSeedOverride(std::nullopt);
        SetEffectTickSourceForTesting(nullptr);
        Cancel = false;
    }

    // The body called directly on this (the user-interface) thread.
    QImage RunBody(const QImage &source, int P1, int P2, int P3, int P4, int P5, bool preview)
    {
        auto dest = Surface::MakeRaster(source.width(), source.height());
        dest->clear(0xFF123456u);
        CentralSpokeEffect(source, *dest, P1, P2, P3, P4, P5, preview);
        return dest->makeImageSnapshot();
    }

    // A full run through the driver, as the window's Apply does. (P1 = 0 keeps it to 500 rounds.)
    QImage FullRun(int P1, int P2, int P3, int P4, int P5)
    {
        ProcessEffect(300, P1, P2, P3, P4, P5, false);
        EXPECT_TRUE(document.waitUntilIdle(60000));
        return document.FSkImage;
    }

    Document document;
};

bool ValidPremultiplied(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const quint32 p = PixelAt(image, x, y);
            const quint32 a = p >> 24;
            if (((p >> 16) & 255) > a || ((p >> 8) & 255) > a || (p & 255) > a)
                return false;
        }
    return true;
}

// How many steps of the generator lead from `from` to `to` (−1 beyond a million).
int StepsBetween(uint32_t from, uint32_t to)
{
    for (int steps = 0; steps <= 1'000'000; ++steps) {
        if (from == to)
            return steps;
        from = from * 134775813u + 1u;
    }
    return -1;
}

} // namespace

TEST_F(WatercolorRun, OneRandomDrawPerSpoke)
{
    // On a white 1 × 1 source no centre try is taken early, so each wash draws 8 × 2 positions and then one budget
    // per spoke. A 50-round preview paints 102 washes (1 per round in the first half, up to 5 at the end).
    const QImage white = FlatImage(1, 1, 0xFFFFFFFFu);
    struct Case {
        int P2, spokes;
    };
    for (const Case &c : {Case{0, 3}, Case{7, 3}, Case{40, 20}, Case{100, 50}}) {
        RunBody(white, 0, c.P2, 40, 100, 20, true);
        EXPECT_EQ(StepsBetween(20240601u, RandomSeed.load()), 102 * (16 + c.spokes)) << "P2 " << c.P2;
    }
}

TEST_F(WatercolorRun, TinyAndOddSourcesArePainted)
{
    const QSize sizes[] = {{3, 3}, {1, 1}, {2, 7}, {40, 1}, {5, 4}};
    for (const QSize &size : sizes) {
        for (bool preview : {true, false}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << (preview ? " preview" : " full"));
            const QImage source = RampImage(size.width(), size.height());
            const QImage out = RunBody(source, 0, 40, 40, 100, 20, preview);
            ASSERT_EQ(out.size(), size);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    EXPECT_EQ(PixelAt(out, x, y) >> 24, 255u);
        }
    }
}

TEST_F(WatercolorRun, InvisibleWashesLeaveTheFinishedCanvas)
{
    const QImage source = RampImage(48, 36);
    // Preview: white canvas, nothing painted, no edge layer: white stays white through every finishing pass.
    EXPECT_TRUE(SameBytes(RunBody(source, 30, 40, 40, 0, 0, true), FlatImage(48, 36, 0xFFFFFFFFu)));

    // Full run with "Erase background" off: the document image, smoothed, colour-lifted, edged and sharpened.
    const QImage current = MixedPicture(48, 36, 21, false);
    document.openImage(source);
    document.FSkImage = current;
    document.FEraseBdChecked = false;
    auto expected = SurfaceOf(current);
    SimilaritySmoothSurface_MT(*expected, QImage(), 5, 30, 3, false, 1.2f, 5.0f, 0, {});
    VibrancePop(expected->makeImageSnapshot(), *expected, 8, 5, 2, 40, 70, false);
    EdgeLayerOverlay(source, *expected, 5, 230, 10, 0, 60);
    SharpenSurface(QImage(), expected.get(), 40);
    EXPECT_TRUE(SameBytes(FullRun(0, 40, 40, 0, 60), expected->makeImageSnapshot()));
}

TEST_F(WatercolorRun, FullRunPaintsOverTheDocumentUnlessErasing)
{
    // A flat source has no edges, and invisible washes show only the canvas the run started from.
    const QImage source = FlatImage(30, 20, 0xFF808080u);
    document.openImage(source);
    document.FSkImage = FlatImage(30, 20, 0xFFC00000u);
    document.FEraseBdChecked = true;
    const QImage erased = FullRun(0, 40, 40, 0, 0);
    EXPECT_EQ(PixelAt(erased, 15, 10), 0xFFFFFFFFu) << "white canvas";

    document.FSkImage = FlatImage(30, 20, 0xFFC00000u);
    document.FEraseBdChecked = false;
    const QImage over = FullRun(0, 40, 40, 0, 0);
    EXPECT_GT(qRed(PixelAt(over, 15, 10)), 150);
    EXPECT_LT(qGreen(PixelAt(over, 15, 10)), 30);

    // Applied again, the run builds on its own previous result.
    const QImage again = FullRun(0, 40, 40, 0, 0);
    EXPECT_GE(qRed(PixelAt(again, 15, 10)), qRed(PixelAt(over, 15, 10)));

    // The manual brush's base picture wins over the document image.
    document.FSkImage = FlatImage(30, 20, 0xFFC00000u);
    document.ManualBrushBaseImage = FlatImage(30, 20, 0xFF0000C0u);
    const QImage brushed = FullRun(0, 40, 40, 0, 0);
    EXPECT_GT(qBlue(PixelAt(brushed, 15, 10)), 150);
    EXPECT_LT(qRed(PixelAt(brushed, 15, 10)), 30);
}

TEST_F(WatercolorRun, TransparentAreasOfTheSourceStayTransparent)
{
    // Left half empty, right half a colourful opaque ramp.
    const QImage ramp = RampImage(80, 60);
    const QImage source = MakeImage(80, 60, [&](int x, int y) { return x < 40 ? 0u : PixelAt(ramp, x, y); });
    document.openImage(source);
    const QImage out = FullRun(0, 40, 40, 100, 20);
    ASSERT_EQ(out.size(), source.size());
    EXPECT_TRUE(ValidPremultiplied(out));
    int opaque = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            const quint32 p = PixelAt(out, x, y);
            if (x < 25) { // spokes shrink fast in the empty half and washes never start there
                EXPECT_EQ(p, 0u) << x << "," << y;
            }
            if (x >= 45)
                opaque += (p >> 24) == 255;
        }
    }
    EXPECT_GT(opaque, 35 * 60 * 99 / 100);

    // Semi-transparent washes stay valid premultiplied colours through the finishing passes.
    const QImage faint = MakeImage(40, 30, [](int x, int y) { return 0x80000000u | quint32(x * 3) << 16 | quint32(y * 4) << 8 | 0x40u; });
    document.openImage(faint);
    EXPECT_TRUE(ValidPremultiplied(FullRun(0, 40, 40, 100, 20)));
}

TEST_F(WatercolorRun, OneNonOpaquePixelInAThousandIsNotTransparency)
{
    // With invisible washes only the canvas shows: white for an opaque picture, transparent otherwise.
    for (int clear : {1, 2}) {
        const QImage source = MakeImage(100, 10, [&](int x, int y) { return y == 0 && x < clear ? 0u : 0xFF808080u; });
        document.openImage(source);
        const QImage out = FullRun(0, 40, 40, 0, 0);
        EXPECT_EQ(PixelAt(out, 60, 6), clear == 1 ? 0xFFFFFFFFu : 0u) << clear << " non-opaque pixels";
    }
}

TEST_F(WatercolorRun, CancelEndsQuietlyWithTheProgressBarHidden)
{
    // Asked before the work: nothing is touched.
    Cancel = true;
    const QImage source = RampImage(20, 20);
    EXPECT_TRUE(SameBytes(RunBody(source, 30, 40, 40, 100, 20, false), FlatImage(20, 20, 0xFF123456u)));
    EXPECT_FALSE(document.ProgressVisible);
    EXPECT_EQ(document.ProgressValue, 101);
    Cancel = false;

    // A preview superseded by a newer one just ends: the progress bar belongs to whatever runs now.
    document.ProgressValue = 40;
    ThreadIsPreview = true;
    ThreadPreviewGeneration = FPreviewGeneration.load() - 1;
    const QImage superseded = RunBody(source, 30, 40, 40, 100, 20, true);
    ThreadIsPreview = false;
    EXPECT_TRUE(SameBytes(superseded, FlatImage(20, 20, 0xFF123456u)));
    EXPECT_EQ(document.ProgressValue, 40);

    // Asked while a full run shows its intermediate pictures (every wash, with a clock that runs fast): the last
    // picture shown stays as the document image and becomes a history entry.
    static std::atomic<uint32_t> tick{0};
    SetEffectTickSourceForTesting([] { return tick.fetch_add(250); });
    document.openImage(RampImage(60, 40));
    const int historyBefore = document.FHistory.Count();
    std::vector<int> shown;
    document.onProgress = [&](int percent) {
        shown.push_back(percent);
        if (percent >= 0 && percent <= 75)
            Cancel = true;
    };
    ProcessEffect(300, 30, 40, 40, 100, 20, false);
    ASSERT_TRUE(document.waitUntilIdle(20000));
    document.onProgress = nullptr;
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.front(), 75);
    EXPECT_EQ(shown.back(), 101);
    EXPECT_FALSE(document.ProgressVisible);
    EXPECT_EQ(FCurrentEffectNumber.load(), -1);
    EXPECT_EQ(document.FHistory.Count(), historyBefore + 1);
    EXPECT_FALSE(SameBytes(document.FSkImage, RampImage(60, 40))); // a partly painted canvas
}

TEST_F(WatercolorRun, PhotoKeepsItsColours)
{
    DecodeResult photo = DecodeImageFile(TestDataPath("orientation_1.jpg"));
    ASSERT_TRUE(photo);
    const QImage source = ScaleImageHighQuality(photo.image, 150, 112);
    document.openImage(source);
    const QImage out = FullRun(0, 40, 40, 100, 20);
    ASSERT_EQ(out.size(), source.size());
    // The seed makes the run repeat: the driver's result is the body's own, worked here directly.
    EXPECT_TRUE(SameBytes(out, DirectFullRun(document, 300, {0, 40, 40, 100, 20}, 20240601u)));
    double mean[2][3] = {};
    for (int i = 0; i < 2; ++i) {
        const QImage &image = i == 0 ? source : out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const quint32 p = PixelAt(image, x, y);
                mean[i][0] += qRed(p);
                mean[i][1] += qGreen(p);
                mean[i][2] += qBlue(p);
            }
    }
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mean[1][c] / (150 * 112), mean[0][c] / (150 * 112), 15.0) << "channel " << c;
}
