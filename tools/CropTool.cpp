/*
 * Builds the crop tool's widgets on the canvas and keeps them in step with one rectangle, m_rect,
 * held in canvas coordinates. The veil, the selection frame and the toolbar are children of the
 * canvas; the four edge grips are children of the frame, and the two icons are children of the
 * toolbar. Mouse handlers in the frame and the grips convert pointer positions to canvas
 * coordinates and call CornerAt, DragCorner, DragEdge or setSelection. setSelection is the only
 * place that stores the rectangle, and it repositions the veil, the frame, the grips and the
 * toolbar each time. Open shows the widgets and sets the first rectangle, so it must run before
 * any gesture.
 */
#include "tools/CropTool.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

namespace {

constexpr int kGripSize = 5;    // the corner grips' radius
constexpr int kEdgeGrip = 6;    // the edge grips' side
// Every grip fits inside this margin: the corner circles reach kGripSize = 5 out from the corners,
// and the edge grips reach half of 6 = 3 out, both less than 8.
constexpr int kMargin = 8;      // the selection widget reaches this far beyond the rectangle, for its grips

// The light veil over the selected part; the mouse passes through it.
class CropVeil : public QWidget {
public:
    explicit CropVeil(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Overlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0x77E0E0E0));
        p.setPen(QColor::fromRgba(0x88000000));
        // The half-pixel inset keeps the one-pixel outline on the widget's own pixels; without it,
        // the right and bottom lines would fall outside and be clipped.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The rectangle with its corner grips: a corner drag resizes, a drag inside moves.
class SelectionFrame : public QWidget {
public:
    SelectionFrame(TCropTool *tool, QWidget *parent) : QWidget(parent), m_tool(tool)
    {
        setObjectName(QStringLiteral("Selection1"));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The frame is kMargin larger than the selection on every side, so taking the margin off
        // gives back the selection's aligned rectangle in the frame's own coordinates.
        const QRectF r = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        p.setBrush(Qt::white);
        // The circles are centred on the corners and spill kGripSize pixels outward into the
        // margin, which is why the frame is enlarged.
        for (const QPointF &c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            p.drawEllipse(c, kGripSize, kGripSize);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Positions are mapped to the parent, the canvas, because every TCropTool query works in
        // canvas coordinates.
        const QPointF at = mapToParent(e->position());
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        // A corner near the pointer wins over a move: m_corner is 1 to 4 from CornerAt, and the
        // inside of the rectangle counts as a move only when no corner was hit.
        m_corner = m_tool->CornerAt(at);
        m_moving = m_corner == 0 && m_tool->selection().contains(at);
        if (m_corner == 0 && !m_moving) {
            e->ignore(); // the margin beside an edge: the canvas's own pan
            return;
        }
        // m_last anchors the move, so each mouseMoveEvent translates by the step since the
        // previous event rather than since the press.
        m_last = at;
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPointF at = mapToParent(e->position());
        // Mouse tracking also delivers moves with no button held; with no drag under way they only
        // update the cursor, so hovering a corner shows a diagonal resize shape.
        if (m_corner) {
            m_tool->DragCorner(m_corner, at);
        } else if (m_moving) {
            // A move from (50,40) to (53,38) shifts the selection by (3,−2), and m_last becomes
            // (53,38).
            m_tool->setSelection(m_tool->selection().translated(at - m_last));
            m_last = at;
        } else {
            setCursor(m_tool->CursorAt(at));
        }
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Clearing both flags makes later moves fall back to cursor updates.
        m_corner = 0;
        m_moving = false;
    }

private:
    TCropTool *m_tool;
    int m_corner = 0;
    bool m_moving = false;
    QPointF m_last;
};

// An edge grip: dragging it moves its edge of the selection.
class EdgeGrip : public QWidget {
public:
    EdgeGrip(TCropTool *tool, int tag, const QString &name, QWidget *parent) : QWidget(parent), m_tool(tool), m_tag(tag)
    {
        setObjectName(name);
        setFixedSize(kEdgeGrip, kEdgeGrip);
        // Tags 1 and 2 are the top and bottom grips, which move vertically; 3 and 4 move
        // horizontally.
        setCursor(tag <= 2 ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(0, 0, 0, 120));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // Only a left press arms the drag; a press with any other button disarms it.
    void mousePressEvent(QMouseEvent *e) override { m_dragging = e->button() == Qt::LeftButton; }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // The pointer is mapped twice, from the grip to the frame and from the frame to the
        // canvas, because the grip is a child of the selection frame.
        if (m_dragging)
            m_tool->DragEdge(m_tag, parentWidget()->mapToParent(mapToParent(e->position())));
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_dragging = false; }

private:
    TCropTool *m_tool;
    int m_tag;
    bool m_dragging = false;
};

// The toolbar's two icons, drawn as lines: a cross and a tick.
class ToolbarIcon : public QWidget {
public:
    ToolbarIcon(bool tick, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_tick(tick), m_onClick(std::move(onClick))
    {
        setObjectName(tick ? QStringLiteral("Check1") : QStringLiteral("Cancel1"));
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_tick ? QColor(0xFF4ADE80) : QColor(0xFFF87171), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (m_tick) {
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 6.5)}));
        } else {
            p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
            p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The click fires on release, and only while the pointer is still over the icon, so
        // pressing and then moving off cancels it; an empty callback does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    bool m_tick;
    std::function<void()> m_onClick;
};

// The toolbar's rounded background; the two icons are its children, placed by TCropTool's
// constructor.
class CropToolbarFrame : public QWidget {
public:
    explicit CropToolbarFrame(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("CropToolbar"));
        setFixedSize(100, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xF0314158));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

TCropTool::TCropTool(QWidget *canvas) : QObject(canvas), m_canvas(canvas)
{
    Overlay = new CropVeil(canvas);
    Overlay->hide();
    Selection1 = new SelectionFrame(this, canvas);
    Selection1->hide();
    // The grips are children of the frame, so they show and hide with it and their positions are
    // in the frame's coordinates; the tag given here selects the edge in DragEdge.
    TopPoint = new EdgeGrip(this, 1, QStringLiteral("TopPoint"), Selection1);
    BottomPoint = new EdgeGrip(this, 2, QStringLiteral("BottomPoint"), Selection1);
    LeftPoint = new EdgeGrip(this, 3, QStringLiteral("LeftPoint"), Selection1);
    RightPoint = new EdgeGrip(this, 4, QStringLiteral("RightPoint"), Selection1);
    CropToolbar = new CropToolbarFrame(canvas);
    CropToolbar->hide();
    // Queued: the window may repaint and rebuild the canvas; the icon must not be inside its own handler then.
    Cancel1 = new ToolbarIcon(false, [this] {
        // this is the context object, so if the tool is destroyed before the queued call runs, the
        // call is dropped.
        QMetaObject::invokeMethod(this, [this] { if (OnCancel) OnCancel(); }, Qt::QueuedConnection);
    }, CropToolbar);
    // The two 24-pixel icons sit at x 16 and x 61 with y 6 inside the 100×36 toolbar, leaving 6
    // pixels above and below.
    Cancel1->move(16, 6);
    Check1 = new ToolbarIcon(true, [this] {
        QMetaObject::invokeMethod(this, [this] { if (OnConfirm) OnConfirm(); }, Qt::QueuedConnection);
    }, CropToolbar);
    Check1->move(61, 6);
}

bool TCropTool::isOpen() const
{
    // The veil's visibility stands for the whole tool, since Open and Close show and hide it
    // together with the frame and the toolbar.
    return !Overlay->isHidden();
}

void TCropTool::Open(const QRectF &rect)
{
    // The order of the raise calls sets the stacking: the veil, then the frame above it, then the
    // toolbar on top. setSelection runs before the frame is shown, so the frame appears already at
    // its new geometry.
    Overlay->show();
    Overlay->raise();
    setSelection(rect);
    Selection1->show();
    Selection1->raise();
    CropToolbar->show();
    UpdateCropToolbarPosition();
    CropToolbar->raise();
}

void TCropTool::Close()
{
    Selection1->hide();
    CropToolbar->hide();
    Overlay->hide();
}

void TCropTool::setSelection(const QRectF &rect)
{
    m_rect = rect;
    const QRect whole = rect.toAlignedRect();
    // The veil rounds its position and its size separately; for x 100.4 and width 200.3 it spans
    // 100 to 300.
    Overlay->setGeometry(QRect(QPoint(int(std::lround(rect.x())), int(std::lround(rect.y()))),
                               QSize(int(std::lround(rect.width())), int(std::lround(rect.height())))));
    // The frame instead takes the smallest integer rectangle that contains the selection (x 100.4
    // with width 200.3 gives 100 to 301) and grows it by kMargin on each side to make room for the
    // grips.
    Selection1->setGeometry(whole.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    UpdateMidpointPositions();
    UpdateCropToolbarPosition();
    Selection1->update();
}

void TCropTool::UpdateMidpointPositions()
{
    // Centred on each edge, in the selection widget's coordinates (the rectangle starts at kMargin).
    const double w = m_rect.width(), h = m_rect.height(), g = kEdgeGrip;
    // The frame's origin lies at floor(x) − kMargin, so the rectangle starts kMargin plus the
    // fractional part of x into the frame. For x 100.4 and width 200, ox is 8.4, and the top grip
    // goes to 8.4 + (200 − 6)/2 = 105.4, rounded to 105.
    const double ox = kMargin + (m_rect.x() - std::floor(m_rect.x())), oy = kMargin + (m_rect.y() - std::floor(m_rect.y()));
    auto place = [](QWidget *grip, double x, double y) { grip->move(int(std::lround(x)), int(std::lround(y))); };
    place(TopPoint, ox + (w - g) / 2, oy - g / 2);
    place(BottomPoint, ox + (w - g) / 2, oy + h - g / 2);
    place(LeftPoint, ox - g / 2, oy + (h - g) / 2);
    place(RightPoint, ox + w - g / 2, oy + (h - g) / 2);
    for (QWidget *grip : {TopPoint, BottomPoint, LeftPoint, RightPoint})
        grip->setVisible(true); // shown with the selection, hidden with it
}

void TCropTool::UpdateCropToolbarPosition()
{
    // The toolbar is centred horizontally on the selection: for x 100, width 200 and toolbar width
    // 100, x is 150. Normally it sits 6 pixels above the selection.
    const double x = m_rect.x() + (m_rect.width() - CropToolbar->width()) / 2;
    double y = m_rect.y() - CropToolbar->height() - 6;
    if (y < 16)
        y = m_rect.y() + 6 - std::abs(m_rect.y() - 6);
    CropToolbar->move(int(std::lround(x)), int(std::lround(y)));
}

int TCropTool::CornerAt(QPointF p) const
{
    // Corners are tested in the order of their 1 to 4 numbering, and the first one within
    // kCornerReach wins. On a selection 20 wide, the point midway along the top edge is 10 from
    // both top corners and gets 1.
    const QPointF corners[4] = {m_rect.topLeft(), m_rect.topRight(), m_rect.bottomLeft(), m_rect.bottomRight()};
    for (int i = 0; i < 4; ++i)
        if (std::hypot(p.x() - corners[i].x(), p.y() - corners[i].y()) <= kCornerReach)
            return i + 1;
    return 0;
}

Qt::CursorShape TCropTool::CursorAt(QPointF p) const
{
    switch (CornerAt(p)) {
    // Corners 1 and 4 lie on the main diagonal and 2 and 3 on the other, which picks the diagonal
    // resize shape.
    case 1:
    case 4:
        return Qt::SizeFDiagCursor;
    case 2:
    case 3:
        return Qt::SizeBDiagCursor;
    default:
        return m_rect.contains(p) ? Qt::SizeAllCursor : Qt::ArrowCursor;
    }
}

void TCropTool::DragCorner(int corner, QPointF p)
{
    // The opposite corner stays; the dragged one follows the pointer but stops at the minimum size.
    QRectF r = m_rect;
    // Corners 1 and 3 move the left edge and corners 1 and 2 the top edge; the others move the
    // right and bottom edges.
    const bool left = corner == 1 || corner == 3, top = corner == 1 || corner == 2;
    // Dragging corner 2 of (100,100, 200×150) to (90,300) sets the right edge to max(90, 120) =
    // 120 and the top to min(300, 230) = 230, leaving a 20×20 selection.
    if (left)
        r.setLeft(std::min(p.x(), r.right() - kMinimumSize));
    else
        r.setRight(std::max(p.x(), r.left() + kMinimumSize));
    if (top)
        r.setTop(std::min(p.y(), r.bottom() - kMinimumSize));
    else
        r.setBottom(std::max(p.y(), r.top() + kMinimumSize));
    setSelection(r);
}

void TCropTool::DragEdge(int tag, QPointF p)
{
    // The dragged edge goes to the pointer; a rectangle narrower or lower than the minimum is not taken.
    QRectF r = m_rect;
    switch (tag) {
    case 1:
        r.setTop(p.y());
        break;
    case 2:
        r.setBottom(p.y());
        break;
    case 3:
        r.setLeft(p.x());
        break;
    case 4:
        r.setRight(p.x());
        break;
    default:
        return;
    }
    // Tags 1 and 2 change the height and tags 3 and 4 the width. A drag past the opposite edge
    // gives a negative size, so it is dropped as well, and the selection stays at its last
    // accepted size.
    const double dragged = tag <= 2 ? r.height() : r.width();
    if (dragged < kMinimumSize)
        return;
    setSelection(r);
}
