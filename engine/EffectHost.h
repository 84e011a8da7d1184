#pragma once
// What the effect driver needs of the main window. The window implements it for the program; the headless
// document implements it for the command line and the tests. Methods marked (ui) are called only on the
// user-interface thread, through the driver's synchronous or posted hops.

#include <QImage>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <functional>

class EffectHost {
public:
    virtual ~EffectHost() = default;

    // Thread hops. runOnUiThread waits for fn; postToUiThread queues it. Called from workers only.
    virtual bool isUiThread() const = 0;
    virtual void runOnUiThread(const std::function<void()> &fn) = 0;
    virtual void postToUiThread(std::function<void()> fn) = 0;

    // The document (ui).
    virtual QImage documentImage() const = 0;             // FSkImage
    virtual void setDocumentImage(const QImage &image) = 0;
    virtual QImage sourceImage() const = 0;               // FSkSourceImage
    virtual void saveHistory() = 0;                       // FHistory.Save(FSkImage, FSkSourceImage)
    virtual void redrawCanvas() = 0;
    virtual void showMessage(const QString &text) = 0;    // modal message box
    virtual void showProgress(int percent) = 0;           // the progress bar; outside 0 … 100 it hides

    // The preview area (ui).
    virtual float previewZoomFactor() const = 0;          // FPreviewZoomFactor
    virtual QSizeF previewViewSize() const = 0;           // the preview image control's size
    virtual QPoint previewStart() const = 0;              // PreviewStartX, PreviewStartY
    virtual void setPreviewStart(QPoint start) = 0;
    virtual bool hasPreviewBitmap() const = 0;
    virtual void setPreviewBitmap(const QImage &bitmap) = 0;             // a finished preview
    virtual void showIntermediatePreview(const QImage &snapshot, int percent) = 0; // with the percent label
    // A current preview was dropped because a full run was being cancelled while it ran.
    virtual void previewDropped() {}

    // Settings and pictures the driver and effect bodies read.
    virtual bool manualBrushOpen() const = 0;                 // FManualBrushFrame exists (any thread)
    virtual bool manualBrushApplying() const = 0;             // a manual-brush stroke's effect is running
    virtual QImage applyTextureOverlay(const QImage &result) = 0; // hand-back step 1; result itself when off (ui)
    virtual void prepareBrushes(int effectNumber) = 0;        // the brush step before 301, 302, 303, 305 (ui)
    virtual int globalBrushCount() const { return 40; }       // GlobalBrushCount: cells Impasto reads (ui)
    virtual bool eraseBackground() const = 0;                 // FEraseBdChecked (ui)
    virtual QImage manualBrushBaseImage() const = 0;          // ManualBrushBaseImage, null when none (any thread)
    // A built-in or working picture of the resource repository ("OldFilmTexture", "Brushes" …) as a shared,
    // read-only copy; null when there is none. Any thread.
    virtual QImage resourcePicture(const QString &name) const = 0;
};
