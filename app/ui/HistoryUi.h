#pragma once
// The main window's part of the undo history, the gallery and combining images: the undo and redo commands,
// the gallery strip on the canvas, the tool overlay the finishing tools' panels are shown in, and the combine
// panel opened by dropping a thumbnail on the canvas.

#include <QImage>
#include <QObject>
#include <QPointer>

class QLabel;
class QMimeData;
class QPushButton;
class QWidget;
class TForm1;
class TFrame4;
class TGalleryStrip;
class TToolOverlay;

class THistoryUi : public QObject {
    Q_OBJECT
public:
    explicit THistoryUi(TForm1 &form);

    // Undo (SpeedButton5Click) and redo (SpeedButton6Click): nothing while a full effect run is under way or a
    // tool panel is shown over the window.
    void SpeedButton5Click();
    void SpeedButton6Click();

    // The tool overlay (finishing tools' panels).
    void ShowOverlayFrame(QWidget *frame);
    void CloseOverlay();
    bool overlayShowing() const;
    // A panel shown over the blurred window (not the manual brush, which leaves the window usable).
    bool panelShowing() const;

    // Combining: the panel over the document image with ABlendImage; messages without either picture.
    void ShowCombineImagesFrame(const QImage &ABlendImage);
    void ShowBlendDialog(const QImage &ASourceImage) { ShowCombineImagesFrame(ASourceImage); }
    TFrame4 *combinePanel() const;

    // Drops on the canvas: true when the data is a gallery thumbnail (accepted / handled here).
    static bool acceptsDrop(const QMimeData *mime);
    bool dropOnCanvas(const QMimeData *mime);
    // A thumbnail dropped on the canvas: combined with the document, or opened when there is none.
    void dropThumbnail(int index);

    // Double-click on a thumbnail: the item becomes the displayed picture (no history entry).
    void GalleryThumbnailDoubleClick(int index);

    // The hidden "Memory usage" button: "History uses %.2f MB" in DebugLabel.
    void Button2Click();

    TGalleryStrip *strip() const { return m_strip; }
    TToolOverlay *overlay() const { return m_overlay; }
    QPushButton *Button2 = nullptr;
    QLabel *DebugLabel = nullptr;

private:
    void afterStep();

    TForm1 &m_form;
    TGalleryStrip *m_strip = nullptr;
    TToolOverlay *m_overlay = nullptr;
    QPointer<TFrame4> m_combine;
};
