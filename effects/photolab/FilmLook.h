#pragma once
// The film grain hash and the darkened vignette shared by the sepia and retro-film looks.

#include "engine/Numbers.h"

#include <cmath>
#include <cstdint>

// Hashed grain noise for a pixel position, −256 … 255; the same for the same coordinates on every run.
inline int GrainNoise(int x, int y)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u;
    h ^= uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    return int(h & 511u) - 256;
}

// A darkened border around the picture's centre; amount 0 … 100 sets its size and depth.
class Vignette {
public:
    Vignette(int width, int height, int amount)
    {
        m_cx = float(width) * 0.5f;
        m_cy = float(height) * 0.5f;
        const float maxR = std::sqrt(m_cx * m_cx + m_cy * m_cy);
        m_active = amount > 0;
        if (m_active) {
            m_innerR = maxR * (1.0f - float(amount) / 100.0f * 0.6f);
            m_innerR2 = m_innerR * m_innerR;
            m_range = std::max(maxR - m_innerR, 0.001f);
            m_strength = float(amount) / 100.0f * 0.85f;
        }
    }

    bool active() const { return m_active; }

    // Darkens the three channels of the pixel at (x, y) when it lies beyond the inner radius.
    void apply(int x, int y, int &r, int &g, int &b) const
    {
        const float dx = float(x) - m_cx, dy = float(y) - m_cy;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= m_innerR2)
            return;
        const float t = std::min((std::sqrt(d2) - m_innerR) / m_range, 1.0f);
        const float f = 1.0f - t * t * m_strength;
        r = RoundHalfEven(float(r) * f);
        g = RoundHalfEven(float(g) * f);
        b = RoundHalfEven(float(b) * f);
    }

    // apply() for the n pixels from (x0, y), channels in three arrays, with the same results. Along a row the
    // distance grows away from the centre column, so the pixels inside the inner radius form one run, found
    // with the same float test; only the pixels outside it are darkened, in a loop written to vectorise.
    void applyRow(int x0, int y, int n, int *r, int *g, int *b) const
    {
        const float dy = float(y) - m_cy;
        const float dy2 = dy * dy;
        const float cx = m_cx, innerR = m_innerR, innerR2 = m_innerR2, range = m_range, strength = m_strength;
        auto inside = [&](int x) {
            const float dx = float(x) - cx;
            return dx * dx + dy2 <= innerR2;
        };
        // The inside run [in0, in1) of this chunk: the centre column, limited to the chunk, then grown.
        int centre = std::clamp(int(std::floor(cx)), x0, x0 + n - 1);
        int in0 = centre, in1 = centre;
        if (inside(centre)) {
            // A binary search on each side: a few tests per chunk.
            int lo = x0, hi = centre; // first inside column in [lo, hi]
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (inside(mid)) hi = mid; else lo = mid + 1;
            }
            in0 = lo;
            lo = centre; hi = x0 + n - 1; // last inside column in [lo, hi]
            while (lo < hi) {
                const int mid = lo + (hi - lo + 1) / 2;
                if (inside(mid)) lo = mid; else hi = mid - 1;
            }
            in1 = lo + 1;
        }
        auto darken = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                const int i = x - x0;
                const float dx = float(x) - cx;
                const float d2 = dx * dx + dy2;
                const float t = std::min((std::sqrt(d2) - innerR) / range, 1.0f);
                const float f = d2 > innerR2 ? 1.0f - t * t * strength : 1.0f;
                r[i] = int(RoundHalfEvenNonNegative(float(r[i]) * f));
                g[i] = int(RoundHalfEvenNonNegative(float(g[i]) * f));
                b[i] = int(RoundHalfEvenNonNegative(float(b[i]) * f));
            }
        };
        darken(x0, in0);
        darken(in1, x0 + n);
    }

private:
    float m_cx = 0, m_cy = 0, m_innerR = 0, m_innerR2 = 0, m_range = 0.001f, m_strength = 0;
    bool m_active = false;
};
