/*
 * Connects the main form's finishing commands (texture, frames, crop, resize, rotate and text) to
 * the document-level operations and the tool widgets. Each command first checks its guards: no
 * effect running, images loaded, no overlay panel showing, crop closed. It then either opens a
 * panel through HistoryUi or changes the document directly. After a successful change the form's
 * paint box, centring, divider and zoomed preview are refreshed, and the preview timer is started.
 * Panels report back through callbacks, and frame and resize panels are closed by a queued call so
 * that the panel's own handler has returned first. The crop and text tools are made once and also
 * receive the Enter, Escape and canvas mouse events the form routes here.
 */
#include "app/ui/FinishingToolsUi.h"

#include "app/core/FinishingTools.h"
#include "app/core/Frames.h"
#include "engine/ParallelFor.h"
#include "resources/U_repository.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "i18n/U_dictionary.h"
#include "tools/CropTool.h"
#include "tools/GalleryStrip.h"
#include "tools/Resize.h"
#include "tools/ToolOverlay.h"
#include "tools/U_TextTool.h"
#include "tools/U_TextureSelector.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <cmath>

// Both tools are built once and live for the whole form, with the canvas as their parent. The
// lambdas read zoom, pan and viewport size from the form at each call, so the text tool always
// sees the current view rather than the values at construction.
TFinishingToolsUi::TFinishingToolsUi(TForm1 &form) : QObject(&form), m_form(form)
{
    m_crop = new TCropTool(form.SkPaintBox1);
    // Confirming or cancelling in the crop tool runs the same handlers that Enter and Escape reach
    // through EnterKey and EscapeKey.
    m_crop->OnConfirm = [this] { Check1Click(); };
    m_crop->OnCancel = [this] { Cancel1Click(); };

    m_text = new TTextTool(form.doc(), form.centralWidget(), form.SkPaintBox1);
    m_text->zoom = [this] { return m_form.FZoomFactor; };
    m_text->pan = [this] { return m_form.FPanOffset; };
    m_text->viewSize = [this] { return QSizeF(m_form.PresentedScrollBox1->viewport()->size()); };
    m_text->Redraw = [this] { m_form.SkPaintBox1->update(); };
    m_text->OnMessage = [this](const QString &text) { m_form.showMessage(text); };
    m_text->OnCommitted = [this] {
        m_form.SkPaintBox1->update();
        m_form.DrawZoomedPreview();
    };
}

// ---------------------------------------------------------------------------------------------------------------
// Texture

void TFinishingToolsUi::ShowTextureSelectorFrame()
{
    Document &doc = m_form.doc();
    // Refused while an effect runs, when either image is missing, or while another overlay panel
    // is up, so only one panel exists at a time.
    if (Document::IsEffectRunning() || doc.FSkSourceImage.isNull() || doc.FSkImage.isNull() || m_form.HistoryUi->overlayShowing())
        return;
    auto *frame = new TFrameTextureSelector(doc, &m_form);
    frame->OnTextureSelected = [this](TFrameTextureSelector *, const QImage &texture, int strength, float scale) {
        OnTextureSelectorFrameSelected(texture, strength, scale);
    };
    frame->OnClose = [this, frame] { closeOverlayPanel(frame); };
    frame->OnMessage = [this](const QString &text) { m_form.showMessage(text); };
    m_textureSelector = frame;
    frame->BuildThumbnails();
    TranslateComponents(frame);
    m_form.HistoryUi->ShowOverlayFrame(frame);
    frame->BuildThumbnails(); // laid out again at the size the overlay gave it
    frame->ApplyButton->setFocus(Qt::OtherFocusReason);
}

void TFinishingToolsUi::OnTextureSelectorFrameSelected(const QImage &texture, int strength, float scale)
{
    // Repaints only when ApplyTextureToDocument reports a change; a refused or failed texture
    // leaves the canvas as it was.
    if (ApplyTextureToDocument(m_form.doc(), texture, strength, scale)) {
        m_form.SkPaintBox1->update();
        m_form.DrawZoomedPreview();
    }
}

// The panel may be null when a guarded pointer was cleared; the overlay is closed all the same,
// only ForgetComponents is skipped.
void TFinishingToolsUi::closeOverlayPanel(QWidget *panel)
{
    if (panel)
        ForgetComponents(panel);
    m_form.HistoryUi->CloseOverlay();
}

