/*
 * Derives the file names of batch results and writes them. BatchOutputNames calls BatchOutputName
 * for each input. On a clash with an input or an earlier output it adds a number, comparing
 * cleaned absolute paths.
 */
#include "automation/BatchNaming.h"

#include "app/core/ImageFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

QString BatchOutputName(const QString &inputPath, const QString &folder)
{
    const QFileInfo info(inputPath);
    QString ext = QLatin1Char('.') + info.suffix().toLower();
    // Asks EncoderFormatFor about a dummy name "x" plus the extension; an empty answer means that
    // format cannot be written, so ".png" is used.
    if (EncoderFormatFor(QStringLiteral("x") + ext).isEmpty())
        ext = QStringLiteral(".png");
    const QDir dir(folder.isEmpty() ? info.absolutePath() : folder);
    // completeBaseName keeps inner dots, so "a.b.JPG" becomes "a.b_DV.jpg".
    return dir.filePath(info.completeBaseName() + QStringLiteral("_DV") + ext);
}

QStringList BatchOutputNames(const QStringList &inputPaths, const QString &folder, QStringList *renamed)
{
    auto key = [](const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
    QSet<QString> taken;
    // Every input is reserved before any output is named, so no result can take the path of an
    // input still to be read.
    for (const QString &input : inputPaths)
        taken.insert(key(input));
    QStringList names;
    names.reserve(inputPaths.size());
    for (const QString &input : inputPaths) {
        const QString plain = BatchOutputName(input, folder);
        QString name = plain;
        const QFileInfo info(plain);
        // For example, if "a_DV.png" is taken, "a_DV_2.png" is tried, then "a_DV_3.png", until a
        // free name turns up.
        for (int n = 2; taken.contains(key(name)); ++n)
            name = info.dir().filePath(QStringLiteral("%1_%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
        // Reserving the final name keeps later inputs from getting the same output.
        taken.insert(key(name));
        if (renamed && name != plain)
            renamed->append(QStringLiteral("%1 is written to %2, as %3 is taken by another input or its result.").arg(input, name, plain));
        names.append(name);
    }
    return names;
}

bool WriteBatchOutput(const QImage &image, const QString &outputPath, int quality, QString *error)
{
    return EncodeImageFile(image, outputPath, quality, error, true);
}
