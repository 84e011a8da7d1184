/*
 * Implements the manual brush overlay. An invisible input surface turns mouse events into calls on
 * the panel, which feeds stroke points to FMask and repaints only the screen rectangles they
 * touched on the live-stroke box above it. Initialize must run before painting, because it sets
 * the zoom and pan mapping, the image size and the stamp; UpdatePan keeps the mapping current. A
 * left-button release commits the stroke, sets FApplying and raises OnStrokeEnd, and ResetMask
 * clears FApplying so a new stroke can begin. The controls panel is dragged through an event
 * filter on Rectangle1, and a filter on the parent keeps the overlay at the parent's size.
 */
#include "tools/U_ManualBrush.h"

#include "i18n/U_dictionary.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// pbCanvas: invisible, hands the mouse to the panel.
class InputSurface : public QWidget {
public:
    // Mouse tracking makes moves arrive without a pressed button, so the brush outline follows the
    // pointer; the surface paints nothing of its own.
    InputSurface(TFrameManualBrush *frame, QWidget *parent) : QWidget(parent), m_frame(frame)
    {
        setObjectName(QStringLiteral("pbCanvas"));
        setMouseTracking(true);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // Right presses go to the window through OnCanvasEvent; every other button goes to
    // pbCanvasMouseDown, which itself ignores all but the left one.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton) {
            forward(event);
            return;
        }
        m_frame->pbCanvasMouseDown(event->button(), event->modifiers(), event->position());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_frame->pbCanvasMouseMove(event->modifiers(), event->position());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton) {
            forward(event);
            return;
        }
        m_frame->pbCanvasMouseUp(event->button(), event->position());
        event->accept();
    }
    // Overriding this keeps QWidget's default, which handles a double click as a second press,
    // from starting a new stroke; the event is simply consumed.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override
    {
        forward(event);
        event->accept(); // handled: nothing behind scrolls
    }
    void enterEvent(QEnterEvent *) override { m_frame->pbCanvasMouseEnter(); }
    void leaveEvent(QEvent *) override { m_frame->pbCanvasMouseLeave(); }

private:
    // The event is passed on unchanged, with positions in pbCanvas coordinates; nothing happens
    // when the window has set no handler.
    void forward(QEvent *event)
    {
        if (m_frame->OnCanvasEvent)
            m_frame->OnCanvasEvent(event);
    }
    TFrameManualBrush *m_frame;
};

// FLiveStrokeBox: draws the live stroke and the outline; the mouse passes through it.
class LiveStrokeBox : public QWidget {
public:
    // Being transparent to the mouse lets presses fall through to pbCanvas, which lies under it
    // with the same geometry.
    LiveStrokeBox(TFrameManualBrush *frame, QWidget *parent) : QWidget(parent), m_frame(frame)
    {
        setObjectName(QStringLiteral("FLiveStrokeBox"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // The dirty rectangle and the device pixel ratio let FLiveStrokeBoxDraw build its tint at
        // the screen's real resolution, for the repainted area only.
        m_frame->FLiveStrokeBoxDraw(painter, event->rect(), devicePixelRatioF());
    }

private:
    TFrameManualBrush *m_frame;
};

QLabel *MakeLabel(const QString &name, const QString &text, QWidget *parent)
{
    // White text, for the panel's dark background.
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 16px;"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // a press on it drags the panel
    return label;
}

QSlider *MakeSlider(const QString &name, int maximum, int value, QWidget *parent)
{
    // The range always starts at 0; callers give the maximum and the starting value.
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, maximum);
    slider->setValue(value);
    return slider;
}

} // namespace

