/*
 * Lays a frame picture around the document's display and source pictures. FindFrameWindow finds
 * the frame's see-through window by scanning out from the centre. ComposeFramedImage builds one
 * framed picture from that window, a margin and the frame drawn in nine parts. FrameDocument does
 * this on the calling thread. ApplySelectedFrame and AddBrushstrokesFrame claim an effect number,
 * work on a worker started by StartEffectWorker, and hand back through RunOnUiThread. The
 * hand-back applies a result only if the display picture's cache key still matches the one from
 * the start, and it keeps FSkImage and FSkSourceImage in step with one history entry.
 */
#include "app/core/Frames.h"

#include "app/core/Document.h"
#include "effects/painting/BrushstrokesFrame.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "engine/filters/NinePatch.h"
#include "i18n/U_dictionary.h"

#include <QPainter>
#include <memory>

namespace {

// Each run passes its number to ClaimEffectNumber, and after a successful claim every path
// releases that same number through ReleaseEffectClaim.
constexpr int kPictureFrameEffect = 901;
constexpr int kBrushstrokesFrameEffect = 900;

} // namespace

QRect FindFrameWindow(const QImage &frame)
{
    const int FW = frame.width(), FH = frame.height();
    const QImage pixels = InPixelFormat(frame);
    const ConstPixelView view = PeekPixels(pixels);
    // An empty frame, or one whose pixels cannot be read, counts as all window: the whole frame,
    // with negative sizes clamped to zero.
    if (!view || FW <= 0 || FH <= 0)
        return QRect(0, 0, std::max(FW, 0), std::max(FH, 0));
    // Opaque: alpha ≥ 251, the word above 0xFAFFFFFF.
    auto opaque = [&](int x, int y) { return view.row32(y)[x] > 0xFAFFFFFFu; };
    // Each scan starts at the centre pixel and stops at the first opaque one. For a 100-wide frame
    // opaque at x ≤ 19 and x ≥ 80 on its centre row, cx is 50, left becomes 20 and right 80.
    const int cx = FW / 2, cy = FH / 2;
    int left = 0, right = FW, top = 0, bottom = FH;
    for (int x = cx; x >= 0; --x)
        if (opaque(x, cy)) {
            left = x + 1;
            break;
        }
    for (int x = cx; x < FW; ++x)
        if (opaque(x, cy)) {
            right = x;
            break;
        }
    for (int y = cy; y >= 0; --y)
        if (opaque(cx, y)) {
            top = y + 1;
            break;
        }
    for (int y = cy; y < FH; ++y)
        if (opaque(cx, y)) {
            bottom = y;
            break;
        }
    // QRect's two-point form is inclusive, so subtracting one gives the half-open window; in the
    // example above the width is 80 − 20 = 60.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRectF FrameApertureFractions(const QImage &frame)
{
    const int W = frame.width(), H = frame.height();
    if (frame.isNull() || W <= 0 || H <= 0)
        return QRectF(0, 0, 1, 1);
    const QImage pixels = InPixelFormat(frame);
    const ConstPixelView view = PeekPixels(pixels);
    if (!view)
        return QRectF(0, 0, 1, 1);
    // This uses a lower alpha threshold than FindFrameWindow, and left and top are the solid
    // pixels themselves rather than one past them, so the example above gives left 19 here.
    auto solid = [&](int x, int y) { return qAlpha(view.row32(y)[x]) > 200; };
    const int cx = W / 2, cy = H / 2;
    int left = 0, right = W, top = 0, bottom = H;
    for (int x = cx; x >= 0; --x)
        if (solid(x, cy)) {
            left = x;
            break;
        }
    for (int x = cx; x < W; ++x)
        if (solid(x, cy)) {
            right = x;
            break;
        }
    for (int y = cy; y >= 0; --y)
        if (solid(cx, y)) {
            top = y;
            break;
        }
    for (int y = cy; y < H; ++y)
        if (solid(cx, y)) {
            bottom = y;
            break;
        }
    // Example: a 200 × 100 frame with left 40, right 160, top 20 and bottom 80 gives (0.2, 0.2) to
    // (0.8, 0.8).
    return QRectF(QPointF(double(left) / W, double(top) / H), QPointF(double(right) / W, double(bottom) / H));
}

QImage ComposeFramedImage(const QImage &image, const QImage &frame, const QRect &window, int margin, QRgb marginColour)
{
    if (image.isNull() || frame.isNull())
        return {};
    // A negative margin counts as none. M is 64-bit so that the size sums below cannot overflow
    // int before IsUsableRasterSize sees them.
    const qint64 M = std::max(margin, 0);
    const int ImgW = image.width(), ImgH = image.height();
    const int FW = frame.width(), FH = frame.height();
    const int BorderL = window.left(), BorderT = window.top();
    // The border widths are where the window sits in the frame. A 100-wide frame with window left
    // 20 and width 60 has BorderL 20 and BorderR 100 − 80 = 20. With margin 10 and a 500-wide
    // picture, FinalW is 20 + 20 + 500 + 20 = 560.
    const int BorderR = FW - (window.left() + window.width()), BorderB = FH - (window.top() + window.height());
    const qint64 FinalW = qint64(BorderL) + 2 * M + ImgW + BorderR;
    const qint64 FinalH = qint64(BorderT) + 2 * M + ImgH + BorderB;
    if (!IsUsableRasterSize(FinalW, FinalH))
        return {};
    QImage result(int(FinalW), int(FinalH), kPixelFormat);
    if (result.isNull())
        return {};
    // Starts fully transparent, so pixels outside the frame's opaque parts stay transparent in the
    // result.
    result.fill(0u);
    QPainter p(&result);
    // The margin reaches one pixel under the frame's inner edge, so no seam shows between them.
    const QRectF WhiteBorderRect(QPointF(BorderL - 1, BorderT - 1),
                                 QPointF(double(BorderL + ImgW + 2 * M + 1), double(BorderT + ImgH + 2 * M + 1)));
    p.fillRect(WhiteBorderRect, QColor::fromRgba(marginColour));
    p.drawImage(QPoint(int(BorderL + M), int(BorderT + M)), image);
    // The frame is drawn last, over the margin and the picture, so it covers the margin's
    // one-pixel overlap; its target is the whole result.
    DrawImageNine(p, InPixelFormat(frame), window, QRectF(0, 0, double(FinalW), double(FinalH)), true);
    p.end();
    return result;
}

bool FrameDocument(Document &doc, const QImage &frame, int margin, QRgb marginColour)
{
    if (doc.FSkImage.isNull() || doc.FSkSourceImage.isNull() || frame.isNull())
        return false;
    // Both pictures get the same window and margin, so they stay the same size. Neither is stored
    // unless both compositions succeed, so a failure leaves the document untouched.
    const QRect window = FindFrameWindow(frame);
    QImage image = ComposeFramedImage(doc.FSkImage, frame, window, margin, marginColour);
    QImage source = ComposeFramedImage(doc.FSkSourceImage, frame, window, margin, marginColour);
    if (image.isNull() || source.isNull())
        return false;
    doc.FSkImage = image;
    doc.FSkSourceImage = source;
    doc.saveHistory();
    return true;
}

bool ApplySelectedFrame(Document &doc, int AMarginSize, QRgb AMarginColor, std::function<void(bool)> onDone)
{
    const QImage frame = doc.Repository.frame();
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0 || doc.FSkImage.isNull() || doc.FSkSourceImage.isNull())
        return false;
    // Marked as running like an effect: a full run's hand-back must not replace the framed picture, nor this one
    // a full run's result.
    const uint32_t claim = ClaimEffectNumber(kPictureFrameEffect);
    // A zero claim means the number could not be taken; nothing has started yet, so there is
    // nothing to release.
    if (claim == 0)
        return false;
    // The worker reads its own rasters, so document changes made while it runs do not reach its
    // input.
    QImage ThreadImageBmp = MakeRasterCopy(doc.FSkImage);
    QImage ThreadSourceBmp = MakeRasterCopy(doc.FSkSourceImage);
    QImage ThreadFrameBmp = MakeRasterCopy(frame);
    if (ThreadImageBmp.isNull() || ThreadSourceBmp.isNull() || ThreadFrameBmp.isNull()) {
        ReleaseEffectClaim(claim, kPictureFrameEffect);
        doc.showMessage(Translate(QStringLiteral("Memory error before thread.")));
        return false;
    }
    // This is the display picture's cache key at the start. The hand-back compares against it, so
    // a picture changed in the meantime is not overwritten with a frame around the old one.
    const qint64 startKey = doc.FSkImage.cacheKey();
    // doc is captured by reference, so the document must outlive the whole run.
    StartEffectWorker([&doc, claim, startKey, AMarginSize, AMarginColor, onDone = std::move(onDone),
                       ThreadImageBmp = std::move(ThreadImageBmp), ThreadSourceBmp = std::move(ThreadSourceBmp),
                       ThreadFrameBmp = std::move(ThreadFrameBmp)]() mutable {
        QImage LResultImage, LResultSource;
        try {
            const QRect HoleRect = FindFrameWindow(ThreadFrameBmp);
            LResultImage = ComposeFramedImage(ThreadImageBmp, ThreadFrameBmp, HoleRect, AMarginSize, AMarginColor);
            LResultSource = ComposeFramedImage(ThreadSourceBmp, ThreadFrameBmp, HoleRect, AMarginSize, AMarginColor);
        } catch (...) {
            LResultImage = LResultSource = QImage();
        }
        // This lambda captures the worker's locals by reference, so they must stay alive until it
        // has run.
        RunOnUiThread([&] {
            bool applied = false;
            if (!LResultImage.isNull() && !LResultSource.isNull() && doc.FSkImage.cacheKey() == startKey) {
                doc.FSkImage = LResultImage;
                doc.FSkSourceImage = LResultSource;
                doc.saveHistory();
                applied = true;
            }
            // The rasters are dropped and the claim released before the redraw and onDone, so
            // onDone can start another run.
            ThreadImageBmp = ThreadSourceBmp = ThreadFrameBmp = QImage();
            ReleaseEffectClaim(claim, kPictureFrameEffect);
            if (applied)
                doc.redrawCanvas();
            if (onDone)
                onDone(applied);
        });
    });
    return true;
}

