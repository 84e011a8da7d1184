#include "TestSupport.h"

#include "app/core/ImageFiles.h"
#include "app/core/ImageStamps.h"
#include "engine/Numbers.h"

#include <QFile>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct JpegSegment {
    int marker;
    QByteArray bytes; // marker, length and body
};

// The segments before the scan, in file order.
QList<JpegSegment> JpegSegments(const QByteArray &jpeg)
{
    QList<JpegSegment> out;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const int marker = uchar(jpeg[pos + 1]);
        const int length = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
        out.append({marker, jpeg.mid(pos, 2 + length)});
        if (marker == 0xDA)
            break;
        pos += 2 + length;
    }
    return out;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct PngChunk {
    QByteArray type;
    QByteArray data;
    quint32 crc;
};

QList<PngChunk> PngChunks(const QByteArray &png)
{
    QList<PngChunk> out;
    qsizetype pos = 8;
    auto be32 = [&](qsizetype at) {
        return (quint32(uchar(png[at])) << 24) | (quint32(uchar(png[at + 1])) << 16) | (quint32(uchar(png[at + 2])) << 8) | quint32(uchar(png[at + 3]));
    };
    while (pos + 12 <= png.size()) {
        const quint32 length = be32(pos);
        out.append({png.mid(pos + 4, 4), png.mid(pos + 8, length), be32(pos + 8 + length)});
        pos += 12 + length;
    }
    return out;
}

// What an Exif APP1 segment says about resolution, read as the TIFF layout defines it (either byte order):
// the "Exif\0\0" header, the TIFF header at byte 10, the first directory's entries, XResolution (0x11A) and
// YResolution (0x11B) as rationals at offsets from the TIFF header, ResolutionUnit (0x128) as a short held in
// the entry (2 = inch, 3 = centimetre).
struct ExifResolution {
    bool valid = false;
    double x = 0, y = 0;
    int unit = 0;
};

ExifResolution ReadExifResolution(const QByteArray &segment)
{
    ExifResolution out;
    if (segment.size() < 18 || uchar(segment[0]) != 0xFF || uchar(segment[1]) != 0xE1 || segment.mid(4, 6) != QByteArray("Exif\0\0", 6))
        return out;
    if (((uchar(segment[2]) << 8) | uchar(segment[3])) != segment.size() - 2)
        return out;
    const QByteArray tiff = segment.mid(10);
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return out;
    auto u16 = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 2 > tiff.size())
            return 0;
        const quint32 a = uchar(tiff[at]), b = uchar(tiff[at + 1]);
        return little ? a | (b << 8) : (a << 8) | b;
    };
    auto u32 = [&](qsizetype at) -> quint32 { return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2); };
    if (u16(2) != 42)
        return out;
    const quint32 directory = u32(4);
    const quint32 entries = u16(directory);
    bool x = false, y = false, unit = false;
    for (quint32 i = 0; i < entries; ++i) {
        const qsizetype entry = qsizetype(directory) + 2 + 12 * qsizetype(i);
        if (entry + 12 > tiff.size())
            return out;
        const quint32 tag = u16(entry), type = u16(entry + 2), count = u32(entry + 4);
        if ((tag == 0x11A || tag == 0x11B) && type == 5 && count == 1) {
            const quint32 at = u32(entry + 8);
            if (at + 8 > quint32(tiff.size()) || u32(at + 4) == 0)
                return out;
            const double value = double(u32(at)) / double(u32(at + 4));
            (tag == 0x11A ? out.x : out.y) = value;
            (tag == 0x11A ? x : y) = true;
        } else if (tag == 0x128 && type == 3 && count == 1) {
            out.unit = int(u16(entry + 8));
            unit = true;
        }
    }
    out.valid = x && y && unit;
    return out;
}

// The Exif segments of a JPEG file, in file order.
QList<QByteArray> ExifSegments(const QByteArray &jpeg)
{
    QList<QByteArray> out;
    for (const JpegSegment &s : JpegSegments(jpeg))
        if (s.marker == 0xE1 && s.bytes.mid(4, 6) == QByteArray("Exif\0\0", 6))
            out.append(s.bytes);
    return out;
}

} // namespace

TEST(ImageStamps, ResolutionSegmentAndChunkAreByteExact)
{
    const QByteArray segment = JpegResolutionSegment();
    ASSERT_EQ(segment.size(), 76);
    EXPECT_EQ(segment.left(10), QByteArray("\xFF\xE1\x00\x4A" "Exif\0\0", 10));
    EXPECT_EQ(segment.mid(60, 8), QByteArray("\x2C\x01\x00\x00\x01\x00\x00\x00", 8));
    // Read back as any Exif reader does: 300 × 300 per inch.
    const ExifResolution resolution = ReadExifResolution(segment);
    ASSERT_TRUE(resolution.valid);
    EXPECT_EQ(resolution.x, 300.0);
    EXPECT_EQ(resolution.y, 300.0);
    EXPECT_EQ(resolution.unit, 2);

    const QByteArray chunk = PngPhysChunk();
    ASSERT_EQ(chunk.size(), 21);
    EXPECT_EQ(chunk.left(17), QByteArray("\x00\x00\x00\x09pHYs\x00\x00\x2E\x23\x00\x00\x2E\x23\x01", 17));
    // The CRC of "IEND" with no data is the well-known AE 42 60 82: the table and the algorithm are right.
    EXPECT_EQ(PngCrc32("IEND", 4), 0xAE426082u);
    EXPECT_EQ(PngCrc32(chunk.constData() + 4, 13), (quint32(uchar(chunk[17])) << 24) | (quint32(uchar(chunk[18])) << 16) |
                                                       (quint32(uchar(chunk[19])) << 8) | quint32(uchar(chunk[20])));
}

