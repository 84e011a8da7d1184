#include "app/core/ImageFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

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

bool EncodeImageFile(const QImage &image, const QString &path, int quality, QString *error)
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

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QImageWriter writer(&file, format.toLatin1());
    writer.setQuality(quality);
    // JPEG has no alpha: transparent areas are written over white rather than as black.
    QImage toWrite = image;
    if (format == QLatin1String("jpeg") && image.hasAlphaChannel()) {
        toWrite = QImage(image.size(), QImage::Format_RGB32);
        toWrite.fill(Qt::white);
        QPainter(&toWrite).drawImage(0, 0, image);
    }
    if (!writer.write(toWrite)) {
        file.cancelWriting();
        return fail(writer.errorString());
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QString BatchOutputName(const QString &inputPath, const QString &folder)
{
    const QFileInfo info(inputPath);
    QString ext = QLatin1Char('.') + info.suffix().toLower();
    if (EncoderFormatFor(QStringLiteral("x") + ext).isEmpty())
        ext = QStringLiteral(".png");
    const QDir dir(folder.isEmpty() ? info.absolutePath() : folder);
    return dir.filePath(info.completeBaseName() + QStringLiteral("_DV") + ext);
}
