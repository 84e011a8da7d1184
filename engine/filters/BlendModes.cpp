#include "engine/filters/BlendModes.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"

#include <QRect>
#include <algorithm>

// The standard formulas in their premultiplied form: with source s (alpha sa) and destination d (alpha da), the
// blended colour B is computed directly on s × da and d × sa, which equals sa × da × B(unpremultiplied), and the
// result is s × (1 − da) + d × (1 − sa) + B, alpha sa + da − sa × da.

namespace {

struct Rgb {
    float r, g, b;
};

inline float Lum(const Rgb &c)
{
    return 0.30f * c.r + 0.59f * c.g + 0.11f * c.b;
}
inline float Min3(const Rgb &c)
{
    return std::min(c.r, std::min(c.g, c.b));
}
inline float Max3(const Rgb &c)
{
    return std::max(c.r, std::max(c.g, c.b));
}

inline Rgb SetLum(Rgb c, float l)
{
    const float d = l - Lum(c);
    return {c.r + d, c.g + d, c.b + d};
}

// Maps the smallest channel to 0, the largest to s, the middle one in proportion.
inline Rgb SetSat(Rgb c, float s)
{
    const float mn = Min3(c), sat = Max3(c) - mn;
    if (sat <= 0)
        return {0, 0, 0};
    const float k = s / sat;
    return {(c.r - mn) * k, (c.g - mn) * k, (c.b - mn) * k};
}

// Brings channels back into 0 … a keeping the luminosity.
inline Rgb ClipColor(Rgb c, float a)
{
    const float mn = Min3(c), mx = Max3(c), l = Lum(c);
    auto clip = [&](float v) {
        if (mn < 0 && l - mn != 0)
            v = l + (v - l) * l / (l - mn);
        if (mx > a && mx - l != 0)
            v = l + (v - l) * (a - l) / (mx - l);
        return std::max(v, 0.0f);
    };
    return {clip(c.r), clip(c.g), clip(c.b)};
}

inline Rgb Blend(NonSeparableBlendMode mode, const Rgb &s, float sa, const Rgb &d, float da)
{
    const Rgb sd{s.r * da, s.g * da, s.b * da}; // source scaled by destination alpha
    const Rgb ds{d.r * sa, d.g * sa, d.b * sa}; // destination scaled by source alpha
    Rgb c;
    switch (mode) {
    case NonSeparableBlendMode::Hue:
        c = SetLum(SetSat(sd, (Max3(d) - Min3(d)) * sa), Lum(d) * sa);
        break;
    case NonSeparableBlendMode::Saturation:
        c = SetLum(SetSat(ds, (Max3(s) - Min3(s)) * da), Lum(d) * sa);
        break;
    case NonSeparableBlendMode::Color:
        c = SetLum(sd, Lum(d) * sa);
        break;
    case NonSeparableBlendMode::Luminosity:
        c = SetLum(ds, Lum(s) * da);
        break;
    }
    return ClipColor(c, sa * da);
}

inline int ToByte(float v, int limit)
{
    return std::min(int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f), limit);
}

} // namespace

void DrawImageBlended(QImage &dst, const QImage &srcAny, QPoint at, NonSeparableBlendMode mode, float opacity)
{
    if (dst.isNull() || srcAny.isNull() || dst.format() != kPixelFormat || !(opacity > 0))
        return;
    opacity = std::min(opacity, 1.0f);
    const QImage src = srcAny.format() == kPixelFormat ? srcAny : srcAny.convertToFormat(kPixelFormat);
    const QRect area = QRect(at, src.size()) & dst.rect();
    if (area.isEmpty())
        return;
    const ConstPixelView in = PeekPixels(src);
    uchar *bits = dst.bits();
    const qsizetype stride = dst.bytesPerLine();
    const float k = opacity / 255.0f;
    ParallelFor(area.top(), area.bottom() + 1, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const quint32 *s = in.row32(y - at.y()) + (area.left() - at.x());
            quint32 *d = reinterpret_cast<quint32 *>(bits + y * stride) + area.left();
            for (int x = 0; x < area.width(); ++x) {
                const quint32 sp = s[x];
                if ((sp >> 24) == 0)
                    continue;
                const quint32 dp = d[x];
                const float sa = float(sp >> 24) * k, da = float(dp >> 24) * (1.0f / 255.0f);
                const Rgb sc{float((sp >> 16) & 255) * k, float((sp >> 8) & 255) * k, float(sp & 255) * k};
                const Rgb dc{float((dp >> 16) & 255) * (1.0f / 255.0f), float((dp >> 8) & 255) * (1.0f / 255.0f),
                             float(dp & 255) * (1.0f / 255.0f)};
                const Rgb b = Blend(mode, sc, sa, dc, da);
                const float keepS = 1 - da, keepD = 1 - sa;
                const int a = ToByte(sa + da - sa * da, 255);
                const int r = ToByte(sc.r * keepS + dc.r * keepD + b.r, a);
                const int g = ToByte(sc.g * keepS + dc.g * keepD + b.g, a);
                const int bl = ToByte(sc.b * keepS + dc.b * keepD + b.b, a);
                d[x] = quint32(a) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(bl);
            }
        }
    });
}
