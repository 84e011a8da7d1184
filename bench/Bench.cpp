#include "Bench.h"

#include "app/core/Document.h"
#include "engine/Graphics.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::vector<std::pair<const char *, BenchCase>> &Cases()
{
    static std::vector<std::pair<const char *, BenchCase>> cases;
    return cases;
}

// Resident memory in MB: the peak since the last reset, or the current level.
double ReadStatusMB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5"; // Linux: the peak becomes the current level
}

} // namespace

bool RegisterBenchCase(const char *name, BenchCase run)
{
    Cases().emplace_back(name, run);
    return true;
}

void Bench::setup(const QString &photoPath, bool with12MP, int repeats, const QString &only)
{
    m_only = only;
    const DecodeResult decoded = DecodeImageFile(photoPath);
    if (!decoded) {
        std::fprintf(stderr, "Cannot read %s: %s\n", qPrintable(photoPath), qPrintable(decoded.error));
        std::exit(2);
    }
    m_with12 = with12MP;
    m_repeats = std::max(1, repeats);
    m_photo2 = ScaleImageHighQuality(decoded.image, 1632, 1224);
    if (m_with12)
        m_photo12 = ScaleImageHighQuality(decoded.image, 4000, 3000);
    m_preview = MakeSubset(m_photo2, QRect(m_photo2.width() / 2 - 112, m_photo2.height() / 2 - 112, 225, 225));
}

double Bench::memoryPassMs(qint64 pixels)
{
    for (const auto &[count, ms] : m_passMs)
        if (count == pixels)
            return ms;
    // One streaming read and write of every pixel, each pixel touched by a trivial operation.
    std::vector<quint32> from(size_t(pixels), 0x80402010u);
    std::vector<quint32> to(size_t(pixels), 0u);
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        const quint32 *s = from.data();
        quint32 *d = to.data();
        for (qint64 p = 0; p < pixels; ++p)
            d[p] = s[p] ^ 0x01010101u;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        from.swap(to);
    }
    m_passMs.emplace_back(pixels, best);
    return best;
}

void Bench::measure(const QString &group, const QString &name, const QString &size, qint64 pixels,
                    const std::function<void()> &work)
{
    if (!m_only.isEmpty() && !group.contains(m_only, Qt::CaseInsensitive) && !name.contains(m_only, Qt::CaseInsensitive))
        return;
    const double passMs = memoryPassMs(pixels);
    const double before = ReadStatusMB("VmRSS:");
    ResetPeakMemory();
    double best = 1e30;
    for (int i = 0; i < m_repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = timer.nsecsElapsed() / 1e6;
        best = std::min(best, ms);
        if (ms > 1000)
            break;
    }
    const double peak = std::max(0.0, ReadStatusMB("VmHWM:") - before);
    m_rows.push_back({group, name, size, best, best / passMs, peak});
    std::fprintf(stderr, "  %-10s %-34s %-8s %10.1f ms %8.1f passes %8.0f MB\n", qPrintable(group), qPrintable(name),
                 qPrintable(size), best, best / passMs, peak);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drawvista benchmark: times and memory of effects and filters."));
    parser.addHelpOption();
    const QCommandLineOption photoOption(QStringLiteral("photo"), QStringLiteral("Test photo."), QStringLiteral("file"),
                                         QStringLiteral(DRAWVISTA_BENCH_PHOTO));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("Run only cases and rows containing this text."), QStringLiteral("text"));
    const QCommandLineOption no12Option(QStringLiteral("no-12mp"), QStringLiteral("Skip the 12-megapixel runs."));
    const QCommandLineOption repeatOption(QStringLiteral("repeat"), QStringLiteral("Repetitions per measurement (best is kept)."), QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Also write the rows as JSON to this file."), QStringLiteral("file"));
    parser.addOptions({photoOption, onlyOption, no12Option, repeatOption, jsonOption});
    parser.process(app);

    Document document; // the host effect bodies reach pictures and services through
    Bench bench;
    bench.setup(parser.value(photoOption), !parser.isSet(no12Option), parser.value(repeatOption).toInt(),
                parser.value(onlyOption));
    std::fprintf(stderr, "memory pass: %.2f ms at 2 MP, %.2f ms at 12 MP; %d threads\n",
                 bench.memoryPassMs(qint64(bench.photo2MP().width()) * bench.photo2MP().height()),
                 bench.include12MP() ? bench.memoryPassMs(12'000'000) : 0.0, DefaultThreadCount());

    for (const auto &[name, run] : Cases()) {
        std::fprintf(stderr, "%s\n", name);
        run(bench);
    }

    std::printf("\n%-10s %-34s %-8s %10s %10s %8s\n", "group", "name", "size", "ms", "passes", "peak MB");
    QJsonArray json;
    for (const BenchRow &row : bench.rows()) {
        std::printf("%-10s %-34s %-8s %10.1f %10.1f %8.0f\n", qPrintable(row.group), qPrintable(row.name),
                    qPrintable(row.size), row.ms, row.passes, row.peakMB);
        json.append(QJsonObject{{"group", row.group}, {"name", row.name}, {"size", row.size}, {"ms", row.ms},
                                {"memoryPasses", row.passes}, {"peakMB", row.peakMB}});
    }
    const QByteArray text = QJsonDocument(json).toJson();
    std::printf("\n%s", text.constData());
    if (parser.isSet(jsonOption)) {
        QFile file(parser.value(jsonOption));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    return 0;
}