bool AddBrushstrokesFrame(Document &doc, QRgb ABorderColor, int ABorderWidth, int ABrushSize, std::function<void(bool)> onDone)
{
    if (doc.FSkImage.isNull() || doc.FSkSourceImage.isNull())
        return false;
    const uint32_t claim = ClaimEffectNumber(kBrushstrokesFrameEffect);
    if (claim == 0)
        return false;
    // Cleared before the worker starts, so a cancel left over from an earlier run does not stop
    // this one.
    Cancel.store(false);
    StartEffectWorker([&doc, claim, ABorderColor, ABorderWidth, ABrushSize, onDone = std::move(onDone)] {
        EffectHost *host = CurrentEffectHost();
        // Thinned to one post per 100 ms; the posts are queued, never waited for.
        auto LastUpdateTick = std::make_shared<std::atomic<uint32_t>>(0);
        // Each post is queued on the host's UI thread; without a host the progress value is
        // dropped.
        auto post = [host](int percent) {
            if (host)
                host->postToUiThread([percent] { UpdateProgressBar(percent); });
        };
        post(0);
        QImage LocalSource, LocalOriginalSource, AtlasSkImage;
        BrushstrokesFrameResult result;
        try {
            // The pictures and the brush atlas are read on the UI thread into the worker's locals,
            // which the effect then works from.
            RunOnUiThread([&] {
                LocalSource = doc.FSkImage;
                LocalOriginalSource = doc.FSkSourceImage;
                AtlasSkImage = doc.resourcePicture(QStringLiteral("TemplateMatchingBrushes"));
            });
            result = MakeBrushstrokesFrame(
                LocalSource, LocalOriginalSource, AtlasSkImage, ABorderColor, ABorderWidth, ABrushSize,
                [&](int percent) {
                    const uint32_t now = EffectTickNow();
                    // The unsigned subtraction stays correct across the tick counter's wrap. With
                    // last 4294967290 and now 50 the difference is 56, which is skipped as within
                    // 100 ms.
                    if (uint32_t(now - LastUpdateTick->load()) <= 100)
                        return;
                    LastUpdateTick->store(now);
                    post(percent);
                },
                [] { return Cancel.load(std::memory_order_relaxed); });
        } catch (...) {
            result = {};
        }
        RunOnUiThread([&] {
            bool applied = false;
            // A result is applied only if it exists, Cancel is not set, and the display picture is
            // still the one read at the start, compared by cache key.
            if (result && !Cancel.load() && doc.FSkImage.cacheKey() == LocalSource.cacheKey()) {
                doc.FSkImage = result.Display;
                doc.FSkSourceImage = result.Source;
                doc.redrawCanvas();
                doc.saveHistory();
                applied = true;
            }
            // The result is released on the UI thread before the claim is given back.
            result = {};
            ReleaseEffectClaim(claim, kBrushstrokesFrameEffect);
            // The final value 101 goes to the progress bar only when no effect number is held
            // after the release.
            if (FCurrentEffectNumber.load() == -1)
                UpdateProgressBar(101);
            if (onDone)
                onDone(applied);
        });
    });
    return true;
}
