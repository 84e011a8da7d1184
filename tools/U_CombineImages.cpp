/*
 * Runs the combine-images panel: a preview box passes its painting and mouse input to the panel,
 * which holds the base picture, the overlay picture, the blend mode and amount, a cached
 * composite, and the pan and zoom of the view. SetImages resets the settings and centres the base.
 * Slider and combo changes store a new amount or mode and call refresh, which only drops the
 * cached composite, so the next paint or Apply rebuilds it through compositeImage. Slider changes
 * wait on a one-second single-shot timer, so a drag rebuilds the composite once. Left-drag pans,
 * the wheel zooms around the cursor, and holding the right button shows the base alone; Apply and
 * Cancel reach the window through queued calls.
 */
#include "tools/U_CombineImages.h"

#include "app/core/CombineImages.h"
#include "engine/Raster.h"
#include "engine/Resample.h"
#include "i18n/U_dictionary.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace {

// SkPaintBox1: draws through the panel and hands it the mouse.
class PreviewBox : public QWidget {
public:
    // The box keeps a pointer to the panel, which is also its parent. Each of its handlers
    // forwards to the panel's matching SkPaintBox1 method.
    PreviewBox(TFrame4 *frame, QWidget *parent) : QWidget(parent), m_frame(frame)
    {
        setObjectName(QStringLiteral("SkPaintBox1"));
        setCursor(Qt::SizeAllCursor);
        // The panel's draw fills every pixel of the box, so Qt is told not to clear the background
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Passes the logical size and the device pixel ratio so the panel can render at device
        // resolution.
        m_frame->SkPaintBox1Draw(painter, size(), devicePixelRatioF());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_frame->SkPaintBox1MouseDown(event->button(), event->position());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_frame->SkPaintBox1MouseMove(event->position());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_frame->SkPaintBox1MouseUp(event->button());
        event->accept();
    }
    void wheelEvent(QWheelEvent *event) override
    {
        m_frame->SkPaintBox1MouseWheel(event->position(), event->angleDelta().y());
        event->accept(); // handled: the window behind does not scroll
    }

private:
    TFrame4 *m_frame;
};

// Translates the text and styles it white on transparent, to suit the panel's dark background.
QLabel *MakeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(Translate(text), parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

// Places every child at the design's fixed sizes; layoutControls then positions them. The slider's
// 0–100 range is the blend amount times 100.
TFrame4::TFrame4(QWidget *owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("TFrame4"));
    setFocusPolicy(Qt::StrongFocus);
    resize(1200, 816);

    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("Combine images"), this);
    Label1->setAlignment(Qt::AlignCenter);
    QFont title = Label1->font();
    title.setPointSizeF(title.pointSizeF() * 1.3);
    title.setBold(true);
    Label1->setFont(title);

    // The panel is both the box's frame, which receives its events, and its parent.
    SkPaintBox1 = new PreviewBox(this, this);

    Rectangle2 = new QFrame(this);
    Rectangle2->setObjectName(QStringLiteral("Rectangle2"));
    Rectangle2->setStyleSheet(QStringLiteral("#Rectangle2 { background: #314158; border-radius: 15px; }"));
    Rectangle2->resize(513, 110);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Blend amount"), Rectangle2);
    Label2->setGeometry(20, 10, 300, 22);
    TrackBar1 = new QSlider(Qt::Horizontal, Rectangle2);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setGeometry(20, 34, 390, 24);
    Label4 = MakeLabel(QStringLiteral("Label4"), QStringLiteral("50%"), Rectangle2);
    Label4->setGeometry(425, 34, 70, 24);
    Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("Blend mode"), Rectangle2);
    Label3->setGeometry(20, 70, 150, 26);
    ComboBox1 = new QComboBox(Rectangle2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(180, 68, 230, 28);

    Button2 = new QPushButton(Translate(QStringLiteral("Cancel")), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->resize(137, 37);
    Button1 = new QPushButton(Translate(QStringLiteral("Apply")), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->resize(136, 57);
    Button1->setStyleSheet(QStringLiteral("QPushButton { background: #3B82F6; color: white; border-radius: 8px; font-weight: bold; }"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single shot at one second: this timer debounces slider changes before the composite is
    // rebuilt.
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);

    TrackBar1->setRange(0, 100);
    TrackBar1->setValue(50);
    // sliderMoved only updates the label while dragging. valueChanged also fires during a drag,
    // because tracking is on by default, so each step restarts the wait.
    connect(TrackBar1, &QSlider::sliderMoved, this, &TFrame4::TrackBar1Tracking);
    connect(TrackBar1, &QSlider::valueChanged, this, &TFrame4::TrackBar1Change);
    connect(Timer1, &QTimer::timeout, this, &TFrame4::Timer1Timer);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFrame4::ComboBox1Change);
    connect(Button1, &QPushButton::clicked, this, &TFrame4::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrame4::Button2Click);

    // Enter and Escape anywhere in the panel.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *apply = new QShortcut(QKeySequence(key), this);
        apply->setContext(Qt::WidgetWithChildrenShortcut);
        connect(apply, &QShortcut::activated, this, &TFrame4::Button1Click);
    }
    auto *cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, &TFrame4::Button2Click);
    layoutControls(); // a hidden widget gets its resize event only when shown
}

