// The stroke toolkit: canvas start, stamps, compositing, distances and the relief light.

#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/brushes/StrokeStamping.h"
#include "engine/Graphics.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

quint32 Px(int a, int r, int g, int b)
{
    return quint32(a) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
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

} // namespace

TEST(StrokeStamping, CompositeOverExamples)
{
    struct Case {
        quint32 S, D, expected;
    };
    const Case cases[] = {
        {Px(128, 128, 0, 0), Px(255, 255, 255, 255), Px(255, 255, 127, 127)}, // the worked example
        {Px(0, 0, 0, 0), Px(200, 10, 20, 30), Px(200, 10, 20, 30)},           // alpha 0 keeps the canvas
        {Px(255, 1, 2, 3), Px(200, 10, 20, 30), Px(255, 1, 2, 3)},            // alpha 255 replaces it
        {Px(64, 64, 32, 0), Px(0, 0, 0, 0), Px(64, 64, 32, 0)},               // over transparent
        {Px(1, 1, 1, 1), Px(255, 255, 255, 255), Px(255, 255, 255, 255)},     // 1 + (255·254 + 498) >> 8 = 254
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompositeOver(c.S, c.D), c.expected) << std::hex << c.S << " over " << c.D;
    // Premultiplied data never overflows a byte: every stamp alpha over opaque white stays valid.
    for (int a = 0; a < 256; ++a) {
        const quint32 out = CompositeOver(Px(a, a, a / 2, 0), 0xFFFFFFFFu);
        EXPECT_EQ(out >> 24, 255u);
        EXPECT_LE((out >> 16) & 255, 255u);
    }
}

TEST(StrokeStamping, Distances)
{
    EXPECT_EQ(ColourDistance(Px(255, 0, 0, 0), Px(255, 255, 255, 255)), 765);
    EXPECT_EQ(ColourDistance(Px(255, 255, 255, 255), 0u), 1275);
    EXPECT_EQ(ColourDistance(Px(10, 1, 2, 3), Px(30, 4, 0, 9)), 40 + 3 + 2 + 6);
    EXPECT_EQ(RgbDistance(Px(255, 255, 255, 255), 0u), 765);
    EXPECT_EQ(RgbDistance(Px(10, 1, 2, 3), Px(30, 4, 0, 9)), 11);
}

TEST(StrokeStamping, ShadeStrokeLightsOnlyWhereItShould)
{
    // A 41 × 41 scratch (centre 20) whose alpha rises to the right: gx > 0, gy = 0, so pixels near the centre
    // lighten; a block where alpha rises to the right and downwards equally is left alone.
    const int N = 41;
    QImage image = MakeImage(N, N, [&](int x, int y) {
        int a = std::clamp(40 + x * 5, 0, 255);
        if (y >= 30)
            a = std::clamp(20 + (x + y) * 3, 0, 255); // equal horizontal and vertical differences
        if (x < 3)
            a = 4; // too faint to shade
        return Px(a, a / 2, a / 3, a / 4);
    });
    const QImage before = image.copy();
    ShadeStroke(PixelView{image.bits(), image.bytesPerLine(), N, N}, 20, 35, 1, N - 2);
    const int R = 20 / 2 + 20 / 4; // 15
    int changed = 0;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const quint32 b = reinterpret_cast<const quint32 *>(before.constScanLine(y))[x];
            const quint32 a = reinterpret_cast<const quint32 *>(image.constScanLine(y))[x];
            EXPECT_EQ(a >> 24, b >> 24); // alpha never changes
            const bool mayChange = (b >> 24) > 5 && std::abs(x - 20) + std::abs(y - 20) < R && y <= 30;
            if (!mayChange) {
                EXPECT_EQ(a, b) << x << "," << y;
            } else if (a != b && y < 29) {
                ++changed;
                // Lit from the upper left: lighter, never above the pixel's own white.
                for (int shift : {0, 8, 16}) {
                    EXPECT_GE((a >> shift) & 255, (b >> shift) & 255);
                    EXPECT_LE((a >> shift) & 255, a >> 24);
                }
            }
        }
    }
    EXPECT_GT(changed, 30);
    // A single worked pixel: a = 100, gx = 40 (clamped), gy = 0, Strength 35, at the centre.
    QImage one = MakeImage(N, N, [](int x, int) { return x == 19 ? Px(0, 0, 0, 0) : x == 21 ? Px(200, 0, 0, 0) : Px(100, 50, 10, 100); });
    ShadeStroke(PixelView{one.bits(), one.bytesPerLine(), N, N}, 20, 35, 20, 20);
    // v = 40·35/10 = 140; ·(100·100/255 = 39)/255 = 21; f = 255: ·(255)/255 = 21; c += (100 − c)·21/512.
    EXPECT_EQ(reinterpret_cast<const quint32 *>(one.constScanLine(20))[20], Px(100, 50 + 2, 10 + 3, 100 + 0));
}

