#include "automation/BatchNaming.h"

#include "app/core/ImageFiles.h"

#include <QDir>
#include <QFileInfo>

QString BatchOutputName(const QString &inputPath, const QString &folder)
{
    const QFileInfo info(inputPath);
    QString ext = QLatin1Char('.') + info.suffix().toLower();
    if (EncoderFormatFor(QStringLiteral("x") + ext).isEmpty())
        ext = QStringLiteral(".png");
    const QDir dir(folder.isEmpty() ? info.absolutePath() : folder);
    return dir.filePath(info.completeBaseName() + QStringLiteral("_DV") + ext);
}

bool WriteBatchOutput(const QImage &image, const QString &outputPath, int quality, QString *error)
{
    return EncodeImageFile(image, outputPath, quality, error, true);
}
