/*
 * Serves a picture scaled to a zoom from two two-slot caches: finished renditions, keyed by the
 * picture's cache key, the exact scale pair and the rectangle they cover, and chains of halved
 * reductions per picture. render() tries find(), and on a miss runs prepare(), then compute(),
 * then store(). prepare() copies what compute() needs into a Job, and compute() reads only that
 * Job. store() puts the level chain and pixels back, evicting the slot with the oldest use stamp
 * from the shared m_clock.
 */
#include "app/core/CanvasRendition.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"
#include "engine/Resample.h"

#include <algorithm>
#include <cmath>

QImage HalveImage(const QImage &image)
{
    if (image.isNull())
        return {};
    // Working in this format lets each pixel be read as one quint32 holding four 8-bit channels.
    const QImage src = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
    const int W = src.width(), H = src.height();
    // Rounded up: a width of 5 gives 3, and the last output column averages source column 4 with
    // itself through the clamp on x1.
    const int w = (W + 1) / 2, h = (H + 1) / 2;
    QImage out(w, h, kPixelFormat);
    uchar *base = out.bits();
    const qsizetype stride = out.bytesPerLine();
    // Each output row is written only by the range that owns it and reads only src, so the ranges
    // need no locking.
    ParallelFor(0, h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto *r0 = reinterpret_cast<const quint32 *>(src.constScanLine(2 * y));
            // For an odd height the last output row reads the final source row twice.
            const auto *r1 = reinterpret_cast<const quint32 *>(src.constScanLine(std::min(2 * y + 1, H - 1)));
            auto *o = reinterpret_cast<quint32 *>(base + y * stride);
            for (int x = 0; x < w; ++x) {
                const int x0 = 2 * x, x1 = std::min(2 * x + 1, W - 1);
                const quint32 p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
                quint32 result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Each byte is summed on its own; the largest sum, 1020, gives (1020 + 2) / 4
                    // = 255, so nothing carries into the next channel.
                    const quint32 sum = ((p[0] >> shift) & 255) + ((p[1] >> shift) & 255) + ((p[2] >> shift) & 255) + ((p[3] >> shift) & 255);
                    // Adding 2 rounds to nearest: a sum of 6 gives 2, and a sum of 5 gives 1.
                    result |= ((sum + 2) / 4) << shift;
                }
                o[x] = result;
            }
        }
    });
    return out;
}

// The use stamps go back to 0, so these slots are the first that store() overwrites; m_clock keeps
// counting.
void CanvasRendition::clear()
{
    for (Entry &e : m_entries)
        e = Entry{};
    for (Chain &c : m_chains)
        c = Chain{};
}

// A hit needs exact equality of both scale factors, but any stored rectangle that contains
// `wanted` serves it; region must point to a writable QRect when a hit is possible.
QImage CanvasRendition::find(const QImage &image, double sx, double sy, const QRect &wanted, QRect *region)
{
    if (image.isNull() || wanted.isEmpty())
        return {};
    for (Entry &e : m_entries)
        if (e.key == image.cacheKey() && e.sx == sx && e.sy == sy && e.region.contains(wanted)) {
            // The stamp is refreshed so that store() evicts the other slot first.
            e.used = ++m_clock;
            *region = e.region;
            return e.pixels;
        }
    return {};
}

CanvasRendition::Job CanvasRendition::prepare(const QImage &image, double sx, double sy, const QRect &wanted) const
{
    if (image.isNull() || wanted.isEmpty() || !(sx > 0) || !(sy > 0))
        return {};
    Job job;
    job.image = image;
    job.sx = sx;
    job.sy = sy;
    // Rounded up, so a width of 1001 at 0.5 gives 501 and the last partial pixel is kept.
    const QRect scaled(0, 0, int(std::ceil(image.width() * sx)), int(std::ceil(image.height() * sy)));
    // A margin of a quarter of the view on each side: short pans need no new rendition.
    const int mx = wanted.width() / 4, my = wanted.height() / 4;
    // For example, wanted (100, 100, 400, 200) gives margins of 100 and 50, so (0, 50, 600, 300)
    // before it is cut to the scaled picture.
    job.region = wanted.adjusted(-mx, -my, mx, my).intersected(scaled);
    for (const Chain &c : m_chains)
        if (c.key == image.cacheKey())
            job.levels = c.levels;
    // With no chain for this picture yet, the list starts with the picture alone.
    if (job.levels.empty())
        job.levels.assign(1, image);
    return job;
}

