/*
 * Filters premultiplied ARGB32 pixels in one of three ways: a colour matrix on unpremultiplied
 * channels, a source-in fill with a colour, or a channel-by-channel modulate with a colour.
 * ColourFilter holds the kind and its parameter. ApplyColourFilter and ApplyColourFilterInPlace
 * convert to kPixelFormat, build one RowMapper, and MapImage runs it over rows split across
 * threads by ParallelFor. The blend kinds read 256-entry tables the mapper fills once in its
 * constructor, while apply() works out single pixels with the same helper functions.
 */
#include "engine/filters/ColourFilter.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"
#include "engine/VectorClones.h"

#include <algorithm>

namespace {

inline quint32 Pack(int a, int r, int g, int b)
{
    // Each argument must already lie in 0 … 255; a larger value would spill into the neighbouring
    // byte, so every caller clamps or scales first.
    return quint32(a) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
}

inline int RoundUnit(float v) // v ≥ 0
{
    // Truncating after adding one half rounds to nearest only because v is never negative: 2.5
    // gives 3, 2.49 gives 2.
    return int(v + 0.5f);
}

// The colour premultiplied, channels on the 0 … 255 scale: blue, green, red, alpha.
std::array<float, 4> PremultipliedChannels(QRgb colour)
{
    const float a = float(qAlpha(colour)) / 255.0f;
    // For example, 0x80FF0000 gives a ≈ 0.502 and the channels {0, 0, 128, 128}.
    return {float(qBlue(colour)) * a, float(qGreen(colour)) * a, float(qRed(colour)) * a, float(qAlpha(colour))};
}

// 1 / alpha for every alpha byte (0 for 0), to unpremultiply without a division per pixel.
struct InverseAlpha {
    float v[256];
    InverseAlpha()
    {
        // A fully transparent pixel unpremultiplies to black instead of dividing by zero.
        v[0] = 0;
        for (int a = 1; a < 256; ++a)
            v[a] = 1.0f / float(a);
    }
};
const InverseAlpha kInverseAlpha;

inline quint32 MatrixPixel(const ColourMatrix &cm, quint32 p)
{
    const int A = int(p >> 24);
    const float inv = kInverseAlpha.v[A];
    // Multiplying a premultiplied byte by 1/A gives the unpremultiplied channel on 0 … 1: 64 at
    // alpha 128 gives 0.5.
    const float b = float(p & 255) * inv, g = float((p >> 8) & 255) * inv, r = float((p >> 16) & 255) * inv;
    const float a = float(A) * (1.0f / 255.0f);
    const float *m = cm.m.data();
    // Five matrix entries per output channel, the fifth a constant; each result is clamped before
    // premultiplying.
    const float r2 = std::clamp(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4], 0.0f, 1.0f);
    const float g2 = std::clamp(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9], 0.0f, 1.0f);
    const float b2 = std::clamp(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14], 0.0f, 1.0f);
    const float a2 = std::clamp(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19], 0.0f, 1.0f);
    // The clamped colours are premultiplied by the new alpha on the 0 … 255 scale, so no rounded
    // channel exceeds the rounded alpha or 255.
    const float scale = a2 * 255.0f;
    return Pack(RoundUnit(scale), RoundUnit(r2 * scale), RoundUnit(g2 * scale), RoundUnit(b2 * scale));
}

inline quint32 SourceInPixel(const std::array<float, 4> &colour, int alpha)
{
    // Opaque red on a pixel of alpha 51 gives s = 0.2 and 0x33330000.
    const float s = float(alpha) / 255.0f;
    return Pack(RoundUnit(colour[3] * s), RoundUnit(colour[2] * s), RoundUnit(colour[1] * s), RoundUnit(colour[0] * s));
}

inline int ModulateChannel(float colourChannel, int channel)
{
    // Product of two 0 … 255 values rescaled to 0 … 255: 255 and 128 give 128.
    return RoundUnit(colourChannel * float(channel) / 255.0f);
}

