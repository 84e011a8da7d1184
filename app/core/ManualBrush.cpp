/*
 * Builds the brush tip as a white disc and resamples it once per tip and zoom into a one-byte
 * coverage raster. TStrokeMask stamps that coverage into a live stroke raster, which commitStroke
 * folds into the committed mask; painted rectangles are tracked so clearing, committing and bounds
 * scanning touch only those areas. After a stroke, ManualBrushRegion grows the mask's bounds into
 * the area the effect runs on, and BlendThroughMask lays the effect over the document image,
 * weighted by coverage and opacity. StartManualBrushRun runs this on a worker and hands the result
 * back on the user-interface thread, where it can still be dropped.
 */
#include "app/core/ManualBrush.h"

#include "app/core/Document.h"
#include "app/core/TextureOverlay.h"
#include "engine/EffectDriver.h"
#include "engine/EffectTypes.h"
#include "engine/Numbers.h"
#include "engine/ParallelFor.h"
#include "engine/Raster.h"
#include "engine/Resample.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// x / 255 rounded to nearest, for 0 ≤ x ≤ 255 × 255.
inline uint32_t Div255(uint32_t x)
{
    // Adding 128 rounds, and adding x >> 8 makes the shift by 8 act like a division by 255. For
    // example, x = 65025 becomes 65153, and (65153 + 254) >> 8 = 255; x = 128 gives (256 + 1) >> 8
    // = 1.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Source-over of coverage bytes: d = s + d × (255 − s) / 255, over rect of both rasters (same size).
void BlendCoverage(QImage &dst, const QImage &src, QPoint srcAt, const QRect &rect)
{
    // rect is in dst coordinates and must also lie inside src placed at srcAt. For example, a =
    // 128 over d = 100 gives 128 + Div255(12700) = 128 + 50 = 178.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        uchar *d = dst.scanLine(y) + rect.left();
        const uchar *s = src.constScanLine(y - srcAt.y()) + (rect.left() - srcAt.x());
        for (int x = 0; x < rect.width(); ++x) {
            const uint32_t a = s[x];
            if (a == 0)
                continue;
            d[x] = uchar(a + Div255(d[x] * (255 - a)));
        }
    }
}

void ClearRect(QImage &image, const QRect &rect)
{
    // Cutting to the image lets null or stale rectangles clear nothing instead of writing out of
    // bounds.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(image.scanLine(y) + r.left(), 0, size_t(r.width()));
}

} // namespace

QImage BuildStampImage(float brushSize, float softness)
{
    // The 2 extra pixels leave room for the antialiased rim. For example, brushSize 10 gives S =
    // 12, centre (6, 6) and radius 5. Size 0 gives a blank 2 × 2 tip, returned before painting
    // because r is 0.
    const int S = std::max(2, RoundHalfEven(double(brushSize)) + 2);
    QImage stamp(S, S, kPixelFormat);
    if (stamp.isNull())
        return {};
    stamp.fill(0);
    const QPointF c(S / 2.0, S / 2.0);
    const double r = double(brushSize) / 2.0;
    if (r <= 0)
        return stamp;
    QPainter painter(&stamp);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (softness > 0.01f) {
        QRadialGradient gradient(c, r);
        // The middle stop is where the fade begins. Softness 0.3 keeps full alpha out to 0.7 of
        // the radius; softness 1 or more clamps it to 0, so the fade starts at the centre.
        gradient.setStops({{0.0, QColor(255, 255, 255, 255)},
                           {std::max(0.0, 1.0 - double(softness)), QColor(255, 255, 255, 255)},
                           {1.0, QColor(255, 255, 255, 0)}});
        painter.setBrush(gradient);
    } else {
        painter.setBrush(Qt::white);
    }
    painter.drawEllipse(c, r, r);
    return stamp;
}