TEST(StrokeStamping, StampIsColourTimesBrushAlphaTimesOpacityRotatedAboutTheCentre)
{
    // A brush whose mark fills the right half of its cell.
    const QImage cell = MakeImage(256, 256, [](int x, int) { return x >= 128 ? Px(255, 0, 0, 0) : 0u; });
    const StampBrush brush(cell);
    ASSERT_FALSE(brush.isEmpty());
    for (StampSampling sampling : {StampSampling::Cubic, StampSampling::LinearNearestMipmap}) {
        StrokeScratch scratch(201);
        const int C = scratch.centre();
        EXPECT_EQ(C, 100);
        StampStroke(scratch, brush, 100.0, 0.0, qRgba(200, 100, 50, 255), 0.5f, sampling);
        // Unrotated: paint right of the centre only, within the square of side 100.
        EXPECT_EQ(scratch.pixel(C + 20, C), Px(128, 100, 50, 25));
        EXPECT_EQ(scratch.pixel(C - 20, C), 0u);
        EXPECT_EQ(scratch.pixel(C + 60, C), 0u);
        EXPECT_EQ(scratch.pixel(C + 20, C + 60), 0u);
        // A quarter turn (canvas rotation: x towards y): the mark is now below the centre.
        StampStroke(scratch, brush, 100.0, M_PI / 2, qRgba(200, 100, 50, 255), 1.0f, sampling);
        EXPECT_EQ(scratch.pixel(C, C + 20), Px(255, 200, 100, 50));
        EXPECT_EQ(scratch.pixel(C + 20, C - 10), 0u) << "the previous stamp is cleared";
        EXPECT_EQ(scratch.pixel(C, C - 20), 0u);
        // 45°: a stamp reaches up to Side·√2/2 from the centre along the diagonal.
        StampStroke(scratch, brush, 100.0, M_PI / 4, qRgba(0, 0, 255, 255), 1.0f, sampling);
        EXPECT_EQ(scratch.pixel(C + 30, C + 30) >> 24, 255u);
        EXPECT_EQ(scratch.pixel(C + 40, C - 40), 0u);
        for (int y = 0; y < scratch.side(); ++y)
            for (int x = 0; x < scratch.side(); ++x) {
                const quint32 p = scratch.pixel(x, y);
                ASSERT_LE(p & 255, p >> 24); // valid premultiplied blue
                if (std::hypot(x + 0.5 - C, y + 0.5 - C) > 50 * std::sqrt(2.0) + 2) {
                    ASSERT_EQ(p, 0u) << x << "," << y;
                }
            }
    }
}

