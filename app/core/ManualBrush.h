#pragma once
// The manual brush without widgets: the brush tip, the stroke and mask rasters in image pixels, the region a
// stroke's effect runs on, the blend of the effect through the mask, and the run of one stroke on a worker.
// The panel (tools/U_ManualBrush) only turns mouse positions into calls on these.

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <atomic>
#include <functional>
#include <memory>

class Document;

// The brush tip (BuildStampImage): an S × S raster, S = round(size) + 2 (at least 2), holding a white disc of
// diameter brushSize centred at (S / 2, S / 2), opaque out to (1 − softness) of its radius and fading linearly to
// nothing at the rim; a solid disc when softness ≤ 0.01.
QImage BuildStampImage(float brushSize, float softness);

// The coverage the tip leaves in the image at a zoom: the tip resampled with the cubic B = C = 1/3 to side
// S / zoom, as one byte per pixel, with the disc's centre at (center, center). Made once per tip and zoom, so a
// stamp is a plain blend of bytes, whatever the size of the picture.
struct TImageStamp {
    QImage coverage; // Format_Alpha8
    double center = 0;
    double halfSide = 0; // g: half the tip's side in image pixels
};
TImageStamp ResampleStamp(const QImage &stamp, double zoom);

// The stroke being drawn and the committed strokes, in image pixels (FLiveSurface and FMaskSurface), one byte of
// coverage per pixel. Positions come in paint-box coordinates and go through the canvas mapping
// image = (point − pan) / zoom. Every operation costs in proportion to the area it paints, never to the picture:
// the painted parts are remembered as rectangles.
class TStrokeMask {
public:
    // New rasters of w × h, transparent (kept and cleared when the size is the same).
    bool reset(int w, int h);
    // Clears what was painted, keeping the rasters.
    void clear();
    void setMapping(double zoom, QPointF pan);
    void setStamp(const QImage &stamp, float brushSize); // the tip (FStampImage) and FBrushSize

    int width() const { return m_live.width(); }
    int height() const { return m_live.height(); }
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    float brushSize() const { return m_brushSize; }

    // StampAt: the tip centred at a paint-box point; false when it lies wholly outside the image (skipped).
    bool stampAt(QPointF point);
    // A press: the live raster cleared, the tip stamped at point and remembered. Returns the image rectangle painted.
    QRect beginStroke(QPointF point);
    // StrokeTo: from the last stamp to point with stamps at most 20 % of the brush size apart; the first point of
    // a stroke is stamped at once. Returns the image rectangle painted (empty when nothing was).
    QRect strokeTo(QPointF point);
    void forgetLastStamp() { m_hasLastStamp = false; }
    bool hasLastStamp() const { return m_hasLastStamp; }
    QPointF lastStamp() const { return m_last; }

    // CommitStroke: the stroke joins the mask and the live raster is cleared.
    void commitStroke();

    // GetMaskBounds: the bounding box of the committed pixels with coverage above 0; empty when none.
    QRect maskBounds() const;
    // The committed coverage over rect (cut to the image), a copy of its own (FFrozenMask over its bounds).
    QImage maskCopy(const QRect &rect) const;
    bool hasCommitted() const { return !m_maskPainted.isEmpty(); }

    // The rasters themselves, for drawing and tests.
    const QImage &live() const { return m_live; }
    const QImage &mask() const { return m_mask; }
    QRect livePainted() const { return m_livePainted; }

private:
    QRect stampRect(QPointF point, QPoint *topLeft) const;
    QRect stamp(QPointF point);
    void ensureImageStamp();

    QImage m_live;
    QImage m_mask;
    QRect m_livePainted;
    QRect m_maskPainted;
    QImage m_stamp;
    TImageStamp m_imageStamp;
    bool m_imageStampStale = true;
    float m_brushSize = 0;
    double m_zoom = 1.0;
    QPointF m_pan;
    QPointF m_last;
    bool m_hasLastStamp = false;
};

// The region a stroke's effect runs on: the mask's bounds cut to the source, grown by 1 % of the source's size
// plus 4 pixels on each side, cut to the source again. Empty when the bounds miss the source.
QRect ManualBrushRegion(const QRect &maskBounds, QSize source);

// The document image with the effect laid in through the mask at an opacity: a new image of base's size, equal
// to base outside region. effect has region's size (premultiplied pixels); mask is Format_Alpha8 of region's size.
// Per pixel, w = coverage × opacity and the effect scaled by w is drawn over base (source-over), so where the
// effect is opaque the result is base + (effect − base) × w. Parts of region outside base are left out.
QImage BlendThroughMask(const QImage &base, const QImage &effect, const QImage &mask, const QRect &region, float opacity);

// One stroke's run (ApplyManualBrushEffect from the worker's start on).
struct TManualBrushStroke {
    QImage Mask;       // Format_Alpha8: the committed coverage over MaskBounds
    QRect MaskBounds;  // in document image pixels
    float Opacity = 1.0f;
    int EffectNumber = -1;
    int P1 = 0, P2 = 0, P3 = 0, P4 = 0, P5 = 0;
};

enum class TManualBrushOutcome {
    Applied,   // the blended image is the document image and a history entry
    Discarded, // cancelled or closed during the run, or the document changed meanwhile: nothing changed
    Aborted,   // the effect stopped at a cancellation test: nothing changed
    Failed,    // an error: nothing changed
    Nothing,   // no picture, or the region is empty: nothing changed
};

// What the user-interface thread holds of a running stroke.
struct TManualBrushRun {
    std::atomic<bool> Discard{false}; // set when the panel closes during the run
    std::atomic<bool> Finished{false};
    QRect Region; // the region worked on, known once the worker has read the document
    TManualBrushOutcome Outcome = TManualBrushOutcome::Nothing;
};

// Starts a worker thread that reads the document (synchronously on the user-interface thread), runs the effect
// over the grown region through ProcessEffectOnSurface with ManualBrushBaseImage set, lays the texture over it
// while the texture switch is on, blends it in, and hands the result back: the new document image and one
// history entry, unless Cancel or Discard is set or the document image is no longer the one the stroke started
// from. onDone runs on the user-interface thread with the outcome, at the very end. The progress bar is hidden
// at the end. The worker counts as an effect worker, so shutting down waits for it. doc.ManualBrushApplying is set
// until the hand-back: the effect's intermediate pictures are of the region and never shown as the document's.
std::shared_ptr<TManualBrushRun> StartManualBrushRun(Document &doc, TManualBrushStroke stroke,
                                                     std::function<void(TManualBrushOutcome)> onDone);
