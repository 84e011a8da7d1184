#pragma once
// The frame selector ("Add a frame"): thumbnails of the frame list, a 200 × 200 preview of the chosen frame with
// its margin, the margin's colour and size, "Apply frame", "Cancel", "Load custom frame" and "Apply brushstrokes
// frame". Apply, Cancel and the brushstroke button all remember the choice in the document; Enter applies and
// Escape cancels anywhere in the panel.

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <functional>
#include <vector>

class Document;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;

// The margin colour box: a swatch that drops down a choice of colours (and the colour dialog for any other).
class TComboColorBox : public QWidget {
    Q_OBJECT
public:
    explicit TComboColorBox(QWidget *parent = nullptr);
    QRgb color() const { return m_color; }
    void setColor(QRgb color);
    // Opens the drop-down under the box.
    void DropDown();
    bool droppedDown() const;

signals:
    void clicked();
    void colorChanged(QRgb color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRgb m_color = 0xFFFFFFFF;
    QPointer<QWidget> m_popup; // deletes itself when closed
};

class TFrame3 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame3(Document &doc, QWidget *owner = nullptr);

    // OnFrameSelected(panel, frame, margin, colour): raised by "Apply frame" with a selected frame, before the
    // close is queued. OnBrushstrokesFrame(colour, width, brush size): "Apply brushstrokes frame".
    std::function<void(TFrame3 *sender, const QImage &AFrameBitmap, int AMarginSize, QRgb AMarginColor)> OnFrameSelected;
    std::function<void(QRgb ABorderColor, int ABorderWidth, int ABrushSize)> OnBrushstrokesFrame;
    // Runs from a call queued to the event loop, never inside the panel's own handler.
    std::function<void()> OnClose;
    std::function<void(const QString &)> OnMessage;

    // LoadFrames: the thumbnails rebuilt from the document's frame list, then the remembered choice restored.
    void LoadFrames();
    void SelectThumbnail(int index);
    int thumbnailCount() const { return int(FThumbnails.size()); }
    QWidget *thumbnail(int index) const;
    QString thumbnailName(int index) const;
    int selectedIndex() const { return FSelectedThumbnail; }
    QImage selectedBitmap() const { return FSelectedBitmap; }
    QRectF apertureRect() const { return FApertureRect; }

    // The margin as Apply reads it: the number box's text when it parses, else its value.
    double marginValue() const;
    QRgb marginColor() const;

    // Handlers.
    void Button1Click();                  // "Apply frame"
    void Button2Click();                  // "Cancel"
    void BtnLoadCustomClick();            // "Load custom frame" (the file dialog, then LoadCustomFrame)
    void BtnApplyBrushstrokeFrameClick(); // "Apply brushstrokes frame"
    bool LoadCustomFrame(const QString &fileName);
    void ComboColorBox1Click();
    void FrameMouseEnter();
    void pbPreviewFrameDraw(QPainter &painter, const QRectF &D);

    QWidget *previewBox() const { return pbPreviewFrame; }
    QScrollArea *scrollBox() const { return ScrollBoxFrames; }
    QTimer *previewTimer() const { return FPreviewTimer; }

    QDoubleSpinBox *NumberBox1 = nullptr;
    TComboColorBox *ComboColorBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *BtnLoadCustom = nullptr;
    QPushButton *BtnApplyBrushstrokeFrame = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Remember();
    void layoutThumbnails();
    void redrawPreview();
    void queueClose();

    Document &m_doc;
    struct Thumbnail {
        QString name;
        QImage frame;
        QWidget *tile = nullptr;
    };
    std::vector<Thumbnail> FThumbnails;
    int FSelectedThumbnail = -1;
    QImage FSelectedBitmap;
    QImage FCustomFrameBitmap;
    QRectF FApertureRect{0, 0, 1, 1};
    bool FColorBoxMarked = false;
    bool FClosing = false;

    QLabel *TitleLabel = nullptr;
    QScrollArea *ScrollBoxFrames = nullptr;
    QWidget *FlowLayoutFrames = nullptr;
    QWidget *PreviewBackground = nullptr;
    QWidget *pbPreviewFrame = nullptr;
    QLabel *LabelColor = nullptr;
    QLabel *LabelSize = nullptr;
    QTimer *FPreviewTimer = nullptr;
};
