/*
 * Resamples premultiplied ARGB images through an affine map with a separable Mitchell cubic,
 * drawing source-over onto a destination. Every public draw builds a transform and calls DrawCore.
 * DrawCore finds the destination box and clamps taps to the source rectangle's whole pixels. It
 * then takes one of three paths: a plain copy for whole-pixel translations, DrawScaled when the
 * map only scales, or a per-pixel inverse mapping. Each path splits rows over ParallelFor and
 * writes only its own rows.
 */
#include "engine/Resample.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The four taps sit at distances −1, 0, 1, 2 apart, and their weights sum to one: 16/3 ÷ 6 = 8/9
// at x = 0, 1/18 at x = ±1 from either branch, 0 at 2, so 1/18 + 8/9 + 1/18 = 1.
float MitchellWeight(float x)
{
    // (B, C) = (1/3, 1/3): the usual piecewise cubic with its coefficients folded in.
    x = std::fabs(x);
    if (x < 1.0f)
        return ((7.0f * x - 12.0f) * x * x + 16.0f / 3.0f) / 6.0f;
    if (x < 2.0f)
        return (((-7.0f / 3.0f * x + 12.0f) * x - 20.0f) * x + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

namespace {

// The source is premultiplied channels as floats 0 … 255. Each result is rounded and clamped to a
// byte, and colours are capped at the new alpha so the word stays valid premultiplied. With a =
// 255, k = 0 and the source replaces d; with a = 0, d comes back unchanged.
inline quint32 BlendOver(quint32 d, float r, float g, float b, float a)
{
    // Source-over on premultiplied values: dst = src + dst × (1 − srcAlpha).
    const float k = 1.0f - a / 255.0f;
    auto mix = [k](float s, quint32 dv) { return std::clamp(int(std::lrint(s + float(dv) * k)), 0, 255); };
    const int oa = mix(a, d >> 24);
    const int orr = std::min(mix(r, (d >> 16) & 255), oa);
    const int og = std::min(mix(g, (d >> 8) & 255), oa);
    const int ob = std::min(mix(b, d & 255), oa);
    return quint32(oa) << 24 | quint32(orr) << 16 | quint32(og) << 8 | quint32(ob);
}

// Where a destination pixel samples along one axis: the first of four taps, their weights and the edge coverage.
struct AxisTaps {
    int first;
    float weight[4];
    float coverage;
};
struct TapClamp {
    int minX, maxX, minY, maxY;
};
struct EdgeRange {
    double low, high, scale; // the source interval drawn and destination pixels per source unit
};

// u is a source coordinate with pixel centres at i + 0.5. For u = 10.3: f = 9.8, first = 8, t =
// 0.8, so pixels 8 … 11 are weighted at distances 1.8, 0.8, −0.2, −1.2.
AxisTaps TapsAt(double u, const EdgeRange &edge)
{
    AxisTaps taps;
    // The distance to the nearer edge, in destination pixels, plus one half. A sample on the edge
    // gets 0.5, one half a destination pixel inside gets 1, and beyond the edge 0. With scale 2
    // and u = low + 0.1 it is 0.7.
    taps.coverage = float(std::clamp(std::min(u - edge.low, edge.high - u) * edge.scale + 0.5, 0.0, 1.0));
    const double f = u - 0.5;
    taps.first = int(std::floor(f)) - 1;
    const float t = float(f - std::floor(f));
    for (int k = 0; k < 4; ++k)
        taps.weight[k] = MitchellWeight(t - float(k - 1));
    return taps;
}

// cx holds the four columns already clamped; rows are clamped here. Each row is summed across its
// taps, then the row sums are weighted vertically. acc is in the word's byte order B, G, R, A.
inline quint32 CubicSample(const ConstPixelView &in, const AxisTaps &tx, const AxisTaps &ty, const int *cx, const TapClamp &clamp,
                           float coverage, quint32 under)
{
    float acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        const quint32 *row = in.row32(std::clamp(ty.first + j, clamp.minY, clamp.maxY));
        float racc[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const quint32 s = row[cx[k]];
            racc[0] += tx.weight[k] * float(s & 255);
            racc[1] += tx.weight[k] * float((s >> 8) & 255);
            racc[2] += tx.weight[k] * float((s >> 16) & 255);
            racc[3] += tx.weight[k] * float(s >> 24);
        }
        for (int c = 0; c < 4; ++c)
            acc[c] += ty.weight[j] * racc[c];
    }
    // The cubic overshoots: keep the sample a valid premultiplied colour before blending.
    const float a = std::clamp(acc[3], 0.0f, 255.0f);
    const float b = std::clamp(acc[0], 0.0f, a), g = std::clamp(acc[1], 0.0f, a), r = std::clamp(acc[2], 0.0f, a);
    if (a * coverage >= 254.5f) // opaque: nothing of the destination shows through
        return 0xFF000000u | quint32(std::lrint(r)) << 16 | quint32(std::lrint(g)) << 8 | quint32(std::lrint(b));
    // Coverage scales all four premultiplied channels alike, fading the sample toward transparent
    // at edges and under opacity.
    return BlendOver(under, r * coverage, g * coverage, b * coverage, a * coverage);
}

// Axis-aligned scaling: each column's and each row's taps are computed once.
void DrawScaled(uchar *dstBase, qsizetype dstStride, const ConstPixelView &in, const QRect &area, const QTransform &inverse,
                const TapClamp &clamp, const EdgeRange &edgeU, const EdgeRange &edgeV, float opacity,
                const std::function<bool()> &stop)
{
    // With only scale and translation, a column's source x does not depend on y. Column taps and
    // clamped indices are therefore computed once here and read by every thread, and each row's
    // taps once per row.
    std::vector<AxisTaps> columns(size_t(area.width()));
    std::vector<std::array<int, 4>> columnIndex(size_t(area.width()));
    for (int x = area.left(); x <= area.right(); ++x) {
        AxisTaps &taps = columns[size_t(x - area.left())];
        taps = TapsAt(inverse.m11() * (x + 0.5) + inverse.dx(), edgeU);
        for (int k = 0; k < 4; ++k)
            columnIndex[size_t(x - area.left())][size_t(k)] = std::clamp(taps.first + k, clamp.minX, clamp.maxX);
    }
    ParallelFor(area.top(), area.bottom() + 1, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // Returning ends only this thread's range; the others stop at their own next check.
            if (stop && stop())
                return;
            const AxisTaps row = TapsAt(inverse.m22() * (y + 0.5) + inverse.dy(), edgeV);
            if (row.coverage <= 0.0f)
                continue;
            quint32 *d = reinterpret_cast<quint32 *>(dstBase + y * dstStride);
            for (int x = area.left(); x <= area.right(); ++x) {
                const size_t i = size_t(x - area.left());
                const float coverage = columns[i].coverage * row.coverage * opacity;
                if (coverage > 0.0f)
                    d[x] = CubicSample(in, columns[i], row, columnIndex[i].data(), clamp, coverage, d[x]);
            }
        }
    });
}

