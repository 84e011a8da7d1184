#include "app/core/CanvasRendition.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"
#include "engine/Resample.h"

#include <algorithm>

QImage HalveImage(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage src = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
    const int W = src.width(), H = src.height();
    const int w = (W + 1) / 2, h = (H + 1) / 2;
    QImage out(w, h, kPixelFormat);
    uchar *base = out.bits();
    const qsizetype stride = out.bytesPerLine();
    ParallelFor(0, h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto *r0 = reinterpret_cast<const quint32 *>(src.constScanLine(2 * y));
            const auto *r1 = reinterpret_cast<const quint32 *>(src.constScanLine(std::min(2 * y + 1, H - 1)));
            auto *o = reinterpret_cast<quint32 *>(base + y * stride);
            for (int x = 0; x < w; ++x) {
                const int x0 = 2 * x, x1 = std::min(2 * x + 1, W - 1);
                const quint32 p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
                quint32 result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const quint32 sum = ((p[0] >> shift) & 255) + ((p[1] >> shift) & 255) + ((p[2] >> shift) & 255) + ((p[3] >> shift) & 255);
                    result |= ((sum + 2) / 4) << shift;
                }
                o[x] = result;
            }
        }
    });
    return out;
}

void CanvasRendition::clear()
{
    for (Entry &e : m_entries)
        e = Entry{};
    for (Chain &c : m_chains)
        c = Chain{};
}

const QImage &CanvasRendition::level(const QImage &image, double scale, double *levelScale)
{
    Chain *chain = nullptr;
    for (Chain &c : m_chains)
        if (c.key == image.cacheKey())
            chain = &c;
    if (!chain) {
        chain = &m_chains[0];
        for (Chain &c : m_chains)
            if (c.used < chain->used)
                chain = &c;
        chain->key = image.cacheKey();
        chain->levels.assign(1, image);
    }
    chain->used = ++m_clock;
    // Halve while the scale left for the cubic step would stay below one half.
    size_t n = 0;
    double factor = 1.0;
    while (scale / factor < 0.5 && chain->levels[n].width() > 1 && chain->levels[n].height() > 1) {
        if (n + 1 == chain->levels.size())
            chain->levels.push_back(HalveImage(chain->levels[n]));
        ++n;
        factor *= 0.5;
    }
    *levelScale = factor;
    return chain->levels[n];
}

QImage CanvasRendition::render(const QImage &image, double sx, double sy, const QRect &wanted, QRect *region)
{
    if (image.isNull() || wanted.isEmpty() || !(sx > 0) || !(sy > 0))
        return {};
    for (Entry &e : m_entries)
        if (e.key == image.cacheKey() && e.sx == sx && e.sy == sy && e.region.contains(wanted)) {
            e.used = ++m_clock;
            *region = e.region;
            return e.pixels;
        }
    Entry *entry = &m_entries[0];
    for (Entry &e : m_entries)
        if (e.used < entry->used)
            entry = &e;
    const QRect scaled(0, 0, int(std::ceil(image.width() * sx)), int(std::ceil(image.height() * sy)));
    // A margin of a quarter of the view on each side: short pans need no new rendition.
    const int mx = wanted.width() / 4, my = wanted.height() / 4;
    entry->region = wanted.adjusted(-mx, -my, mx, my).intersected(scaled);
    entry->key = image.cacheKey();
    entry->sx = sx;
    entry->sy = sy;
    entry->used = ++m_clock;
    entry->pixels = QImage(entry->region.size(), kPixelFormat);
    entry->pixels.fill(0);
    double factor = 1.0;
    const QImage &from = level(image, std::min(sx, sy), &factor);
    // Level pixels per picture pixel, per axis (a halved odd size is rounded up).
    const double fx = double(from.width()) / image.width(), fy = double(from.height()) / image.height();
    const QRectF src(entry->region.x() / sx * fx, entry->region.y() / sy * fy, entry->region.width() / sx * fx,
                     entry->region.height() / sy * fy);
    DrawImageRectHighQuality(entry->pixels, from, src, QRectF(entry->pixels.rect()));
    *region = entry->region;
    return entry->pixels;
}
