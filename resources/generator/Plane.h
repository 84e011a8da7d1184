#pragma once
// Float pictures and the operations the generator builds its pictures from: lattice noise, blurs, distance
// transforms, resampling and the conversion into images. Every operation gives the same bits whatever the
// number of threads: rows are independent, and sums over a whole plane run in one fixed order.

#include "resources/generator/GenMath.h"

#include <QImage>
#include <functional>
#include <vector>

namespace gen {

// How many threads the generator may use (0: the pool's default). Results never depend on it.
void SetGeneratorThreads(int threads);
// Calls body(y) for every row 0 … rows − 1, spread over the generator's threads.
void ForRows(int rows, const std::function<void(int y)> &body);

struct Plane {
    int w = 0;
    int h = 0;
    std::vector<float> v;

    Plane() = default;
    Plane(int width, int height, float fill = 0.0f) : w(width), h(height), v(size_t(width) * size_t(height), fill) {}
    float *row(int y) { return v.data() + size_t(y) * size_t(w); }
    const float *row(int y) const { return v.data() + size_t(y) * size_t(w); }
    float &at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float atWrap(int x, int y) const { return at(Wrap(x, w), Wrap(y, h)); }
    float atClamp(int x, int y) const { return at(Clamp(x, 0, w - 1), Clamp(y, 0, h - 1)); }
    // Bilinear sample at a pixel-centre coordinate, wrapping or clamping at the border.
    float sampleWrap(double x, double y) const;
    float sampleClamp(double x, double y) const;
};

// Periodic value noise: a lattice of cellsX × cellsY random values in [−1, 1] over the plane, interpolated with
// the cubic B-spline (smooth, no lattice creases). Because the lattice wraps, the noise tiles seamlessly.
class LatticeNoise {
public:
    LatticeNoise(int cellsX, int cellsY, uint32_t seed);
    // u, v in lattice cells (any real value; the lattice repeats).
    float sample(double u, double v) const;
    int cellsX() const { return m_nx; }
    int cellsY() const { return m_ny; }
    float value(int i, int j) const { return m_values[size_t(Wrap(j, m_ny)) * size_t(m_nx) + size_t(Wrap(i, m_nx))]; }

private:
    int m_nx, m_ny;
    std::vector<float> m_values;
};

// plane += amplitude × noise with cellsX × cellsY lattice cells across the plane (seamless when tiled).
void AddNoise(Plane &plane, int cellsX, int cellsY, float amplitude, uint32_t seed);
// Sums octaves of noise: the first has cells × cells cells, each next doubles the count and multiplies the
// amplitude by gain. Counts stay integers so the sum stays seamless.
void AddFractalNoise(Plane &plane, int cells, int octaves, float amplitude, float gain, uint32_t seed);
// plane += amplitude × white noise in [−1, 1].
void AddWhiteNoise(Plane &plane, float amplitude, uint32_t seed);

// Mean and standard deviation, summed in row order.
void Statistics(const Plane &plane, double &mean, double &deviation);
// Shifts and scales to mean 0 and deviation 1 (a flat plane becomes 0).
void Normalise(Plane &plane);
void MinMax(const Plane &plane, float &lo, float &hi);

// Gaussian blur; wrap = true treats the plane as a tile.
Plane Blur(const Plane &plane, double sigma, bool wrap);
// Box blur of radius r, repeated passes (wrap or clamp).
Plane BoxBlur(const Plane &plane, int radius, int passes, bool wrap);

// Euclidean distance (pixels) from each pixel to the nearest pixel where inside(value) is false; 0 outside.
Plane DistanceInside(const Plane &mask, float threshold);
// Distance from each pixel to the nearest pixel whose value is above threshold; 0 there.
Plane DistanceOutside(const Plane &mask, float threshold);

// Resamples the rectangle (sx, sy, sw, sh) of src (pixel units, fractional allowed) into a dw × dh plane with a
// Mitchell filter widened when reducing, so that fine detail averages instead of aliasing.
Plane Resample(const Plane &src, double sx, double sy, double sw, double sh, int dw, int dh);

// Bounding box of the pixels above threshold; false when there is none.
bool BoundingBox(const Plane &plane, float threshold, int &x0, int &y0, int &x1, int &y1);

// Conversions into images. Values are 0 … 1 and are rounded to bytes.
QImage ToGrey(const Plane &grey);
QImage ToRgb(const Plane &r, const Plane &g, const Plane &b);
// Straight (not premultiplied) alpha over a flat colour, as brush sheets are stored.
QImage ToColourWithAlpha(const Plane &alpha, QRgb colour);
QImage ToRgba(const Plane &r, const Plane &g, const Plane &b, const Plane &a);

inline uint8_t ToByte(float v)
{
    return uint8_t(Clamp01(v) * 255.0f + 0.5f);
}

} // namespace gen