TImageStamp ResampleStamp(const QImage &stamp, double zoom)
{
    TImageStamp result;
    // A null tip or a zoom that is zero, negative or NaN yields null coverage, and stampRect then
    // refuses every stamp.
    if (stamp.isNull() || !(zoom > 0))
        return result;
    // side is the tip's size in image pixels, with one pixel of margin on each side. For example,
    // a 12-pixel tip at zoom 2 gives side 6, n = 8, at = 1, center 4 and halfSide 3.
    const double side = stamp.width() / zoom;
    const int n = int(std::ceil(side)) + 2;
    if (!IsUsableRasterSize(n, n))
        return result;
    QImage drawn(n, n, kPixelFormat);
    if (drawn.isNull())
        return result;
    drawn.fill(0);
    const double at = (n - side) / 2.0;
    DrawImageRectHighQuality(drawn, stamp, QRectF(stamp.rect()), QRectF(at, at, side, side));
    QImage coverage(n, n, QImage::Format_Alpha8);
    if (coverage.isNull())
        return result;
    // The tip is white, so alpha alone carries the coverage.
    for (int y = 0; y < n; ++y) {
        const QRgb *s = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        uchar *d = coverage.scanLine(y);
        for (int x = 0; x < n; ++x)
            d[x] = uchar(qAlpha(s[x]));
    }
    result.coverage = coverage;
    result.center = n / 2.0;
    result.halfSide = side / 2.0;
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// TStrokeMask

bool TStrokeMask::reset(int w, int h)
{
    // With the same size, the rasters are kept and only the painted rectangles are cleared.
    // Otherwise, everything is dropped first, so a failed allocation leaves null rasters on which
    // stamping paints nothing.
    if (!m_live.isNull() && m_live.size() == QSize(w, h)) {
        clear();
        return true;
    }
    m_live = QImage();
    m_mask = QImage();
    m_livePainted = m_maskPainted = QRect();
    m_hasLastStamp = false;
    if (!IsUsableRasterSize(w, h))
        return false;
    QImage live(w, h, QImage::Format_Alpha8), mask(w, h, QImage::Format_Alpha8);
    if (live.isNull() || mask.isNull())
        return false;
    live.fill(0);
    mask.fill(0);
    m_live = std::move(live);
    m_mask = std::move(mask);
    return true;
}

void TStrokeMask::clear()
{
    ClearRect(m_live, m_livePainted);
    ClearRect(m_mask, m_maskPainted);
    m_livePainted = m_maskPainted = QRect();
    m_hasLastStamp = false;
}

void TStrokeMask::setMapping(double zoom, QPointF pan)
{
    // A zoom that is not positive is ignored, and the previous mapping stays. Only a zoom change
    // makes the tip stale, because pan only shifts where stamps land.
    if (!(zoom > 0))
        return;
    if (zoom != m_zoom)
        m_imageStampStale = true;
    m_zoom = zoom;
    m_pan = pan;
}

void TStrokeMask::setStamp(const QImage &stamp, float brushSize)
{
    m_stamp = stamp;
    m_brushSize = brushSize;
    m_imageStampStale = true;
}

// Resampled at the first stamp after a change, so dragging the size slider costs nothing per step.
void TStrokeMask::ensureImageStamp()
{
    if (!m_imageStampStale)
        return;
    m_imageStamp = ResampleStamp(m_stamp, m_zoom);
    m_imageStampStale = false;
}

QRect TStrokeMask::stampRect(QPointF point, QPoint *topLeft) const
{
    if (m_live.isNull() || m_imageStamp.coverage.isNull())
        return {};
    // The centre is rejected when it lies more than halfSide outside the image. For example, zoom
    // 2, pan (10, 10) and point (30, 50) give image point (10, 20); with center 4 the top-left is
    // (6, 16).
    const QPointF i = (point - m_pan) / m_zoom;
    const double g = m_imageStamp.halfSide;
    if (i.x() < -g || i.y() < -g || i.x() > m_live.width() + g || i.y() > m_live.height() + g)
        return {};
    const QPoint at(int(std::lround(i.x() - m_imageStamp.center)), int(std::lround(i.y() - m_imageStamp.center)));
    *topLeft = at;
    return QRect(at, m_imageStamp.coverage.size()).intersected(m_live.rect());
}

QRect TStrokeMask::stamp(QPointF point)
{
    // The resampled tip is refreshed here, so a new size or zoom takes effect at the next stamp.
    ensureImageStamp();
    QPoint at;
    const QRect rect = stampRect(point, &at);
    if (rect.isEmpty())
        return {};
    BlendCoverage(m_live, m_imageStamp.coverage, at, rect);
    // The union grows the area that clear and commitStroke later visit.
    m_livePainted |= rect;
    return rect;
}

bool TStrokeMask::stampAt(QPointF point)
{
    return !stamp(point).isEmpty();
}

QRect TStrokeMask::beginStroke(QPointF point)
{
    // Any live stroke that was never committed is wiped. m_last is set even when the press lands
    // outside the image, so a following drag still starts from it.
    ClearRect(m_live, m_livePainted);
    m_livePainted = QRect();
    const QRect painted = stamp(point);
    m_last = point;
    m_hasLastStamp = true;
    return painted;
}

QRect TStrokeMask::strokeTo(QPointF point)
{
    if (!m_hasLastStamp) {
        m_last = point;
        m_hasLastStamp = true;
        return stamp(point);
    }
    const QPointF delta = point - m_last;
    const double d = std::hypot(delta.x(), delta.y());
    // Spacing is 20 % of the brush size, but at least 1 pixel. Moves shorter than that return
    // empty and leave m_last unchanged, so small moves add up. With brush 50, s = 10 and d = 35
    // give n = 3 stamps, about 11.7 apart, the last one exactly at point.
    const double s = std::max(1.0, double(m_brushSize) * 0.2);
    if (d < s)
        return {};
    const int n = std::max(1, int(d / s));
    QRect painted;
    for (int k = 1; k <= n; ++k)
        painted |= stamp(m_last + delta * (double(k) / n));
    m_last = point;
    return painted;
}

void TStrokeMask::commitStroke()
{
    // The live raster is the source at offset (0, 0), since both rasters share one size. Its
    // painted area is then cleared, so the next stroke starts blank.
    if (!m_livePainted.isEmpty()) {
        BlendCoverage(m_mask, m_live, QPoint(0, 0), m_livePainted);
        m_maskPainted |= m_livePainted;
        ClearRect(m_live, m_livePainted);
    }
    m_livePainted = QRect();
    m_hasLastStamp = false;
}

QRect TStrokeMask::maskBounds() const
{
    // Only the committed painted rectangle is scanned. If a row has a nonzero first byte, the
    // right-hand scan must stop at or before it, so it needs no bound. Rows ascend, so the last
    // row found is maxY.
    const QRect r = m_maskPainted.intersected(m_mask.rect());
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar *row = m_mask.constScanLine(y);
        int first = r.left();
        while (first <= r.right() && row[first] == 0)
            ++first;
        if (first > r.right())
            continue;
        int last = r.right();
        while (row[last] == 0)
            --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = y;
    }
    if (maxX < 0)
        return {};
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

QImage TStrokeMask::maskCopy(const QRect &rect) const
{
    // An empty intersection returns a null image rather than an empty copy.
    const QRect r = rect.intersected(m_mask.rect());
    if (r.isEmpty())
        return {};
    return m_mask.copy(r);
}

// ---------------------------------------------------------------------------------------------------------------

QRect ManualBrushRegion(const QRect &maskBounds, QSize source)
{
    const int Sw = source.width(), Sh = source.height();
    const QRect cut = maskBounds.intersected(QRect(0, 0, Sw, Sh));
    if (cut.isEmpty())
        return {};
    // For example, a 1000 × 800 source with bounds (100, 100, 50, 50) grows by 14 and 12. That
    // gives x0 = 86, y0 = 88, w = min(914, 78) = 78 and h = min(712, 74) = 74. Near the source's
    // edges, x0 and y0 are clamped to 0 and the width and height to the source.
    const double growX = Sw * 0.01 + 4, growY = Sh * 0.01 + 4;
    const double left = cut.left() - growX, top = cut.top() - growY;
    const double right = cut.left() + cut.width() + growX, bottom = cut.top() + cut.height() + growY;
    const int x0 = std::max(0, int(std::floor(left))), y0 = std::max(0, int(std::floor(top)));
    const int w = std::min(Sw - x0, int(std::ceil(right)) - x0), h = std::min(Sh - y0, int(std::ceil(bottom)) - y0);
    if (w <= 0 || h <= 0)
        return {};
    return QRect(x0, y0, w, h);
}

QImage BlendThroughMask(const QImage &base, const QImage &effect, const QImage &mask, const QRect &region, float opacity)
{
    // The copy is returned unchanged when sizes or formats do not match, so a caller always gets
    // base's content.
    QImage result = MakeRasterCopy(base);
    if (result.isNull())
        return {};
    const QRect r = region.intersected(result.rect());
    if (r.isEmpty() || effect.size() != region.size() || mask.size() != region.size() ||
        mask.format() != QImage::Format_Alpha8)
        return result;
    const QImage fx = InPixelFormat(effect);
    // For example, opacity 0.5 gives 127.5, which rounds half-even to A = 128.
    const uint32_t A = uint32_t(std::clamp(RoundHalfEven(double(opacity) * 255.0), 0, 255));
    uchar *const bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    // Each worker writes only its own rows. The pointer and stride are taken once outside the loop
    // and shared by all workers.
    ParallelFor(r.top(), r.bottom() + 1, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            QRgb *d = reinterpret_cast<QRgb *>(bits + y * stride) + r.left();
            // Effect and mask are indexed relative to region, since r may be smaller than region
            // where region extends past base.
            const QRgb *e = reinterpret_cast<const QRgb *>(fx.constScanLine(y - region.top())) + (r.left() - region.left());
            const uchar *m = mask.constScanLine(y - region.top()) + (r.left() - region.left());
            for (int x = 0; x < r.width(); ++x) {
                // w = coverage × opacity. Full coverage at A = 128 gives w = 128, and zero weight
                // leaves the pixel as base.
                const uint32_t w = Div255(m[x] * A);
                if (w == 0)
                    continue;
                const QRgb s = e[x], t = d[x];
                // Every effect channel is scaled by w, then source-over keeps t × (255 − sa); this
                // is source-over on premultiplied channels.
                const uint32_t sa = Div255(qAlpha(s) * w), sr = Div255(qRed(s) * w), sg = Div255(qGreen(s) * w),
                               sb = Div255(qBlue(s) * w);
                const uint32_t keep = 255 - sa;
                d[x] = qRgba(int(sr + Div255(qRed(t) * keep)), int(sg + Div255(qGreen(t) * keep)),
                             int(sb + Div255(qBlue(t) * keep)), int(sa + Div255(qAlpha(t) * keep)));
            }
        }
    });
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// One stroke's run

