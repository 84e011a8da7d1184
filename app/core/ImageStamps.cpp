/*
 * Adds 300 dpi resolution data to already encoded JPEG and PNG bytes. StampJpeg300 walks the
 * JPEG's leading segments and drops any Exif segment. It inserts the fixed segment from
 * JpegResolutionSegment after the first APP0, or else before the first marker that is not an
 * application or comment segment. StampPng300 puts the pHYs chunk from PngPhysChunk straight after
 * IHDR and drops any other pHYs. Both return input that does not start as their format unchanged.
 * The file forms read a file, stamp it, and write it back through WriteFileReplacing only when the
 * bytes changed.
 */
#include "app/core/ImageStamps.h"
#include "app/core/ImageFiles.h"

#include <QFile>
#include <array>

namespace {

// Reads four bytes, most significant first; the uchar casts keep bytes above 0x7F from
// sign-extending.
quint32 ReadBigEndian32(const char *p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) | (quint32(uchar(p[2])) << 8) | quint32(uchar(p[3]));
}

void AppendBigEndian32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// False for a missing or unopenable file, or when reading ended with an error.
bool ReadWholeFile(const QString &FileName, QByteArray *bytes)
{
    QFile file(FileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool WriteWholeFile(const QString &FileName, const QByteArray &bytes)
{
    // The error sentence is dropped, so callers only get true or false.
    return WriteFileReplacing(FileName, bytes, nullptr);
}

const char kPngSignature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1A), '\n'};

} // namespace

QByteArray JpegResolutionSegment()
{
    static const unsigned char segment[76] = {
        0xFF, 0xE1, 0x00, 0x4A, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00,             // APP1, length 74, "Exif\0\0"
        0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                         // "II", 42, first directory at 8
        0x03, 0x00,                                                             // three entries
        0x1A, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, // XResolution at 50
        0x1B, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3A, 0x00, 0x00, 0x00, // YResolution at 58
        0x28, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // ResolutionUnit: inch
        0x00, 0x00, 0x00, 0x00,                                                 // no next directory
        0x2C, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                         // 300 / 1
        0x2C, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};                        // 300 / 1
    // Each call returns a new QByteArray over the same 76 bytes.
    return QByteArray(reinterpret_cast<const char *>(segment), sizeof segment);
}

