#include "engine/filters/MatrixConvolution.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr int kPad = 2; // the kernel reaches at most two pixels to either side

// 255 / alpha for every alpha byte (0 for 0): premultiplied colour bytes times it give unpremultiplied levels.
struct UnpremultiplyScale {
    float v[256];
    UnpremultiplyScale()
    {
        v[0] = 0;
        for (int a = 1; a < 256; ++a)
            v[a] = 255.0f / float(a);
    }
};
const UnpremultiplyScale kUnpremultiplyScale;

// Input rows as floats, padded by kPad pixels on each side according to the tile mode; colours unpremultiplied
// when asked. A thread keeps the three rows the current output row needs and reuses them for the next row.
class RowCache {
public:
    RowCache(const ConstPixelView &src, TileMode tileMode, bool unpremultiply)
        : m_src(src), m_tileMode(tileMode), m_unpremultiply(unpremultiply)
    {
        for (auto &row : m_rows)
            row.resize(size_t(src.width + 2 * kPad) * 4);
    }

    // Row y of the tiled input (any y).
    const float *row(int y)
    {
        if (m_tileMode == TileMode::Clamp)
            y = std::clamp(y, 0, m_src.height - 1);
        else if (y < 0 || y >= m_src.height)
            y = -1; // the transparent row
        for (int i = 0; i < 3; ++i)
            if (m_keys[i] == y) {
                m_age[i] = ++m_clock;
                return m_rows[i].data();
            }
        const int slot = int(std::min_element(m_age, m_age + 3) - m_age);
        fill(m_rows[slot].data(), y);
        m_keys[slot] = y;
        m_age[slot] = ++m_clock;
        return m_rows[slot].data();
    }

private:
    void fill(float *out, int y) const
    {
        const int W = m_src.width;
        if (y < 0) {
            std::fill(out, out + size_t(W + 2 * kPad) * 4, 0.0f);
            return;
        }
        const quint32 *in = m_src.row32(y);
        float *p = out + kPad * 4;
        for (int x = 0; x < W; ++x, p += 4) {
            const quint32 v = in[x];
            const quint32 a = v >> 24;
            const float s = m_unpremultiply ? kUnpremultiplyScale.v[a] : 1.0f;
            p[0] = float(v & 255) * s;
            p[1] = float((v >> 8) & 255) * s;
            p[2] = float((v >> 16) & 255) * s;
            p[3] = float(a);
        }
        for (int i = 0; i < kPad; ++i) {
            float *left = out + i * 4, *right = out + size_t(kPad + W + i) * 4;
            for (int c = 0; c < 4; ++c) {
                left[c] = m_tileMode == TileMode::Clamp ? out[kPad * 4 + c] : 0.0f;
                right[c] = m_tileMode == TileMode::Clamp ? out[size_t(kPad + W - 1) * 4 + c] : 0.0f;
            }
        }
    }

    ConstPixelView m_src;
    TileMode m_tileMode;
    bool m_unpremultiply;
    std::vector<float> m_rows[3];
    int m_keys[3] = {INT_MIN, INT_MIN, INT_MIN};
    quint64 m_age[3] = {0, 0, 0};
    quint64 m_clock = 0;
};

// v rounded to the nearest level in 0 … 255 (written so that loops of it vectorise).
inline int RoundLevel(float v)
{
    return int(std::clamp(v + 0.5f, 0.0f, 255.5f));
}

// acc[i] += w × p[i] over a row of channels.
VECTOR_CLONES void AddTap(float *__restrict acc, const float *__restrict p, float w, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        acc[i] += w * p[i];
}

VECTOR_CLONES void RoundLevels(const float *__restrict acc, int *__restrict level, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        level[i] = RoundLevel(acc[i]);
}

} // namespace

MatrixConvolution MatrixConvolution::Sharpen(float k, TileMode tileMode, bool convolveAlpha)
{
    MatrixConvolution c;
    c.kernel = {0, -k, 0, -k, 1 + 4 * k, -k, 0, -k, 0};
    c.tileMode = tileMode;
    c.convolveAlpha = convolveAlpha;
    return c;
}

QImage ApplyMatrixConvolution(const QImage &srcAny, const MatrixConvolution &conv)
{
    if (srcAny.isNull())
        return {};
    const QImage src = srcAny.format() == kPixelFormat ? srcAny : srcAny.convertToFormat(kPixelFormat);
    const ConstPixelView in = PeekPixels(src);
    const int W = in.width, H = in.height;
    QImage out(W, H, kPixelFormat);
    if (out.isNull())
        return {};
    uchar *outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();

    const int kx = std::clamp(conv.kernelOffset.x(), 0, 2), ky = std::clamp(conv.kernelOffset.y(), 0, 2);
    float k[9];
    for (int i = 0; i < 9; ++i)
        k[i] = conv.kernel[size_t(i)] * conv.gain;
    const float bias = conv.bias * 255.0f;
    const bool convolveAlpha = conv.convolveAlpha;

    // Rows are independent; each output row is computed the same way whichever thread runs it. The taps are
    // summed over whole rows (each tap adds a shifted input row), which vectorises; zero taps are skipped.
    ParallelFor(0, H, [&](int first, int last) {
        RowCache cache(in, conv.tileMode, !convolveAlpha);
        const size_t n = size_t(W) * 4;
        std::vector<float> accRow(n);
        std::vector<int> levels(n);
        std::vector<float> scales(convolveAlpha ? 0 : n);
        for (int y = first; y < last; ++y) {
            float *__restrict acc = accRow.data();
            std::fill(accRow.begin(), accRow.end(), bias);
            for (int cy = 0; cy < 3; ++cy) {
                const float *row = cache.row(y + cy - ky);
                for (int cx = 0; cx < 3; ++cx) {
                    const float w = k[cy * 3 + cx];
                    if (w == 0)
                        continue;
                    AddTap(acc, row + size_t(kPad + cx - kx) * 4, w, n);
                }
            }
            const quint32 *centre = in.row32(y);
            quint32 *dst = reinterpret_cast<quint32 *>(outBits + y * outStride);
            if (convolveAlpha) {
                const int *level = levels.data();
                RoundLevels(acc, levels.data(), n);
                for (int x = 0; x < W; ++x) {
                    const int *v = level + size_t(x) * 4;
                    const int a = v[3];
                    dst[x] = quint32(a) << 24 | quint32(std::min(v[2], a)) << 16 | quint32(std::min(v[1], a)) << 8 |
                             quint32(std::min(v[0], a));
                }
            } else {
                // Colours limited to 0 … 255 unpremultiplied, then premultiplied by the pixel's own alpha.
                float *__restrict scale = scales.data();
                for (int x = 0; x < W; ++x) {
                    const float s = float(centre[x] >> 24) * (1.0f / 255.0f);
                    scale[4 * x] = scale[4 * x + 1] = scale[4 * x + 2] = scale[4 * x + 3] = s;
                }
                int *__restrict level = levels.data();
                for (size_t i = 0; i < n; ++i)
                    level[i] = int(std::clamp(acc[i], 0.0f, 255.0f) * scale[i] + 0.5f);
                for (int x = 0; x < W; ++x) {
                    const int *v = level + size_t(x) * 4;
                    dst[x] = (centre[x] & 0xFF000000u) | quint32(v[2]) << 16 | quint32(v[1]) << 8 | quint32(v[0]);
                }
            }
        }
    });
    return out;
}