namespace {

// Runs one stroke on the effect worker thread; the shared pointer in the started lambda keeps it
// alive. Every path ends in exactly one call to finish. execute calls it directly, and operator()
// calls it after an exception: EEffectAborted becomes Aborted and anything else becomes Failed.
// finish catches its own errors.
class ManualBrushWorker {
public:
    ManualBrushWorker(Document &doc, TManualBrushStroke stroke, std::shared_ptr<TManualBrushRun> run,
                      std::function<void(TManualBrushOutcome)> onDone)
        : m_doc(doc), m_stroke(std::move(stroke)), m_run(std::move(run)), m_onDone(std::move(onDone))
    {
    }

    void operator()()
    {
        try {
            execute();
            return;
        } catch (const EEffectAborted &) {
            finish(TManualBrushOutcome::Aborted, {});
        } catch (...) {
            finish(TManualBrushOutcome::Failed, {});
        }
    }

private:
    void execute()
    {
        Document &doc = m_doc;
        bool autoTexture = false;
        QImage texture;
        int strength = 0;
        float scale = 1.0f;
        // All document reads happen on the user-interface thread. Cancel is reset here, so only a
        // cancellation raised during this run discards it.
        RunOnUiThread([&] {
            Cancel.store(false);
            m_base = doc.FSkImage;
            m_source = doc.FSkSourceImage;
            autoTexture = doc.AddTextureOn && !doc.StoredTextureBitmap.isNull();
            if (autoTexture) {
                texture = doc.StoredTextureBitmap;
                strength = RoundHalfEven(double(doc.StoredTextureStrength));
                scale = doc.StoredTextureScale;
            }
        });
        if (m_base.isNull() || m_source.isNull()) {
            finish(TManualBrushOutcome::Nothing, {});
            return;
        }
        // Cut to the document image as well: the blend never writes outside it.
        const QRect region = ManualBrushRegion(m_stroke.MaskBounds, m_source.size()).intersected(m_base.rect());
        if (region.isEmpty()) {
            finish(TManualBrushOutcome::Nothing, {});
            return;
        }
        m_region = region;

        // The effect runs on a surface the size of the region, first filled with the source crop.
        const QImage sourceCrop = MakeSubset(m_source, region);
        std::unique_ptr<Surface> surface = Surface::MakeRaster(region.width(), region.height());
        if (sourceCrop.isNull() || !surface) {
            finish(TManualBrushOutcome::Failed, {});
            return;
        }
        surface->clearAndDraw(sourceCrop);

        // Painting effects that paint over the document start from its region.
        const QImage baseCrop = MakeSubset(m_base, region);
        RunOnUiThread([&] { doc.ManualBrushBaseImage = baseCrop; });
        // ManualBrushBaseImage is cleared on both the normal and the exception path. The rethrow
        // lets operator() classify the error.
        try {
            ProcessEffectOnSurface(sourceCrop, *surface, m_stroke.EffectNumber, m_stroke.P1, m_stroke.P2, m_stroke.P3,
                                   m_stroke.P4, m_stroke.P5);
        } catch (...) {
            RunOnUiThread([&] { doc.ManualBrushBaseImage = QImage(); });
            throw;
        }
        RunOnUiThread([&] { doc.ManualBrushBaseImage = QImage(); });

        QImage effectImage = surface->makeImageSnapshot();
        // The surface is released before the texture and blend steps allocate more.
        surface.reset();
        if (autoTexture && !texture.isNull() && texture.width() > 0 && texture.height() > 0)
            ApplyCustomTexture(effectImage, texture, strength, scale);

        // The committed coverage over the region (zero where the mask has none).
        QImage regionMask(region.size(), QImage::Format_Alpha8);
        if (regionMask.isNull()) {
            finish(TManualBrushOutcome::Failed, {});
            return;
        }
        regionMask.fill(0);
        const QRect covered = m_stroke.MaskBounds.intersected(region);
        // The stroke mask covers MaskBounds, so each row is copied into region coordinates. Parts
        // of region outside the bounds stay zero.
        if (!m_stroke.Mask.isNull())
            for (int y = covered.top(); y <= covered.bottom(); ++y)
                std::memcpy(regionMask.scanLine(y - region.top()) + (covered.left() - region.left()),
                            m_stroke.Mask.constScanLine(y - m_stroke.MaskBounds.top()) +
                                (covered.left() - m_stroke.MaskBounds.left()),
                            size_t(covered.width()));
        // After the copy, the stroke's mask is no longer needed.
        m_stroke.Mask = QImage();

        QImage blended = BlendThroughMask(m_base, effectImage, regionMask, region, m_stroke.Opacity);
        if (blended.isNull()) {
            finish(TManualBrushOutcome::Failed, {});
            return;
        }
        finish(TManualBrushOutcome::Applied, std::move(blended));
    }

