// drawvista-make-pictures: makes the built-in pictures of the resource repository, and contact sheets of them.
//
//   drawvista-make-pictures --out DIR [--only NAME,NAME…] [--threads N]
//       writes every picture (or the named ones) as PNG into DIR, with DIR/manifest.txt listing each picture's
//       name, file, size and pixel digest.
//   drawvista-make-pictures --digests
//       prints the manifest lines without writing pictures.
//   drawvista-make-pictures --contact-sheet OUT.png [--from DIR] [--details DIR [--photo FILE]]
//       draws every picture on one sheet (taken from DIR when given, else made afresh); with --details, also
//       writes close views: brush marks at full size and stamped at the sizes effects use, texture tiles,
//       frame corners.

#include "resources/generator/ContactSheet.h"
#include "resources/generator/Pictures.h"
#include "resources/generator/Plane.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Progress and error messages go to stderr, in the local 8-bit encoding, so that under --digests
// stdout carries nothing but the manifest text.
void Say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Builds one manifest line, "name file WxH digest". The size comes from the image itself, not from
// the picture's declared size, so a 512 × 256 picture gives "… 512x256 …". The loop below checks
// the two agree before calling this.
QString ManifestLine(const gen::PictureInfo &info, const QImage &image)
{
    return QStringLiteral("%1 %2 %3x%4 %5").arg(info.name, info.file).arg(image.width()).arg(image.height()).arg(gen::PixelDigest(image));
}

