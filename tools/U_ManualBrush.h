#pragma once
// The manual brush panel: laid over the main window while open. A transparent input surface (pbCanvas) covers
// the canvas, a paint box above it (FLiveStrokeBox) shows the stroke being drawn in magenta and the brush
// outline, and a movable controls panel (LayoutControls) holds the size, softness and opacity sliders and the
// close button. The strokes are kept by TStrokeMask in image pixels; the window applies them (OnStrokeEnd).
//
// The rest of the window stays usable: the overlay container takes the mouse only over the input surface and
// the controls panel (a mask), so the tool bar, the effect lists and the sliders keep working.

#include "app/core/ManualBrush.h"

#include <QFrame>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QPainter;
class QPushButton;
class QSlider;
class QTimer;

class TFrameManualBrush : public QFrame {
    Q_OBJECT
public:
    explicit TFrameManualBrush(QWidget *parent);
    ~TFrameManualBrush() override;

    // (Re)starts the tool for an image: the canvas mapping, the canvas rectangle in the overlay's coordinates,
    // the controls' position; empty masks of the image's size; the tip from the sliders.
    void Initialize(const QImage &ADisplayImage, float AZoom, QPointF APan, const QRectF &APaintBoxRect,
                    QPointF AControlsPos);
    // Not applying any more; no stroke, no committed mask; repaint.
    void ResetMask();
    // FFrozenMask: the committed coverage (Format_Alpha8) over GetMaskBounds; null when nothing is committed.
    QImage GetMaskImage() const;
    // The bounding box of the committed pixels in image pixels; empty when none.
    QRect GetMaskBounds() const;
    void RepositionControls();
    // A new canvas mapping (zoom, pan, paint-box rectangle).
    void UpdatePan(float AZoom, QPointF APan, const QRectF &APaintBoxRect);

    bool IsApplying() const { return FApplying; }
    QRectF PaintBoxRect() const { return FPaintBoxRect; }
    QPointF ControlsPanelPos() const { return FControlsPos; }
    QSize ImageSize() const { return QSize(FImgW, FImgH); }
    float BrushSize() const { return FBrushSize; }
    float BrushSoftness() const { return FBrushSoftness; }
    float BrushOpacity() const { return FBrushOpacity; }
    bool IsDrawing() const { return FIsDrawing; }
    const TStrokeMask &StrokeMask() const { return FMask; }
    QImage StampImage() const { return FStampImage; }

    // Set by the window.
    std::function<void()> OnStrokeEnd;              // a stroke was released: apply it (FApplying is set)
    std::function<void()> OnClose;                  // "Close", called from a queued call
    std::function<void(QPointF delta)> OnCtrlPan;   // Ctrl-drag: move the canvas, then call UpdatePan
    std::function<void(QEvent *event)> OnCanvasEvent; // right button and wheel, in canvas coordinates

    // Handlers (named as the controls' events).
    void pbCanvasMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos);
    void pbCanvasMouseMove(Qt::KeyboardModifiers modifiers, QPointF pos);
    void pbCanvasMouseUp(Qt::MouseButton button, QPointF pos);
    void pbCanvasMouseEnter();
    void pbCanvasMouseLeave();
    void CursorTimerTimer();
    void TrackBarSizeChange(int value);
    void TrackBarSoftnessChange(int value);
    void TrackBarOpacityChange(int value);
    void FLiveStrokeBoxDraw(QPainter &painter, const QRect &dirty, qreal dpr);

    // Controls, by their names.
    QWidget *LayoutControls = nullptr;
    QFrame *Rectangle1 = nullptr;
    QLabel *LabelSize = nullptr, *LabelSoftness = nullptr, *LabelOpacity = nullptr;
    QSlider *TrackBarSize = nullptr, *TrackBarSoftness = nullptr, *TrackBarOpacity = nullptr;
    QPushButton *bnApply = nullptr;
    QWidget *pbCanvas = nullptr;
    QWidget *FLiveStrokeBox = nullptr;
    QTimer *CursorTimer = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildStampImage();
    void CommitStroke();
    void setPanelOpacity(qreal opacity);
    void updateInputMask();
    void placeInputSurfaces();
    // The screen rectangle of an image rectangle, and the outline's rectangle around the mouse.
    QRect screenRect(const QRect &imageRect) const;
    QRect outlineRect() const;
    void repaintStroke(const QRect &imageRect);

    float FBrushSize = 100;
    float FBrushSoftness = 0.5f;
    float FBrushOpacity = 1.0f;
    bool FApplying = false;
    QRectF FPaintBoxRect;
    QPointF FControlsPos;
    bool FPanelDragging = false;
    QPointF FDragStartLayoutPos, FDragStartMouseAbs;
    int FImgW = 0, FImgH = 0;
    float FZoomFactor = 1;
    QPointF FPanOffset;
    QImage FStampImage;
    TStrokeMask FMask; // FLiveSurface and FMaskSurface
    float FMouseX = 0, FMouseY = 0;
    bool FMouseInCanvas = false;
    bool FIsDrawing = false;
    bool FCtrlPanning = false;
    bool FCtrlHeld = false;
    QPointF FCtrlPanLastPos;
    QGraphicsOpacityEffect *FPanelOpacity = nullptr;
};
