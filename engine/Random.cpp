#include "engine/Random.h"

#include <chrono>

namespace {

constexpr uint32_t kMultiplier = 134775813u;

uint64_t ClockCounter()
{
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The clock value folded into 32 bits, with a draw in the upper half so that two reseeds within one clock
// tick still differ.
uint32_t MixSeed(uint64_t counter, uint32_t draw)
{
    const uint64_t v = counter ^ (uint64_t(draw) << 32);
    return uint32_t(v) ^ uint32_t(v >> 32);
}

// The state a process starts with: what RandomizeSeed would give from state 0 (whose first draw is 0).
uint32_t StartSeed()
{
    return MixSeed(ClockCounter(), 0);
}

// Advances the state by one step and returns the new state. The compare-exchange makes concurrent draws each
// take their own step; on one thread it is exactly load, step, store.
inline uint32_t NextState()
{
    uint32_t state = RandomSeed.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = state * kMultiplier + 1u;
    } while (!RandomSeed.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return next;
}

// −1 when no override is set, else the seed.
std::atomic<int64_t> g_override{-1};

} // namespace

std::atomic<uint32_t> RandomSeed{StartSeed()};

int32_t RandomInt(uint32_t N)
{
    return int32_t(uint32_t((uint64_t(NextState()) * N) >> 32));
}

double RandomFloat()
{
    return double(NextState()) * (1.0 / 4294967296.0);
}

void RandomizeSeed()
{
    if (const std::optional<uint32_t> seed = RandomizeSeedOverride()) {
        RandomSeed.store(*seed, std::memory_order_relaxed);
        return;
    }
    const uint64_t counter = ClockCounter();
    const uint32_t draw = uint32_t(RandomInt(2147483647u));
    RandomSeed.store(MixSeed(counter, draw), std::memory_order_relaxed);
}

void SetRandomizeSeedOverride(std::optional<uint32_t> seed)
{
    g_override.store(seed ? int64_t(*seed) : -1, std::memory_order_relaxed);
}

std::optional<uint32_t> RandomizeSeedOverride()
{
    const int64_t value = g_override.load(std::memory_order_relaxed);
    if (value < 0)
        return std::nullopt;
    return uint32_t(value);
}
