#pragma once
// A parallel loop over an index range on Qt's global thread pool: static chunks, the calling thread takes part,
// and the call returns when every chunk is done. An exception thrown by a chunk (an effect abort, say) is
// rethrown on the calling thread after all chunks have ended.

#include <functional>

// Number of threads a loop uses by default: the pool's maximum, at least 1.
int DefaultThreadCount();

// Calls body(begin, end) on disjoint sub-ranges covering [first, last). maxThreads ≤ 0 means the default.
void ParallelFor(int first, int last, const std::function<void(int begin, int end)> &body, int maxThreads = 0);

// Creates every thread of Qt's global pool now and keeps them for the life of the process. Qt's own image
// conversions and scaling hand parts of a picture to that pool and wait for them with no way out: a pool thread
// that could not be created later, when memory is short, would leave them waiting forever. Called at start-up,
// before any picture is loaded; waits at most about a second for the threads to come up.
void StartPoolThreads();

// Marks code that must run in order (draw order, stroke order) for the scope: the wall time spent inside such
// scopes is summed over the process so that the bench can report a run's serial share. Scopes nested on one
// thread count once. Cheap (two clock reads); meant for whole phases, not per pixel.
class SerialSection {
public:
    SerialSection();
    ~SerialSection();
    SerialSection(const SerialSection &) = delete;
    SerialSection &operator=(const SerialSection &) = delete;

    // Nanoseconds summed since the last reset.
    static long long totalNs();
    static void reset();

private:
    long long m_start = -1;
};