    // The hand-back, on the user-interface thread: the outcome becomes final there.
    void finish(TManualBrushOutcome outcome, QImage blended)
    {
        // Frees the source before the hand-back waits on the user-interface thread.
        m_source = QImage();
        try {
            RunOnUiThread([&] {
                Document &doc = m_doc;
                doc.ManualBrushBaseImage = QImage();
                // Hiding the bar releases the running effect number: only when no full run holds one.
                if (FCurrentEffectNumber.load() == -1)
                    UpdateProgressBar(101);
                if (outcome == TManualBrushOutcome::Applied) {
                    // The cache-key test catches a document image that was replaced while the
                    // effect ran, such as an edit or an undo. Only then, or on Cancel or Discard,
                    // is the blend dropped.
                    if (Cancel.load() || m_run->Discard.load() || doc.FSkImage.cacheKey() != m_base.cacheKey()) {
                        outcome = TManualBrushOutcome::Discarded;
                    } else {
                        doc.FSkImage = blended;
                        doc.saveHistory();
                        doc.redrawCanvas();
                    }
                }
                m_base = QImage();
                blended = QImage();
                // Region and Outcome are written before Finished, so a reader that sees Finished
                // also finds them filled in.
                m_run->Region = m_region;
                m_run->Outcome = outcome;
                m_run->Finished.store(true);
                doc.ManualBrushApplying = false;
                if (m_onDone)
                    m_onDone(outcome);
            });
        } catch (...) {
            m_doc.ManualBrushApplying = false; // the document is closing
            m_run->Finished.store(true);
        }
    }

    Document &m_doc;
    TManualBrushStroke m_stroke;
    std::shared_ptr<TManualBrushRun> m_run;
    std::function<void(TManualBrushOutcome)> m_onDone;
    QImage m_base;
    QImage m_source;
    QRect m_region;
};

} // namespace

std::shared_ptr<TManualBrushRun> StartManualBrushRun(Document &doc, TManualBrushStroke stroke,
                                                     std::function<void(TManualBrushOutcome)> onDone)
{
    // The worker is shared, so the lambda's copy keeps it alive for the thread. If starting
    // throws, the flag is reset and the error propagates to the caller. The returned run lets the
    // caller watch Finished and Outcome and set Discard.
    auto run = std::make_shared<TManualBrushRun>();
    auto worker = std::make_shared<ManualBrushWorker>(doc, std::move(stroke), run, std::move(onDone));
    doc.ManualBrushApplying = true; // until the hand-back
    try {
        StartEffectWorker([worker] { (*worker)(); });
    } catch (...) {
        doc.ManualBrushApplying = false;
        throw;
    }
    return run;
}
