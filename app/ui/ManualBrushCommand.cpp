// The manual brush in the main window: opening and closing its panel over the canvas, applying a stroke,
// and keeping the panel in step with the canvas view and the history.

#include "app/ui/Unit1.h"

#include "app/core/ManualBrush.h"
#include "app/ui/HistoryUi.h"
#include "engine/EffectDriver.h"
#include "engine/Parameters.h"
#include "i18n/U_dictionary.h"
#include "tools/GalleryStrip.h"
#include "tools/ToolOverlay.h"
#include "tools/U_ManualBrush.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

// Opens the panel only when there is a picture, an effect is selected and no effect run is going;
// an expanded history strip is collapsed before the panel is shown.
void TForm1::Button3Click()
{
    if (m_doc->FSkImage.isNull() || SelectedEffectNumber == -1 || effectRunning())
        return;
    if (HistoryUi->strip()->isExpanded())
        HistoryUi->strip()->collapse();
    ShowManualBrushFrame();
}

// Only the part of the paint box that lies inside the viewport counts, e.g. a 3000x2000 zoomed
// paint box in an 800x600 viewport gives an 800x600 rect. Its corner is mapped through global
// coordinates into the container, so the panel lines up with the picture whatever widgets lie
// between them.
QRectF TForm1::ManualBrushPaintBoxRect() const
{
    QWidget *container = HistoryUi->overlay()->layOverlayContainer();
    // The paint box grows with the zoomed picture; only its part inside the view is the canvas.
    const QRect visible = SkPaintBox1->rect().intersected(QRect(QPoint(0, 0), PresentedScrollBox1->viewport()->size()));
    const QPoint topLeft = container->mapFromGlobal(SkPaintBox1->mapToGlobal(visible.topLeft()));
    return QRectF(topLeft, visible.size());
}

