/*
 * Implements the switch, the click-reporting label, the speed button and the line icons. TSwitch
 * keeps its state in m_on. setOn moves the knob child widget to thumbTargetX, either animated or
 * at once, then restyles the knob and repaints the track. resizeEvent resizes the knob to the
 * widget's height and calls setOn again, so the knob's size and place follow every resize.
 * TClickLabel and TSpeedButton only turn mouse events into signals. DvIconPixmap strokes each
 * named icon on a 24 × 24 grid scaled to the requested size, and DvIcon pairs it with a darker
 * copy for the disabled state.
 */
#include "app/ui/Widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Track fill while the switch is on; kTrackOff is the fill while off, and kThumbOff is the knob
// colour while off (the knob is white while on).
const QColor kTrackOn(0x29, 0x37, 0x4A, 0xFF);
const QColor kTrackOff(0x29, 0x37, 0x6A, 0xAF);
const QColor kThumbOff(0x80, 0x80, 0x80);
} // namespace

// m_thumb is declared before m_slide, so the knob already exists when the animation is built to
// drive its "pos" property.
TSwitch::TSwitch(const QString &name, const QString &thumbName, bool on, QWidget *parent)
    : QWidget(parent), m_on(on), m_thumb(new QWidget(this)), m_slide(new QPropertyAnimation(m_thumb, "pos", this))
{
    setObjectName(name);
    m_thumb->setObjectName(thumbName);
    // The knob lets the mouse through, so a press or release on it reaches the switch itself and
    // mouseReleaseEvent sees it.
    m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With 38 × 18 the knob is 16 × 16 and sits at x = 1 when off and at x = 38 - 16 - 1 = 21 when
    // on.
    setFixedSize(38, 18);
    setCursor(Qt::PointingHandCursor);
    m_slide->setDuration(50);
    m_slide->setEasingCurve(QEasingCurve::Linear);
    // Called directly to size and place the knob before any real resize arrives; resizeEvent never
    // reads its argument, so null is accepted.
    resizeEvent(nullptr);
}

int TSwitch::thumbTargetX() const
{
    // Leaves a 1 px inset at either end, matching the y of 1 in setOn and the knob side of height
    // - 2.
    return m_on ? width() - m_thumb->width() - 1 : 1;
}

void TSwitch::setOn(bool on, bool animate)
{
    m_on = on;
    // Stopping a running slide first means a quick second change starts from where the knob is
    // now, not from the end of the old animation.
    m_slide->stop();
    const QPoint target(thumbTargetX(), 1);
    // A hidden switch, and the constructor and resizeEvent (which pass false), jump straight to
    // the target, so the knob is never caught mid-slide when it appears.
    if (animate && isVisible()) {
        m_slide->setStartValue(m_thumb->pos());
        m_slide->setEndValue(target);
        m_slide->start();
    } else {
        m_thumb->move(target);
    }
    // A radius of half the knob's height makes it round, 16 / 2 = 8 px for the fixed size.
    m_thumb->setStyleSheet(QStringLiteral("background:%1; border-radius:%2px;")
                               .arg(m_on ? QStringLiteral("#FFFFFF") : kThumbOff.name())
                               .arg(m_thumb->height() / 2));
    // The track colour depends on m_on, so the track has to be repainted as well as the knob.
    update();
}

void TSwitch::resizeEvent(QResizeEvent *)
{
    m_thumb->resize(height() - 2, height() - 2);
    setOn(m_on, false);
}

void TSwitch::changeEvent(QEvent *event)
{
    // paintEvent draws a disabled switch at 0.4 opacity, so enabling or disabling needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void TSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? kTrackOn : kTrackOff);
    // A corner radius of half the height gives the track semicircular ends.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

void TSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release inside an enabled switch counts, so dragging off before letting go
    // cancels the click. Emitting clicked does not change m_on; the state changes only through
    // setOn.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
}

void TClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken here, so the click does not reach the parent as well.
    event->accept();
    // A release that ends outside the label is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TClickLabel::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from reaching the parent, and under Qt's rules makes this label
    // the widget that gets the matching release.
    event->accept();
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click still delivers its releases, so receivers get clicked as well as
    // doubleClicked.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void TClickLabel::mouseMoveEvent(QMouseEvent *event)
{
    // Fires on every move event delivered, as well as on entry, so receivers of hovered should
    // expect it many times.
    emit hovered();
    QLabel::mouseMoveEvent(event);
}

void TClickLabel::enterEvent(QEnterEvent *event)
{
    emit hovered();
    QLabel::enterEvent(event);
}

void TClickLabel::leaveEvent(QEvent *event)
{
    // The counterpart of hovered, sent once the pointer leaves.
    emit left();
    QLabel::leaveEvent(event);
}

void TSpeedButton::mousePressEvent(QMouseEvent *event)
{
    // Every press is reported, but only the left button reaches QToolButton, so a right or middle
    // press neither pushes the button down nor makes it click.
    emit pressedWith(event->button());
    if (event->button() == Qt::LeftButton)
        QToolButton::mousePressEvent(event);
}

