#pragma once
// The texture selector: thumbnails of the texture list, a 200 × 200 live preview of the document with the
// chosen texture (drag to pan, wheel to zoom, Ctrl+wheel to scale the texture), strength and scale boxes,
// "Apply texture", "Cancel" and "Load custom texture". Apply and Cancel both remember the choice in the
// document; Apply also hands the texture to the window, which lays it over the picture as one history step.

#include <QFrame>
#include <QImage>
#include <QPointF>
#include <QString>
#include <functional>
#include <vector>

class Document;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

class TFrameTextureSelector : public QFrame {
    Q_OBJECT
public:
    TFrameTextureSelector(Document &doc, QWidget *owner = nullptr);

    // Raised by Apply with a selected texture: OnTextureSelected(panel, texture, strength, scale). Then OnClose.
    // Both run from a call queued to the event loop, never inside the panel's own handler.
    std::function<void(TFrameTextureSelector *sender, const QImage &texture, int strength, float scale)> OnTextureSelected;
    std::function<void()> OnClose;
    // Messages for the user ("Error: …").
    std::function<void(const QString &)> OnMessage;

    // Rebuilds the thumbnails from the document's texture list and restores the remembered choice.
    void BuildThumbnails();
    void SelectThumbnail(int index);
    int thumbnailCount() const { return int(FThumbnails.size()); }
    QWidget *thumbnail(int index) const;
    QString thumbnailName(int index) const;
    int selectedIndex() const { return FSelectedThumbnail; }
    QImage selectedBitmap() const { return FSelectedBitmap; }

    // The boxes' numbers as Apply reads them: the text when it parses, else the box's value.
    int strengthValue() const;
    float scaleValue() const;

    // Handlers.
    void ApplyButtonClick();
    void CancelButtonClick();
    void LoadCustomButtonClick();
    // "Load custom texture" after the dialog: true when the file became a new, selected thumbnail.
    bool LoadCustomTexture(const QString &fileName);

    // The preview box and its view (for the window and the tests).
    QWidget *previewBox() const { return pbPreviewTexture; }
    QPointF panOffset() const { return QPointF(FPanOffsetX, FPanOffsetY); }
    float previewZoom() const { return FPreviewZoom; }
    void pbPreviewTextureDraw(QPainter &painter, const QSize &size, qreal dpr);
    void pbPreviewMouseDown(Qt::MouseButton button, QPointF pos);
    void pbPreviewMouseMove(QPointF pos);
    void pbPreviewMouseUp(Qt::MouseButton button);
    void pbPreviewMouseWheel(int delta, bool control);

    QDoubleSpinBox *NumberBoxStrength = nullptr;
    QDoubleSpinBox *NumberBoxScale = nullptr;
    QPushButton *ApplyButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *LoadCustomButton = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Remember();
    void layoutThumbnails();
    void redrawPreview();

    Document &m_doc;
    struct Thumbnail {
        QString name;
        QImage texture;
        QWidget *tile = nullptr;
    };
    std::vector<Thumbnail> FThumbnails;
    int FSelectedThumbnail = -1;
    QImage FSelectedBitmap;
    QImage FCustomTextureBitmap;
    float FPanOffsetX = 0, FPanOffsetY = 0;
    float FPreviewZoom = 1.0f;
    bool FFirstDraw = true;
    bool FIsPanning = false;
    QPointF FLastMousePos;
    bool FClosing = false;

    QLabel *TitleLabel = nullptr;
    QScrollArea *FlowScroll = nullptr;
    QWidget *FlowLayoutTextures = nullptr;
    QWidget *pbPreviewTexture = nullptr;
};