TFrameManualBrush::TFrameManualBrush(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TFrameManualBrush"));
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_NoSystemBackground);

    // The creation order, together with the later raise calls, sets the stacking: pbCanvas at the
    // bottom, FLiveStrokeBox above it, LayoutControls on top.
    pbCanvas = new InputSurface(this, this);
    FLiveStrokeBox = new LiveStrokeBox(this, this);

    LayoutControls = new QWidget(this);
    LayoutControls->setObjectName(QStringLiteral("LayoutControls"));
    // The panel is placed by fixed geometry: 460 × 190, with Rectangle1 as its full-size rounded
    // background.
    LayoutControls->resize(460, 190);
    FPanelOpacity = new QGraphicsOpacityEffect(LayoutControls);
    FPanelOpacity->setOpacity(0.8);
    LayoutControls->setGraphicsEffect(FPanelOpacity);
    Rectangle1 = new QFrame(LayoutControls);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->setGeometry(0, 0, 460, 190);
    Rectangle1->setStyleSheet(QStringLiteral("#Rectangle1 { background: #314158; border-radius: 15px; }"));
    Rectangle1->setCursor(Qt::SizeAllCursor);
    // The filter on Rectangle1 drives dragging the panel; see eventFilter.
    Rectangle1->installEventFilter(this);

    LabelSize = MakeLabel(QStringLiteral("LabelSize"), QStringLiteral("Size"), LayoutControls);
    LabelSoftness = MakeLabel(QStringLiteral("LabelSoftness"), QStringLiteral("Softness"), LayoutControls);
    LabelOpacity = MakeLabel(QStringLiteral("LabelOpacity"), QStringLiteral("Opacity"), LayoutControls);
    TrackBarSize = MakeSlider(QStringLiteral("TrackBarSize"), 500, 50, LayoutControls);
    TrackBarSoftness = MakeSlider(QStringLiteral("TrackBarSoftness"), 100, 50, LayoutControls);
    TrackBarOpacity = MakeSlider(QStringLiteral("TrackBarOpacity"), 100, 50, LayoutControls);
    // Rows start at y 18 and step by 44, giving rows at 18, 62 and 106 above the button at 146;
    // each slider sits 2 pixels lower than its label.
    int y = 18;
    for (auto [label, slider] : {std::pair{LabelSize, TrackBarSize}, std::pair{LabelSoftness, TrackBarSoftness},
                                 std::pair{LabelOpacity, TrackBarOpacity}}) {
        label->setGeometry(20, y, 120, 28);
        slider->setGeometry(150, y + 2, 290, 24);
        y += 44;
    }
    bnApply = new QPushButton(QStringLiteral("Close"), LayoutControls);
    bnApply->setObjectName(QStringLiteral("bnApply"));
    bnApply->setGeometry(330, 146, 110, 32);
    bnApply->setCursor(Qt::PointingHandCursor);

    CursorTimer = new QTimer(this);
    CursorTimer->setObjectName(QStringLiteral("CursorTimer"));
    // At 40 ms the Ctrl key is polled about 25 times a second while the pointer is over the
    // canvas.
    CursorTimer->setInterval(40);
    connect(CursorTimer, &QTimer::timeout, this, &TFrameManualBrush::CursorTimerTimer);

    connect(TrackBarSize, &QSlider::valueChanged, this, &TFrameManualBrush::TrackBarSizeChange);
    connect(TrackBarSoftness, &QSlider::valueChanged, this, &TFrameManualBrush::TrackBarSoftnessChange);
    connect(TrackBarOpacity, &QSlider::valueChanged, this, &TFrameManualBrush::TrackBarOpacityChange);
    // Closing destroys the panel: never inside its own handler.
    connect(bnApply, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (OnClose)
                OnClose();
        }, Qt::QueuedConnection);
    });

    FLiveStrokeBox->raise();
    LayoutControls->raise();
    // Filling the parent and watching it keeps the overlay at the parent's size through resizes;
    // with no parent the geometry is left as it is.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

TFrameManualBrush::~TFrameManualBrush()
{
    CursorTimer->stop();
}

void TFrameManualBrush::Initialize(const QImage &ADisplayImage, float AZoom, QPointF APan, const QRectF &APaintBoxRect,
                                   QPointF AControlsPos)
{
    // The mapping and the paint-box rectangle are stored first, because placeInputSurfaces and
    // RepositionControls read them.
    FZoomFactor = AZoom;
    FPanOffset = APan;
    FPaintBoxRect = APaintBoxRect;
    FControlsPos = AControlsPos;
    FImgW = ADisplayImage.width();
    FImgH = ADisplayImage.height();
    placeInputSurfaces();
    RepositionControls();

    // The mask is sized in image pixels and given the zoom and pan here; the mouse handlers later
    // pass it positions in pbCanvas coordinates.
    FMask.reset(FImgW, FImgH);
    FMask.setMapping(FZoomFactor, FPanOffset);
    FIsDrawing = false;
    // The brush fields are read back from the sliders because their defaults differ from the
    // sliders' starting values (size 100 against 50), and valueChanged fires only on a change.
    FBrushSize = float(TrackBarSize->value());
    FBrushSoftness = float(TrackBarSoftness->value()) / 100.0f;
    FBrushOpacity = float(TrackBarOpacity->value()) / 100.0f;
    BuildStampImage();
    FLiveStrokeBox->update();
}

void TFrameManualBrush::placeInputSurfaces()
{
    // toAlignedRect rounds outward, so both surfaces cover the whole canvas even at fractional
    // positions.
    const QRect r = FPaintBoxRect.toAlignedRect();
    pbCanvas->setGeometry(r);
    FLiveStrokeBox->setGeometry(r);
    FLiveStrokeBox->raise();
    LayoutControls->raise();
    updateInputMask();
}

