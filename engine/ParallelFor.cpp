#include "engine/ParallelFor.h"

#include <QRunnable>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <latch>
#include <mutex>
#include <vector>

int DefaultThreadCount()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

void ParallelFor(int first, int last, const std::function<void(int, int)> &body, int maxThreads)
{
    const int count = last - first;
    if (count <= 0)
        return;
    const int threads = std::clamp(maxThreads > 0 ? maxThreads : DefaultThreadCount(), 1, count);
    if (threads == 1) {
        body(first, last);
        return;
    }

    std::latch done(threads);
    std::exception_ptr failure;
    std::mutex failureLock;
    auto runChunk = [&](int chunk) {
        const int begin = first + int(qint64(count) * chunk / threads);
        const int end = first + int(qint64(count) * (chunk + 1) / threads);
        try {
            body(begin, end);
        } catch (...) {
            std::lock_guard guard(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
        done.count_down();
    };

    QThreadPool *pool = QThreadPool::globalInstance();
    for (int chunk = 1; chunk < threads; ++chunk) {
        // When the pool is busy (a loop nested in a pool task), the chunk runs here instead of waiting for a thread.
        if (!pool->tryStart([&runChunk, chunk] { runChunk(chunk); }))
            runChunk(chunk);
    }
    runChunk(0);
    done.wait();
    if (failure)
        std::rethrow_exception(failure);
}
