/*
 * These tests check raster surfaces, image decoding and high-quality resampling through their
 * public results. Surfaces must come back cleared, and their snapshots must not share pixels with
 * later drawing. Decoding must turn files into kPixelFormat images, apply every Exif orientation
 * and refuse broken or absurdly sized input with a message. Two local helpers build a PNG by hand,
 * with CRC-32 checks and big-endian fields. Resampling must copy exactly when unscaled, keep flat
 * colour, clamp reads at the border, give the same pixels on any thread count, and stop between
 * rows when asked.
 */
#include "TestSupport.h"
#include "engine/Graphics.h"

#include <QFile>
#include <QPainter>
#include <QBuffer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>

// MakeRaster returns null for a zero or negative side and for 100000 × 100000 (ten billion
// pixels), while 1 × 1 is accepted.
TEST(Raster, SurfaceRefusesUnusableSizes)
{
    EXPECT_EQ(Surface::MakeRaster(0, 10), nullptr);
    EXPECT_EQ(Surface::MakeRaster(10, -1), nullptr);
    EXPECT_EQ(Surface::MakeRaster(100000, 100000), nullptr);
    EXPECT_NE(Surface::MakeRaster(1, 1), nullptr);
}

// The first surface is filled opaque and freed at the end of its statement, so the second likely
// reuses its memory. Every pixel reading 0 shows that MakeRaster clears the memory rather than
// trusting it.
TEST(Raster, NewSurfaceIsTransparentEvenOnReusedMemory)
{
    // Freed memory of the same size is usually handed straight back by the allocator.
    Surface::MakeRaster(64, 64)->clear(0xFF123456);
    const auto surface = Surface::MakeRaster(64, 64);
    const QImage image = surface->makeImageSnapshot();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(image.pixel(x, y), 0u) << x << "," << y;
}

// Writing through peekPixels and painting on image() after the snapshot must leave the snapshot's
// pixels unchanged.
TEST(Raster, SnapshotKeepsItsPixelsWhenTheSurfaceIsDrawnOn)
{
    auto surface = Surface::MakeRaster(4, 4);
    surface->clear(0xFF0000FF);
    const QImage snapshot = surface->makeImageSnapshot();
    surface->peekPixels().row32(0)[0] = 0xFFFF0000;
    QPainter(&surface->image()).fillRect(0, 0, 4, 4, Qt::green);
    EXPECT_EQ(snapshot.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(snapshot.pixel(3, 3), 0xFF0000FFu);
}

// The surface holds a half-transparent premultiplied colour. Drawing fully transparent pixels with
// QPainter's default source-over mode must leave it exactly as it was.
TEST(Raster, TransparentPixelDrawnOverAnythingChangesNothing)
{
    auto surface = Surface::MakeRaster(2, 1);
    surface->clear(0x80402010);
    QPainter(&surface->image()).drawImage(0, 0, FlatImage(2, 1, 0));
    EXPECT_EQ(surface->image().pixel(1, 0), 0x80402010u);
}

TEST(Raster, CopyImageRegionToBitmap)
{
    const QImage image = RampImage(10, 8);
    struct Case { int x, y; int copiedW, copiedH; };
    // On the 10 × 8 ramp, a region at 20,0 lies outside, so nothing is copied. A region at 7,6
    // keeps only 10 − 7 = 3 columns and 8 − 6 = 2 rows. A region at 0,0 fills the whole 4 × 4
    // bitmap. Pixels not copied keep 0xFF123456.
    for (const Case c : {Case{20, 0, 0, 0}, Case{7, 6, 3, 2}, Case{0, 0, 4, 4}}) {
        QImage bitmap = FlatImage(4, 4, 0xFF123456);
        CopyImageRegionToBitmap(image, bitmap, c.x, c.y);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool copied = x < c.copiedW && y < c.copiedH;
                EXPECT_EQ(bitmap.pixel(x, y), copied ? image.pixel(c.x + x, c.y + y) : 0xFF123456u)
                    << "region at " << c.x << "," << c.y << " pixel " << x << "," << y;
            }
    }
}