// Only the input surface and the controls take the mouse; everywhere else it reaches the window below.
void TFrameManualBrush::updateInputMask()
{
    // The region is in the overlay's coordinates; the parent's mask is the same region shifted by
    // the overlay's position. Every move of LayoutControls or of the surfaces must end here, or
    // clicks would land on the old area.
    QRegion region(pbCanvas->geometry());
    region += LayoutControls->geometry();
    setMask(region);
    if (QWidget *container = parentWidget())
        container->setMask(region.translated(pos()));
}

void TFrameManualBrush::ResetMask()
{
    // Clearing FApplying lets pbCanvasMouseDown accept presses again.
    FApplying = false;
    FIsDrawing = false;
    FMask.clear();
    FLiveStrokeBox->update();
}

QImage TFrameManualBrush::GetMaskImage() const
{
    // Only the committed bounding box is copied, so the image is no larger than the painted area.
    return FMask.maskCopy(FMask.maskBounds());
}

QRect TFrameManualBrush::GetMaskBounds() const
{
    return FMask.maskBounds();
}

void TFrameManualBrush::RepositionControls()
{
    // A stored position with either coordinate positive is reused; otherwise the panel goes to the
    // bottom-left, 20 pixels in. For a 600-pixel-high overlay and the 190-pixel panel that is (20,
    // 390).
    if (FControlsPos.x() > 0 || FControlsPos.y() > 0)
        LayoutControls->move(FControlsPos.toPoint());
    else
        LayoutControls->move(20, height() - LayoutControls->height() - 20);
    LayoutControls->raise();
    updateInputMask();
}

void TFrameManualBrush::UpdatePan(float AZoom, QPointF APan, const QRectF &APaintBoxRect)
{
    FZoomFactor = AZoom;
    FPanOffset = APan;
    FPaintBoxRect = APaintBoxRect;
    // Only the mapping changes; the strokes stay as they are, since they are kept in image pixels.
    FMask.setMapping(FZoomFactor, FPanOffset);
    placeInputSurfaces();
    pbCanvas->update();
    FLiveStrokeBox->update();
}

void TFrameManualBrush::BuildStampImage()
{
    // The scope operator calls the free function of the same name, not this member, so the call
    // does not recurse.
    FStampImage = ::BuildStampImage(FBrushSize, FBrushSoftness);
    FMask.setStamp(FStampImage, FBrushSize);
}

void TFrameManualBrush::TrackBarSizeChange(int value)
{
    // The outline rectangle is taken before the size changes, so the repaint covers both the old
    // circle and the new one.
    const QRect before = outlineRect();
    FBrushSize = float(value);
    BuildStampImage();
    FLiveStrokeBox->update(before | outlineRect());
}

void TFrameManualBrush::TrackBarSoftnessChange(int value)
{
    // Softness 0–100 maps to 0.0–1.0 and rebuilds the stamp like size does, while opacity only
    // stores its value.
    FBrushSoftness = float(value) / 100.0f;
    BuildStampImage();
}

void TFrameManualBrush::TrackBarOpacityChange(int value)
{
    FBrushOpacity = float(value) / 100.0f;
}

QRect TFrameManualBrush::screenRect(const QRect &imageRect) const
{
    if (imageRect.isEmpty())
        return {};
    // Image to screen is x · zoom + pan. Example: zoom 2, pan (10, 5) and the image rectangle (3,
    // 4) 5 × 6 give (16, 13) 10 × 12, widened by one pixel on each side to (15, 12) 12 × 14.
    const double z = FZoomFactor;
    const QRectF r(imageRect.left() * z + FPanOffset.x(), imageRect.top() * z + FPanOffset.y(), imageRect.width() * z,
                   imageRect.height() * z);
    return r.toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRect TFrameManualBrush::outlineRect() const
{
    // Half the brush plus 4 pixels covers the outer ring drawn at r + 1.5 and its pen. A brush of
    // 100 gives r = 54 and a 110 × 110 square from the mouse minus 54; the outline is in screen
    // pixels and ignores zoom.
    const int r = int(std::ceil(FBrushSize / 2.0f + 4.0f));
    return QRect(int(std::floor(FMouseX)) - r, int(std::floor(FMouseY)) - r, 2 * r + 2, 2 * r + 2);
}

void TFrameManualBrush::repaintStroke(const QRect &imageRect)
{
    if (!imageRect.isEmpty())
        FLiveStrokeBox->update(screenRect(imageRect));
}

void TFrameManualBrush::CommitStroke()
{
    FMask.commitStroke();
}

void TFrameManualBrush::setPanelOpacity(qreal opacity)
{
    FPanelOpacity->setOpacity(opacity);
}

// ---------------------------------------------------------------------------------------------------------------
// Painting on pbCanvas

void TFrameManualBrush::pbCanvasMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos)
{
    // A right press never reaches here, because InputSurface forwards it. Presses are refused
    // while FApplying is set.
    if (button != Qt::LeftButton || FApplying)
        return;
    // Ctrl with the left button pans instead of painting, until the release.
    if (modifiers & Qt::ControlModifier) {
        FCtrlPanning = true;
        FCtrlPanLastPos = pos;
        pbCanvas->setCursor(Qt::SizeAllCursor);
        return;
    }
    FIsDrawing = true;
    // beginStroke returns the image rectangle it touched, which repaintStroke maps to the screen.
    repaintStroke(FMask.beginStroke(pos));
}