// Resets the amount to 0.5, the mode to SourceOver, and the moved flag. The base is centred at its
// own size, without the zoom factor. Example: a 1138×600 box and an 800×400 base give an offset of
// (169, 100).
void TFrame4::SetImages(const QImage &ABaseImage, const QImage &ABlendImage)
{
    FBaseImage = ABaseImage;
    FBlendImage = ABlendImage;
    FBlendAmount = 0.5f;
    FBlendMode = QPainter::CompositionMode_SourceOver;
    FUseComboBlend = false;
    FViewMoved = false;
    if (!FBaseImage.isNull())
        FPanOffset = QPointF((SkPaintBox1->width() - FBaseImage.width()) / 2.0, (SkPaintBox1->height() - FBaseImage.height()) / 2.0);
    // Blocking keeps the slider reset and the combo refill from starting the timer or changing the
    // mode. refresh then runs once.
    const QSignalBlocker blockSlider(TrackBar1), blockCombo(ComboBox1);
    TrackBar1->setRange(0, 100);
    TrackBar1->setValue(50);
    ComboBox1->clear();
    for (const QString &name : CombineBlendModeNames())
        ComboBox1->addItem(Translate(name));
    ComboBox1->setCurrentIndex(0);
    refresh();
}

// Only invalidates the composite and schedules a repaint; the rebuild happens lazily. The label
// shows the amount rounded, for example 0.37 becomes "37%".
void TFrame4::refresh()
{
    FPreviewImage = QImage();
    SkPaintBox1->update();
    Label4->setText(QString::asprintf("%d%%", int(std::nearbyint(FBlendAmount * 100))));
}

// Builds the composite only when none is cached and both pictures are present. Otherwise it
// returns the cache, which is null when a picture is missing.
QImage TFrame4::compositeImage()
{
    if (FPreviewImage.isNull() && !FBaseImage.isNull() && !FBlendImage.isNull())
        FPreviewImage = ComposeCombinedImage(FBaseImage, FBlendImage, FBlendMode, FBlendAmount);
    return FPreviewImage;
}

// The composite is built here and captured by value. The queued lambda therefore hands on the
// picture as it is now. A null composite skips OnApply, but the panel still closes.
void TFrame4::Button1Click()
{
    // An amount still waiting for its timer counts: the user applies what the slider shows.
    if (Timer1->isActive())
        Timer1Timer();
    const QImage composite = compositeImage();
    QMetaObject::invokeMethod(this, [this, composite] {
        if (!composite.isNull() && OnApply)
            OnApply(composite);
        if (OnClose)
            OnClose();
    }, Qt::QueuedConnection);
}

// Queues only the close; nothing is handed to the window.
void TFrame4::Button2Click()
{
    QMetaObject::invokeMethod(this, [this] {
        if (OnClose)
            OnClose();
    }, Qt::QueuedConnection);
}

// During a drag only the label follows the thumb; the amount and the composite are left as they
// are.
void TFrame4::TrackBar1Tracking(int value)
{
    Timer1->setInterval(1000);
    Label4->setText(QString::number(value) + QLatin1Char('%'));
}

void TFrame4::TrackBar1Change(int value)
{
    Label4->setText(QString::number(value) + QLatin1Char('%'));
    Timer1->start(1000); // restarts: the composite is rebuilt once, a second after the last move
}

// The stop matters when Apply calls this directly: without it the pending timeout would fire later
// and refresh a second time.
void TFrame4::Timer1Timer()
{
    Timer1->stop();
    FBlendAmount = TrackBar1->value() / 100.0f;
    refresh();
}

// A mode change takes effect at once, with no debounce.
void TFrame4::ComboBox1Change(int index)
{
    FBlendMode = CombineBlendModeForIndex(index);
    refresh();
}