QPixmap DvIconPixmap(const QString &name, const QColor &colour, int size)
{
    QPixmap pixmap(size, size);
    // Starts transparent, so only the strokes show, and a name with no branch below comes back as
    // an empty transparent pixmap.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is scaled too. At size 20 the factor is 0.833, so the 1.8 pen becomes 1.5 px and a
    // stroke from 4 to 20 runs from 3.3 to 16.7.
    p.scale(size / 24.0, size / 24.0); // drawn on a 24 × 24 grid
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    // One stroke away from the tip; two calls with mirrored dy make a chevron.
    auto arrowHead = [&](double x, double y, double dx, double dy) {
        line(x, y, x + dx, y + dy);
    };
    if (name == QLatin1String("menu")) {
        line(4, 7, 20, 7);
        line(4, 12, 20, 12);
        line(4, 17, 20, 17);
    } else if (name == QLatin1String("open")) {
        QPainterPath path;
        path.moveTo(3, 19);
        path.lineTo(3, 5);
        path.lineTo(9, 5);
        path.lineTo(11, 7);
        path.lineTo(19, 7);
        path.lineTo(19, 10);
        p.drawPath(path);
        QPainterPath lid;
        lid.moveTo(3, 19);
        lid.lineTo(6, 10);
        lid.lineTo(22, 10);
        lid.lineTo(19, 19);
        lid.closeSubpath();
        p.drawPath(lid);
    } else if (name == QLatin1String("save") || name == QLatin1String("disk")) {
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawRect(QRectF(8, 4, 8, 5));
        p.drawRect(QRectF(7, 13, 10, 7));
    } else if (name == QLatin1String("copy")) {
        p.drawRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
        QPainterPath back;
        back.moveTo(5, 16);
        back.lineTo(4, 16);
        back.lineTo(4, 4);
        back.lineTo(16, 4);
        back.lineTo(16, 5);
        p.drawPath(back);
    } else if (name == QLatin1String("paste")) {
        p.drawRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
        p.drawRoundedRect(QRectF(9, 3, 6, 4), 1, 1);
        line(9, 12, 15, 12);
        line(9, 16, 13, 16);
    } else if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
        if (name == QLatin1String("redo")) {
            // Redo is undo mirrored: translating by 24 and then scaling x by -1 maps each x to 24
            // - x.
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        QPainterPath path;
        path.moveTo(5, 10);
        path.lineTo(15, 10);
        path.cubicTo(21, 10, 21, 19, 15, 19);
        path.lineTo(9, 19);
        p.drawPath(path);
        // The two strokes form a chevron at the path's start, (5, 10), pointing left.
        arrowHead(5, 10, 4, -4);
        arrowHead(5, 10, 4, 4);
    } else if (name == QLatin1String("print")) {
        p.drawRect(QRectF(7, 3, 10, 6));
        p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
        p.drawRect(QRectF(7, 14, 10, 7));
    } else if (name == QLatin1String("split")) {
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        line(12, 3, 12, 21);
    } else if (name == QLatin1String("help")) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.5, 9.5);
        q.cubicTo(9.5, 6, 14.5, 6, 14.5, 9.5);
        q.cubicTo(14.5, 11.5, 12, 11.5, 12, 14);
        p.drawPath(q);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 17.2), 0.6, 0.6);
    } else if (name == QLatin1String("coffee")) {
        QPainterPath cup;
        cup.moveTo(4, 9);
        cup.lineTo(16, 9);
        cup.lineTo(15, 18);
        cup.cubicTo(14.5, 20, 5.5, 20, 5, 18);
        cup.closeSubpath();
        p.drawPath(cup);
        // Qt takes arc angles in sixteenths of a degree, so this starts at -90° and sweeps 180° to
        // draw the handle on the cup's right.
        p.drawArc(QRectF(13.5, 10.5, 6, 5), -90 * 16, 180 * 16);
        line(8, 3, 8, 6);
        line(12, 3, 12, 6);
    } else if (name == QLatin1String("close")) {
        line(6, 6, 18, 18);
        line(18, 6, 6, 18);
    } else if (name == QLatin1String("zoomout") || name == QLatin1String("minus")) {
        line(6, 12, 18, 12);
    } else if (name == QLatin1String("zoomin") || name == QLatin1String("plus")) {
        line(6, 12, 18, 12);
        line(12, 6, 12, 18);
    } else if (name == QLatin1String("zoom100")) {
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        line(9, 9, 9, 15);
        line(13, 9, 15, 9);
        line(15, 9, 15, 15);
        line(13, 15, 15, 15);
        line(13, 9, 13, 15);
    } else if (name == QLatin1String("crop")) {
        QPainterPath a;
        a.moveTo(7, 2);
        a.lineTo(7, 17);
        a.lineTo(22, 17);
        p.drawPath(a);
        QPainterPath b;
        b.moveTo(2, 7);
        b.lineTo(17, 7);
        b.lineTo(17, 22);
        p.drawPath(b);
    } else if (name == QLatin1String("resize")) {
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        line(8, 16, 16, 8);
        line(11, 8, 16, 8);
        line(16, 8, 16, 13);
    } else if (name == QLatin1String("rotleft") || name == QLatin1String("rotright")) {
        if (name == QLatin1String("rotright")) {
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        // The arc starts at 100° and sweeps 290° clockwise. The arrowhead below is placed at that
        // same start, on the radius of 7 around (12, 12), with y negated because screen y grows
        // downward.
        p.drawArc(QRectF(5, 5, 14, 14), 100 * 16, -290 * 16);
        QPointF tip(12 + 7 * std::cos(100 * M_PI / 180), 12 - 7 * std::sin(100 * M_PI / 180));
        line(tip.x(), tip.y(), tip.x() - 4, tip.y() - 1);
        line(tip.x(), tip.y(), tip.x() + 1, tip.y() + 4);
    } else if (name == QLatin1String("text")) {
        line(5, 5, 19, 5);
        line(12, 5, 12, 20);
        line(9, 20, 15, 20);
    } else if (name == QLatin1String("texture")) {
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        // Three hatch strokes from the left edge to the top edge, at offsets 8, 13 and 18.
        for (int i = 0; i < 3; ++i)
            line(3, 8 + i * 5, 8 + i * 5, 3);
        line(9, 21, 21, 9);
        line(14, 21, 21, 14);
    } else if (name == QLatin1String("frame")) {
        p.drawRect(QRectF(3, 3, 18, 18));
        p.drawRect(QRectF(7, 7, 10, 10));
    } else if (name == QLatin1String("brush")) {
        QPainterPath handle;
        handle.moveTo(20, 3);
        handle.lineTo(11, 13);
        p.drawPath(handle);
        QPainterPath tip;
        tip.moveTo(11, 13);
        tip.cubicTo(6, 12, 5, 17, 4, 21);
        tip.cubicTo(9, 20, 13, 18, 11, 13);
        p.drawPath(tip);
    } else if (name == QLatin1String("image") || name == QLatin1String("photo")) {
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        QPainterPath m;
        m.moveTo(3, 17);
        m.lineTo(9, 11);
        m.lineTo(13, 15);
        m.lineTo(16, 12);
        m.lineTo(21, 17);
        p.drawPath(m);
        p.drawEllipse(QPointF(15.5, 8.8), 1.4, 1.4);
    } else if (name == QLatin1String("pencil")) {
        QPainterPath path;
        path.moveTo(4, 20);
        path.lineTo(5, 15);
        path.lineTo(16, 4);
        path.lineTo(20, 8);
        path.lineTo(9, 19);
        path.closeSubpath();
        p.drawPath(path);
        line(14, 6, 18, 10);
    } else if (name == QLatin1String("pen")) {
        QPainterPath nib;
        nib.moveTo(12, 3);
        nib.lineTo(18, 12);
        nib.lineTo(12, 21);
        nib.lineTo(6, 12);
        nib.closeSubpath();
        p.drawPath(nib);
        line(12, 3, 12, 13);
        p.drawEllipse(QPointF(12, 14), 1.2, 1.2);
    } else if (name == QLatin1String("palette")) {
        QPainterPath path;
        path.moveTo(12, 3);
        path.cubicTo(4, 3, 2, 11, 4, 16);
        path.cubicTo(6, 21, 12, 21, 12, 18);
        path.cubicTo(12, 15, 15, 15, 17, 16);
        path.cubicTo(22, 17, 22, 3, 12, 3);
        p.drawPath(path);
        p.setBrush(colour);
        p.drawEllipse(QPointF(8, 10), 1.3, 1.3);
        p.drawEllipse(QPointF(12, 7), 1.3, 1.3);
        p.drawEllipse(QPointF(16, 10), 1.3, 1.3);
    } else if (name == QLatin1String("load")) {
        line(12, 4, 12, 16);
        line(7, 11, 12, 16);
        line(17, 11, 12, 16);
        line(5, 20, 19, 20);
    } else if (name == QLatin1String("drop")) {
        line(12, 14, 12, 3);
        line(7, 8, 12, 3);
        line(17, 8, 12, 3);
        QPainterPath tray;
        tray.moveTo(3, 14);
        tray.lineTo(3, 20);
        tray.lineTo(21, 20);
        tray.lineTo(21, 14);
        p.drawPath(tray);
    }
    return pixmap;
}

QIcon DvIcon(const QString &name, const QColor &colour, int size)
{
    QIcon icon;
    icon.addPixmap(DvIconPixmap(name, colour, size), QIcon::Normal);
    // The disabled image uses the same strokes in a colour darkened by a factor of 1.7.
    icon.addPixmap(DvIconPixmap(name, colour.darker(170), size), QIcon::Disabled);
    return icon;
}