TEST(Raster, SubsetOutsideOrEmptyIsNothing)
{
    const QImage image = RampImage(10, 8);
    // A zero-width rectangle gives a null image, and so does one starting at x 8 with width 5,
    // which runs past the 10-pixel width. A rectangle only partly outside is therefore refused
    // rather than clipped.
    EXPECT_TRUE(MakeSubset(image, QRect(5, 5, 0, 3)).isNull());
    EXPECT_TRUE(MakeSubset(image, QRect(8, 0, 5, 5)).isNull());
    EXPECT_EQ(MakeSubset(image, QRect(2, 3, 4, 5)).pixel(0, 0), image.pixel(2, 3));
}

TEST(Decoding, GreyPngBecomesPremultipliedRaster)
{
    // A one-channel grey PNG must come back in kPixelFormat as opaque grey 100 in every channel.
    QImage grey(5, 3, QImage::Format_Grayscale8);
    grey.fill(100);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grey.png"));
    ASSERT_TRUE(grey.save(path));
    const DecodeResult decoded = DecodeImageFile(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.image.format(), kPixelFormat);
    EXPECT_EQ(decoded.image.pixel(4, 2), qRgba(100, 100, 100, 255));
}

TEST(Decoding, PhoneOrientationIsApplied)
{
    const DecodeResult upright = DecodeImageFile(TestDataPath("orientation_1.jpg"));
    const DecodeResult rotated = DecodeImageFile(TestDataPath("orientation_6.jpg"));
    ASSERT_TRUE(upright);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated.image.size(), QSize(600, 450));
    // The same picture: compare a coarse grid of pixels, allowing for JPEG noise.
    int far = 0;
    // The sample grid has 11 rows by 15 columns, 165 samples in all. At most 3 may differ by more
    // than 40 grey levels.
    for (int y = 10; y < 450; y += 40)
        for (int x = 10; x < 600; x += 40)
            far += std::abs(qGray(upright.image.pixel(x, y)) - qGray(rotated.image.pixel(x, y))) > 40;
    EXPECT_LE(far, 3);

    // Orientations 2 to 8 on real files: the upright photo's bytes with only its Exif orientation value changed
    // decode to the stored picture mirrored and turned as the Exif definition says. Where displayed pixel (x, y)
    // of a W × H stored picture S comes from:
    const QImage S = upright.image;
    const int W = S.width(), H = S.height();
    struct Case { int orientation; bool swapsSides; std::function<QRgb(int, int)> expected; };
    const Case cases[] = {
        {2, false, [&](int x, int y) { return S.pixel(W - 1 - x, y); }},         // mirrored left to right
        {3, false, [&](int x, int y) { return S.pixel(W - 1 - x, H - 1 - y); }}, // turned half way
        {4, false, [&](int x, int y) { return S.pixel(x, H - 1 - y); }},         // mirrored top to bottom
        {5, true, [&](int x, int y) { return S.pixel(y, x); }},                  // mirrored about the main diagonal
        {6, true, [&](int x, int y) { return S.pixel(y, H - 1 - x); }},          // turned clockwise to show
        {7, true, [&](int x, int y) { return S.pixel(W - 1 - y, H - 1 - x); }},  // mirrored about the other diagonal
        {8, true, [&](int x, int y) { return S.pixel(W - 1 - y, x); }},          // turned anticlockwise to show
    };
    QFile file(TestDataPath("orientation_1.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    // The fixture's Exif block is little-endian with the orientation (tag 0x112, one short) as its first entry.
    ASSERT_EQ(original.mid(6, 6), QByteArray("Exif\0\0", 6));
    ASSERT_EQ(original.mid(12, 2), QByteArray("II"));
    ASSERT_EQ(original.mid(22, 10), QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10));
    QTemporaryDir dir;
    for (const Case &c : cases) {
        QByteArray bytes = original;
        // An Exif entry stores its tag, type and count before its value, and little-endian puts
        // the value's low byte first. Overwriting this one byte therefore changes only the
        // orientation number.
        bytes[30] = char(c.orientation);
        const QString path = dir.filePath(QStringLiteral("orientation_%1.jpg").arg(c.orientation));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const DecodeResult decoded = DecodeImageFile(path);
        ASSERT_TRUE(decoded) << c.orientation;
        // Orientations 5 to 8 turn the picture by a quarter, so a W × H stored picture displays as
        // H × W.
        ASSERT_EQ(decoded.image.size(), c.swapsSides ? QSize(H, W) : QSize(W, H)) << c.orientation;
        int wrong = 0;
        for (int y = 0; y < decoded.image.height(); ++y)
            for (int x = 0; x < decoded.image.width(); ++x)
                wrong += decoded.image.pixel(x, y) != c.expected(x, y);
        EXPECT_EQ(wrong, 0) << "orientation " << c.orientation;
    }
}

