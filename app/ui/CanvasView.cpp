// The canvas: drawing the document, zoom, pan, best fit, the split view and the full-screen view.

#include "app/ui/Unit1.h"

#include "app/ui/FinishingToolsUi.h"
#include "app/ui/FullScreenForm.h"
#include "app/ui/Widgets.h"
#include "app/ui/WindowShared.h"
#include "engine/EffectDriver.h"
#include "i18n/U_dictionary.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

// Builds the canvas area: a scroll area with its scroll bars off that holds the paint box, the
// split divider, the hidden check box that keeps the split state, the progress strip, the drop
// hint and the main menu. Events of the paint box, its viewport, the divider, the drop hint and
// the area all go to this form's event filter.
QWidget *TForm1::buildCanvas()
{
    auto *area = new QFrame;
    area->setObjectName(QStringLiteral("CanvasArea"));
    auto *v = new QVBoxLayout(area);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    PresentedScrollBox1 = new QScrollArea(area);
    PresentedScrollBox1->setObjectName(QStringLiteral("PresentedScrollBox1"));
    PresentedScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox1->setFrameShape(QFrame::NoFrame);
    PresentedScrollBox1->setFocusPolicy(Qt::NoFocus); // the view never scrolls: the pan offset places the image
    // The box is not resized by the scroll area; UpdatePaintBoxSize sets its size from the zoomed
    // picture.
    PresentedScrollBox1->setWidgetResizable(false);
    SkPaintBox1 = new QWidget;
    SkPaintBox1->setObjectName(QStringLiteral("SkPaintBox1"));
    SkPaintBox1->setAttribute(Qt::WA_OpaquePaintEvent, false);
    SkPaintBox1->setMouseTracking(true);
    SkPaintBox1->setAcceptDrops(true);
    SkPaintBox1->installEventFilter(this);
    PresentedScrollBox1->setWidget(SkPaintBox1);
    PresentedScrollBox1->viewport()->installEventFilter(this);
    v->addWidget(PresentedScrollBox1, 1);

    // The divider is a 3-pixel child of the paint box, so its geometry is in paint-box
    // coordinates, the same ones as FPanOffset and FDividerX.
    Splitter = new QWidget(SkPaintBox1);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
    Splitter->setCursor(Qt::SplitHCursor);
    Splitter->resize(3, 100);
    auto *shadow = new QGraphicsDropShadowEffect(Splitter);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 160));
    Splitter->setGraphicsEffect(shadow);
    Splitter->installEventFilter(this);

    CheckBox1 = new QCheckBox(Translate(QStringLiteral("Show original image")), area);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->hide();
    // The check box holds the split view's state, which splitViewOn reads. Toggling it by any
    // means shows or hides the divider and the split rectangle and redraws.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool checked) {
        // CheckBox1Change
        Splitter->setVisible(checked);
        if (checked)
            UpdateDivider();
        SplitRectangle->setVisible(checked);
        // The button's hint follows the view however it was switched (a newly loaded picture switches it off).
        SpeedButtons[24]->setToolTip(Translate(checked ? QStringLiteral("Split view off") : QStringLiteral("Split view on")));
        SkPaintBox1->update();
    });

    // Progress of full runs: a bar along the bottom of the canvas.
    ProgressBarParent = new QWidget(area);
    ProgressBarParent->setObjectName(QStringLiteral("ProgressBarParent"));
    ProgressBarParent->setFixedHeight(30);
    v->addWidget(ProgressBarParent);
    ProgressBarRect = new QFrame(ProgressBarParent);
    ProgressBarRect->setObjectName(QStringLiteral("ProgressBarRect"));
    ProgressBarRect->setGeometry(70, 7, 0, 16);
    ProgressBarRect->setToolTip(Translate(QStringLiteral("Press Esc to stop")));
    ProgressBarRect->hide();
    ProgressLabel = new QLabel(ProgressBarParent);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressLabel->setFixedSize(44, 16);
    ProgressLabel->hide();
    m_labelOpacity = new QGraphicsOpacityEffect(ProgressLabel);
    m_labelOpacity->setOpacity(1.0);
    ProgressLabel->setGraphicsEffect(m_labelOpacity);
    // The three animations move the bar's geometry and the label's position over 200 ms and fade
    // the label over 1300 ms.
    m_barWidth = new QPropertyAnimation(ProgressBarRect, "geometry", this);
    m_barWidth->setDuration(200);
    m_barWidth->setEasingCurve(QEasingCurve::Linear);
    m_labelPos = new QPropertyAnimation(ProgressLabel, "pos", this);
    m_labelPos->setDuration(200);
    m_labelFade = new QPropertyAnimation(m_labelOpacity, "opacity", this);
    m_labelFade->setDuration(1300);

    // The drop hint, shown until a picture is loaded.
    DropZoneRect = new QFrame(area);
    DropZoneRect->setObjectName(QStringLiteral("DropZoneRect"));
    DropZoneRect->setAcceptDrops(true);
    DropZoneRect->installEventFilter(this);
    DropZoneRect->setFixedSize(380, 220);
    auto *drop = new QVBoxLayout(DropZoneRect);
    drop->setAlignment(Qt::AlignCenter);
    auto *dropIcon = new QLabel(DropZoneRect);
    dropIcon->setObjectName(QStringLiteral("DropZoneIcon"));
    dropIcon->setPixmap(DvIconPixmap(QStringLiteral("drop"), QColor(0x4B, 0x55, 0x63), 48));
    dropIcon->setAlignment(Qt::AlignCenter);
    auto *dropText = new QLabel(Translate(QStringLiteral("Drop an image here")), DropZoneRect);
    dropText->setAlignment(Qt::AlignCenter);
    dropText->setProperty("role", QStringLiteral("droptext"));
    auto *browse = new TClickLabel(QStringLiteral("<a href='#'>%1</a>").arg(Translate(QStringLiteral("Browse files"))), DropZoneRect);
    browse->setObjectName(QStringLiteral("BrowseFilesLabel"));
    browse->setAlignment(Qt::AlignCenter);
    browse->setCursor(Qt::PointingHandCursor);
    connect(browse, &TClickLabel::clicked, this, &TForm1::LoadImageFile);
    drop->addWidget(dropIcon);
    drop->addWidget(dropText);
    drop->addWidget(browse);

    buildMainMenu(area);
    area->installEventFilter(this);
    m_canvasArea = area;
    return area;
}

