/*
 * Benchmark program: cases register themselves with RegisterBenchCase, and main runs them in
 * registration order against one Bench. setup decodes the test photo into a 2 MP copy, an optional
 * 12 MP copy and a 225-pixel preview crop. Each case calls measure, which times its work several
 * times, keeps the fastest run, and records for it the CPU time, serial time, peak resident memory
 * and cost in memory passes as a BenchRow. main then prints the rows as a table and as JSON. CPU
 * and memory readings come from Linux's /proc and clock_gettime.
 */
#include "Bench.h"

#include "app/core/Document.h"
#include "engine/Graphics.h"
#include "engine/ParallelFor.h"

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
#include <time.h>

namespace {

std::vector<std::pair<const char *, BenchCase>> &Cases()
{
    // A function-local static is built on first use, so registrations made from other files'
    // static initialisers find it ready whatever the initialisation order.
    static std::vector<std::pair<const char *, BenchCase>> cases;
    return cases;
}

// Resident memory in MB: the peak since the last reset, or the current level.
double ReadStatusMB(const char *key)
{
    // The file gives sizes in kB: "VmRSS:   204800 kB" parses as 204800 and returns 200 MB; a key
    // that is not found gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

double CpuMs()
{
    // CPU time of the whole process, all threads together, so dividing it by wall time gives the
    // number of cores kept busy.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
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

// An unreadable photo ends the program with exit code 2. The preview is a centred 225 × 225 crop:
// on the 1632 × 1224 copy it starts at x = 816 − 112 = 704, y = 612 − 112 = 500.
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

// Results are cached per pixel count. The time is the best of five XOR passes over 4 bytes per
// pixel, and the swap makes each pass read the buffer the previous one wrote. measure divides by
// this time to give each row's cost in passes.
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

double BenchRow::amdahl(int n) const
{
    if (serial < 0 || cores <= 0 || ms <= 0)
        return 0;
    // The serial part runs on one core; the rest of the CPU time is work the cores share.
    const double cpu = cores * ms, serialMs = serial * ms;
    const double s = std::clamp(serialMs / cpu, 0.0, 1.0);
    return 1.0 / (s + (1.0 - s) / n);
}

BenchRow *Bench::findRow(const QString &name, const QString &size)
{
    for (BenchRow &row : m_rows)
        if (row.name == name && row.size == size)
            return &row;
    return nullptr;
}

void Bench::measure(const QString &group, const QString &name, const QString &size, qint64 pixels,
                    const std::function<void()> &work, int minRepeats)
{
    // The filter matches the group or the name without regard to case; an empty filter runs
    // everything.
    if (!m_only.isEmpty() && !group.contains(m_only, Qt::CaseInsensitive) && !name.contains(m_only, Qt::CaseInsensitive))
        return;
    // The pass is timed before the baseline and the peak reset, so its buffers, freed by then, are
    // not counted in this row's peak.
    const double passMs = memoryPassMs(pixels);
    const double before = ReadStatusMB("VmRSS:");
    ResetPeakMemory();
    double best = 1e30, bestCpu = 0, bestSerial = 0;
    std::vector<double> times;
    // Runs at least minRepeats times, but stops after the first run that takes more than a second.
    const int repeats = std::max(m_repeats, minRepeats);
    for (int i = 0; i < repeats; ++i) {
        SerialSection::reset();
        const double cpu0 = CpuMs();
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = timer.nsecsElapsed() / 1e6;
        const double cpu = CpuMs() - cpu0;
        times.push_back(ms);
        // The CPU and serial times kept are those of the fastest run, not averages.
        if (ms < best) {
            best = ms;
            bestCpu = cpu;
            bestSerial = double(SerialSection::totalNs()) / 1e6;
        }
        if (ms > 1000)
            break;
    }
    std::sort(times.begin(), times.end());
    // Peak is how far the high-water mark rose above the resident level before the runs, never
    // below zero.
    const double peak = std::max(0.0, ReadStatusMB("VmHWM:") - before);
    BenchRow row{group, name, size, best, best / passMs, peak};
    // With an even count this takes the upper middle value: four times give index 2.
    row.medianMs = times[times.size() / 2];
    row.cores = best > 0 ? bestCpu / best : 0;
    // No serial time recorded gives −1, which the table prints as "-" and the JSON leaves out.
    row.serial = bestSerial > 0 ? std::min(1.0, bestSerial / best) : -1;
    m_rows.push_back(row);
    std::fprintf(stderr, "  %-10s %-34s %-8s %10.1f ms %8.1f passes %8.0f MB %5.2f cores", qPrintable(group),
                 qPrintable(name), qPrintable(size), best, best / passMs, peak, row.cores);
    if (row.serial >= 0)
        std::fprintf(stderr, " serial %4.2f (16 cores: %.1f×)", row.serial, row.amdahl(16));
    std::fprintf(stderr, "\n");
}

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless one is already set, so the program runs without a
    // display.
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
    const QCommandLineOption sweepOption(QStringLiteral("cancel-sweep"),
                                         QStringLiteral("Cancel 12 MP runs at many points and report the worst latency."));
    parser.addOptions({photoOption, onlyOption, no12Option, repeatOption, jsonOption, sweepOption});
    parser.process(app);

    Document document; // the host effect bodies reach pictures and services through
    Bench bench;
    // An invalid --repeat value converts to 0, which setup raises to 1.
    bench.setup(parser.value(photoOption), !parser.isSet(no12Option), parser.value(repeatOption).toInt(),
                parser.value(onlyOption));
    bench.setCancelSweep(parser.isSet(sweepOption));
    // 12,000,000 pixels matches 4000 × 3000, so the 12 MP measurements reuse this cached pass.
    std::fprintf(stderr, "memory pass: %.2f ms at 2 MP, %.2f ms at 12 MP; %d threads\n",
                 bench.memoryPassMs(qint64(bench.photo2MP().width()) * bench.photo2MP().height()),
                 bench.include12MP() ? bench.memoryPassMs(12'000'000) : 0.0, DefaultThreadCount());

    for (const auto &[name, run] : Cases()) {
        std::fprintf(stderr, "%s\n", name);
        run(bench);
    }

    // cores: CPU ÷ wall; serial: share of the wall time in order-bound code; ×16: Amdahl's projection on 16
    // cores from that share; 12/2: the 12 MP time over the 2 MP time; cancel: Cancel := true to the run's end.
    std::printf("\n%-10s %-34s %-8s %10s %10s %8s %10s %6s %7s %6s %6s %9s\n", "group", "name", "size", "ms", "passes",
                "peak MB", "median", "cores", "serial", "x16", "12/2", "cancel ms");
    QJsonArray json;
    for (const BenchRow &row : bench.rows()) {
        std::printf("%-10s %-34s %-8s %10.1f %10.1f %8.0f %10.1f %6.2f", qPrintable(row.group), qPrintable(row.name),
                    qPrintable(row.size), row.ms, row.passes, row.peakMB, row.medianMs, row.cores);
        if (row.serial >= 0)
            std::printf(" %7.3f %6.1f", row.serial, row.amdahl(16));
        else
            std::printf(" %7s %6s", "-", "-");
        if (row.scale > 0)
            std::printf(" %6.2f", row.scale);
        else
            std::printf(" %6s", "-");
        if (row.cancelMs >= 0)
            std::printf(" %9.0f", row.cancelMs);
        std::printf("\n");
        QJsonObject object{{"group", row.group}, {"name", row.name}, {"size", row.size}, {"ms", row.ms},
                           {"memoryPasses", row.passes}, {"peakMB", row.peakMB}, {"medianMs", row.medianMs},
                           {"cores", row.cores}};
        if (row.serial >= 0) {
            object.insert("serialFraction", row.serial);
            object.insert("speedup16", row.amdahl(16));
        }
        if (row.scale > 0)
            object.insert("ratio12to2", row.scale);
        if (row.cancelMs >= 0)
            object.insert("cancelMs", row.cancelMs);
        json.append(object);
    }
    // The JSON always goes to standard output after the table; the file copy is written only when
    // it opens, and the exit code is 0 either way.
    const QByteArray text = QJsonDocument(json).toJson();
    std::printf("\n%s", text.constData());
    if (parser.isSet(jsonOption)) {
        QFile file(parser.value(jsonOption));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    return 0;
}