TEST(ImageStamps, JpegWithOldExifEndsWithExactlyOneResolutionSegmentAfterJfif)
{
    // The fixture has JFIF, an ICC profile and an Exif segment carrying an orientation, in that order.
    const QByteArray original = ReadFile(TestDataPath("orientation_6.jpg"));
    ASSERT_FALSE(original.isEmpty());
    const QByteArray stamped = StampJpeg300(original);
    const QList<JpegSegment> segments = JpegSegments(stamped);
    ASSERT_GE(segments.size(), 3);
    EXPECT_EQ(segments[0].marker, 0xE0);
    EXPECT_EQ(segments[1].bytes, JpegResolutionSegment());
    int exifCount = 0;
    for (const JpegSegment &s : segments)
        exifCount += s.marker == 0xE1 && s.bytes.mid(4, 6) == QByteArray("Exif\0\0", 6);
    EXPECT_EQ(exifCount, 1);
    // Everything from the first table on is untouched, and stamping again changes nothing.
    const qsizetype tables = original.indexOf("\xFF\xDB");
    EXPECT_TRUE(stamped.endsWith(original.mid(tables)));
    EXPECT_EQ(StampJpeg300(stamped), stamped);
    EXPECT_FALSE(DecodeImageData(stamped).image.isNull());
}

TEST(ImageStamps, NonJpegAndNonPngBytesAreLeftAlone)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\xFF"), QByteArray("GIF89a......"), QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIDAT", 16)}) {
        EXPECT_EQ(StampJpeg300(bytes), bytes);
        EXPECT_EQ(StampPng300(bytes), bytes);
    }
}

TEST(ImageStamps, SavedFilesCarry300DpiAndReadBack)
{
    QTemporaryDir dir;
    const QImage image = RampImage(61, 37);
    struct Case {
        const char *name;
        bool stamp;
        bool expectExif;
    };
    for (const Case &c : {Case{"a.jpg", true, true}, Case{"b.jpeg", false, false}, Case{"c.png", true, false}, Case{"d.webp", false, false}}) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QString error;
        ASSERT_TRUE(EncodeImageFile(image, path, 80, &error, c.stamp)) << error.toStdString();
        const QByteArray bytes = ReadFile(path);
        const QImage back = DecodeImageFile(path).image;
        ASSERT_EQ(back.size(), image.size()) << c.name;
        if (path.endsWith(QLatin1String("jpg")) || path.endsWith(QLatin1String("jpeg"))) {
            const QList<QByteArray> exif = ExifSegments(bytes);
            ASSERT_EQ(exif.size(), c.expectExif ? 1 : 0) << c.name;
            if (c.expectExif) {
                const ExifResolution resolution = ReadExifResolution(exif[0]);
                EXPECT_TRUE(resolution.valid && resolution.x == 300.0 && resolution.y == 300.0 && resolution.unit == 2)
                    << c.name << ": " << resolution.x << " x " << resolution.y << " per unit " << resolution.unit;
            }
            // The JFIF density says 300 dpi either way.
            QImageReader reader(path);
            EXPECT_EQ(RoundHalfEven(reader.read().dotsPerMeterX() * 0.0254), 300) << c.name;
        }
        if (path.endsWith(QLatin1String("png"))) {
            const QList<PngChunk> chunks = PngChunks(bytes);
            ASSERT_GE(chunks.size(), 3);
            EXPECT_EQ(chunks[0].type, "IHDR");
            EXPECT_EQ(chunks[1].type, "pHYs");
            int phys = 0;
            for (const PngChunk &chunk : chunks) {
                phys += chunk.type == "pHYs";
                // Every chunk's CRC is valid.
                const QByteArray covered = chunk.type + chunk.data;
                EXPECT_EQ(PngCrc32(covered.constData(), covered.size()), chunk.crc) << chunk.type.constData();
            }
            EXPECT_EQ(phys, 1);
            // libpng checks the CRC and reports the density only from a valid chunk.
            EXPECT_EQ(back.dotsPerMeterX(), 11811);
            EXPECT_EQ(back, image.convertToFormat(back.format()));
        }
    }
}

TEST(ImageStamps, FileStampsRewriteThroughATemporaryFileAndSkipOtherFiles)
{
    QTemporaryDir dir;
    const QString jpg = dir.filePath(QStringLiteral("x.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), jpg));
    EXPECT_TRUE(SetJPEGDPITo300(jpg));
    EXPECT_TRUE(ReadFile(jpg).contains(JpegResolutionSegment()));
    EXPECT_FALSE(SetJPEGDPITo300(dir.filePath(QStringLiteral("missing.jpg"))));
    // A PNG name on a JPEG file: not a PNG, left byte for byte as it was.
    const QString fake = dir.filePath(QStringLiteral("fake.png"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), fake));
    const QByteArray before = ReadFile(fake);
    EXPECT_FALSE(InsertPngDPI300(fake));
    EXPECT_EQ(ReadFile(fake), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary files left behind
}
