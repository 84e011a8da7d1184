#pragma once
// The process-wide pseudo-random generator. Effects depend on its exact sequence: a 32-bit linear
// congruential generator, state := state × 134775813 + 1 (mod 2^32), one step per draw.

#include <atomic>
#include <cstdint>
#include <optional>

// The generator's state. Effects that want a reproducible result assign it (RandomSeed = 1969;).
// Draws from several threads at once interleave in no fixed order, but each takes exactly one step and the
// state never tears.
extern std::atomic<uint32_t> RandomSeed;

// Integer in 0 … N − 1 (0 when N is 0): the high 32 bits of new state × N. N is taken as unsigned; the result
// is returned as a signed 32-bit integer, as the effects use it.
int32_t RandomInt(uint32_t N);

// Double in [0, 1): the new state × 2^−32.
double RandomFloat();

// Reseeds RandomSeed from the high-resolution clock, or with the override seed when one is set.
void RandomizeSeed();

// With a seed, RandomizeSeed sets exactly that seed (the command line's --seed); nullopt restores the clock.
void SetRandomizeSeedOverride(std::optional<uint32_t> seed);
std::optional<uint32_t> RandomizeSeedOverride();

// The generator's sequence from a given state, held by its owner alone (nothing is read from or written back to
// RandomSeed): a serial pass can note the state where a stretch of draws begins, skip over it, and let another
// thread replay that stretch later with exactly the same draws.
class RandomSequence {
public:
    explicit RandomSequence(uint32_t state) : m_state(state) {}

    int32_t Int(uint32_t N)
    {
        m_state = m_state * kMultiplier + 1u;
        return int32_t(uint32_t((uint64_t(m_state) * N) >> 32));
    }
    double Float()
    {
        m_state = m_state * kMultiplier + 1u;
        return double(m_state) * (1.0 / 4294967296.0);
    }
    // The state after `draws` more draws, in O(log draws) steps.
    void skip(uint64_t draws)
    {
        uint32_t multiplier = 1u, increment = 0u, stepMultiplier = kMultiplier, stepIncrement = 1u;
        for (; draws > 0; draws >>= 1) {
            if (draws & 1u) {
                multiplier *= stepMultiplier;
                increment = increment * stepMultiplier + stepIncrement;
            }
            stepIncrement *= stepMultiplier + 1u;
            stepMultiplier *= stepMultiplier;
        }
        m_state = m_state * multiplier + increment;
    }
    uint32_t state() const { return m_state; }

private:
    static constexpr uint32_t kMultiplier = 134775813u;
    uint32_t m_state;
};

// The shared generator's sequence drawn on one thread without the shared state's atomic step: it takes the state
// when made and puts it back when destroyed (or at commit()). Draws give exactly what RandomInt and RandomFloat
// would have given in their place, so a body's serial loop can hold one around its draws; nothing else may draw
// from the shared generator while it lives.
class LocalRandom : public RandomSequence {
public:
    LocalRandom() : RandomSequence(RandomSeed.load(std::memory_order_relaxed)) {}
    ~LocalRandom() { commit(); }
    LocalRandom(const LocalRandom &) = delete;
    LocalRandom &operator=(const LocalRandom &) = delete;

    void commit() { RandomSeed.store(state(), std::memory_order_relaxed); }
};