void TForm1::redrawCanvas()
{
    if (SkPaintBox1)
        SkPaintBox1->update();
}

bool TForm1::splitViewOn() const
{
    return CheckBox1->isChecked();
}

QString TForm1::zoomText() const
{
    return PercentText(double(FZoomFactor) * 100.0);
}

void TForm1::updateZoomLabel()
{
    ZoomLabel->setText(zoomText());
}

// The picture's rectangle in paint-box coordinates: its top-left is at the pan offset and its size
// is scaled by the zoom. For example, a 1000 × 500 picture at zoom 0.5 with pan (20, 40) gives
// (20, 40, 500, 250).
QRectF TForm1::imageRect() const
{
    const QImage &img = m_doc->FSkImage;
    return QRectF(FPanOffset, QSizeF(img.width() * double(FZoomFactor), img.height() * double(FZoomFactor)));
}

bool TForm1::canZoom() const
{
    // Zooming needs both pictures, because the split view and the right-button preview draw the
    // source in the same rectangle.
    return !m_doc->FSkImage.isNull() && !m_doc->FSkSourceImage.isNull();
}

// Sets the zoom to Z keeping the image point under the view point m in place; the sharp redraw waits for the
// debounce timer, so a gesture of many steps paints the quick rendition.
void TForm1::zoomAbout(QPointF m, float Z)
{
    FZooming = true;
    FZoomDebounceTimer->start();
    // i is the image point under m before the change, and the new pan puts it back under m. For
    // example, m (300, 200), pan (100, 100) and zoom 2 give i (100, 50); at zoom 4 the pan becomes
    // (−100, 0).
    const QPointF i = (m - FPanOffset) / double(FZoomFactor);
    FZoomFactor = Z;
    FPanOffset = m - i * double(Z);
    if (splitViewOn()) {
        const QRectF R = imageRect();
        // The divider is kept inside the new picture rectangle and placed here at once;
        // UpdateDivider runs again when the debounce timer ends.
        FDividerX = float(std::clamp<double>(FDividerX, R.left(), R.right()));
        Splitter->setGeometry(int(FDividerX) - 1, int(FPanOffset.y()), 3, int(R.height()));
    }
    redrawCanvas();
    updateZoomLabel();
    notifyManualBrush();
}

