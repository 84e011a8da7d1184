#pragma once
// Arithmetic the picture generator relies on to give the same bits on every machine: an own random generator
// and hashes, and transcendental functions built from + − × ÷ and sqrt only (which IEEE 754 rounds exactly),
// because the C library's sin, exp or pow may differ in the last bit between versions. The generator is
// compiled without floating-point contraction for the same reason.

#include <cmath>
#include <cstdint>

namespace gen {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.28318530717958647693;
constexpr double kHalfPi = 1.57079632679489661923;

// ---- integer hashes --------------------------------------------------------------------------------------

inline uint32_t Hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
inline uint32_t Hash2(int32_t x, int32_t y, uint32_t seed)
{
    return Hash32(uint32_t(x) * 0x9E3779B1u ^ Hash32(uint32_t(y) * 0x85EBCA77u ^ seed));
}
inline uint32_t Hash3(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    return Hash2(x, y, Hash32(uint32_t(z) * 0xC2B2AE3Du ^ seed));
}
// A hash mapped to [0, 1).
inline double HashUnit(uint32_t h)
{
    return double(h >> 8) * (1.0 / 16777216.0);
}
// A hash mapped to [−1, 1).
inline float HashSigned(uint32_t h)
{
    return float(int32_t(h >> 8) - 8388608) * (1.0f / 8388608.0f);
}

// ---- random generator (SplitMix64) -----------------------------------------------------------------------

class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // 0 … n − 1
    int below(int n) { return n <= 0 ? 0 : int((next() >> 33) % uint64_t(n)); }
    bool chance(double p) { return uniform() < p; }
    // Approximately normal (sum of four uniforms), mean 0, deviation 1; no library functions involved.
    double normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772; }
    // A generator for a sub-task, independent of how many numbers this one has given.
    Rng fork(uint64_t salt) const { return Rng(m_state ^ (salt * 0xD1B54A32D192ED03ull)); }

private:
    uint64_t m_state;
};

// ---- deterministic elementary functions ------------------------------------------------------------------

inline double Exp(double x)
{
    if (x < -700.0)
        return 0.0;
    if (x > 700.0)
        x = 700.0;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    const double k = std::floor(x * 1.44269504088896338700 + 0.5);
    const double r = (x - k * ln2Hi) - k * ln2Lo; // |r| ≤ 0.35
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 13; ++n) {
        term = term * r / double(n);
        sum += term;
    }
    return std::ldexp(sum, int(k));
}

inline double Log(double x)
{
    if (!(x > 0.0))
        return -745.0;
    int e = 0;
    double m = std::frexp(x, &e); // [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        e -= 1;
    }
    const double s = (m - 1.0) / (m + 1.0); // |s| ≤ 0.172
    const double s2 = s * s;
    double term = s, sum = 0.0;
    for (int n = 1; n <= 25; n += 2) {
        sum += term / double(n);
        term *= s2;
    }
    return 2.0 * sum + double(e) * 0.69314718055994530942;
}

inline double Pow(double x, double y)
{
    if (x <= 0.0)
        return 0.0;
    return Exp(y * Log(x));
}

inline double Sin(double x)
{
    const double k = std::floor(x / kTwoPi + 0.5);
    double r = (x - k * 6.28318530717958623200) - k * 2.44929359829470635445e-16; // [−π, π]
    if (r > kHalfPi)
        r = kPi - r;
    else if (r < -kHalfPi)
        r = -kPi - r;
    const double r2 = r * r;
    double term = r, sum = r;
    for (int n = 3; n <= 25; n += 2) {
        term = -term * r2 / double((n - 1) * n);
        sum += term;
    }
    return sum;
}
inline double Cos(double x)
{
    return Sin(x + kHalfPi);
}

inline double Atan(double z)
{
    bool negative = z < 0.0;
    if (negative)
        z = -z;
    bool inverted = z > 1.0;
    if (inverted)
        z = 1.0 / z;
    // Two halvings of the angle bring z below 0.2.
    z = z / (1.0 + std::sqrt(1.0 + z * z));
    z = z / (1.0 + std::sqrt(1.0 + z * z));
    const double z2 = z * z;
    double term = z, sum = 0.0;
    for (int n = 1; n <= 31; n += 2) {
        sum += term / double(n);
        term = -term * z2;
    }
    double a = 4.0 * sum;
    if (inverted)
        a = kHalfPi - a;
    return negative ? -a : a;
}
inline double Atan2(double y, double x)
{
    if (x == 0.0)
        return y > 0.0 ? kHalfPi : (y < 0.0 ? -kHalfPi : 0.0);
    const double a = Atan(y / x);
    if (x > 0.0)
        return a;
    return y >= 0.0 ? a + kPi : a - kPi;
}

// ---- small helpers ---------------------------------------------------------------------------------------

template <typename T> inline T Clamp(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
inline float SmoothStep(float e0, float e1, float x)
{
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
// Positive remainder.
inline int Wrap(int v, int n)
{
    const int r = v % n;
    return r < 0 ? r + n : r;
}

} // namespace gen
