/*
 * Float image planes and the operations the generator builds its pictures from: row-parallel
 * loops, bilinear sampling, B-spline lattice noise, statistics, Gaussian and box blurs, exact
 * Euclidean distance transforms, Mitchell resampling and conversion to QImage. Most passes hand
 * their rows to ForRows, and each row writes only its own output row, so the values written do not
 * depend on how rows are split among threads. Two-dimensional filters run as one-dimensional
 * passes over rows, with Transposed turning columns into rows for the second pass. Noise values
 * come from integer hashes of lattice positions, not from a running random stream.
 */
#include "resources/generator/Plane.h"

#include "engine/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace gen {

namespace {
// The thread count shared by every ForRows call; it is atomic so it can be changed while other
// threads read it.
std::atomic<int> g_threads{0};
}

void SetGeneratorThreads(int threads)
{
    g_threads = threads;
}

// Splits 0 … rows − 1 into ranges for ParallelFor and calls body once per row. Rows may run at the
// same time and in any order, so body must touch only data that belongs to its own row.
void ForRows(int rows, const std::function<void(int y)> &body)
{
    ParallelFor(
        0, rows,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                body(y);
        },
        g_threads.load());
}

// ---- sampling ----------------------------------------------------------------------------------------------

float Plane::sampleWrap(double x, double y) const
{
    // Bilinear interpolation: x = 2.25 gives x0 = 2 and tx = 0.25, so the result is 0.75·a +
    // 0.25·b. floor, not int(), keeps negative coordinates right: x = −0.25 gives x0 = −1 and tx =
    // 0.75.
    const double fx = std::floor(x), fy = std::floor(y);
    const float tx = float(x - fx), ty = float(y - fy);
    const int x0 = int(fx), y0 = int(fy);
    const float a = atWrap(x0, y0), b = atWrap(x0 + 1, y0), c = atWrap(x0, y0 + 1), d = atWrap(x0 + 1, y0 + 1);
    return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

// Differs from sampleWrap only in reading the four neighbours through atClamp.
float Plane::sampleClamp(double x, double y) const
{
    const double fx = std::floor(x), fy = std::floor(y);
    const float tx = float(x - fx), ty = float(y - fy);
    const int x0 = int(fx), y0 = int(fy);
    const float a = atClamp(x0, y0), b = atClamp(x0 + 1, y0), c = atClamp(x0, y0 + 1), d = atClamp(x0 + 1, y0 + 1);
    return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

// ---- lattice noise -----------------------------------------------------------------------------------------

namespace {

// Uniform cubic B-spline weights for the four lattice points around a fraction t in [0, 1). They
// sum to 1 for any t; t = 0 gives 1/6, 4/6, 1/6, 0, so the curve passes near the lattice values
// rather than through them and stays smooth in its first and second derivatives.
inline void BSplineWeights(float t, float w[4])
{
    const float t2 = t * t, t3 = t2 * t;
    const float s = 1.0f - t;
    w[0] = s * s * s * (1.0f / 6.0f);
    w[1] = (3.0f * t3 - 6.0f * t2 + 4.0f) * (1.0f / 6.0f);
    w[2] = (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) * (1.0f / 6.0f);
    w[3] = t3 * (1.0f / 6.0f);
}

} // namespace

// Cell counts below 1 are raised to 1 so Wrap never divides by zero. Each lattice value is a hash
// of (i, j, seed) mapped to [−1, 1), so the same seed always builds the same lattice.
LatticeNoise::LatticeNoise(int cellsX, int cellsY, uint32_t seed)
    : m_nx(std::max(cellsX, 1)), m_ny(std::max(cellsY, 1)), m_values(size_t(m_nx) * size_t(m_ny))
{
    for (int j = 0; j < m_ny; ++j)
        for (int i = 0; i < m_nx; ++i)
            m_values[size_t(j) * size_t(m_nx) + size_t(i)] = HashSigned(Hash2(i, j, seed));
}

// u and v are in lattice units and wrap on both axes. Rows iv − 1 … iv + 2 are weighted by wv, and
// within each row the columns iu − 1 … iu + 2 are weighted by wu, so the noise tiles with period
// (cellsX, cellsY).
float LatticeNoise::sample(double u, double v) const
{
    const double fu = std::floor(u), fv = std::floor(v);
    float wu[4], wv[4];
    BSplineWeights(float(u - fu), wu);
    BSplineWeights(float(v - fv), wv);
    const int iu = int(fu), iv = int(fv);
    float sum = 0.0f;
    for (int b = 0; b < 4; ++b) {
        const float *row = m_values.data() + size_t(Wrap(iv - 1 + b, m_ny)) * size_t(m_nx);
        float acc = 0.0f;
        for (int a = 0; a < 4; ++a)
            acc += wu[a] * row[Wrap(iu - 1 + a, m_nx)];
        sum += wv[b] * acc;
    }
    return sum;
}

// Adds one octave of lattice noise, stretched so the whole lattice spans the plane exactly once,
// which makes the result tile. This amounts to sampling at each pixel centre, but the work is
// factored: the horizontal weights are computed once per column, and each row first collapses the
// four lattice rows it needs into a single line.
void AddNoise(Plane &plane, int cellsX, int cellsY, float amplitude, uint32_t seed)
{
    const LatticeNoise noise(cellsX, cellsY, seed);
    const int nx = noise.cellsX(), ny = noise.cellsY();
    // Per column: the lattice cell and its weights, the same for every row.
    std::vector<int> cell(size_t(plane.w));
    std::vector<float> weights(size_t(plane.w) * 4);
    for (int x = 0; x < plane.w; ++x) {
        // Pixel centres map into lattice units: on a 720-wide plane with 110 cells, x = 0 gives u
        // = 0.5·110/720 ≈ 0.076, which lies in cell 0.
        const double u = (x + 0.5) * nx / plane.w;
        const double fu = std::floor(u);
        cell[size_t(x)] = int(fu);
        BSplineWeights(float(u - fu), &weights[size_t(x) * 4]);
    }
    ForRows(plane.h, [&](int y) {
        const double v = (y + 0.5) * ny / plane.h;
        const double fv = std::floor(v);
        float wv[4];
        BSplineWeights(float(v - fv), wv);
        const int iv = int(fv);
        // The lattice interpolated down to this row, one value per lattice column (plus wrap-around margins).
        std::vector<float> column(size_t(nx) + 3);
        for (int i = -1; i <= nx + 1; ++i) {
            float acc = 0.0f;
            for (int b = 0; b < 4; ++b)
                acc += wv[b] * noise.value(i, iv - 1 + b);
            column[size_t(i + 1)] = acc;
        }
        float *out = plane.row(y);
        for (int x = 0; x < plane.w; ++x) {
            const float *w = &weights[size_t(x) * 4];
            const float *c = &column[size_t(cell[size_t(x)])]; // lattice column cell − 1
            out[x] += amplitude * (w[0] * c[0] + w[1] * c[1] + w[2] * c[2] + w[3] * c[3]);
        }
    });
}

// Each octave doubles the cell count and multiplies the amplitude by gain. The cells are laid
// along the longer side: cells = 8 on a 1024×512 plane gives 8×4 cells, then 16×8. Each octave
// gets its own seed, hashed from seed and the octave index.
void AddFractalNoise(Plane &plane, int cells, int octaves, float amplitude, float gain, uint32_t seed)
{
    float a = amplitude;
    int n = cells;
    for (int o = 0; o < octaves; ++o) {
        const int nx = std::max(1, int(std::lround(double(n) * plane.w / std::max(plane.w, plane.h))));
        const int ny = std::max(1, int(std::lround(double(n) * plane.h / std::max(plane.w, plane.h))));
        AddNoise(plane, nx, ny, a, Hash32(seed + uint32_t(o) * 7919u));
        a *= gain;
        n *= 2;
    }
}

// Gives independent per-pixel values in [−amplitude, amplitude), hashed from the pixel's position,
// so the same seed reproduces them exactly.
void AddWhiteNoise(Plane &plane, float amplitude, uint32_t seed)
{
    ForRows(plane.h, [&](int y) {
        float *out = plane.row(y);
        for (int x = 0; x < plane.w; ++x)
            out[x] += amplitude * HashSigned(Hash2(x, y, seed));
    });
}

// ---- statistics --------------------------------------------------------------------------------------------

void Statistics(const Plane &plane, double &mean, double &deviation)
{
    // Each row's sums are gathered separately in doubles and then added to the totals, which
    // limits rounding on large planes.
    double sum = 0.0, sum2 = 0.0;
    for (int y = 0; y < plane.h; ++y) {
        const float *r = plane.row(y);
        double rs = 0.0, rs2 = 0.0;
        for (int x = 0; x < plane.w; ++x) {
            rs += r[x];
            rs2 += double(r[x]) * r[x];
        }
        sum += rs;
        sum2 += rs2;
    }
    // An empty plane divides by 1 and so reports mean 0 and deviation 0. The variance comes from
    // E[x²] − mean², clamped at 0 because rounding can push it slightly negative on a constant
    // plane.
    const double n = std::max(1.0, double(plane.w) * plane.h);
    mean = sum / n;
    deviation = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

void Normalise(Plane &plane)
{
    double mean = 0, deviation = 0;
    Statistics(plane, mean, deviation);
    // On a (nearly) constant plane the scale becomes 0, so every value turns to 0 instead of being
    // divided by zero.
    const float m = float(mean), s = deviation > 1e-12 ? float(1.0 / deviation) : 0.0f;
    for (float &value : plane.v)
        value = (value - m) * s;
}

// On an empty plane lo stays at float max and hi at float lowest, so lo > hi means there were no
// values.
void MinMax(const Plane &plane, float &lo, float &hi)
{
    lo = std::numeric_limits<float>::max();
    hi = std::numeric_limits<float>::lowest();
    for (float value : plane.v) {
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
}

// ---- blurs ------------------------------------------------------------------------------------------------

namespace {

// The output is h wide and w high, and out(x, y) = plane(y, x); the second pass of a separable
// filter can then run over contiguous rows.
Plane Transposed(const Plane &plane)
{
    Plane out(plane.h, plane.w);
    ForRows(out.h, [&](int y) {
        float *o = out.row(y);
        for (int x = 0; x < out.w; ++x)
            o[x] = plane.at(y, x);
    });
    return out;
}

// Convolves every row with a symmetric kernel (weights[0] is the centre).
Plane ConvolveRows(const Plane &plane, const std::vector<float> &weights, bool wrap)
{
    const int radius = int(weights.size()) - 1;
    Plane out(plane.w, plane.h);
    ForRows(plane.h, [&](int y) {
        const float *in = plane.row(y);
        float *o = out.row(y);
        for (int x = 0; x < plane.w; ++x) {
            float acc = weights[0] * in[x];
            for (int k = 1; k <= radius; ++k) {
                const int xl = wrap ? Wrap(x - k, plane.w) : std::max(x - k, 0);
                const int xr = wrap ? Wrap(x + k, plane.w) : std::min(x + k, plane.w - 1);
                acc += weights[size_t(k)] * (in[xl] + in[xr]);
            }
            o[x] = acc;
        }
    });
    return out;
}

// Uses a running sum: each output is the mean of the 2·radius + 1 pixels around x. After o[x] is
// written, the window slides by adding pixel x + radius + 1 and removing pixel x − radius, so each
// pixel costs two reads whatever the radius. The sum is kept in a double so drift along a long row
// stays small.
Plane BoxRows(const Plane &plane, int radius, bool wrap)
{
    Plane out(plane.w, plane.h);
    const float scale = 1.0f / float(2 * radius + 1);
    ForRows(plane.h, [&](int y) {
        const float *in = plane.row(y);
        float *o = out.row(y);
        auto get = [&](int x) { return in[wrap ? Wrap(x, plane.w) : Clamp(x, 0, plane.w - 1)]; };
        double sum = 0.0;
        for (int k = -radius; k <= radius; ++k)
            sum += get(k);
        for (int x = 0; x < plane.w; ++x) {
            o[x] = float(sum) * scale;
            sum += double(get(x + radius + 1)) - double(get(x - radius));
        }
    });
    return out;
}

} // namespace

// sigma ≤ 0 returns an unchanged copy. The kernel reaches 3·sigma, and at least one pixel. For
// sigma = 1 that is radius 3, with weights exp(−k²/2) for k = 0 … 3, normalised by a total that
// counts each off-centre weight twice because it is applied on both sides. The weights use the
// generator's own Exp, built from basic arithmetic.
Plane Blur(const Plane &plane, double sigma, bool wrap)
{
    if (sigma <= 0.0)
        return plane;
    const int radius = std::max(1, int(std::ceil(sigma * 3.0)));
    std::vector<float> weights(size_t(radius) + 1);
    double total = 0.0;
    for (int k = 0; k <= radius; ++k) {
        weights[size_t(k)] = float(Exp(-(k * k) / (2.0 * sigma * sigma)));
        total += (k == 0 ? 1.0 : 2.0) * weights[size_t(k)];
    }
    for (float &w : weights)
        w = float(w / total);
    Plane rows = ConvolveRows(plane, weights, wrap);
    // The vertical pass is a row pass over the transposed plane, transposed back afterwards, so
    // both passes read memory contiguously.
    return Transposed(ConvolveRows(Transposed(rows), weights, wrap));
}

// Repeated box passes approach a Gaussian. All horizontal passes run before the vertical ones;
// that order is allowed because row and column passes are linear and act on separate axes. passes
// = 0 returns a copy.
Plane BoxBlur(const Plane &plane, int radius, int passes, bool wrap)
{
    Plane out = plane;
    for (int p = 0; p < passes; ++p)
        out = BoxRows(out, radius, wrap);
    out = Transposed(out);
    for (int p = 0; p < passes; ++p)
        out = BoxRows(out, radius, wrap);
    return Transposed(out);
}

// ---- distance transform (Felzenszwalb and Huttenlocher) -----------------------------------------------------

namespace {

// Marks pixels that are not targets; it loses to any real squared distance, and 1e20 plus q² stays
// finite in float.
constexpr float kFar = 1e20f;

// Computes the lower envelope of the parabolas (q − p)² + f[p]. v holds the apexes of the
// parabolas kept in the envelope, and z the boundaries between them; meet gives the point where
// parabola q overtakes parabola p. The first loop drops parabolas hidden by each new one, and the
// second walks the envelope to read off d[q]. z needs n + 1 entries and v needs n. Example: f =
// [0, kFar, kFar] gives d = [0, 1, 4].
void Distance1D(const float *f, int n, float *d, int *v, double *z)
{
    auto meet = [f](int q, int p) {
        return ((double(f[q]) + double(q) * q) - (double(f[p]) + double(p) * p)) / double(2 * q - 2 * p);
    };
    int k = 0;
    v[0] = 0;
    z[0] = -1e30;
    z[1] = 1e30;
    for (int q = 1; q < n; ++q) {
        double s = meet(q, v[k]);
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e30;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < double(q))
            ++k;
        const double dq = double(q - v[k]);
        d[q] = float(dq * dq + f[v[k]]);
    }
}

// Squared distance to the nearest target pixel.
Plane SquaredDistance(const Plane &targets)
{
    // Gives the exact 2-D squared Euclidean distance from two 1-D passes: first along columns (the
    // rows of the transposed plane), then along rows, with the column results as f.
    Plane columns(targets.h, targets.w);
    auto pass = [](const Plane &in, Plane &out) {
        ForRows(in.h, [&](int y) {
            std::vector<float> d(size_t(in.w));
            std::vector<double> z(size_t(in.w) + 1);
            std::vector<int> v(size_t(in.w));
            Distance1D(in.row(y), in.w, d.data(), v.data(), z.data());
            float *o = out.row(y);
            for (int x = 0; x < in.w; ++x)
                o[x] = d[size_t(x)];
        });
    };
    const Plane t = Transposed(targets);
    pass(t, columns);
    Plane rowsIn = Transposed(columns);
    Plane out(targets.w, targets.h);
    pass(rowsIn, out);
    return out;
}

// Targets get 0 and every other pixel gets kFar. The squared result is capped at 1e12 before sqrt,
// so a plane with no targets gives 1e6 everywhere instead of 1e10.
Plane DistanceTo(const Plane &mask, float threshold, bool targetAbove)
{
    Plane targets(mask.w, mask.h);
    for (size_t i = 0; i < mask.v.size(); ++i)
        targets.v[i] = ((mask.v[i] > threshold) == targetAbove) ? 0.0f : kFar;
    Plane d = SquaredDistance(targets);
    for (float &value : d.v)
        value = std::sqrt(std::min(value, 1e12f));
    return d;
}

} // namespace

// Gives, for each pixel, the distance to the nearest pixel at or below threshold: 0 outside the
// shape, growing towards its middle.
Plane DistanceInside(const Plane &mask, float threshold)
{
    return DistanceTo(mask, threshold, false);
}

// Gives, for each pixel, the distance to the nearest pixel above threshold: 0 inside the shape,
// growing away from it.
Plane DistanceOutside(const Plane &mask, float threshold)
{
    return DistanceTo(mask, threshold, true);
}

// ---- resampling -------------------------------------------------------------------------------------------

namespace {

// A Mitchell–Netravali cubic with B = C = 1/3. Its support is |x| < 2; it weighs 8/9 at 0 and has
// slightly negative lobes between 1 and 2, which sharpen a little.
float Mitchell(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (7.0f * x * x * x - 12.0f * x * x + 16.0f / 3.0f) / 6.0f;
    if (x < 2.0f)
        return ((-7.0f / 3.0f) * x * x * x + 12.0f * x * x - 20.0f * x + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

// Holds, for each output pixel, the first source index, the number of taps and their weights. The
// weights sit at a fixed stride, so output o's weights start at o·stride.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // count × max per output
    int stride = 0;
};

// Maps outCount outputs onto the source span [start, start + span). When shrinking (scale > 1) the
// filter widens by scale so every source pixel contributes; when enlarging it keeps its natural
// width of 2. A span of 720 onto 256 outputs gives scale 2.8125, support 5.625 and stride 14.
// Weights are normalised to sum to 1; taps may fall outside the source, and the caller clamps
// them.
Taps MakeTaps(double start, double span, int outCount, int inCount)
{
    Taps taps;
    const double scale = span / outCount;
    const double support = 2.0 * std::max(1.0, scale);
    taps.stride = int(std::ceil(support * 2.0)) + 2;
    taps.first.resize(size_t(outCount));
    taps.count.resize(size_t(outCount));
    taps.weights.assign(size_t(outCount) * size_t(taps.stride), 0.0f);
    for (int o = 0; o < outCount; ++o) {
        // The source coordinate of the output pixel's centre, in pixel-index terms: with start 0
        // and scale 2, output 0 sits at 0.5, halfway between source pixels 0 and 1.
        const double centre = start + (o + 0.5) * scale - 0.5;
        const int lo = int(std::floor(centre - support)) + 1;
        const int hi = int(std::floor(centre + support));
        // The count is capped at stride so one output's weights never spill into the next output's
        // slots.
        const int n = std::min(hi - lo + 1, taps.stride);
        double total = 0.0;
        float *w = &taps.weights[size_t(o) * size_t(taps.stride)];
        for (int k = 0; k < n; ++k) {
            w[k] = Mitchell(float((lo + k - centre) / std::max(1.0, scale)));
            total += w[k];
        }
        for (int k = 0; k < n; ++k)
            w[k] = total != 0.0 ? float(w[k] / total) : 0.0f;
        taps.first[size_t(o)] = lo;
        taps.count[size_t(o)] = n;
        (void)inCount;
    }
    return taps;
}

} // namespace

// Takes the source rectangle (sx, sy, sw, sh), which may be fractional, to a dw×dh plane with
// Mitchell filtering. A horizontal pass fills an intermediate plane of source height, then a
// vertical pass produces the output. Taps beyond the edge read the nearest clamped pixel.
Plane Resample(const Plane &src, double sx, double sy, double sw, double sh, int dw, int dh)
{
    const Taps tx = MakeTaps(sx, sw, dw, src.w);
    const Taps ty = MakeTaps(sy, sh, dh, src.h);
    // Horizontal pass over the source rows the vertical taps reach.
    int rowLo = src.h, rowHi = -1;
    for (int y = 0; y < dh; ++y) {
        rowLo = std::min(rowLo, Clamp(ty.first[size_t(y)], 0, src.h - 1));
        rowHi = std::max(rowHi, Clamp(ty.first[size_t(y)] + ty.count[size_t(y)] - 1, 0, src.h - 1));
    }
    // Only rows rowLo … rowHi of mid are computed, because the vertical pass reads no others.
    Plane mid(dw, src.h);
    ForRows(std::max(0, rowHi - rowLo + 1), [&](int r) {
        const int y = rowLo + r;
        const float *in = src.row(y);
        float *o = mid.row(y);
        for (int x = 0; x < dw; ++x) {
            const float *w = &tx.weights[size_t(x) * size_t(tx.stride)];
            float acc = 0.0f;
            for (int k = 0; k < tx.count[size_t(x)]; ++k)
                acc += w[k] * in[Clamp(tx.first[size_t(x)] + k, 0, src.w - 1)];
            o[x] = acc;
        }
    });
    Plane out(dw, dh);
    // Each output row accumulates whole rows of mid, one tap at a time, so the inner loop runs
    // over contiguous memory.
    ForRows(dh, [&](int y) {
        float *o = out.row(y);
        const float *w = &ty.weights[size_t(y) * size_t(ty.stride)];
        for (int k = 0; k < ty.count[size_t(y)]; ++k) {
            const float *in = mid.row(Clamp(ty.first[size_t(y)] + k, 0, src.h - 1));
            for (int x = 0; x < dw; ++x)
                o[x] += w[k] * in[x];
        }
    });
    return out;
}

// Finds the inclusive box of the pixels strictly above threshold. When no pixel qualifies it
// returns false and leaves x0 = w, y0 = h and x1 = y1 = −1.
bool BoundingBox(const Plane &plane, float threshold, int &x0, int &y0, int &x1, int &y1)
{
    x0 = plane.w;
    y0 = plane.h;
    x1 = -1;
    y1 = -1;
    for (int y = 0; y < plane.h; ++y) {
        const float *r = plane.row(y);
        for (int x = 0; x < plane.w; ++x) {
            if (r[x] > threshold) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    return x1 >= 0;
}

// ---- conversion -------------------------------------------------------------------------------------------

QImage ToGrey(const Plane &grey)
{
    // Writes one byte per pixel, converted by ToByte.
    QImage image(grey.w, grey.h, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.h; ++y) {
        uchar *o = image.scanLine(y);
        const float *g = grey.row(y);
        for (int x = 0; x < grey.w; ++x)
            o[x] = ToByte(g[x]);
    }
    return image;
}

// The output is opaque; its size is taken from r, so g and b must be at least as large.
QImage ToRgb(const Plane &r, const Plane &g, const Plane &b)
{
    QImage image(r.w, r.h, QImage::Format_RGB32);
    for (int y = 0; y < r.h; ++y) {
        auto *o = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float *pr = r.row(y), *pg = g.row(y), *pb = b.row(y);
        for (int x = 0; x < r.w; ++x)
            o[x] = qRgb(ToByte(pr[x]), ToByte(pg[x]), ToByte(pb[x]));
    }
    return image;
}

// Every pixel gets the same colour, with the plane as straight (not premultiplied) alpha; a pixel
// whose alpha byte is 0 is stored as 0, whatever the colour.
QImage ToColourWithAlpha(const Plane &alpha, QRgb colour)
{
    QImage image(alpha.w, alpha.h, QImage::Format_ARGB32);
    for (int y = 0; y < alpha.h; ++y) {
        auto *o = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float *a = alpha.row(y);
        for (int x = 0; x < alpha.w; ++x) {
            const uint8_t value = ToByte(a[x]);
            o[x] = value ? qRgba(qRed(colour), qGreen(colour), qBlue(colour), value) : 0u;
        }
    }
    return image;
}

// The same zeroing of fully transparent pixels as in ToColourWithAlpha; the size is taken from r,
// so the other three planes must be at least as large.
QImage ToRgba(const Plane &r, const Plane &g, const Plane &b, const Plane &a)
{
    QImage image(r.w, r.h, QImage::Format_ARGB32);
    for (int y = 0; y < r.h; ++y) {
        auto *o = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float *pr = r.row(y), *pg = g.row(y), *pb = b.row(y), *pa = a.row(y);
        for (int x = 0; x < r.w; ++x) {
            const uint8_t alpha = ToByte(pa[x]);
            o[x] = alpha ? qRgba(ToByte(pr[x]), ToByte(pg[x]), ToByte(pb[x]), alpha) : 0u;
        }
    }
    return image;
}

} // namespace gen
