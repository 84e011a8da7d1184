#pragma once
// The document: the picture being worked on and everything an effect run reads or changes, without widgets.
// The main window shows it; the command line and the tests drive it directly. It lives on the
// user-interface thread and is the effect driver's host.

#include "engine/EffectHost.h"
#include "history/Gallery.h"
#include "history/ImageHistory.h"
#include "engine/Parameters.h"
#include "resources/U_repository.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class Document : public QObject, public EffectHost {
    Q_OBJECT
public:
    Document();
    ~Document() override;

    // Opening a picture: it becomes source and result and the first history state. On failure nothing changes
    // and error holds the sentence to show.
    bool openFile(const QString &path, QString *error = nullptr);
    void openImage(const QImage &image);

    QImage FSkImage;        // the document image
    QImage FSkSourceImage;  // the image every effect starts from

    // Every effect slot's slider names and values; filled with the declared defaults on construction.
    TParamsTable Params;

    // Preview area state (the effect panel's fields).
    float FPreviewZoomFactor = 1.0f;
    QSizeF PreviewViewSize{225, 225};
    // Device pixels per logical pixel of the preview box: previews are computed at the screen's density.
    double PreviewPixelRatio = 1.0;
    QPoint PreviewStart{0, 0};
    bool PreviewBitmapExists = true;
    QImage PreviewBitmap;        // the last finished preview
    int PreviewBitmapUpdates = 0;
    QImage IntermediatePreview;  // the last intermediate picture of SafeUpdatePreview
    int PreviewPercent = 0;

    // Path of the file the document came from; empty when it came from elsewhere (default picture, paste).
    QString FSourceFileName;

    // The texture laid over every effect result while the "Add texture" switch is on. The bitmap stays empty
    // (no overlay) until selectDefaultTexture or the texture tool sets one.
    bool AddTextureOn = true;
    QImage StoredTextureBitmap;
    float StoredTextureStrength = 50.0f;
    float StoredTextureScale = 1.0f;
    QString StoredTextureName;
    bool StoredTextureSettingsValid = false; // the texture selector has stored a choice at least once
    // The start-up texture: the texture list's second item ("Paper").
    void selectDefaultTexture();
    // A texture of the list by name (case-insensitive); false when there is none.
    bool selectTexture(const QString &name);

    // The frame selector's remembered choice (kept while the program runs).
    bool StoredFrameSettingsValid = false;
    QString StoredFrameName;
    float StoredFrameSize = 0.0f;
    QRgb StoredFrameColor = 0;

    bool FEraseBdChecked = true;
    std::atomic<bool> ManualBrushOpen{false};      // the manual brush panel is open (workers read it)
    std::atomic<bool> ManualBrushApplying{false};  // one of its strokes is being applied
    QImage ManualBrushBaseImage;

    // The undo history of document states, and the gallery it feeds.
    TImageHistory FHistory;
    TGallery FGallery;

    // Undo and redo: the document takes the history's previous or next state. Nothing while a full effect run
    // is under way; true when the document changed.
    bool Undo();
    bool Redo();
    static bool IsEffectRunning();
    // Gallery double-click: the item becomes the displayed picture, and the source too when there is none or
    // its size differs. No history entry.
    bool showGalleryItem(int index);
    // A gallery item dropped on an empty canvas: it becomes source and result and a history state.
    bool openGalleryItem(int index);
    // Combining's "Apply": the composite becomes the document picture and a history state; the source stays.
    bool applyCombinedImage(const QImage &composite);

    // What the user was shown.
    QStringList Messages;
    int ProgressValue = -1;
    bool ProgressVisible = false;
    std::function<void(int percent)> onProgress; // called for every progress bar update
    // What a window shows of the driver's reports; unset for headless use.
    std::function<void()> onRedrawCanvas;
    std::function<void(const QString &)> onMessage;
    std::function<void()> onPreviewBitmap;
    std::function<void(const QImage &, int)> onIntermediatePreview;
    std::function<void()> onPreviewDropped;

    // Pictures effect bodies ask for by name; a name set here wins over the repository.
    void setResourcePicture(const QString &name, const QImage &picture);
    // The resource repository's working state (the working brush sheet, the frame applied last, added items).
    ResourceRepository Repository;

    // The user's brush sets for Oil pastel (301), Watercolor splashes (302) and Impasto (303). A set stays
    // active across effect switches until reset; it is not saved when the program ends.
    bool CustomBrushesOn301 = false, CustomBrushesOn302 = false, CustomBrushesOn303 = false;
    QImage CustomBrushBitmap301, CustomBrushBitmap302, CustomBrushBitmap303;
    int32_t CustomBrushCount303 = 0;
    int32_t GlobalBrushCount = 40; // cells Impasto reads from the working sheet

    // "Load custom brushes" after the file dialog: builds a sheet from the chosen PNG and ZIP files into the
    // working sheet; GlobalBrushCount becomes the number placed. With at least one brush the set becomes active
    // for selectedEffect (301, 302 or 303) and the result is positive: the caller starts a new preview. 0: nothing
    // could be decoded; error holds "Error loading custom brushes" (translated). −1: an archive could not be
    // opened; error says why and nothing has changed.
    int loadCustomBrushes(const QStringList &fileNames, int selectedEffect, QString *error = nullptr);
    // "Reset brushes": the set of selectedEffect (301, 302 or 303) is no longer used; its sheet is kept.
    void resetCustomBrushes(int selectedEffect);

    // Waits, keeping events flowing, until no full run is under way and no worker is alive.
    bool waitUntilIdle(int timeoutMs);

    // Off for the command line, which never undoes: storing each state means compressing it in the background
    // (seconds for a large picture kept as PNG), which would only hold up the next picture and the exit.
    void setKeepsHistory(bool keep) { m_keepsHistory = keep; }

    // EffectHost
    bool isUiThread() const override;
    void runOnUiThread(const std::function<void()> &fn) override;
    void postToUiThread(std::function<void()> fn) override;
    QImage documentImage() const override { return FSkImage; }
    void setDocumentImage(const QImage &image) override { FSkImage = image; }
    QImage sourceImage() const override { return FSkSourceImage; }
    void saveHistory() override;
    void redrawCanvas() override;
    void showMessage(const QString &text) override;
    void showProgress(int percent) override;
    // In device pixels: the region cut (view size ÷ zoom) is the same at every density.
    float previewZoomFactor() const override { return float(FPreviewZoomFactor * PreviewPixelRatio); }
    QSizeF previewViewSize() const override { return PreviewViewSize * PreviewPixelRatio; }
    QPoint previewStart() const override { return PreviewStart; }
    void setPreviewStart(QPoint start) override { PreviewStart = start; }
    bool hasPreviewBitmap() const override { return PreviewBitmapExists; }
    void setPreviewBitmap(const QImage &bitmap) override;
    void showIntermediatePreview(const QImage &snapshot, int percent) override;
    void previewDropped() override
    {
        if (onPreviewDropped)
            onPreviewDropped();
    }
    bool manualBrushOpen() const override { return ManualBrushOpen; }
    bool manualBrushApplying() const override { return ManualBrushApplying.load(); }
    QImage applyTextureOverlay(const QImage &result) override;
    void prepareBrushes(int effectNumber) override;
    int globalBrushCount() const override { return GlobalBrushCount; }
    bool eraseBackground() const override { return FEraseBdChecked; }
    QImage manualBrushBaseImage() const override { return ManualBrushBaseImage; }
    QImage resourcePicture(const QString &name) const override;

private:
    // Calls handed from workers to this thread, run in the order they came. They go through a queue of our own
    // rather than queued lambdas so that every hand-off is a lock that thread checkers see.
    struct UiCall {
        std::function<void()> fn;
        bool *done;                     // set for a waiting worker's call
        std::exception_ptr *failure;
    };
    Q_INVOKABLE void runUiCalls();
    void closeUiCalls();

    QHash<QString, QImage> m_resourceOverrides;
    std::mutex m_uiCallsLock;
    std::condition_variable m_uiCallDone;
    std::deque<UiCall> m_uiCalls;
    bool m_uiCallsClosed = false;
    bool m_keepsHistory = true;
};
