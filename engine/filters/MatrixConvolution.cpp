#include "engine/filters/MatrixConvolution.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr int kPad = 2; // the kernel reaches at most two pixels to either side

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
            const float a = float(v >> 24);
            float b = float(v & 255), g = float((v >> 8) & 255), r = float((v >> 16) & 255);
            if (m_unpremultiply && a < 255) {
                const float s = a > 0 ? 255.0f / a : 0.0f;
                b *= s, g *= s, r *= s;
            }
            p[0] = b, p[1] = g, p[2] = r, p[3] = a;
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

inline int RoundLevel(float v, float limit)
{
    return int(std::clamp(v, 0.0f, limit) + 0.5f);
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

    // Rows are independent; each output row is computed the same way whichever thread runs it.
    ParallelFor(0, H, [&](int first, int last) {
        RowCache cache(in, conv.tileMode, !convolveAlpha);
        for (int y = first; y < last; ++y) {
            const float *rows[3];
            for (int cy = 0; cy < 3; ++cy)
                rows[cy] = cache.row(y + cy - ky);
            const quint32 *centre = in.row32(y);
            quint32 *dst = reinterpret_cast<quint32 *>(outBits + y * outStride);
            for (int x = 0; x < W; ++x) {
                float acc[4] = {0, 0, 0, 0};
                for (int cy = 0; cy < 3; ++cy) {
                    const float *p = rows[cy] + size_t(x + kPad - kx) * 4;
                    for (int cx = 0; cx < 3; ++cx) {
                        const float w = k[cy * 3 + cx];
                        for (int c = 0; c < 4; ++c)
                            acc[c] += w * p[cx * 4 + c];
                    }
                }
                int a, r, g, b;
                if (convolveAlpha) {
                    a = RoundLevel(acc[3] + bias, 255.0f);
                    b = std::min(RoundLevel(acc[0] + bias, 255.0f), a);
                    g = std::min(RoundLevel(acc[1] + bias, 255.0f), a);
                    r = std::min(RoundLevel(acc[2] + bias, 255.0f), a);
                } else {
                    a = int(centre[x] >> 24);
                    const float s = float(a) / 255.0f;
                    b = RoundLevel(std::clamp(acc[0] + bias, 0.0f, 255.0f) * s, 255.0f);
                    g = RoundLevel(std::clamp(acc[1] + bias, 0.0f, 255.0f) * s, 255.0f);
                    r = RoundLevel(std::clamp(acc[2] + bias, 0.0f, 255.0f) * s, 255.0f);
                }
                dst[x] = quint32(a) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
            }
        }
    });
    return out;
}