// ---------------------------------------------------------------------------------------------------------------
// Frames

void TFinishingToolsUi::Label21Click()
{
    if (!Document::IsEffectRunning() && !m_form.doc().FSkImage.isNull())
        ShowFrameSelectorFrame();
}

void TFinishingToolsUi::ShowFrameSelectorFrame()
{
    Document &doc = m_form.doc();
    if (doc.FSkSourceImage.isNull() || m_form.HistoryUi->overlayShowing() || cropOpen())
        return;
    // The built-in frames are decoded on first use: all at once, spread over the pool.
    const QStringList frameNames = RepositoryPictureNames().filter(QRegularExpression(QStringLiteral("^FrameList/")));
    // One chunk per frame name; each RepositoryPicture call is made for its decoding side effect
    // and its result is dropped. An empty list gives the range 0 to 0 and nothing runs.
    ParallelFor(0, int(frameNames.size()), [&](int first, int last) {
        for (int i = first; i < last; ++i)
            RepositoryPicture(frameNames[i]);
    }, int(frameNames.size()));
    auto *frame = new TFrame3(doc, &m_form);
    frame->OnFrameSelected = [this](TFrame3 *, const QImage &bitmap, int margin, QRgb colour) {
        OnFrameSelectorFrameSelected(bitmap, margin, colour);
    };
    frame->OnBrushstrokesFrame = [this](QRgb colour, int width, int brushSize) { AddBrushstrokesFrame(colour, width, brushSize); };
    frame->OnClose = [this, frame] { closeOverlayPanel(frame); };
    frame->OnMessage = [this](const QString &text) { m_form.showMessage(text); };
    m_frameSelector = frame;
    frame->LoadFrames();
    // Translation is skipped when the current language is "en", unlike the texture and resize
    // panels, which always translate.
    if (GetCurrentLanguage() != QLatin1String("en"))
        TranslateComponents(frame);
    m_form.HistoryUi->ShowOverlayFrame(frame);
    frame->LoadFrames(); // laid out again at the size the overlay gave it
    frame->Button1->setFocus(Qt::OtherFocusReason);
}

void TFinishingToolsUi::OnFrameSelectorFrameSelected(const QImage &AFrameBitmap, int AMarginSize, QRgb AMarginColor)
{
    // A null bitmap keeps whatever frame the repository already holds, while margin size and
    // colour are still applied below.
    if (!AFrameBitmap.isNull())
        m_form.doc().Repository.setFrame(AFrameBitmap);
    // Guarded pointer: if the panel is gone by the time the queued call runs, closeOverlayPanel
    // gets null. The queue lets the panel's signal handler return before the panel is closed and
    // the frame is applied.
    QPointer<TFrame3> frame = m_frameSelector;
    QMetaObject::invokeMethod(this, [this, frame, AMarginSize, AMarginColor] {
        closeOverlayPanel(frame);
        ApplySelectedFrame(AMarginSize, AMarginColor);
    }, Qt::QueuedConnection);
}

void TFinishingToolsUi::ApplySelectedFrame(int AMarginSize, QRgb AMarginColor)
{
    ::ApplySelectedFrame(m_form.doc(), AMarginSize, AMarginColor, [this](bool applied) { frameApplied(applied); });
}

void TFinishingToolsUi::AddBrushstrokesFrame(QRgb ABorderColor, int ABorderWidth, int ABrushSize)
{
    ::AddBrushstrokesFrame(m_form.doc(), ABorderColor, ABorderWidth, ABrushSize, [this](bool applied) { frameApplied(applied); });
}

// Called back by both frame operations; a false result refreshes nothing. The paint box is resized
// before the fit and centre so they use the framed image's new dimensions.
void TFinishingToolsUi::frameApplied(bool applied)
{
    if (!applied)
        return;
    m_form.UpdatePaintBoxSize();
    m_form.CalculateBestFitAndCenter();
    m_form.UpdateDivider();
    m_form.SkPaintBox1->update();
    m_form.DrawZoomedPreview();
    // Started only when idle, so a running countdown is not restarted.
    if (!m_form.UpdatePreviewTimer->isActive())
        m_form.UpdatePreviewTimer->start();
}

// ---------------------------------------------------------------------------------------------------------------
// Crop

bool TFinishingToolsUi::cropOpen() const
{
    return m_crop->isOpen();
}