void TForm1::ShowManualBrushFrame()
{
    // At most one panel exists, because an existing FManualBrushFrame makes this return; an
    // overlay already shown for another tool also blocks it.
    if (FManualBrushFrame || m_doc->FSkImage.isNull())
        return;
    if (HistoryUi->overlayShowing()) // another tool's panel is open
        return;
    QWidget *container = HistoryUi->overlay()->layOverlayContainer();
    // The container is stretched over its parent before the canvas rect is measured, because that
    // rect is expressed in the container's coordinates.
    container->setGeometry(container->parentWidget()->rect());
    const QRectF r = ManualBrushPaintBoxRect();
    // A saved position is reused if either coordinate is positive; otherwise the panel goes 20
    // right of the canvas's left edge and 220 above its bottom, e.g. a canvas at (0,0,800,600)
    // gives (20,380).
    const QPointF panelPos = FManualBrushPanelPos.x() > 0 || FManualBrushPanelPos.y() > 0
                                 ? FManualBrushPanelPos
                                 : QPointF(r.left() + 20, r.bottom() - 220);

    auto *frame = new TFrameManualBrush(container);
    // The callbacks route the panel's input back into the window: a finished stroke is applied, a
    // Ctrl-drag moves the shared pan offset and resyncs the panel, and other canvas events reach
    // the window's own handlers.
    frame->OnStrokeEnd = [this, frame] { ApplyManualBrushEffect(frame); };
    frame->OnClose = [this] { CloseManualBrushFrame(); };
    frame->OnCtrlPan = [this](QPointF d) {
        FPanOffset += d;
        UpdatePaintBoxSize();
        UpdateDivider();
        redrawCanvas();
        notifyManualBrush();
    };
    frame->OnCanvasEvent = [this](QEvent *event) {
        // The canvas's own handlers: the source while the right button is held, wheel zoom.
        if (event->type() == QEvent::Wheel) {
            auto *e = static_cast<QWheelEvent *>(event);
            WheelZoom(e->position(), e->angleDelta().y());
            return;
        }
        auto *e = static_cast<QMouseEvent *>(event);
        // canvasMouse receives a new event built from the same type, positions, buttons and
        // modifiers, not the panel's own event object.
        QMouseEvent copy(e->type(), e->position(), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
        canvasMouse(&copy);
    };
    // From here the window treats the panel as open: FManualBrushFrame guards the methods below,
    // and the document flag records it too.
    FManualBrushFrame = frame;
    m_doc->ManualBrushOpen = true;
    frame->Initialize(m_doc->FSkImage, FZoomFactor, FPanOffset, r, panelPos);
    // The sliders start from the values saved at the last close.
    frame->TrackBarSize->setValue(int(FManualBrushSize));
    frame->TrackBarSoftness->setValue(int(FManualBrushSoftness));
    frame->TrackBarOpacity->setValue(int(FManualBrushOpacity));
    // Components are translated only when the language is not English.
    if (GetCurrentLanguage() != QLatin1String("en"))
        TranslateComponents(frame);
    frame->show();
    container->show();
    container->raise();
}

void TForm1::CloseManualBrushFrame()
{
    // Closing saves the slider values and panel position for the next opening, then clears every
    // callback before the frame is hidden and handed to deleteLater, so events still queued for it
    // cannot call back into the window.
    if (TFrameManualBrush *frame = FManualBrushFrame) {
        // A stroke being applied is dropped: its result is discarded at the hand-back.
        if (frame->IsApplying()) {
            // Both the shared cancel flag and the run's own Discard flag are set, so the run stops
            // and its result is thrown away.
            Cancel.store(true);
            if (FManualBrushRun)
                FManualBrushRun->Discard.store(true);
        }
        FManualBrushSize = float(frame->TrackBarSize->value());
        FManualBrushSoftness = float(frame->TrackBarSoftness->value());
        FManualBrushOpacity = float(frame->TrackBarOpacity->value());
        FManualBrushPanelPos = frame->ControlsPanelPos();
        frame->CursorTimer->stop();
        frame->OnStrokeEnd = nullptr;
        frame->OnClose = nullptr;
        frame->OnCtrlPan = nullptr;
        frame->OnCanvasEvent = nullptr;
        ForgetComponents(frame);
        frame->hide();
        // Once detached, the frame is no longer a child of the container while it waits for
        // deleteLater.
        frame->setParent(nullptr);
        frame->deleteLater();
        FManualBrushFrame = nullptr;
        m_doc->ManualBrushOpen = false;
    }
    // This also runs when no panel is open; the overlay is closed, after its mask is cleared, only
    // if no history panel is using it.
    if (HistoryUi->panelShowing()) // another tool's panel keeps its overlay
        return;
    QWidget *container = HistoryUi->overlay()->layOverlayContainer();
    container->clearMask();
    HistoryUi->CloseOverlay();
}

bool TForm1::ManualBrushApplying() const
{
    // The flag is atomic, so it can be read while a run is working.
    return m_doc->ManualBrushApplying.load();
}

void TForm1::ApplyManualBrushEffect(TFrameManualBrush *Frame)
{
    // Strokes from a panel that is no longer the open one are ignored.
    if (!Frame || Frame != FManualBrushFrame)
        return;
    TManualBrushStroke stroke;
    stroke.MaskBounds = Frame->GetMaskBounds();
    stroke.Mask = Frame->GetMaskImage();
    // The opacity slider value is divided by 100, e.g. 75 gives 0.75.
    stroke.Opacity = float(Frame->TrackBarOpacity->value()) / 100.0f;
    // An empty mask or empty bounds closes the panel instead of starting a run.
    if (stroke.Mask.isNull() || stroke.MaskBounds.isEmpty()) {
        CloseManualBrushFrame();
        return;
    }
    // The mask was made for another picture (a new file, a rotation since): start again for this one.
    if (Frame->ImageSize() != m_doc->FSkImage.size()) {
        Frame->ResetMask();
        Frame->Initialize(m_doc->FSkImage, FZoomFactor, FPanOffset, Frame->PaintBoxRect(), Frame->ControlsPanelPos());
        return;
    }
    stroke.EffectNumber = SelectedEffectNumber;
    // The effect's five parameters come from TrackBars 1 to 5 of the main effect panel, each
    // passed through SliderToParameter.
    stroke.P1 = SliderToParameter(TrackBars[1]->value());
    stroke.P2 = SliderToParameter(TrackBars[2]->value());
    stroke.P3 = SliderToParameter(TrackBars[3]->value());
    stroke.P4 = SliderToParameter(TrackBars[4]->value());
    stroke.P5 = SliderToParameter(TrackBars[5]->value());
    // The run handle is kept so that CloseManualBrushFrame can mark it discarded; the callback
    // resets it first and then acts on the outcome.
    FManualBrushRun = StartManualBrushRun(*m_doc, std::move(stroke), [this](TManualBrushOutcome outcome) {
        FManualBrushRun.reset();
        TFrameManualBrush *frame = FManualBrushFrame;
        switch (outcome) {
        // On success the canvas is redrawn and the panel starts over on the changed picture with
        // an empty mask.
        case TManualBrushOutcome::Applied:
            redrawCanvas();
            if (frame) {
                frame->ResetMask();
                frame->Initialize(m_doc->FSkImage, FZoomFactor, FPanOffset, frame->PaintBoxRect(), frame->ControlsPanelPos());
            }
            break;
        case TManualBrushOutcome::Failed:
            CloseManualBrushFrame();
            break;
        default:
            // Cancelled, discarded or nothing to do: the panel takes strokes again.
            if (frame)
                frame->ResetMask();
            break;
        }
    });
}

// Keeps the panel's view in step after a pan or zoom of the canvas; does nothing when no panel is
// open.
void TForm1::notifyManualBrush()
{
    if (FManualBrushFrame)
        FManualBrushFrame->UpdatePan(FZoomFactor, FPanOffset, ManualBrushPaintBoxRect());
}

void TForm1::ManualBrushAfterHistoryStep()
{
    if (!FManualBrushFrame)
        return;
    // After a history step the picture may differ, so any painted mask is dropped and the panel is
    // set up again on the current picture at its current place.
    FManualBrushFrame->ResetMask();
    FManualBrushFrame->Initialize(m_doc->FSkImage, FZoomFactor, FPanOffset, FManualBrushFrame->PaintBoxRect(),
                                  FManualBrushFrame->ControlsPanelPos());
}
