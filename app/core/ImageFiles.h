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

// Checks, before any work is done, that a picture can be written to path: an extension Drawvista writes, a
// folder that exists and can be written in, and no folder of that name. On failure error holds the reason.
bool CheckOutputPath(const QString &path, QString *error);

// Checks that a picture of this size fits the file type of path (JPEG, WebP and PNG limit the longest side); on
// failure error holds the reason, the sentence saving it would give.
bool FitsOutputType(QSize size, const QString &path, QString *error);

// Writes bytes to path through a temporary file beside it, renamed over path at the end, so path only ever
// holds a whole file. The temporary file is removed on failure, and on SIGINT or SIGTERM once
// RemoveTemporaryFilesOnSignals has been called.
bool WriteFileReplacing(const QString &path, const QByteArray &bytes, QString *error);

// Installs handlers for SIGINT and SIGTERM (unless they are ignored) that remove the temporary file of any
// write in progress, then end the program as the signal would have.
void RemoveTemporaryFilesOnSignals();

// A sentence for a failed file operation's errno ("No space left on the device.").
QString FileErrorSentence(int errorNumber);