void TForm1::WheelZoom(QPointF m, int delta)
{
    if (!canZoom())
        return;
    const float Zold = FZoomFactor;
    // The step per notch grows with the zoom: 3 % below 0.5, 8 % below 1.5 and 12 % above that.
    // From 1.0, one notch up gives 1.08 and one notch down gives about 0.926.
    const float s = Zold < 0.5f ? 1.03f : (Zold < 1.5f ? 1.08f : 1.12f);
    float Z = delta > 0 ? Zold * s : Zold / s;
    Z = std::clamp(Z, 0.1f, 10.0f);
    // A step that lands within half a percent of 100 % is set to exactly 1.
    if (Z > 0.995f && Z < 1.005f)
        Z = 1.0f;
    zoomAbout(m, Z);
}

// The visible part of the canvas. The paint box grows with the zoomed picture (it never scrolls: the pan offset
// places the picture), so centring and zoom anchors use the view, not the box.
QSizeF TForm1::viewSize() const
{
    return QSizeF(PresentedScrollBox1->viewport()->size());
}

void TForm1::ZoomIn()
{
    if (!canZoom())
        return;
    const QSizeF view = viewSize();
    // The zoom buttons change the zoom by 10 % about the centre of the view, within 0.1–10.
    zoomAbout(QPointF(view.width() / 2.0, view.height() / 2.0), std::clamp(FZoomFactor * 1.1f, 0.1f, 10.0f));
}

void TForm1::ZoomOut()
{
    if (!canZoom())
        return;
    const QSizeF view = viewSize();
    zoomAbout(QPointF(view.width() / 2.0, view.height() / 2.0), std::clamp(FZoomFactor / 1.1f, 0.1f, 10.0f));
}

void TForm1::ZoomDebounceTimerTimer()
{
    // Ends a zoom gesture: the box is resized for the final zoom, the divider is placed, and the
    // canvas is drawn again sharp, where it may now ask for a rendition.
    FZoomDebounceTimer->stop();
    FZooming = false;
    UpdatePaintBoxSize();
    if (splitViewOn())
        UpdateDivider();
    redrawCanvas();
    notifyManualBrush();
}

void TForm1::CalculateBestFitAndCenter()
{
    const QImage &img = m_doc->FSkImage;
    if (img.isNull())
        return;
    const double Vw = PresentedScrollBox1->width(), Vh = PresentedScrollBox1->height();
    // Takes the largest zoom at which the whole picture fits, clamped to 0.1–10, and centres the
    // picture. For example, a 4000 × 2000 picture in an 800 × 600 view gives min(0.2, 0.3) = 0.2
    // and pan (0, 100).
    FZoomFactor = float(std::clamp(std::min(Vw / img.width(), Vh / img.height()), 0.1, 10.0));
    FPanOffset = QPointF((Vw - img.width() * double(FZoomFactor)) / 2, (Vh - img.height() * double(FZoomFactor)) / 2);
    UpdatePaintBoxSize();
    redrawCanvas();
    updateZoomLabel();
    notifyManualBrush();
}

void TForm1::FullSizeAndCenter()
{
    const QImage &img = m_doc->FSkImage;
    if (img.isNull())
        return;
    const double Vw = PresentedScrollBox1->width(), Vh = PresentedScrollBox1->height();
    FZoomFactor = 1.0f;
    // At 100 % the pan centres the picture, and it is negative on an axis where the picture is
    // larger than the view.
    FPanOffset = QPointF((Vw - img.width()) / 2, (Vh - img.height()) / 2);
    UpdatePaintBoxSize();
    redrawCanvas();
    updateZoomLabel();
}