void TFrameManualBrush::pbCanvasMouseMove(Qt::KeyboardModifiers modifiers, QPointF pos)
{
    // The old outline rectangle is taken before the position changes, so the repaint covers both
    // where the circle was and where it is.
    const QRect before = outlineRect();
    FMouseX = float(pos.x());
    FMouseY = float(pos.y());
    FCtrlHeld = modifiers & Qt::ControlModifier;
    // While panning no stroke is extended; the last position advances on each move, so OnCtrlPan
    // receives the change since the previous move.
    if (FCtrlPanning) {
        const QPointF d = pos - FCtrlPanLastPos;
        FCtrlPanLastPos = pos;
        if (OnCtrlPan)
            OnCtrlPan(d); // the window moves the canvas and calls UpdatePan
        return;
    }
    pbCanvas->setCursor(FCtrlHeld ? Qt::SizeAllCursor : Qt::ArrowCursor);
    if (FIsDrawing)
        repaintStroke(FMask.strokeTo(pos));
    FLiveStrokeBox->update(before | outlineRect());
}

void TFrameManualBrush::pbCanvasMouseUp(Qt::MouseButton button, QPointF pos)
{
    if (button != Qt::LeftButton)
        return;
    if (FCtrlPanning) {
        FCtrlPanning = false;
        pbCanvas->setCursor(Qt::ArrowCursor);
        return;
    }
    if (!FIsDrawing || FApplying)
        return;
    FIsDrawing = false;
    // The whole stroke's area is gathered before CommitStroke and repainted after it. Because
    // FIsDrawing is already false, that repaint draws no tint, which clears the magenta over the
    // whole stroke.
    const QRect painted = FMask.livePainted() | FMask.strokeTo(pos);
    CommitStroke();
    repaintStroke(painted);
    // FApplying stays set until ResetMask, so presses are ignored while the window applies the
    // mask.
    FApplying = true;
    if (OnStrokeEnd)
        OnStrokeEnd();
}

void TFrameManualBrush::pbCanvasMouseLeave()
{
    // Leaving clears both Ctrl states and stops the poll, so neither the pan state nor the hidden
    // outline carries over to the next entry.
    FMouseInCanvas = false;
    FCtrlHeld = false;
    FCtrlPanning = false;
    CursorTimer->stop();
    // A stroke in progress ends and joins the mask without being applied; the next stroke applies both.
    if (FIsDrawing) {
        FIsDrawing = false;
        CommitStroke();
    }
    FLiveStrokeBox->update();
}

void TFrameManualBrush::pbCanvasMouseEnter()
{
    // Entering the canvas returns the panel to 0.8, after hovering its background raised it to
    // full opacity.
    setPanelOpacity(0.8);
    FMouseInCanvas = true;
    CursorTimer->start();
}