// Identity or pure translation by whole offsets, so every destination pixel centre lands on a
// source pixel centre.
bool IsIntegerTranslation(const QTransform &t)
{
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

void DrawCore(QImage &dst, const QImage &srcAny, const QRectF &srcRect, const QTransform &transform, float opacity,
              const std::function<bool()> &stop = {})
{
    if (dst.isNull() || srcAny.isNull() || srcRect.isEmpty() || opacity <= 0.0f)
        return;
    if (dst.format() != kPixelFormat)
        dst = dst.convertToFormat(kPixelFormat);
    const QImage src = srcAny.format() == kPixelFormat ? srcAny : srcAny.convertToFormat(kPixelFormat);
    bool invertible = false;
    // A singular transform collapses the source to a line or a point, so nothing is drawn.
    const QTransform inverse = transform.inverted(&invertible);
    if (!invertible)
        return;

    // The mapped source rectangle rounded out to whole pixels bounds every pixel that can get
    // coverage; pixels outside it are never touched.
    const QRect area = transform.mapRect(srcRect).toAlignedRect().intersected(dst.rect());
    if (area.isEmpty())
        return;

    // Sample positions are clamped to the whole pixels of the source rectangle.
    const int minX = std::max(0, int(std::floor(srcRect.left())));
    // A rectangle from 0.5 to 10.5 clamps taps to columns 0 … 10, the last column it reaches into.
    const int maxX = std::min(src.width() - 1, int(std::ceil(srcRect.right())) - 1);
    const int minY = std::max(0, int(std::floor(srcRect.top())));
    const int maxY = std::min(src.height() - 1, int(std::ceil(srcRect.bottom())) - 1);
    if (minX > maxX || minY > maxY)
        return;

    const ConstPixelView in = PeekPixels(src);
    uchar *const dstBase = dst.bits();
    const qsizetype dstStride = dst.bytesPerLine();

    // Destination pixels per source unit along each source axis, for the anti-aliased edges.
    const double scaleU = std::hypot(transform.m11(), transform.m12());
    const double scaleV = std::hypot(transform.m21(), transform.m22());
    const double left = srcRect.left(), right = srcRect.right(), top = srcRect.top(), bottom = srcRect.bottom();

    // Opacity below one or a fractional rectangle needs weighted blending, so either goes to the
    // cubic paths.
    if (IsIntegerTranslation(transform) && srcRect == srcRect.toAlignedRect() && opacity >= 1.0f) {
        // An unscaled draw at whole pixels samples exactly at pixel centres: a plain source-over copy.
        const int dx = int(transform.dx()), dy = int(transform.dy());
        ParallelFor(area.top(), area.bottom() + 1, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                if (stop && stop())
                    return;
                // A source rectangle reaching beyond the source repeats its border, as the cubic path does.
                const quint32 *s = in.row32(std::clamp(y - dy, minY, maxY));
                quint32 *d = reinterpret_cast<quint32 *>(dstBase + y * dstStride);
                for (int x = area.left(); x <= area.right(); ++x) {
                    const quint32 p = s[std::clamp(x - dx, minX, maxX)];
                    const quint32 a = p >> 24;
                    // Opaque pixels are copied, transparent ones skipped; only partial alpha pays
                    // for a blend.
                    if (a == 255)
                        d[x] = p;
                    else if (a != 0)
                        d[x] = BlendOver(d[x], float((p >> 16) & 255), float((p >> 8) & 255), float(p & 255), float(a));
                }
            }
        });
        return;
    }

    const TapClamp clamp{minX, maxX, minY, maxY};
    const EdgeRange edgeU{left, right, scaleU}, edgeV{top, bottom, scaleV};
    if (transform.type() <= QTransform::TxScale) {
        DrawScaled(dstBase, dstStride, in, area, inverse, clamp, edgeU, edgeV, opacity, stop);
        return;
    }
    ParallelFor(area.top(), area.bottom() + 1, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (stop && stop())
                return;
            quint32 *d = reinterpret_cast<quint32 *>(dstBase + y * dstStride);
            for (int x = area.left(); x <= area.right(); ++x) {
                // Each destination pixel centre is mapped back into the source, so rotated or
                // sheared draws compute taps per pixel.
                const QPointF p = inverse.map(QPointF(x + 0.5, y + 0.5));
                const AxisTaps tx = TapsAt(p.x(), edgeU), ty = TapsAt(p.y(), edgeV);
                const float coverage = tx.coverage * ty.coverage * opacity;
                if (coverage <= 0.0f)
                    continue;
                int cx[4];
                for (int k = 0; k < 4; ++k)
                    cx[k] = std::clamp(tx.first + k, minX, maxX);
                d[x] = CubicSample(in, tx, ty, cx, clamp, coverage, d[x]);
            }
        }
    });
}

} // namespace

