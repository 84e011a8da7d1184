#pragma once
// 300 dots per inch written into saved JPEG and PNG files: a 76-byte Exif resolution segment after the JFIF
// segment, and a pHYs chunk after the header chunk.

#include <QByteArray>
#include <QString>

// The 76-byte APP1 segment stating 300 × 300 dots per inch.
QByteArray JpegResolutionSegment();
// The 21-byte pHYs chunk stating 11811 pixels per metre on both axes, with its CRC.
QByteArray PngPhysChunk();
// CRC-32 as PNG defines it.
quint32 PngCrc32(const char *data, qsizetype length);

// The JPEG with the resolution segment after its JFIF segment (or first when there is none) and earlier Exif
// segments dropped; bytes that do not start like a JPEG come back unchanged.
QByteArray StampJpeg300(const QByteArray &jpeg);
// The PNG with exactly one pHYs chunk, right after IHDR; bytes that are not a PNG starting with IHDR come back
// unchanged.
QByteArray StampPng300(const QByteArray &png);

// The same on files, rewritten through a temporary file and a rename; a missing or unreadable file, or one that
// is not of the kind, is left alone. True when the file now carries the stamp.
bool SetJPEGDPITo300(const QString &FileName);
bool InsertPngDPI300(const QString &FileName);