quint32 PngCrc32(const char *data, qsizetype length)
{
    // The CRC-32 table that PNG chunks use is built once, on the first call.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts at the end, as PNG's CRC requires.
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < length; ++i)
        crc = table[(crc ^ uchar(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray PngPhysChunk()
{
    QByteArray chunk;
    // Data length 9: two 4-byte densities and a one-byte unit, where unit 1 means per metre; 11811
    // per metre is 300 dpi.
    AppendBigEndian32(chunk, 9);
    chunk.append("pHYs", 4);
    AppendBigEndian32(chunk, 11811);
    AppendBigEndian32(chunk, 11811);
    chunk.append(char(1));
    // The CRC covers the type and data, 4 + 9 = 13 bytes from offset 4, but not the length field.
    // The whole chunk is 4 + 4 + 9 + 4 = 21 bytes.
    AppendBigEndian32(chunk, PngCrc32(chunk.constData() + 4, 13));
    return chunk;
}

QByteArray StampJpeg300(const QByteArray &jpeg)
{
    const qsizetype n = jpeg.size();
    // Anything that does not begin with the JPEG start-of-image marker is returned as it is.
    if (n < 2 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return jpeg;
    const QByteArray segment = JpegResolutionSegment();
    QByteArray out;
    out.reserve(n + segment.size());
    out.append(jpeg.constData(), 2);
    bool inserted = false;
    qsizetype pos = 2;
    // A segment length is big-endian and counts its own two bytes, but not the marker.
    auto segmentLength = [&](qsizetype at) { return (int(uchar(jpeg[at])) << 8) | int(uchar(jpeg[at + 1])); };
    while (pos < n - 1) {
        const uchar first = uchar(jpeg[pos]), marker = uchar(jpeg[pos + 1]);
        // Bytes that do not begin a marker are copied two at a time.
        if (first != 0xFF) {
            out.append(jpeg.constData() + pos, 2);
            pos += 2;
            continue;
        }
        // Application and comment segments are walked one by one, so an Exif segment behind another
        // application segment (an ICC profile, say) is dropped too and only one resolution segment remains.
        if (((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) && pos + 4 <= n) {
            const int L = segmentLength(pos + 2);
            // A segment running past the end is copied as it stands, with the rest of the file.
            const qsizetype end = std::min<qsizetype>(pos + 2 + std::max(L, 2), n);
            const bool exif = marker == 0xE1 && L > 6 && pos + 10 <= n && jpeg.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6);
            if (!exif)
                out.append(jpeg.constData() + pos, end - pos);
            pos = end;
            // The stamp goes straight after the first APP0 it meets, ahead of any application
            // segments that follow.
            if (marker == 0xE0 && !inserted) {
                out.append(segment);
                inserted = true;
            }
            continue;
        }
        // At the first other marker, the stamp goes in if it has not already, and the rest of the
        // file is copied unchanged, which ends the walk.
        if (!inserted) {
            out.append(segment);
            inserted = true;
        }
        out.append(jpeg.constData() + pos, n - pos);
        pos = n;
    }
    // Copies a final single byte that the loop's pos < n − 1 bound leaves behind.
    if (pos < n)
        out.append(jpeg.constData() + pos, n - pos);
    return out;
}

QByteArray StampPng300(const QByteArray &png)
{
    // Needs the signature with IHDR as the first chunk; anything else comes back unchanged.
    if (png.size() < 8 + 8 || !png.startsWith(QByteArray(kPngSignature, 8)) || png.mid(12, 4) != "IHDR")
        return png;
    const quint32 headerLength = ReadBigEndian32(png.constData() + 8);
    // Signature 8, length and type 8, data, CRC 4: with the usual 13-byte IHDR, afterHeader is 33.
    const qsizetype afterHeader = 8 + 8 + qsizetype(headerLength) + 4;
    if (headerLength > 0x7FFFFFFFu || afterHeader > png.size())
        return png;
    QByteArray out;
    out.reserve(png.size() + 21);
    out.append(png.constData(), afterHeader);
    out.append(PngPhysChunk());
    // Copy the remaining chunks, leaving out any resolution chunk the encoder wrote.
    qsizetype pos = afterHeader;
    // Each chunk is its data plus 12 bytes of length, type and CRC. A length above 2^31 − 1, or
    // one running past the end, stops the walk, and the rest is copied as it stands.
    while (pos + 12 <= png.size()) {
        const quint32 length = ReadBigEndian32(png.constData() + pos);
        const qsizetype chunkEnd = pos + 12 + qsizetype(length);
        if (length > 0x7FFFFFFFu || chunkEnd > png.size())
            break;
        if (png.mid(pos + 4, 4) != "pHYs")
            out.append(png.constData() + pos, chunkEnd - pos);
        pos = chunkEnd;
    }
    if (pos < png.size())
        out.append(png.constData() + pos, png.size() - pos);
    return out;
}

bool SetJPEGDPITo300(const QString &FileName)
{
    QByteArray bytes;
    if (!ReadWholeFile(FileName, &bytes))
        return false;
    const QByteArray stamped = StampJpeg300(bytes);
    // Unchanged bytes mean either not a JPEG or a file already stamped in the same place. Only the
    // second case, which contains the segment, counts as success, and nothing is written.
    if (stamped == bytes)
        return bytes.contains(JpegResolutionSegment());
    return WriteWholeFile(FileName, stamped);
}

bool InsertPngDPI300(const QString &FileName)
{
    QByteArray bytes;
    if (!ReadWholeFile(FileName, &bytes))
        return false;
    const QByteArray stamped = StampPng300(bytes);
    // As for JPEG: unchanged bytes succeed only if the pHYs chunk is already there, and nothing is
    // written.
    if (stamped == bytes)
        return bytes.contains(PngPhysChunk());
    return WriteWholeFile(FileName, stamped);
}
