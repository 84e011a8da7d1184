#pragma once

#include <functional>

class QThreadPool;

// Marks hand-offs between threads that go through Qt (its thread pool's queue, queued and blocking queued calls,
// QThreadPool::waitForDone). Qt's locks and atomics are not instrumented, so ThreadSanitizer cannot see that what
// one thread wrote before the hand-off happens before what the other reads after it; these two calls tell it.
// The sender calls AnnounceHandOff(token) before handing over, the receiver ReceiveHandOff(token) on taking it,
// before it reads anything handed over; so the token is an address both know beforehand (a static of the hand-off
// site), not something read from the task. They compile to nothing outside a ThreadSanitizer build.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

inline void AnnounceHandOff(const void *token)
{
    __tsan_release(const_cast<void *>(token));
}

inline void ReceiveHandOff(const void *token)
{
    __tsan_acquire(const_cast<void *>(token));
}
#else
inline void AnnounceHandOff(const void *) {}
inline void ReceiveHandOff(const void *) {}
#endif

// Starts fn on one of pool's threads; with onlyIfFree, only when a thread is free (or can be made) now, and
// returns whether it was started. The task receives its hand-off before any part of it is read on that thread,
// which a lambda handed to QThreadPool directly cannot do.
bool StartOnPool(QThreadPool &pool, std::function<void()> fn, bool onlyIfFree = false);
