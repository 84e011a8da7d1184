#pragma once
// The combine-images panel: a zoomable, pannable preview of the document picture with a gallery picture laid
// over it in a blend mode at an amount; "Apply" hands the composite to the window, "Cancel" drops it.

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class TFrame4 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame4(QWidget *owner = nullptr);

    void SetImages(const QImage &ABaseImage, const QImage &ABlendImage);

    // Set by the window. Apply and Cancel call them from a queued call, never inside the panel's own handler:
    // OnApply with the composite (the window stores it and a history state), then OnClose (CloseOverlay).
    std::function<void(const QImage &composite)> OnApply;
    std::function<void()> OnClose;

    // The composite at the current mode and amount, built when missing.
    QImage compositeImage();

    // State, for the window and the tests.
    float blendAmount() const { return FBlendAmount; }
    QPainter::CompositionMode blendMode() const { return FBlendMode; }
    bool hasCachedComposite() const { return !FPreviewImage.isNull(); }
    bool showingSource() const { return FShowingSource; }
    float zoomFactor() const { return FZoomFactor; }
    QPointF panOffset() const { return FPanOffset; }

    // Handlers (named as the controls' events).
    void Button1Click(); // Apply
    void Button2Click(); // Cancel
    void TrackBar1Tracking(int value);
    void TrackBar1Change(int value);
    void Timer1Timer();
    void ComboBox1Change(int index);

    // The preview's drawing into a device-pixel buffer of the paint box.
    void SkPaintBox1Draw(QPainter &painter, const QSize &size, qreal dpr);
    void SkPaintBox1MouseDown(Qt::MouseButton button, QPointF pos);
    void SkPaintBox1MouseMove(QPointF pos);
    void SkPaintBox1MouseUp(Qt::MouseButton button);
    void SkPaintBox1MouseWheel(QPointF pos, int delta);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void layoutControls();

    QImage FBaseImage;
    QImage FBlendImage;
    float FBlendAmount = 0.5f;
    QPainter::CompositionMode FBlendMode = QPainter::CompositionMode_SourceOver;
    bool FUseComboBlend = false;
    QImage FPreviewImage;
    float FZoomFactor = 1.0f;
    QPointF FPanOffset;
    bool FIsPanning = false;
    QPointF FLastMousePos;
    bool FShowingSource = false;
    bool FViewMoved = false; // panned or zoomed since SetImages

    QLabel *Label1, *Label2, *Label3, *Label4;
    QWidget *SkPaintBox1;
    QFrame *Rectangle2;
    QSlider *TrackBar1;
    QComboBox *ComboBox1;
    QPushButton *Button1, *Button2;
    QTimer *Timer1;
};
