#pragma once
// The gallery strip along the bottom of the canvas area: thumbnails of the gallery's pictures, newest on the
// left, a preview pop-up while the mouse rests on one, double-click to show it, drag onto the canvas to combine
// or open it; collapsed to a thin bar or expanded; a button to add a picture file.

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QMimeData;
class QScrollArea;
class QToolButton;
class TGallery;
class TGalleryThumbnail;

class TGalleryStrip : public QFrame {
    Q_OBJECT
public:
    // canvasArea: the widget whose bottom the strip sits on (it follows its size); popupParent: the window
    // client widget the preview pop-up is shown in.
    TGalleryStrip(TGallery &gallery, QWidget *canvasArea, QWidget *popupParent);

    static constexpr int kCollapsedHeight = 20;
    static constexpr int kExpandedHeight = 110;

    bool isExpanded() const { return height() > 50; }
    void HistoryToggleClick();   // switch between collapsed and expanded
    void collapse();             // e.g. before the manual brush opens
    void retranslate();          // the toggle's label after a language switch

    // Algorithm of the add button: file dialog, decode, add; an error is shown in a message box.
    void BtnAddToGalleryClick();
    // Adds the thumbnail of the gallery's newest item (the gallery's onItemAdded).
    void AddThumbnailToGallery();

    // Thumbnail events (index in the gallery).
    void GalleryThumbnailDoubleClick(int index);
    void GalleryThumbnailMouseEnter(int index, QWidget *thumbnail);
    void GalleryThumbnailMouseLeave();
    void GalleryThumbnailDrag(int index, QWidget *thumbnail);

    // Drag and drop of thumbnails onto the canvas: the drag's data names the item.
    static const char *const kMimeType;
    static int DraggedIndex(const QMimeData *mime); // −1 when the data is not a thumbnail
    int FDraggedThumbnailIndex = -1;

    // The pop-up (for the window and tests).
    QWidget *popup() const { return FGalleryPopup; }
    int popupImageIndex() const { return FGalleryPopupImageIndex; }
    int thumbnailCount() const;
    QWidget *thumbnail(int index) const; // by gallery index
    const TGallery &gallery() const { return m_gallery; }

    // Where the pop-up goes, in global coordinates (Algorithm of the preview pop-up).
    static QPoint PopupPosition(const QRect &thumbnailGlobal, QSize popupSize, QPoint mouseGlobal, QSize screen);

    // Drawing an item scaled to fit and centred (thumbnails and pop-up).
    static void DrawItemFitted(QPainter &painter, const QImage &item, const QSize &size, qreal dpr);

    // Shows "Error loading image: …" (a message box; tests replace it).
    std::function<void(const QString &text)> showMessage;
    // The add button's file dialog; returns the chosen path, empty when cancelled (tests replace it).
    std::function<QString()> chooseFile;
    // Called after the strip was collapsed or expanded (the window resizes its paint box and repaints).
    std::function<void()> onToggled;
    // Double-click on a thumbnail (the window shows the item).
    std::function<void(int index)> onThumbnailDoubleClicked;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeOnCanvasArea();
    void placeToggle();
    void setStripOpacity(qreal opacity);
    void layoutThumbnails();

    TGallery &m_gallery;
    QWidget *m_canvasArea;
    QWidget *m_popupParent;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QWidget *LayoutGalleryContainer = nullptr;
    QScrollArea *ScrollBoxGallery = nullptr;
    QWidget *FlowLayoutGallery = nullptr;
    QWidget *LeftButtonLayout = nullptr;
    QWidget *Rectangle15 = nullptr;
    QToolButton *BtnAddToGallery = nullptr;
    QFrame *HistoryToggle = nullptr;
    QLabel *HistoryToggleLabel = nullptr;
    QList<TGalleryThumbnail *> m_thumbnails; // first = newest
    QWidget *FGalleryPopup = nullptr;
    int FGalleryPopupImageIndex = -1;
    QColor m_fill;
};
