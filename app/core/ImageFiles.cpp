#include "app/core/ImageFiles.h"

#include "app/core/ImageStamps.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

namespace {
constexpr int kDotsPerMetre300 = 11811; // 300 dots per inch
}

QString EncoderFormatFor(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("jpeg");
    if (ext == QLatin1String("png") || ext == QLatin1String("webp"))
        return ext;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return QStringLiteral("tiff");
    return {};
}

bool EncodeImageBytes(const QImage &image, const QString &format, int quality, QByteArray *bytes, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (image.isNull())
        return fail(QStringLiteral("There is no picture to save."));
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLatin1());
    writer.setQuality(quality);
    // JPEG has no alpha: transparent areas are written over white rather than as black.
    QImage toWrite = image;
    if (format == QLatin1String("jpeg") && image.hasAlphaChannel()) {
        toWrite = QImage(image.size(), QImage::Format_RGB32);
        toWrite.fill(Qt::white);
        QPainter(&toWrite).drawImage(0, 0, image);
    }
    toWrite.setDotsPerMeterX(kDotsPerMetre300);
    toWrite.setDotsPerMeterY(kDotsPerMetre300);
    if (!writer.write(toWrite))
        return fail(writer.errorString());
    return true;
}

bool EncodeImageFile(const QImage &image, const QString &path, int quality, QString *error, bool stampResolution)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (image.isNull())
        return fail(QStringLiteral("There is no picture to save."));
    const QString format = EncoderFormatFor(path);
    if (format.isEmpty())
        return fail(QStringLiteral("Unsupported file type: %1").arg(QFileInfo(path).suffix()));

    QByteArray bytes;
    if (!EncodeImageBytes(image, format, quality, &bytes, error))
        return false;
    if (stampResolution && format == QLatin1String("jpeg"))
        bytes = StampJpeg300(bytes);
    else if (stampResolution && format == QLatin1String("png"))
        bytes = StampPng300(bytes);

    // Written beside the target and renamed at the end, so a failure never leaves half a picture.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