TEST(StrokeStamping, StampScalesBothWaysAndSkipsEmptyBrushes)
{
    const QImage cell = MakeImage(256, 256, [](int x, int y) { return (x >= 64 && x < 192 && y >= 64 && y < 192) ? Px(255, 0, 0, 0) : 0u; });
    const StampBrush brush(cell);
    for (double side : {20.0, 256.0, 500.0}) {
        StrokeScratch scratch(601);
        const QRect r = StampStroke(scratch, brush, side, 0.0, qRgba(0, 0, 0, 255), 1.0f, StampSampling::LinearNearestMipmap);
        // The mark covers the middle half of the square.
        EXPECT_NEAR(r.width(), side / 2, 3.0) << side;
        EXPECT_NEAR(r.center().x(), 300, 2.0) << side;
        EXPECT_EQ(scratch.pixel(300, 300) >> 24, 255u);
    }
    StrokeScratch scratch(64);
    StampStroke(scratch, brush, 40.0, 0.0, qRgba(0, 0, 0, 255), 1.0f, StampSampling::Cubic);
    EXPECT_FALSE(scratch.touched().isEmpty());
    const StampBrush empty(FlatImage(256, 256, 0u));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(StampStroke(scratch, empty, 40.0, 0.0, qRgba(0, 0, 0, 255), 1.0f, StampSampling::Cubic).isEmpty());
    EXPECT_EQ(scratch.pixel(32, 32), 0u) << "an empty brush still clears the scratch";
    EXPECT_TRUE(StampBrush().isEmpty());
}

TEST(StrokeStamping, ClippedAndLatticeStampsMatchTheWholeStamp)
{
    // A grainy mark: mixed alpha everywhere, so no shortcut of the sampler hides a difference. The whole large
    // stamps render in parallel row bands, the clipped ones on the calling thread.
    const QImage cell = MakeImage(256, 256, [](int x, int y) {
        const int dx = x - 128, dy = y - 128;
        return dx * dx / 4 + dy * dy < 90 * 90 ? Px(100 + (x * 7 + y * 13) % 156, 0, 0, 0) : 0u;
    });
    const StampBrush brush(cell);
    for (StampSampling sampling : {StampSampling::Cubic, StampSampling::LinearNearestMipmap}) {
        for (double side : {37.0, 150.0, 333.0}) {
            SCOPED_TRACE(side);
            StrokeScratch whole(401), part(401);
            StampStroke(whole, brush, side, 0.7, qRgba(10, 200, 30, 255), 0.8f, sampling);
            const QRect clip(150, 180, 90, 60);
            const StampLattice lattice{3, 151};
            StampStroke(part, brush, side, 0.7, qRgba(10, 200, 30, 255), 0.8f, sampling, clip, lattice);
            for (int y = 0; y < 401; ++y)
                for (int x = 0; x < 401; ++x) {
                    const bool rendered = clip.contains(x, y) && (x - 151) % 3 == 0 && (y - 151) % 3 == 0;
                    ASSERT_EQ(part.pixel(x, y), rendered ? whole.pixel(x, y) : 0u) << x << "," << y;
                }
        }
    }
}