// Maps pixels of one row; the blend filters through tables built once per image.
class RowMapper {
public:
    RowMapper(ColourFilter::Kind kind, const ColourMatrix &matrix, QRgb colour) : m_kind(kind), m_matrix(matrix)
    {
        const auto c = PremultipliedChannels(colour);
        // Only the table for this kind is filled; the other stays zero and is never read.
        if (kind == ColourFilter::Kind::BlendSourceIn)
            for (int a = 0; a < 256; ++a)
                m_byAlpha[a] = SourceInPixel(c, a);
        if (kind == ColourFilter::Kind::BlendModulate)
            for (int ch = 0; ch < 4; ++ch)
                for (int v = 0; v < 256; ++v)
                    m_byChannel[ch][v] = uchar(ModulateChannel(c[size_t(ch)], v));
    }

    void map(const quint32 *in, quint32 *out, int n) const
    {
        switch (m_kind) {
        case ColourFilter::Kind::Matrix:
            // Chunks of at most 64 pixels fit mapMatrixChunk's stack arrays; the last takes the
            // remainder, so n = 150 runs as 64, 64 and 22.
            for (int x = 0; x < n; x += kChunk)
                mapMatrixChunk(in + x, out + x, std::min(kChunk, n - x));
            break;
        case ColourFilter::Kind::BlendSourceIn:
            for (int x = 0; x < n; ++x)
                out[x] = m_byAlpha[in[x] >> 24];
            break;
        case ColourFilter::Kind::BlendModulate:
            for (int x = 0; x < n; ++x) {
                const quint32 p = in[x];
                // Each byte indexes its own channel's table (3 alpha, 2 red, 1 green, 0 blue), the
                // order of PremultipliedChannels.
                out[x] = quint32(m_byChannel[3][p >> 24]) << 24 | quint32(m_byChannel[2][(p >> 16) & 255]) << 16 |
                         quint32(m_byChannel[1][(p >> 8) & 255]) << 8 | quint32(m_byChannel[0][p & 255]);
            }
            break;
        }
    }

private:
    static constexpr int kChunk = 64;

    // The matrix on a chunk of pixels, channel by channel so that the arithmetic vectorises across pixels. The
    // same operations as MatrixPixel, in the same order, so single pixels and images agree.
    VECTOR_CLONES void mapMatrixChunk(const quint32 *in, quint32 *out, int n) const
    {
        float r[kChunk], g[kChunk], b[kChunk], a[kChunk];
        for (int i = 0; i < n; ++i) {
            const quint32 p = in[i];
            const int A = int(p >> 24);
            const float inv = kInverseAlpha.v[A];
            b[i] = float(p & 255) * inv;
            g[i] = float((p >> 8) & 255) * inv;
            r[i] = float((p >> 16) & 255) * inv;
            a[i] = float(A) * (1.0f / 255.0f);
        }
        const float *m = m_matrix.m.data();
        int oa[kChunk], orr[kChunk], og[kChunk], ob[kChunk];
        for (int i = 0; i < n; ++i) {
            const float r2 = std::clamp(m[0] * r[i] + m[1] * g[i] + m[2] * b[i] + m[3] * a[i] + m[4], 0.0f, 1.0f);
            const float g2 = std::clamp(m[5] * r[i] + m[6] * g[i] + m[7] * b[i] + m[8] * a[i] + m[9], 0.0f, 1.0f);
            const float b2 = std::clamp(m[10] * r[i] + m[11] * g[i] + m[12] * b[i] + m[13] * a[i] + m[14], 0.0f, 1.0f);
            const float a2 = std::clamp(m[15] * r[i] + m[16] * g[i] + m[17] * b[i] + m[18] * a[i] + m[19], 0.0f, 1.0f);
            const float scale = a2 * 255.0f;
            // RoundUnit written out, so the rounding matches MatrixPixel exactly.
            oa[i] = int(scale + 0.5f);
            orr[i] = int(r2 * scale + 0.5f);
            og[i] = int(g2 * scale + 0.5f);
            ob[i] = int(b2 * scale + 0.5f);
        }
        for (int i = 0; i < n; ++i)
            out[i] = Pack(oa[i], orr[i], og[i], ob[i]);
    }

    ColourFilter::Kind m_kind;
    ColourMatrix m_matrix;
    quint32 m_byAlpha[256] = {};
    uchar m_byChannel[4][256] = {};
};