void DrawImageRectHighQuality(QImage &dst, const QImage &src, const QRectF &srcRect, const QRectF &dstRect, float opacity)
{
    if (srcRect.isEmpty() || dstRect.isEmpty())
        return;
    // QTransform calls apply to points in reverse order: move by −srcRect's origin, scale, then
    // move to dstRect's origin. For srcRect (10, 10, 100, 50) and dstRect (0, 0, 200, 100), (10,
    // 10) maps to (0, 0) and (110, 60) to (200, 100).
    QTransform t;
    t.translate(dstRect.left(), dstRect.top());
    t.scale(dstRect.width() / srcRect.width(), dstRect.height() / srcRect.height());
    t.translate(-srcRect.left(), -srcRect.top());
    DrawCore(dst, src, srcRect, t, opacity);
}

void DrawImageTransformedHighQuality(QImage &dst, const QImage &src, const QTransform &transform, float opacity,
                                     const std::function<bool()> &stop)
{
    DrawCore(dst, src, QRectF(src.rect()), transform, opacity, stop);
}

QImage ScaleImageHighQuality(const QImage &src, int width, int height)
{
    if (src.isNull() || !IsUsableRasterSize(width, height))
        return {};
    // Starting transparent makes source-over leave exactly the sampled pixels, with their edges
    // anti-aliased against transparency.
    QImage out(width, height, kPixelFormat);
    out.fill(0);
    DrawImageRectHighQuality(out, src, QRectF(src.rect()), QRectF(0, 0, width, height));
    return out;
}
