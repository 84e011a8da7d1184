#pragma once
// Small helpers the sketch and ink effects share.

#include "engine/EffectDriver.h"
#include "engine/Raster.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sketch {

// Round half to even of a value well inside the int range: the processor's conversion in its default rounding
// mode, without a library call (the walks of Pencil Sketch 3 round several coordinates per step).
inline int RoundInline(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return int(std::nearbyint(v));
#endif
}

inline int Red(quint32 p) { return int((p >> 16) & 255); }
inline int Green(quint32 p) { return int((p >> 8) & 255); }
inline int Blue(quint32 p) { return int(p & 255); }
inline int Alpha(quint32 p) { return int(p >> 24); }
inline quint32 Pack(int a, int r, int g, int b)
{
    return quint32(a) << 24 | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
}
inline quint32 OpaqueGrey(int v)
{
    return 0xFF000000u | quint32(v) * 0x010101u;
}

// The colour bytes of an unpremultiplied pixel scaled by its alpha, rounded: what a premultiplied surface holds.
inline quint32 Premultiply(int a, int r, int g, int b)
{
    if (a >= 255)
        return Pack(255, r, g, b);
    auto scale = [a](int c) { return (c * a + 127) / 255; };
    return Pack(a, scale(r), scale(g), scale(b));
}

// The image itself when it is already a raster in the working format, else a converted copy (the same bytes).
inline QImage WorkingRaster(const QImage &source)
{
    return source.format() == kPixelFormat ? source : MakeRasterCopy(source);
}

// Slider values far outside 0 … 100 are brought into a range where the integer arithmetic cannot overflow;
// every value a slider or a parameter file normally gives passes unchanged.
inline int SaneParameter(int P)
{
    return std::clamp(P, -100000, 100000);
}

// A progress value: the preview service in a preview (also a cancellation point), the progress bar otherwise.
inline void ReportProgress(Surface &Dest, bool Preview, int value)
{
    if (Preview)
        SafeUpdatePreview(&Dest, value);
    else
        SafeUpdateProgress(value);
}

// Sums of a W × H byte map over the (2r + 1) × (2r + 1) square around each pixel of row y, coordinates clamped to
// the nearest edge pixel. columnSums needs W entries and prefix W + 2r + 1; out receives W sums.
inline void ClampedBoxRow(const uint8_t *map, int W, int H, int y, int r, int32_t *columnSums, int32_t *prefix,
                          int32_t *out)
{
    std::fill(columnSums, columnSums + W, 0);
    for (int dy = -r; dy <= r; ++dy) {
        const uint8_t *row = map + size_t(std::clamp(y + dy, 0, H - 1)) * size_t(W);
        for (int x = 0; x < W; ++x)
            columnSums[x] += row[x];
    }
    prefix[0] = 0;
    for (int i = 0; i < W + 2 * r; ++i)
        prefix[i + 1] = prefix[i] + columnSums[std::clamp(i - r, 0, W - 1)];
    for (int x = 0; x < W; ++x)
        out[x] = prefix[x + 2 * r + 1] - prefix[x];
}

} // namespace sketch