void MapImage(const ConstPixelView &in, uchar *outBits, qsizetype outStride, const RowMapper &mapper)
{
    // Each output row is computed only from the same row of in, and map reads a pixel before
    // writing its slot, so in and out may be one buffer.
    ParallelFor(0, in.height, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            mapper.map(in.row32(y), reinterpret_cast<quint32 *>(outBits + y * outStride), in.width);
    });
}

} // namespace

ColourMatrix ColourMatrix::Saturation(float s)
{
    // Every colour row sums to 1 for any s (0.213 + 0.715 + 0.072 = 1), so greys stay grey; s = 0
    // gives all three rows the luminance, s = 1 the identity.
    const float R = 0.213f * (1 - s), G = 0.715f * (1 - s), B = 0.072f * (1 - s);
    ColourMatrix cm;
    cm.m = {R + s, G, B, 0, 0, //
            R, G + s, B, 0, 0, //
            R, G, B + s, 0, 0, //
            0, 0, 0, 1, 0};
    return cm;
}

ColourMatrix ColourMatrix::then(const ColourMatrix &next) const
{
    // As 5 × 5 affine matrices (last row 0 0 0 0 1): result = next × this.
    ColourMatrix out;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col) {
            // The constant column collects next's constant plus next's weights applied to this
            // matrix's constants.
            float v = col == 4 ? next.m[size_t(row * 5 + 4)] : 0.0f;
            for (int k = 0; k < 4; ++k)
                v += next.m[size_t(row * 5 + k)] * m[size_t(k * 5 + col)];
            out.m[size_t(row * 5 + col)] = v;
        }
    return out;
}

ColourFilter ColourFilter::Matrix(const ColourMatrix &matrix)
{
    ColourFilter f;
    f.m_kind = Kind::Matrix;
    f.m_matrix = matrix;
    return f;
}

ColourFilter ColourFilter::BlendSourceIn(QRgb colour)
{
    ColourFilter f;
    f.m_kind = Kind::BlendSourceIn;
    f.m_colour = colour;
    return f;
}

ColourFilter ColourFilter::BlendModulate(QRgb colour)
{
    ColourFilter f;
    f.m_kind = Kind::BlendModulate;
    f.m_colour = colour;
    return f;
}

QRgb ColourFilter::apply(QRgb p) const
{
    const auto c = PremultipliedChannels(m_colour);
    switch (m_kind) {
    case Kind::Matrix:
        return MatrixPixel(m_matrix, p);
    case Kind::BlendSourceIn:
        return SourceInPixel(c, qAlpha(p));
    case Kind::BlendModulate:
        return Pack(ModulateChannel(c[3], qAlpha(p)), ModulateChannel(c[2], qRed(p)), ModulateChannel(c[1], qGreen(p)),
                    ModulateChannel(c[0], qBlue(p)));
    }
    // Reached only if m_kind holds none of the listed kinds; the pixel is returned unchanged.
    return p;
}

QImage ApplyColourFilter(const QImage &imageAny, const ColourFilter &filter)
{
    if (imageAny.isNull())
        return {};
    // The caller's image is never modified; it is used as is when already in kPixelFormat.
    const QImage image = imageAny.format() == kPixelFormat ? imageAny : imageAny.convertToFormat(kPixelFormat);
    QImage out(image.size(), kPixelFormat);
    // A failed allocation gives a null result rather than a partly filled one.
    if (out.isNull())
        return {};
    const RowMapper mapper(filter.kind(), filter.matrix(), filter.colour());
    MapImage(PeekPixels(image), out.bits(), out.bytesPerLine(), mapper);
    return out;
}

void ApplyColourFilterInPlace(QImage &image, const ColourFilter &filter)
{
    if (image.isNull())
        return;
    if (image.format() != kPixelFormat)
        image = image.convertToFormat(kPixelFormat);
    uchar *bits = image.bits(); // detaches a shared image first
    // The view reads the same bits MapImage writes, so the filter runs in place row by row.
    const ConstPixelView view{bits, image.bytesPerLine(), image.width(), image.height()};
    const RowMapper mapper(filter.kind(), filter.matrix(), filter.colour());
    MapImage(view, bits, image.bytesPerLine(), mapper);
}
