// drawvista-batch-bench: the batch run of the window (its loop, document, history and gallery) over many files,
// without the widgets. Reports the time per file and the peak resident memory.
//
//   drawvista-batch-bench --make-inputs DIR COUNT MEGAPIXELS   writes COUNT variants of the bench photo
//   drawvista-batch-bench [--effect N] FILES...                  runs the batch, writes NAME_DV.EXT beside each

#include "app/core/Document.h"
#include "automation/BatchRun.h"
#include "engine/EffectDriver.h"
#include "engine/Resample.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace {

// Returns the /proc/self/status field named by key in MiB: the kB figure after the key is divided
// by 1024, and std::stod skips the leading spaces and stops at the " kB" unit. It returns 0 when
// the file cannot be read or no line starts with the key.
double StatusMB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

int MakeInputs(const QString &dir, int count, double megapixels)
{
    QImage photo(QStringLiteral(DRAWVISTA_BENCH_PHOTO));
    if (photo.isNull() || !QDir().mkpath(dir))
        return 2;
    // The factor that brings the photo's area to the requested megapixels while keeping its
    // aspect. For example, 4000 × 3000 asked for 2 MP gives sqrt(2/12) ≈ 0.408, so the result is
    // 1632 × 1224.
    const double scale = std::sqrt(megapixels * 1e6 / (double(photo.width()) * photo.height()));
    photo = ScaleImageHighQuality(photo.convertToFormat(QImage::Format_ARGB32_Premultiplied), int(photo.width() * scale),
                                  int(photo.height() * scale));
    for (int i = 0; i < count; ++i) {
        // Each file a little different, so no two compress alike.
        QImage variant = photo.convertToFormat(QImage::Format_RGB32);
        // Since 37 is odd, the first 64 files each get a different shift. For example, file 1 gets
        // 37, which paints rows 0, 97, 194 and so on in (148, 128, 218).
        const int shift = (i * 37) % 64;
        for (int y = 0; y < variant.height(); y += 97)
            std::fill_n(reinterpret_cast<QRgb *>(variant.scanLine(y)), variant.width(), qRgb(shift * 4, 128, 255 - shift));
        // Names are zero-padded to three digits, such as photo_007.jpg.
        const QString path = QDir(dir).filePath(QStringLiteral("photo_%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        if (!variant.save(path, "JPEG", 90))
            return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // This must be set before QGuiApplication is built, so the run needs no display unless the
    // environment already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption makeOption(QStringLiteral("make-inputs"), QStringLiteral("Write inputs into DIR (then COUNT MEGAPIXELS)."), QStringLiteral("dir"));
    const QCommandLineOption effectOption(QStringLiteral("effect"), QStringLiteral("Effect number (default 402, Sepia)."), QStringLiteral("n"), QStringLiteral("402"));
    const QCommandLineOption unboundedOption(QStringLiteral("unbounded-gallery"), QStringLiteral("Keep every gallery picture as it is (for comparison)."));
    parser.addOptions({makeOption, effectOption, unboundedOption});
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Inputs, or COUNT MEGAPIXELS with --make-inputs."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    // --make-inputs takes exactly two positional arguments; any other count returns 2 without
    // writing anything.
    if (parser.isSet(makeOption))
        return args.size() == 2 ? MakeInputs(parser.value(makeOption), args[0].toInt(), args[1].toDouble()) : 2;
    if (args.isEmpty())
        return 2;

    Document document;
    document.selectDefaultTexture(); // the window's start-up state: "Paper" over every result
    if (parser.isSet(unboundedOption))
        document.FGallery.setBudgets(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max());
    const int effect = parser.value(effectOption).toInt();
    int values[5] = {0, 0, 0, 0, 0};
    // The five slider values stay 0 when the effect number has no parameter record.
    if (const TParameters *record = FindParams(document.Params, effect))
        for (int n = 1; n <= 5; ++n)
            values[n - 1] = record->Value(n);

    TBatchRun batch;
    // A file that fails to open is reported on stderr with its reason, and false is returned to
    // the batch.
    batch.LoadFile = [&](const QString &file) {
        QString error;
        if (document.openFile(file, &error))
            return true;
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(error));
        return false;
    };
    batch.StartEffect = [&] { ProcessEffect(effect, values[0], values[1], values[2], values[3], values[4], false); };
    batch.DocumentImage = [&] { return document.FSkImage; };
    double peakMB = 0;
    batch.ShowProgress = [&](const QString &text) {
        // VmHWM is the resident high-water mark, sampled at each progress report and once more
        // after the run.
        peakMB = std::max(peakMB, StatusMB("VmHWM:"));
        std::fprintf(stderr, "\r%s  (resident %.0f MB)   ", qPrintable(text), StatusMB("VmRSS:"));
    };
    QEventLoop loop;
    batch.ShowMessage = [&](const QString &text) { std::fprintf(stderr, "\n%s\n", qPrintable(text)); };
    // The quit is queued, so a Finished that arrives before loop.exec() starts still ends the loop
    // once it runs.
    batch.Finished = [&] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); };
    batch.SetFiles(args);

    QElapsedTimer timer;
    timer.start();
    if (!batch.Start())
        return 2;
    loop.exec();
    // Background work left over after the batch (up to 60 s) counts toward the total time.
    document.waitUntilIdle(60000);
    const double ms = timer.nsecsElapsed() / 1e6;
    peakMB = std::max(peakMB, StatusMB("VmHWM:"));
    // The per-file time divides by every file named, including any that failed to load.
    std::printf("files %lld  total %.1f s  per file %.1f ms  peak resident %.0f MB  history %.0f MB  gallery items %d\n",
                qlonglong(args.size()), ms / 1000, ms / args.size(), peakMB, document.FHistory.MemoryUsedBytes() / 1048576.0,
                document.FGallery.count());
    return 0;
}
