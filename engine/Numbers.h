#pragma once
// Rounding and clamping as the effects' arithmetic uses them.

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>

// Nearest integer, halves to the even neighbour (50.5 → 50, 51.5 → 52). The rounding mode is never changed
// from round-to-nearest in this program, so nearbyint does exactly this.
inline int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));
}
inline int RoundHalfEven(float value)
{
    return int(std::nearbyintf(value));
}

// RoundHalfEven for 0 ≤ value < 2^23, as a float holding the integer. Adding and taking away 2^23 leaves no
// fraction bits, so the hardware's own nearest-even rounding does the work; unlike nearbyintf it vectorises
// without SSE4.1. Same results as RoundHalfEven in that range.
inline float RoundHalfEvenNonNegative(float value)
{
    constexpr float kTwo23 = 8388608.0f;
    return (value + kTwo23) - kTwo23;
}

// V limited to 0 … 255.
inline int ClampByte(int V)
{
    return V < 0 ? 0 : (V > 255 ? 255 : V);
}