TEST(StrokeStamping, FourAtATimeAndOneAtATimeGiveTheSameBytes)
{
    // A grainy mark with hard and soft parts, at sizes that read different mipmap levels, turned so that
    // footprints cross the level's last row and column; trial lattices and laying over a canvas too.
    const QImage cell = MakeImage(97, 83, [](int x, int y) {
        const int dx = x - 48, dy = y - 41;
        if (dx * dx + dy * dy > 40 * 40)
            return 0u;
        return Px((x * 37 + y * 11) % 5 == 0 ? 255 : (x * 7 + y * 13) % 256, 0, 0, 0);
    });
    const StampBrush brush(cell);
    auto render = [&](StampKernel kernel) {
        SetStampKernel(kernel);
        std::vector<QImage> out;
        for (double side : {7.5, 31.0, 96.0, 180.0})
            for (double angle : {0.0, 0.3, 1.9, 4.1}) {
                for (int step : {1, 3}) {
                    StrokeScratch scratch(241);
                    StampStroke(scratch, brush, side, angle, qRgba(200, 40, 90, 230), 0.7f, StampSampling::LinearNearestMipmap,
                                QRect(), StampLattice{step, 1});
                    const PixelView pixels = scratch.pixels();
                    out.push_back(QImage(pixels.pixels, 241, 241, pixels.rowBytes, kPixelFormat).copy());
                }
                QImage canvas = FlatImage(120, 90, 0xFF808080u);
                LayStroke(PixelView{canvas.bits(), canvas.bytesPerLine(), 120, 90}, 241, QPoint(100, 20), brush, side, angle,
                          qRgba(20, 140, 250, 255), 1.0f, StampSampling::LinearNearestMipmap);
                out.push_back(canvas);
            }
        SetStampKernel(StampKernel::Auto);
        return out;
    };
    const std::vector<QImage> wide = render(StampKernel::Auto), scalar = render(StampKernel::Scalar);
    ASSERT_EQ(wide.size(), scalar.size());
    for (size_t i = 0; i < wide.size(); ++i)
        EXPECT_EQ(wide[i], scalar[i]) << "case " << i;
}

TEST(StrokeStamping, StartCanvas)
{
    Document document;
    const QImage opaque = FlatImage(8, 6, 0xFF336699u);
    QImage holed = opaque.copy();
    reinterpret_cast<quint32 *>(holed.scanLine(5))[7] = 0u;
    auto dest = Surface::MakeRaster(8, 6);
    auto first = [&] { return reinterpret_cast<const quint32 *>(dest->image().constScanLine(0))[0]; };

    struct Case {
        const char *what;
        QImage source;
        bool erase, preview;
        CanvasVariant variant;
        bool doClear;
        quint32 pixel00;
    };
    const Case cases[] = {
        {"preview A", opaque, true, true, CanvasVariant::A, true, 0u},
        {"preview B", opaque, false, true, CanvasVariant::B, true, 0xFFFFFFFFu},
        {"erase, opaque source, A", opaque, true, false, CanvasVariant::A, true, 0xFFFFFFFFu},
        {"erase, one transparent pixel, A", holed, true, false, CanvasVariant::A, true, 0u},
        {"erase off: the document image", opaque, false, false, CanvasVariant::A, false, 0xFF336699u},
        {"erase, B without transparency", holed, true, false, CanvasVariant::B, true, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        document.openImage(c.source);
        document.FEraseBdChecked = c.erase;
        dest->clear(0x12345678u);
        EXPECT_EQ(StartCanvas(*dest, c.preview, c.variant), c.doClear);
        EXPECT_EQ(first(), c.pixel00);
    }
    // Variant B with transparency: white where the source has paint, transparent in its holes.
    document.openImage(holed);
    document.FEraseBdChecked = true;
    EXPECT_TRUE(StartCanvas(*dest, false, CanvasVariant::B, true));
    EXPECT_EQ(first(), 0xFFFFFFFFu);
    EXPECT_EQ(reinterpret_cast<const quint32 *>(dest->image().constScanLine(5))[7], 0u);
    // The manual brush's base picture wins over the document image.
    document.openImage(opaque);
    document.FEraseBdChecked = false;
    document.ManualBrushBaseImage = FlatImage(8, 6, 0xFF000000u);
    EXPECT_FALSE(StartCanvas(*dest, false, CanvasVariant::A));
    EXPECT_EQ(first(), 0xFF000000u);
}

TEST(StrokeStamping, PendingPictureSlotIsFreedWhenItsDocumentGoesFirst)
{
    const QImage dropped = FlatImage(4, 4, qRgba(255, 0, 0, 255)), shown = FlatImage(4, 4, qRgba(0, 0, 255, 255));
    {
        Document gone;
        PostShowPreviewImage(dropped, -1); // the document is destroyed before its event loop runs the call
    }
    Document document;
    PostShowPreviewImage(shown, -1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(document.FSkImage, shown);
}
