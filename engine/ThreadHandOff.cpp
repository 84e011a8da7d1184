/*
 * Runs functions on a Qt pool as tasks that first receive a hand-off announced by the starter, so
 * ThreadSanitizer sees the start as ordering.
 */
#include "engine/ThreadHandOff.h"

#include <QRunnable>
#include <QThreadPool>
#include <memory>

namespace {

// Where pool tasks are handed over.
const char g_poolTaskHandOff = 0;

class HandedOverTask final : public QRunnable {
public:
    explicit HandedOverTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void run() override
    {
        ReceiveHandOff(&g_poolTaskHandOff);
        m_fn();
    }

private:
    std::function<void()> m_fn;
};

} // namespace

bool StartOnPool(QThreadPool &pool, std::function<void()> fn, bool onlyIfFree)
{
    auto task = std::make_unique<HandedOverTask>(std::move(fn));
    // Announced before queueing, since a pool thread may run the task at once.
    AnnounceHandOff(&g_poolTaskHandOff);
    if (!onlyIfFree) {
        pool.start(task.release());
        return true;
    }
    if (!pool.tryStart(task.get()))
        return false; // still ours: freed here
    task.release();
    return true;
}