void TForm1::CenterImageInPaintBox()
{
    const QImage &img = m_doc->FSkImage;
    if (img.isNull())
        return;
    const QSizeF view = viewSize();
    // Keeps the zoom and centres the picture in the visible viewport, not in the box, which may be
    // larger.
    FPanOffset = QPointF((view.width() - img.width() * double(FZoomFactor)) * 0.5,
                         (view.height() - img.height() * double(FZoomFactor)) * 0.5);
    redrawCanvas();
}

void TForm1::UpdatePaintBoxSize()
{
    const QImage &img = m_doc->FSkImage;
    if (img.isNull())
        return;
    const int Vw = PresentedScrollBox1->width(), Vh = PresentedScrollBox1->height();
    // The box covers at least the scroll area and grows with the zoomed picture; the pan, not
    // scrolling, places the picture inside it.
    SkPaintBox1->resize(std::max(int(std::floor(img.width() * double(FZoomFactor))), Vw),
                        std::max(int(std::floor(img.height() * double(FZoomFactor))), Vh));
}

void TForm1::UpdateDivider()
{
    if (m_doc->FSkImage.isNull() || !splitViewOn()) {
        Splitter->hide();
        return;
    }
    const double Sh = PresentedScrollBox1->height();
    const QRectF R = imageRect();
    // The divider spans only the part of the picture's height that is inside the view: from the
    // picture's top, or 0, down to its bottom, or the view's bottom. It is hidden when that span
    // is empty or the picture lies wholly above or below the view.
    const double top = std::max(FPanOffset.y(), 0.0);
    const double edge = R.bottom();
    const double bottom = std::min(edge, Sh);
    if (top >= bottom || edge < 0 || FPanOffset.y() > Sh) {
        Splitter->hide();
        return;
    }
    FDividerX = float(std::clamp<double>(FDividerX, R.left(), R.right()));
    Splitter->setGeometry(int(std::floor(FDividerX)) - 1, int(top), 3, int(bottom - top));
    Splitter->show();
}

void TForm1::SplitViewToggle()
{
    if (m_doc->FSkImage.isNull())
        return;
    const bool on = !CheckBox1->isChecked();
    // A newly shown divider starts at the middle of the picture as drawn.
    if (on)
        FDividerX = float(FPanOffset.x() + m_doc->FSkImage.width() * double(FZoomFactor) / 2);
    CheckBox1->setChecked(on);
    if (on)
        UpdateDivider();
    else
        Splitter->hide();
    SplitRectangle->setVisible(on);
    redrawCanvas();
}

void TForm1::SwapSourceAndResult()
{
    if (m_doc->FSkImage.isNull() || m_doc->FSkSourceImage.isNull())
        return;
    std::swap(m_doc->FSkImage, m_doc->FSkSourceImage);
    redrawCanvas();
}

QImage TForm1::cachedRendition(const QImage &image, const QRect &visible, QPointF *at)
{
    // Rendered in device pixels, so a high-density screen gets a sharp picture.
    const double dpr = SkPaintBox1->devicePixelRatioF();
    const QRectF R = imageRect();
    // sx and sy are device pixels per picture pixel; zoom 0.5 on a screen with a ratio of 2 gives
    // 1. wanted is the visible part of the box in device pixels, shifted to the scaled picture's
    // own origin and clipped to it.
    const double sx = R.width() * dpr / image.width(), sy = R.height() * dpr / image.height();
    const QPoint origin(int(std::floor(FPanOffset.x() * dpr)), int(std::floor(FPanOffset.y() * dpr)));
    const QRect scaled(0, 0, int(std::ceil(R.width() * dpr)), int(std::ceil(R.height() * dpr)));
    const QRect device(QPoint(int(std::floor(visible.x() * dpr)), int(std::floor(visible.y() * dpr))),
                       QSize(int(std::ceil(visible.width() * dpr)), int(std::ceil(visible.height() * dpr))));
    const QRect wanted = device.translated(-origin).intersected(scaled);
    QRect region;
    // When find gives nothing, a job for wanted is asked for, and the empty result makes
    // paintCanvas draw straight from the picture.
    QImage pixels = m_rendition.find(image, sx, sy, wanted, &region);
    if (pixels.isNull()) {
        requestRendition(m_rendition.prepare(image, sx, sy, wanted));
        return {};
    }
    pixels.setDevicePixelRatio(dpr);
    *at = QPointF(origin + region.topLeft()) / dpr;
    return pixels;
}