// Goes through QSaveFile, which writes to a temporary file and replaces the target only on commit.
// A failed encode is cancelled, so it never leaves a half-written PNG under the final name.
bool WritePng(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    writer.setQuality(80); // a fast zlib level: the build writes these on every clean build
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    // Contact sheets draw text, which needs the GUI application; making pictures needs nothing of it.
    bool drawsText = false;
    // Reads the raw arguments before any application object exists, because which application
    // class is made depends on them. The parser can only run once an application exists.
    for (int i = 1; i < argc; ++i)
        drawsText = drawsText || QByteArray(argv[i]) == "--contact-sheet";
    // Sets the offscreen platform only when none is set, so a platform chosen by the caller still
    // wins.
    if (drawsText && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Held through the base type, so whichever of the two classes was made is destroyed when main
    // returns.
    std::unique_ptr<QCoreApplication> application(drawsText ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication &app = *application;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Makes Drawvista's built-in pictures."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Write the pictures into DIR."), QStringLiteral("DIR"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("Only these pictures (comma separated)."), QStringLiteral("NAMES"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Threads to use (0: all)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption digestsOption(QStringLiteral("digests"), QStringLiteral("Print each picture's pixel digest."));
    const QCommandLineOption sheetOption(QStringLiteral("contact-sheet"), QStringLiteral("Draw a contact sheet into FILE."), QStringLiteral("FILE"));
    const QCommandLineOption fromOption(QStringLiteral("from"), QStringLiteral("Read the pictures from DIR."), QStringLiteral("DIR"));
    const QCommandLineOption detailsOption(QStringLiteral("details"), QStringLiteral("Write close views into DIR."), QStringLiteral("DIR"));
    const QCommandLineOption photoOption(QStringLiteral("photo"), QStringLiteral("A photograph to frame and texture in the close views."), QStringLiteral("FILE"));
    const QCommandLineOption cropOption(QStringLiteral("crop"), QStringLiteral("Cut X,Y,W,H[,ZOOM] out of --from FILE into --out FILE, over white."), QStringLiteral("RECT"));
    parser.addOptions({outOption, onlyOption, threadsOption, digestsOption, sheetOption, fromOption, detailsOption, photoOption, cropOption});
    parser.process(app);

    // Crop mode is handled first, before the thread count and the name checks. Here --from and
    // --out name single files, not directories. It returns 2 when the image can't be read or fewer
    // than four fields are given.
    if (parser.isSet(cropOption)) {
        const QStringList v = parser.value(cropOption).split(QLatin1Char(','));
        const QImage in = QImageReader(parser.value(fromOption)).read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (in.isNull() || v.size() < 4)
            return 2;
        // ZOOM defaults to 1. For example, "10,20,30,40,3" cuts a 30 × 40 piece and draws it into
        // a 90 × 120 picture.
        const int zoom = v.size() > 4 ? v[4].toInt() : 1;
        const QImage part = in.copy(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        // The target is opaque RGB32 filled with white. drawImage scales the piece to the whole
        // rectangle, so transparent parts end up over white.
        QImage out(part.size() * zoom, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter(&out).drawImage(out.rect(), part);
        return WritePng(out, parser.value(outOption)) ? 0 : 1;
    }

    // Per the option's help text, 0 asks for all threads. It is set before any picture is made.
    gen::SetGeneratorThreads(parser.value(threadsOption).toInt());
    QStringList names;
    for (const gen::PictureInfo &info : gen::GeneratedPictures())
        names << info.name;
    if (parser.isSet(onlyOption)) {
        // --only replaces the default list, keeping the given order and dropping empty entries.
        // Every name is checked here, so the unchecked dereferences of FindGeneratedPicture
        // further down rely on this early exit with code 2.
        names = parser.value(onlyOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : names)
            if (!gen::FindGeneratedPicture(name)) {
                Say(QStringLiteral("Unknown picture: %1").arg(name));
                return 2;
            }
    }

    // Contact-sheet mode returns before the --out and --digests handling, so those options have no
    // effect here.
    if (parser.isSet(sheetOption)) {
        const QString from = parser.value(fromOption);
        std::vector<std::pair<gen::PictureInfo, QImage>> pictures;
        for (const QString &name : names) {
            const gen::PictureInfo &info = *gen::FindGeneratedPicture(name);
            // With --from, each picture is read by its manifest file name inside DIR, the same
            // name the --out mode writes. Otherwise it is made afresh.
            QImage image = from.isEmpty() ? gen::GeneratePicture(name) : QImageReader(QDir(from).filePath(info.file)).read();
            if (image.isNull()) {
                Say(QStringLiteral("Could not get %1").arg(name));
                return 1;
            }
            pictures.emplace_back(info, image);
        }
        if (!WritePng(gen::MakeContactSheet(pictures), parser.value(sheetOption))) {
            Say(QStringLiteral("Could not write %1").arg(parser.value(sheetOption)));
            return 1;
        }
        if (parser.isSet(detailsOption)) {
            const QDir dir(parser.value(detailsOption));
            QDir().mkpath(dir.path());
            // Without --photo, a null image is passed on to MakeCloseViews.
            const QImage photo = parser.isSet(photoOption) ? QImageReader(parser.value(photoOption)).read() : QImage();
            // Stops at the first close view that fails to write and returns 1. Files already
            // written stay on disk.
            for (const auto &[file, image] : gen::MakeCloseViews(pictures, photo))
                if (!WritePng(image, dir.filePath(file))) {
                    Say(QStringLiteral("Could not write %1").arg(dir.filePath(file)));
                    return 1;
                }
        }
        return 0;
    }

    if (!parser.isSet(outOption) && !parser.isSet(digestsOption)) {
        // showHelp exits with code 2, so nothing below runs unless --out or --digests is set.
        parser.showHelp(2);
    }
    const QString out = parser.value(outOption);
    // An empty --out means only --digests was asked for: no directory is made and nothing is
    // written.
    if (!out.isEmpty() && !QDir().mkpath(out)) {
        Say(QStringLiteral("Could not make %1").arg(out));
        return 1;
    }
    QStringList manifest;
    // Each picture is written while the next one is being made.
    std::thread writing;
    bool writeFailed = false;
    for (const QString &name : names) {
        const gen::PictureInfo &info = *gen::FindGeneratedPicture(name);
        QElapsedTimer timer;
        timer.start();
        const QImage image = gen::GeneratePicture(name);
        const qint64 made = timer.elapsed();
        // The declared size is checked before the picture enters the manifest or is written.
        if (image.width() != info.width || image.height() != info.height) {
            Say(QStringLiteral("%1 came out %2 x %3 instead of %4 x %5").arg(name).arg(image.width()).arg(image.height()).arg(info.width).arg(info.height));
            return 1;
        }
        manifest << ManifestLine(info, image);
        // The join must come before the assignment, because assigning to a joinable std::thread
        // terminates the program.
        if (writing.joinable())
            writing.join();
        if (!out.isEmpty())
            writing = std::thread([image, path = QDir(out).filePath(info.file), &writeFailed] {
                if (!WritePng(image, path)) {
                    Say(QStringLiteral("Could not write %1").arg(path));
                    writeFailed = true;
                }
            });
        Say(QStringLiteral("%1: made in %2 ms").arg(name).arg(made));
    }
    // The final join comes before writeFailed is read and before the manifest is written. So the
    // manifest only appears once every picture has been written.
    if (writing.joinable())
        writing.join();
    if (writeFailed)
        return 1;
    // Lines are joined with '\n' and a trailing newline is added, so the file and the printed
    // digests end in a newline.
    const QByteArray text = (manifest.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!out.isEmpty()) {
        QSaveFile file(QDir(out).filePath(QStringLiteral("manifest.txt")));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
            Say(QStringLiteral("Could not write the manifest"));
            return 1;
        }
    }
    if (parser.isSet(digestsOption))
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}