// Acts as a toggle: a second click while the crop is open cancels it.
void TFinishingToolsUi::Label5Click()
{
    Document &doc = m_form.doc();
    if (Document::IsEffectRunning() || doc.FSkImage.isNull() || doc.FSkSourceImage.isNull() || m_form.HistoryUi->overlayShowing())
        return;
    if (cropOpen()) {
        Cancel1Click();
        return;
    }
    // Split view is switched off so the crop rectangle lies over a single, whole image.
    if (m_form.splitViewOn())
        m_form.SplitViewToggle();
    // The whole picture in view first: fitted when any part of it is outside the canvas, else centred.
    const QSizeF view(m_form.PresentedScrollBox1->width(), m_form.PresentedScrollBox1->height());
    const QPointF pan = m_form.FPanOffset;
    const double Z = m_form.FZoomFactor;
    // Example: view 800x600, zoom 0.5, image 2000x1000, pan (0,50): 0 + 1000 > 800, so the image
    // is fitted; had it lain fully inside, it would only be centred.
    if (pan.x() < 0 || pan.y() < 0 || pan.x() + doc.FSkImage.width() * Z > view.width() ||
        pan.y() + doc.FSkImage.height() * Z > view.height())
        m_form.CalculateBestFitAndCenter();
    else
        m_form.CenterImageInPaintBox();
    const double x = m_form.FPanOffset.x(), y = m_form.FPanOffset.y();
    const double w = doc.FSkImage.width() * double(m_form.FZoomFactor), h = doc.FSkImage.height() * double(m_form.FZoomFactor);
    // The starting selection is the displayed image inset by one pixel on each side and rounded.
    // Example: pan (10.4, 20) and width 600.6 give x = 11 and width = nearbyint(598.6) = 599.
    m_crop->Open(QRectF(std::nearbyint(x + 1), std::nearbyint(y + 1), std::nearbyint(w - 2), std::nearbyint(h - 2)));
    if (TGalleryStrip *strip = m_form.HistoryUi->strip())
        strip->hide();
}

void TFinishingToolsUi::Check1Click()
{
    if (!cropOpen())
        return;
    Document &doc = m_form.doc();
    // Converted while the tool is still open and before any view change, because the conversion
    // depends on the current zoom and pan and is limited by the source image size.
    const QRect rect = CropRectangleInImage(m_crop->selection(), m_form.FZoomFactor, m_form.FPanOffset, doc.FSkSourceImage.size());
    m_crop->Close();
    if (TGalleryStrip *strip = m_form.HistoryUi->strip())
        strip->show();
    // The tool is closed and the strip shown even when an effect is running; then only the crop is
    // skipped and the canvas is repainted.
    if (!Document::IsEffectRunning() && CropDocument(doc, rect)) {
        m_form.CenterImageInPaintBox();
        m_form.UpdatePaintBoxSize();
        m_form.UpdateDivider();
        m_form.DrawZoomedPreview();
        if (!m_form.UpdatePreviewTimer->isActive())
            m_form.UpdatePreviewTimer->start();
    }
    m_form.SkPaintBox1->update();
}

void TFinishingToolsUi::Cancel1Click()
{
    if (!cropOpen())
        return;
    m_crop->Close();
    if (TGalleryStrip *strip = m_form.HistoryUi->strip())
        strip->show();
    // Restores the paint box size after the crop tool is closed, without touching the document.
    m_form.UpdatePaintBoxSize();
    m_form.SkPaintBox1->update();
}

// ---------------------------------------------------------------------------------------------------------------
// Resize

void TFinishingToolsUi::ShowResizeFrame()
{
    Document &doc = m_form.doc();
    if (Document::IsEffectRunning() || doc.FSkSourceImage.isNull() || doc.FSkImage.isNull() || m_form.HistoryUi->overlayShowing())
        return;
    auto *frame = new TFrame2(&m_form);
    // The panel starts from the source image's dimensions, not the displayed result's.
    frame->SetInitialSize(doc.FSkSourceImage.width(), doc.FSkSourceImage.height());
    frame->FOnConfirm = [this](TFrame2 *, int w, int h) { DoResizeImage(w, h); };
    frame->FOnCancel = [this](TFrame2 *) { CloseResizeFrame(); };
    m_resize = frame;
    TranslateComponents(frame);
    m_form.HistoryUi->ShowOverlayFrame(frame);
    frame->FocusPercentBox();
}

