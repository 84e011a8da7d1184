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

} // namespace

TEST(ImageStamps, ResolutionSegmentAndChunkAreByteExact)
{
    const QByteArray segment = JpegResolutionSegment();
    ASSERT_EQ(segment.size(), 76);
    EXPECT_EQ(segment.left(10), QByteArray("\xFF\xE1\x00\x4A" "Exif\0\0", 10));
    EXPECT_EQ(segment.mid(60, 8), QByteArray("\x2C\x01\x00\x00\x01\x00\x00\x00", 8));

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
            const bool hasExif = bytes.contains(JpegResolutionSegment());
            EXPECT_EQ(hasExif, c.expectExif) << c.name;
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