CanvasRendition::Result CanvasRendition::compute(Job job)
{
    Result result;
    if (job.image.isNull() || job.region.isEmpty())
        return result;
    // Halve while the scale left for the cubic step would stay below one half.
    const double scale = std::min(job.sx, job.sy);
    // For a scale of 0.2: 0.2 < 0.5, so level 1 with factor 0.5; 0.4 < 0.5, so level 2 with factor
    // 0.25; 0.8 stops the loop, so level 2 is drawn at 0.8.
    size_t n = 0;
    double factor = 1.0;
    while (scale / factor < 0.5 && job.levels[n].width() > 1 && job.levels[n].height() > 1) {
        // Levels are appended only past the chain's end, and they travel back in the Result so
        // store() can keep them.
        if (n + 1 == job.levels.size())
            job.levels.push_back(HalveImage(job.levels[n]));
        ++n;
        factor *= 0.5;
    }
    const QImage &from = job.levels[n];
    result.pixels = QImage(job.region.size(), kPixelFormat);
    // Cleared first, so any part the resampler leaves undrawn is transparent.
    result.pixels.fill(0);
    // Level pixels per picture pixel, per axis (a halved odd size is rounded up).
    const double fx = double(from.width()) / job.image.width(), fy = double(from.height()) / job.image.height();
    // The region in scaled-picture coordinates is divided by the scale to get picture pixels, then
    // multiplied by fx or fy to get level pixels.
    const QRectF src(job.region.x() / job.sx * fx, job.region.y() / job.sy * fy, job.region.width() / job.sx * fx,
                     job.region.height() / job.sy * fy);
    DrawImageRectHighQuality(result.pixels, from, src, QRectF(result.pixels.rect()));
    result.key = job.image.cacheKey();
    result.sx = job.sx;
    result.sy = job.sy;
    result.region = job.region;
    result.levels = std::move(job.levels);
    return result;
}

void CanvasRendition::store(Result result)
{
    if (result.pixels.isNull())
        return;
    // The chain for this picture is reused when one exists; otherwise the chain slot with the
    // oldest stamp is taken over and emptied.
    Chain *chain = nullptr;
    for (Chain &c : m_chains)
        if (c.key == result.key)
            chain = &c;
    if (!chain) {
        chain = &m_chains[0];
        for (Chain &c : m_chains)
            if (c.used < chain->used)
                chain = &c;
        chain->key = result.key;
        chain->levels.clear();
    }
    chain->used = ++m_clock;
    // Only a longer list replaces the stored one, so reductions already made are not dropped by a
    // result that needed fewer.
    if (result.levels.size() > chain->levels.size())
        chain->levels = std::move(result.levels);

    // The entry slot with the oldest stamp is overwritten.
    Entry *entry = &m_entries[0];
    for (Entry &e : m_entries)
        if (e.used < entry->used)
            entry = &e;
    *entry = Entry{result.key, result.sx, result.sy, result.region, std::move(result.pixels), ++m_clock};
}

QImage CanvasRendition::render(const QImage &image, double sx, double sy, const QRect &wanted, QRect *region)
{
    QImage found = find(image, sx, sy, wanted, region);
    if (!found.isNull())
        return found;
    Result result = compute(prepare(image, sx, sy, wanted));
    if (result.pixels.isNull())
        return {};
    *region = result.region;
    // The returned image is taken before the result is moved into store().
    QImage pixels = result.pixels;
    store(std::move(result));
    return pixels;
}