// One rendition is made at a time, on a thread of its own; a request while it runs waits for the repaint that
// follows it, which asks for whatever the view shows by then.
void TForm1::requestRendition(CanvasRendition::Job job)
{
    if (job.image.isNull())
        return;
    // While a rendition is being made, new requests are dropped rather than queued; renditionDone
    // joins the thread.
    if (m_renditionThread.joinable())
        return;
    m_renditionThread = std::thread([this, job = std::move(job)]() mutable {
        CanvasRendition::Result result = CanvasRendition::compute(std::move(job));
        // The result comes back to the GUI thread through a queued call, so m_rendition and the
        // widgets are touched only there.
        QMetaObject::invokeMethod(this, [this, result = std::move(result)]() mutable { renditionDone(std::move(result)); },
                                  Qt::QueuedConnection);
    });
}

void TForm1::renditionDone(CanvasRendition::Result result)
{
    if (m_renditionThread.joinable())
        m_renditionThread.join();
    // Once the form has begun to close, the result is dropped.
    if (m_destroying)
        return;
    // Kept only while the view still shows that picture at that scale.
    const double dpr = SkPaintBox1->devicePixelRatioF();
    // The result may belong to either picture, because the split view and the right-button preview
    // also draw the source. It is stored only while that picture is still shown, no zoom gesture
    // is running and the scale still matches exactly, so a result made for an earlier zoom is
    // thrown away.
    const QImage &shown = m_doc->FSkImage.cacheKey() == result.key ? m_doc->FSkImage : m_doc->FSkSourceImage;
    if (!shown.isNull() && shown.cacheKey() == result.key && !FZooming &&
        result.sx == imageRect().width() * dpr / shown.width() && result.sy == imageRect().height() * dpr / shown.height())
        m_rendition.store(std::move(result));
    // The repaint draws it, or asks for the rendition of whatever the view shows by now.
    SkPaintBox1->update();
}

void TForm1::paintCanvas(QPainter &p)
{
    const QImage &result = m_doc->FSkImage;
    if (result.isNull())
        return;
    const QImage &source = m_doc->FSkSourceImage;
    const QRect box = SkPaintBox1->rect();
    // Only the part of the box inside the viewport is rendered, because the box can be larger than
    // the view.
    const QRect visible = box.intersected(QRect(QPoint(0, 0), PresentedScrollBox1->viewport()->size()));
    QPainterPath rounded;
    // Everything drawn on the canvas is clipped to the box with corners of radius 15.
    rounded.addRoundedRect(QRectF(box), 15, 15);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(rounded);
    const QRectF R = imageRect();
    auto draw = [&](const QImage &image) {
        // Zoom steps, and the intermediate pictures of a full run, are drawn straight from the picture (nearest
        // while zooming): no rendition is made for a picture shown only for a moment. Otherwise the sharp
        // rendition is drawn once a worker has made it, and the quick one until then.
        QPointF at;
        const QImage pixels = FZooming || effectRunning() ? QImage() : cachedRendition(image, visible, &at);
        if (pixels.isNull()) {
            // The quick rendition draws the whole picture into R, with nearest sampling while
            // zooming and smooth sampling otherwise.
            p.setRenderHint(QPainter::SmoothPixmapTransform, !FZooming);
            p.drawImage(R, image, QRectF(image.rect()));
        } else {
            p.drawImage(at, pixels);
        }
    };
    // Holding the right button shows the source alone in place of the result.
    if (FRightPreview && !source.isNull()) {
        draw(source);
        return;
    }
    if (splitViewOn() && !source.isNull()) {
        p.save();
        // The source is drawn left of the divider and the result right of it, each clip taken
        // inside the rounded clip.
        p.setClipRect(QRectF(0, 0, FDividerX, box.height()), Qt::IntersectClip);
        draw(source);
        p.restore();
        p.save();
        p.setClipRect(QRectF(FDividerX, 0, box.width() - FDividerX, box.height()), Qt::IntersectClip);
        draw(result);
        p.restore();
    } else {
        draw(result);
    }
    if (ToolsUi)
        ToolsUi->PaintCanvasOverlay(p); // the text tool's live text
}