TEST(Decoding, BrokenFilesFailWithAMessage)
{
    QTemporaryDir dir;
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        RampImage(64, 64).save(&buffer, "JPEG");
    }
    // The real first 20 bytes keep the JPEG's opening intact, while everything after is the same
    // filler byte, so decoding must fail after the header is accepted.
    const QByteArray garbageBody = jpeg.left(20) + QByteArray(jpeg.size() - 20, '\x5a');
    const struct { const char *name; QByteArray bytes; } cases[] = {
        {"empty.jpg", {}},
        {"header_only.jpg", jpeg.left(2)},
        {"garbage_body.jpg", garbageBody},
        {"random.png", QByteArray(500, '\x13')},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const DecodeResult decoded = DecodeImageFile(path);
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_FALSE(decoded.error.isEmpty()) << c.name;
    }
    // A missing file must also fail; its message is not checked here.
    EXPECT_FALSE(DecodeImageFile(dir.filePath(QStringLiteral("missing.jpg"))));
}

namespace {
// This is the bitwise CRC-32 that PNG chunks carry. 0u − (crc & 1u) is all ones when the low bit
// is set and zero otherwise, so the polynomial is XOR-ed in without a branch.
quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
// PNG stores its integers most significant byte first, so 13 is appended as the bytes 00 00 00 0D.
void AppendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}
} // namespace

TEST(Decoding, LargePhotosOpenAndAbsurdSizesAreRefusedBeforeDecoding)
{
    // 8000 × 6300 = 50.4 megapixels: above the reader's default allocation limit.
    QImage large(8000, 6300, QImage::Format_RGB32);
    large.fill(qRgb(90, 140, 200));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(large.save(&buffer, "JPEG", 5));
    }
    // Releasing the 8000 × 6300 source before decoding keeps two copies of about 200 MB from being
    // held at once.
    large = QImage();
    const DecodeResult decoded = DecodeImageData(jpeg);
    ASSERT_TRUE(decoded) << decoded.error.toStdString();
    EXPECT_EQ(decoded.image.size(), QSize(8000, 6300));

    // A PNG whose header claims 30000 × 30000 pixels (900 megapixels) and holds no pixels.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    AppendBigEndian(ihdr, 30000);
    AppendBigEndian(ihdr, 30000);
    // Width and height take four bytes each; these five bytes complete the 13-byte header body
    // whose length is written next.
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    AppendBigEndian(png, 13);
    png.append(ihdr);
    // A chunk's CRC covers its type and data but not its length field.
    AppendBigEndian(png, Crc32(ihdr));
    AppendBigEndian(png, 0); // an empty data chunk: the header is complete, the pixels never come
    png.append("IDAT");
    AppendBigEndian(png, Crc32("IDAT"));
    const DecodeResult refused = DecodeImageData(png);
    // The refusal must come from the header's claimed size, before any pixel memory is asked for,
    // and its message must say "too large".
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("too large"))) << refused.error.toStdString();
}