void TFinishingToolsUi::DoResizeImage(int NewWidth, int NewHeight)
{
    // Captured before the resize so the queued close below gets null if the panel has vanished
    // meanwhile.
    QPointer<TFrame2> frame = m_resize;
    if (!Document::IsEffectRunning()) {
        // The resize runs synchronously on this thread; the wait cursor is restored whether or not
        // it succeeded.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool resized = ResizeDocument(m_form.doc(), NewWidth, NewHeight);
        QApplication::restoreOverrideCursor();
        if (resized) {
            m_form.CenterImageInPaintBox();
            m_form.UpdatePaintBoxSize();
            m_form.UpdateDivider();
            m_form.SkPaintBox1->update();
            m_form.DrawZoomedPreview();
            if (!m_form.UpdatePreviewTimer->isActive())
                m_form.UpdatePreviewTimer->start();
        }
    }
    // Closed after the dialog's own handler has returned, whatever happened.
    QMetaObject::invokeMethod(this, [this, frame] { closeOverlayPanel(frame); }, Qt::QueuedConnection);
}

void TFinishingToolsUi::CloseResizeFrame()
{
    QPointer<TFrame2> frame = m_resize;
    // Cancelling is deferred the same way as confirming, so the panel never closes inside its own
    // callback.
    QMetaObject::invokeMethod(this, [this, frame] { closeOverlayPanel(frame); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------------------------
// Rotate

void TFinishingToolsUi::RotateImage(bool clockwise)
{
    // Refused while a full run is under way: its result, made from the unturned source, would arrive after the
    // turn and leave source and result in different orientations.
    if (Document::IsEffectRunning() || m_form.HistoryUi->overlayShowing() || cropOpen())
        return;
    if (!RotateDocument(m_form.doc(), clockwise))
        return;
    m_form.UpdatePaintBoxSize();
    m_form.CenterImageInPaintBox();
    m_form.UpdateDivider();
    m_form.SkPaintBox1->update();
    m_form.DrawZoomedPreview();
    if (!m_form.UpdatePreviewTimer->isActive())
        m_form.UpdatePreviewTimer->start();
}

// ---------------------------------------------------------------------------------------------------------------
// Text

void TFinishingToolsUi::Label9Click()
{
    if (m_form.HistoryUi->overlayShowing() || cropOpen())
        return;
    m_text->Label9Click();
}

bool TFinishingToolsUi::textWindowVisible() const
{
    return m_text->windowVisible();
}

void TFinishingToolsUi::PaintCanvasOverlay(QPainter &painter)
{
    m_text->PaintOverlay(painter);
}

// Returns true when the event was consumed here. While the form pans, only presses get through, so
// moves and releases stay with the pan.
bool TFinishingToolsUi::CanvasMouse(QEvent *event)
{
    // The canvas's pan keeps the mouse it started with.
    if (m_form.FIsPanning && event->type() != QEvent::MouseButtonPress)
        return false;
    if (event->type() == QEvent::MouseButtonDblClick)
        return textWindowVisible(); // no full-screen view while the text window is open
    // Any other event type reaching this point is treated as a mouse event.
    return m_text->CanvasMouse(static_cast<QMouseEvent *>(event));
}

bool TFinishingToolsUi::EnterKey()
{
    // Enter checks text first: an active tool with its window open commits and leaves, and only
    // otherwise does it confirm an open crop.
    if (m_text->active() && textWindowVisible()) {
        m_text->CommitText();
        m_text->Leave();
        return true;
    }
    if (cropOpen()) {
        Check1Click();
        return true;
    }
    return false;
}

bool TFinishingToolsUi::EscapeKey()
{
    // Escape is broader than Enter: a visible window or an active tool is enough to leave without
    // committing.
    if (textWindowVisible() || m_text->active()) {
        m_text->Leave();
        return true;
    }
    if (cropOpen()) {
        Cancel1Click();
        return true;
    }
    return false;
}

bool TFinishingToolsUi::TypingInToolWindow(const QWidget *target) const
{
    // True for the text window itself or any widget inside it; a null target gives false.
    return target && textWindowVisible() && (target == m_text->TextWindow || m_text->TextWindow->isAncestorOf(target));
}
