#include "engine/ParallelFor.h"
#include "engine/ThreadHandOff.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

int DefaultThreadCount()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

namespace {

// One loop's chunks, shared with the pool tasks by ownership: a task the pool starts late (or never: Qt gives no
// word when a pool thread cannot be created) must find the state alive, and finds every chunk taken.
struct LoopChunks {
    const std::function<void(int, int)> *body = nullptr;
    int first = 0, count = 0, chunks = 0;
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    int done = 0;
    std::exception_ptr failure;

    // Runs chunks until none is left to take; each chunk's rows are fixed, whoever runs it.
    void runAvailable()
    {
        for (int chunk = next.fetch_add(1); chunk < chunks; chunk = next.fetch_add(1)) {
            const int begin = first + int(qint64(count) * chunk / chunks);
            const int end = first + int(qint64(count) * (chunk + 1) / chunks);
            std::exception_ptr thrown;
            try {
                (*body)(begin, end);
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard guard(lock);
            if (thrown && !failure)
                failure = thrown;
            if (++done == chunks)
                allDone.notify_all();
        }
    }
};

} // namespace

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

    auto loop = std::make_shared<LoopChunks>();
    loop->body = &body;
    loop->first = first;
    loop->count = count;
    loop->chunks = threads;
    // The calling thread takes chunks too and, after its own, any no pool thread has taken: a busy pool (a loop
    // nested in a pool task) or a thread that never starts costs time, never the result or a hang.
    QThreadPool *pool = QThreadPool::globalInstance();
    try {
        for (int helper = 1; helper < threads; ++helper)
            StartOnPool(*pool, [loop] { loop->runAvailable(); }, true);
    } catch (...) {
        // No memory to queue a task: this thread does the rest (tasks already queued may still take chunks, so
        // the loop is waited for before anything leaves).
    }
    loop->runAvailable();
    std::unique_lock guard(loop->lock);
    loop->allDone.wait(guard, [&] { return loop->done == loop->chunks; });
    if (loop->failure)
        std::rethrow_exception(loop->failure);
}

void StartPoolThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1); // an expired thread would be created again when next needed
    // Each task holds its thread until all have arrived (or the wait gives up), so that each gets its own.
    struct Arrivals {
        std::mutex lock;
        std::condition_variable changed;
        int arrived = 0;
        bool released = false;
    };
    auto arrivals = std::make_shared<Arrivals>();
    int started = 0;
    try {
        for (const int threads = std::max(1, pool->maxThreadCount()); started < threads; ++started)
            StartOnPool(*pool, [arrivals] {
                std::unique_lock guard(arrivals->lock);
                ++arrivals->arrived;
                arrivals->changed.notify_all();
                arrivals->changed.wait(guard, [&] { return arrivals->released; });
            }, false);
    } catch (...) {
        // No memory to queue a task: the threads started so far are kept; the rest come when needed.
    }
    std::unique_lock guard(arrivals->lock);
    arrivals->changed.wait_for(guard, std::chrono::seconds(1), [&] { return arrivals->arrived == started; });
    arrivals->released = true;
    arrivals->changed.notify_all();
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