// The Ctrl key's state between mouse events.
void TFrameManualBrush::CursorTimerTimer()
{
    if (!FMouseInCanvas)
        return;
    // queryKeyboardModifiers reads the key state now, which catches a Ctrl press or release while
    // the mouse is still and no mouse event would report it.
    const bool held = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    // Only a change updates the cursor and repaints the outline, which is hidden while Ctrl is
    // held; a release during a pan keeps the pan cursor until pbCanvasMouseUp.
    if (held != FCtrlHeld) {
        FCtrlHeld = held;
        if (held)
            pbCanvas->setCursor(Qt::SizeAllCursor);
        else if (!FCtrlPanning)
            pbCanvas->setCursor(Qt::ArrowCursor);
        FLiveStrokeBox->update(outlineRect());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// FLiveStrokeBox's drawing: work in proportion to the repainted area, never to the picture.

void TFrameManualBrush::FLiveStrokeBoxDraw(QPainter &painter, const QRect &dirty, qreal dpr)
{
    // Before Initialize there is no image size, so nothing is drawn.
    if (FImgW <= 0 || FImgH <= 0)
        return;
    const QImage &live = FMask.live();
    // Only the part of the dirty rectangle that the live stroke covers is tinted.
    const QRect shown = dirty.intersected(screenRect(FMask.livePainted()));
    if (FIsDrawing && !shown.isEmpty() && !live.isNull()) {
        // The live coverage under the repainted rectangle, nearest sampling, in magenta at 192 of 255.
        const int W = int(std::ceil(shown.width() * dpr)), H = int(std::ceil(shown.height() * dpr));
        QImage tint(W, H, QImage::Format_ARGB32_Premultiplied);
        if (!tint.isNull()) {
            tint.fill(0);
            const double z = FZoomFactor;
            std::vector<int> column(static_cast<size_t>(W), 0);
            for (int x = 0; x < W; ++x) {
                const double sx = shown.left() + (x + 0.5) / dpr;
                column[size_t(x)] = int(std::floor((sx - FPanOffset.x()) / z));
            }
            for (int y = 0; y < H; ++y) {
                const double sy = shown.top() + (y + 0.5) / dpr;
                const int iy = int(std::floor((sy - FPanOffset.y()) / z));
                // Rows and columns outside the live image, and pixels with no coverage, stay
                // transparent.
                if (iy < 0 || iy >= live.height())
                    continue;
                const uchar *src = live.constScanLine(iy);
                QRgb *dst = reinterpret_cast<QRgb *>(tint.scanLine(y));
                for (int x = 0; x < W; ++x) {
                    const int ix = column[size_t(x)];
                    if (ix < 0 || ix >= live.width() || src[ix] == 0)
                        continue;
                    // Coverage is scaled to at most 192, with rounding: 255 gives 192, and 128
                    // gives (24576 + 127) / 255 = 96. In premultiplied form, red and blue equal to
                    // alpha make full magenta.
                    const int a = (src[ix] * 192 + 127) / 255;
                    dst[x] = qRgba(a, 0, a, a);
                }
            }
            // With the device ratio set, drawImage places the image at its logical size, one pixel
            // per device pixel.
            tint.setDevicePixelRatio(dpr);
            painter.drawImage(shown.topLeft(), tint);
        }
    }
    // The outline is hidden while the panel is dragged or Ctrl is held; it is a white ring at the
    // brush radius with a dark ring 1.5 pixels outside it.
    if (FMouseInCanvas && !FPanelDragging && !FCtrlHeld) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QPointF c(FMouseX, FMouseY);
        const double r = FBrushSize / 2.0;
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawEllipse(c, r, r);
        painter.setPen(QPen(QColor(0, 0, 0, 204), 1.0));
        painter.drawEllipse(c, r + 1.5, r + 1.5);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Moving the controls panel, and following the container's size

bool TFrameManualBrush::eventFilter(QObject *watched, QEvent *event)
{
    // The parent's resize is not consumed (false), so the parent still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        RepositionControls();
        return false;
    }
    if (watched != Rectangle1)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        // The drag works from the panel's starting position and the mouse's global position, which
        // stays steady while the panel moves under the mouse.
        FPanelDragging = true;
        setPanelOpacity(0.8);
        FDragStartLayoutPos = LayoutControls->pos();
        FDragStartMouseAbs = e->globalPosition();
        return true;
    }
    case QEvent::MouseMove: {
        if (!FPanelDragging)
            break;
        auto *e = static_cast<QMouseEvent *>(event);
        const QPointF p = FDragStartLayoutPos + (e->globalPosition() - FDragStartMouseAbs);
        // The position is clamped to the overlay: at 1000 × 700 with the 460 × 190 panel, x stays
        // in 0–540 and y in 0–510. std::max keeps the upper bound from going negative when the
        // overlay is smaller than the panel.
        const double x = std::clamp(p.x(), 0.0, double(std::max(0, width() - LayoutControls->width())));
        const double y = std::clamp(p.y(), 0.0, double(std::max(0, height() - LayoutControls->height())));
        LayoutControls->move(QPointF(x, y).toPoint());
        updateInputMask();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!FPanelDragging)
            break;
        FPanelDragging = false;
        // The released position is kept in FControlsPos, which RepositionControls and
        // ControlsPanelPos read.
        FControlsPos = LayoutControls->pos();
        return true;
    // Hovering the panel's background brings it to full opacity, and entering pbCanvas lowers it
    // again.
    case QEvent::Enter:
        setPanelOpacity(1.0);
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
