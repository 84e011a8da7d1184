#include "engine/ParallelFor.h"

#include <QRunnable>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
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

namespace {

std::atomic<long long> g_serialNs{0};
thread_local int t_serialDepth = 0;

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

SerialSection::SerialSection()
{
    if (t_serialDepth++ == 0)
        m_start = NowNs();
}

SerialSection::~SerialSection()
{
    --t_serialDepth;
    if (m_start >= 0)
        g_serialNs.fetch_add(NowNs() - m_start, std::memory_order_relaxed);
}

long long SerialSection::totalNs()
{
    return g_serialNs.load(std::memory_order_relaxed);
}

void SerialSection::reset()
{
    g_serialNs.store(0, std::memory_order_relaxed);
}