TEST(Resample, MitchellWeightsPartitionUnity)
{
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
        float sum = 0;
        // The four taps at distances t + 1, t, t − 1 and t − 2 must sum to 1, so filtering a flat
        // area leaves its value unchanged.
        for (int k = -1; k <= 2; ++k)
            sum += MitchellWeight(t - float(k));
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << t;
    }
}

TEST(Resample, UnscaledDrawIsAnExactCopyAndScalingKeepsFlatColour)
{
    const QImage ramp = RampImage(13, 7);
    QImage copy = FlatImage(13, 7, 0);
    DrawImageRectHighQuality(copy, ramp, QRectF(ramp.rect()), QRectF(ramp.rect()));
    EXPECT_EQ(copy, ramp);

    // The colour is premultiplied with alpha 0xC0. Enlarging, shrinking and reducing to a single
    // pixel must all reproduce it exactly.
    const QImage flat = FlatImage(9, 5, 0xC0604020);
    for (QSize size : {QSize(20, 11), QSize(3, 2), QSize(1, 1)}) {
        const QImage scaled = ScaleImageHighQuality(flat, size.width(), size.height());
        ASSERT_EQ(scaled.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                EXPECT_EQ(scaled.pixel(x, y), 0xC0604020u) << size.width() << "x" << size.height();
    }
}

TEST(Resample, UnscaledSourceRectangleBeyondTheSourceRepeatsItsBorder)
{
    // The preview box (225 × 225) over a smaller picture at zoom 1: the unscaled copy must not read past the
    // picture's pixels; beyond them it repeats the border, as scaled draws do.
    const QImage ramp = RampImage(20, 10);
    QImage box = FlatImage(30, 16, 0xFFFFFFFF);
    DrawImageRectHighQuality(box, ramp, QRectF(0, 0, 30, 16), QRectF(0, 0, 30, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(box.pixel(x, y), ramp.pixel(std::min(x, 19), std::min(y, 9))) << x << "," << y;
}

TEST(Resample, ResultDoesNotDependOnThreadCount)
{
    const QImage ramp = RampImage(50, 40);
    QTransform rotate;
    rotate.translate(30, 5).rotate(30);
    auto draw = [&] {
        QImage canvas = FlatImage(80, 70, 0xFFFFFFFF);
        DrawImageTransformedHighQuality(canvas, ramp, rotate);
        return canvas;
    };
    const QImage one = OnThreads(1, draw);
    // The same transformed draw run on 4 and on 7 threads must match the single-thread result
    // pixel for pixel.
    EXPECT_EQ(OnThreads(4, draw), one);
    EXPECT_EQ(OnThreads(7, draw), one);
}

TEST(Resample, DrawStopsBetweenRowsWhenAskedAndIsUnchangedOtherwise)
{
    const QImage ramp = RampImage(50, 40);
    QTransform rotate, scale, shift;
    rotate.translate(30, 5).rotate(30);
    scale.scale(1.7, 1.3);
    shift.translate(7, 3);
    // A rotation, a non-uniform scale and a plain shift are each checked, both with and without
    // stopping.
    for (const QTransform &t : {rotate, scale, shift}) {
        const QImage blank = FlatImage(80, 70, 0xFFFFFFFF);
        QImage plain = blank, unstopped = blank, stopped = blank;
        DrawImageTransformedHighQuality(plain, ramp, t);
        DrawImageTransformedHighQuality(unstopped, ramp, t, 1.0f, [] { return false; });
        EXPECT_EQ(unstopped, plain) << t.type();
        // Stopped from the start: no row is drawn, and each of the loop's four chunks asks once.
        std::atomic<int> asked{0};
        OnThreads(4, [&] {
            DrawImageTransformedHighQuality(stopped, ramp, t, 1.0f, [&] { return ++asked > 0; });
            return 0;
        });
        EXPECT_EQ(stopped, blank) << t.type();
        EXPECT_LE(asked.load(), 4) << t.type();
    }
}
