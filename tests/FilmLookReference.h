#pragma once
// The film grain hash and the vignette of the sepia and retro-film looks, written out for the tests from their
// definitions, so that a reference built on them does not restate the code it checks.

#include "engine/Numbers.h"

#include <cmath>
#include <cstdint>

// Hashed grain noise at (x, y), −256 … 255: the 32-bit hash of the coordinates, its low nine bits less 256.
inline int ReferenceGrainNoise(int x, int y)
{
    const uint32_t a = uint32_t(uint64_t(uint32_t(x)) * 0x9E3779B1ull);
    const uint32_t b = uint32_t(uint64_t(uint32_t(y)) * 0x85EBCA77ull);
    uint32_t h = a ^ b;
    h = h ^ (h >> 13);
    h = uint32_t(uint64_t(h) * 0xC2B2AE3Dull);
    h = h ^ (h >> 16);
    return int(h % 512u) - 256;
}

// The vignette's darkening of the channels of pixel (x, y) in a W × H picture at amount 1 … 100, in single
// precision: nothing within the inner radius, then 1 − t² × strength towards the corners.
inline void ReferenceVignette(int x, int y, int W, int H, int amount, int &r, int &g, int &b)
{
    if (amount <= 0)
        return;
    const float centreX = float(W) / 2.0f, centreY = float(H) / 2.0f;
    const float outer = std::sqrt(centreX * centreX + centreY * centreY);
    const float inner = outer * (1.0f - float(amount) / 100.0f * 0.6f);
    const float range = std::max(outer - inner, 0.001f);
    const float depth = float(amount) / 100.0f * 0.85f;
    const float distanceSquared = (float(x) - centreX) * (float(x) - centreX) + (float(y) - centreY) * (float(y) - centreY);
    if (distanceSquared <= inner * inner)
        return;
    const float t = std::min((std::sqrt(distanceSquared) - inner) / range, 1.0f);
    const float factor = 1.0f - t * t * depth;
    r = RoundHalfEven(float(r) * factor);
    g = RoundHalfEven(float(g) * factor);
    b = RoundHalfEven(float(b) * factor);
}
