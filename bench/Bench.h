#pragma once
// The benchmark's small framework: cases register themselves, time their work against one streaming
// read + write pass over the same number of pixels measured in the same run, and report peak memory.

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

struct BenchRow {
    QString group;     // "effect", "filter" …
    QString name;      // what was measured
    QString size;      // "225x225", "2 MP", "12 MP"
    double ms = 0;     // best time
    double passes = 0; // ms / one memory pass over the same pixels
    double peakMB = 0; // peak resident memory during the measurement, above the level before it
    double medianMs = 0; // median time over the repeats
    double cores = 0;    // CPU time ÷ wall time of the best run: the cores kept busy
    double serial = -1;  // share of the best run's wall time spent in order-bound code (−1: not instrumented)
    double scale = 0;    // 12 MP time ÷ 2 MP time of the same case (12 MP rows only)
    double cancelMs = -1; // time from Cancel := true to the end of the run (−1: not measured)

    // Projected speed-up on `cores` cores over one (Amdahl), from the serial share of the CPU time.
    double amdahl(int cores) const;
};

class Bench {
public:
    // The test photo at about 2 and 12 megapixels, and a 225 × 225 region of it.
    const QImage &photo2MP() const { return m_photo2; }
    const QImage &photo12MP() const { return m_photo12; }
    const QImage &previewRegion() const { return m_preview; }
    bool include12MP() const { return m_with12; }
    int repeats() const { return m_repeats; }
    // Cancel full runs at many points of the run instead of one (slow; for looking for the worst latency).
    bool cancelSweep() const { return m_cancelSweep; }
    void setCancelSweep(bool on) { m_cancelSweep = on; }

    // Times work (best of repeats(), or once for runs longer than a second) and records a row whose ratio is
    // taken against a memory pass over `pixels` pixels.
    // minRepeats raises the repeat count for short work whose median matters (previews).
    void measure(const QString &group, const QString &name, const QString &size, qint64 pixels,
                 const std::function<void()> &work, int minRepeats = 1);
    // The last row recorded (for cases that add columns to it).
    BenchRow *lastRow() { return m_rows.empty() ? nullptr : &m_rows.back(); }
    BenchRow *findRow(const QString &name, const QString &size);

    // Internals used by main().
    void setup(const QString &photoPath, bool with12MP, int repeats, const QString &only);
    double memoryPassMs(qint64 pixels);
    const std::vector<BenchRow> &rows() const { return m_rows; }

private:
    QImage m_photo2, m_photo12, m_preview;
    bool m_with12 = true;
    int m_repeats = 3;
    bool m_cancelSweep = false;
    QString m_only;
    std::vector<std::pair<qint64, double>> m_passMs;
    std::vector<BenchRow> m_rows;
};

using BenchCase = void (*)(Bench &);
bool RegisterBenchCase(const char *name, BenchCase run);

// Defines and registers a case: BENCH_CASE(Blur) { bench.measure(...); }
#define BENCH_CASE(id)                                                                                              \
    static void BenchCase_##id(Bench &bench);                                                                       \
    static const bool BenchCaseRegistered_##id = RegisterBenchCase(#id, &BenchCase_##id);                           \
    static void BenchCase_##id(Bench &bench)