void TForm1::canvasMouse(QEvent *event)
{
    if (ToolsUi && ToolsUi->CanvasMouse(event))
        return; // the text tool takes the mouse first while it is active
    auto *e = static_cast<QMouseEvent *>(event);
    const QPointF pos = e->position();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Without a picture, presses start neither panning nor the preview.
        if (m_doc->FSkImage.isNull())
            break;
        if (e->button() == Qt::LeftButton) {
            FIsPanning = true;
            FLastMousePos = pos;
            SkPaintBox1->setCursor(Qt::SizeAllCursor);
        } else if (e->button() == Qt::RightButton) {
            FRightPreview = true;
            redrawCanvas();
        }
        break;
    case QEvent::MouseMove:
        if (FDragging) {
            const QRectF R = imageRect();
            // A divider drag keeps the divider within the picture's horizontal span.
            FDividerX = float(std::clamp<double>(pos.x(), R.left(), R.right()));
            Splitter->move(int(FDividerX) - 1, Splitter->y());
            SkPaintBox1->setCursor(Qt::SplitHCursor);
            UpdateDivider();
            redrawCanvas();
        } else if (FIsPanning) {
            const QPointF d = pos - FLastMousePos;
            FPanOffset += d;
            FLastMousePos = pos;
            if (splitViewOn()) {
                // Panning moves the divider along with the picture, so it stays over the same
                // picture column; UpdateDivider then clamps it and fits its height.
                FDividerX += float(d.x());
                Splitter->move(int(FDividerX) - 1, Splitter->y());
            }
            UpdateDivider();
            redrawCanvas();
        } else {
            SkPaintBox1->unsetCursor();
        }
        break;
    case QEvent::MouseButtonRelease:
        // Any button release ends a divider drag.
        FDragging = false;
        if (e->button() == Qt::LeftButton) {
            FIsPanning = false;
            SkPaintBox1->unsetCursor();
        } else if (e->button() == Qt::RightButton) {
            FRightPreview = false;
            redrawCanvas();
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (e->button() == Qt::LeftButton && !m_doc->FSkImage.isNull()) {
            FIsPanning = false;
            // A double-click opens the result in a modal viewer that covers this window's screen.
            TFullScreenForm viewer(this, m_doc->FSkImage);
            if (QScreen *screen = this->screen())
                viewer.setGeometry(screen->geometry());
            viewer.exec();
        }
        break;
    default:
        break;
    }
}

// Paint, mouse and wheel of the canvas and its divider; true when the event is used up.
bool TForm1::canvasEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == SkPaintBox1) {
        switch (type) {
        case QEvent::Paint: {
            QPainter p(SkPaintBox1);
            paintCanvas(p);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            canvasMouse(event);
            return true;
        case QEvent::Wheel: {
            auto *e = static_cast<QWheelEvent *>(event);
            WheelZoom(e->position(), e->angleDelta().y());
            e->accept();
            return true;
        }
        default:
            break;
        }
    }
    if (watched == Splitter) {
        if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            FDragging = true;
            return true;
        }
        if (type == QEvent::MouseMove && FDragging) {
            auto *e = static_cast<QMouseEvent *>(event);
            // Moves over the divider arrive in divider coordinates; mapping them to the paint box
            // lets canvasMouse, through FDragging, place the divider in box coordinates.
            QMouseEvent moved(QEvent::MouseMove, Splitter->mapToParent(e->position()), e->globalPosition(), e->button(),
                              e->buttons(), e->modifiers());
            canvasMouse(&moved);
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            FDragging = false;
            return true;
        }
    }
    // A viewport resize refits the box to the view, and false still lets the event go on.
    if (watched == PresentedScrollBox1->viewport() && type == QEvent::Resize && m_doc && !m_doc->FSkImage.isNull())
        UpdatePaintBoxSize();
    return false;
}