// Fills the square corners with the panel colour, then clips to the rounded shape. When either
// picture is missing, it clears the cache and draws only the dark fill.
void TFrame4::SkPaintBox1Draw(QPainter &painter, const QSize &size, qreal dpr)
{
    const QRectF area(QPointF(0, 0), QSizeF(size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(area, 15, 15);
    painter.fillRect(area, QColor(0xFF111827)); // the panel's colour outside the rounded corners
    painter.setClipPath(rounded);
    painter.fillRect(area, QColor(0xFF2A2A2A));
    if (FBaseImage.isNull() || FBlendImage.isNull()) {
        FPreviewImage = QImage();
        painter.restore();
        return;
    }
    if (compositeImage().isNull()) {
        painter.restore();
        return;
    }
    const QImage &shown = FShowingSource ? FBaseImage : FPreviewImage;
    // High-quality sampling into a device-pixel buffer of the visible area only.
    const QSize device(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
    QImage buffer(device, kPixelFormat);
    buffer.fill(0xFF2A2A2A);
    // Device-pixel target rectangle. Example: offset (169, 100), zoom 1, ratio 2 and an 800×400
    // picture give (338, 200) with size 1600×800.
    const QRectF target(FPanOffset * dpr, QSizeF(shown.width(), shown.height()) * FZoomFactor * dpr);
    DrawImageRectHighQuality(buffer, shown, QRectF(shown.rect()), target);
    // With the ratio set, drawing at (0, 0) covers exactly the logical area.
    buffer.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(0, 0), buffer);
    painter.restore();
}

void TFrame4::SkPaintBox1MouseDown(Qt::MouseButton button, QPointF pos)
{
    if (button == Qt::LeftButton) {
        FIsPanning = true;
        FLastMousePos = pos;
    } else if (button == Qt::RightButton) {
        FShowingSource = true;
        SkPaintBox1->update();
    }
}

// Moves the view by the mouse delta. It marks the view as moved, so later resizes stop recentring
// it.
void TFrame4::SkPaintBox1MouseMove(QPointF pos)
{
    if (!FIsPanning)
        return;
    FPanOffset += pos - FLastMousePos;
    FViewMoved = true;
    FLastMousePos = pos;
    SkPaintBox1->update();
}

void TFrame4::SkPaintBox1MouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        FIsPanning = false;
    } else if (button == Qt::RightButton) {
        FShowingSource = false;
        SkPaintBox1->update();
    }
}

// Zooms about the cursor: the image point under it stays put. Example: pos (500, 300), offset
// (100, 100), zoom 1 give image point (400, 200); zooming to 1.1 gives offset (60, 80). Any
// positive delta is one step in, anything else one step out, and the zoom is clamped to 0.1–10.
void TFrame4::SkPaintBox1MouseWheel(QPointF pos, int delta)
{
    const float oldZoom = FZoomFactor;
    const QPointF imagePoint = (pos - FPanOffset) / oldZoom;
    FZoomFactor = std::clamp(delta > 0 ? oldZoom * 1.1f : oldZoom * 0.9090909f, 0.1f, 10.0f);
    FPanOffset = pos - imagePoint * FZoomFactor;
    FViewMoved = true;
    SkPaintBox1->update();
}

// Recentring here includes the zoom factor. It happens only when the preview's size really
// changed.
void TFrame4::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const QSize before = SkPaintBox1->size();
    layoutControls();
    // Until the user moves the view, the base stays centred in a preview whose size changed.
    if (!FViewMoved && !FBaseImage.isNull() && SkPaintBox1->size() != before)
        FPanOffset = QPointF((SkPaintBox1->width() - FBaseImage.width() * FZoomFactor) / 2.0,
                             (SkPaintBox1->height() - FBaseImage.height() * FZoomFactor) / 2.0);
}

// Example at 1200×816: the preview is 1138×600 at (30, 40), the blend panel is at (344, 675),
// Cancel at (959, 675) and Apply at (960, 728). The preview never goes below 10×10.
void TFrame4::layoutControls()
{
    // The design's places at 1200 × 816, kept relative to the edges when the window is smaller.
    const int w = width(), h = height();
    Label1->setGeometry(0, 8, w, 28);
    SkPaintBox1->setGeometry(30, 40, std::max(10, w - 62), std::max(10, h - 216));
    Rectangle2->move(w / 2 - 256, h - 141);
    Button2->move(w - 241, h - 141);
    Button1->move(w - 240, h - 88);
}

// Draws the panel's own rounded dark background.
void TFrame4::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF111827));
    painter.drawRoundedRect(QRectF(rect()), 15, 15);
}
