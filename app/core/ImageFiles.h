#pragma once
// Writing pictures to files.

#include <QImage>
#include <QString>

// The encoder format for a file name's extension ("jpg", "png", "webp" …), empty when Drawvista cannot write it.
QString EncoderFormatFor(const QString &fileName);

// Encodes image into path at quality (0 … 100); the format follows the extension. The file is written to a
// temporary file beside it and renamed at the end, so a failure never leaves half a picture. On failure
// error holds the reason.
// With stampResolution, ".jpg", ".jpeg" and ".png" files also get the 300 dpi stamps (ImageStamps.h) before
// they are written. Every file says 300 dpi in the encoder's own density fields.
bool EncodeImageFile(const QImage &image, const QString &path, int quality, QString *error, bool stampResolution = false);

// The encoded bytes of image in format ("jpeg", "png", "webp", "tiff") at quality, at 300 dots per inch.
bool EncodeImageBytes(const QImage &image, const QString &format, int quality, QByteArray *bytes, QString *error);
