#pragma once
// The crop selection on the canvas: a white rectangle with corner grips (drag a corner to resize, drag inside
// to move), four edge grips, a light veil over the selected part and a small toolbar with cancel and confirm
// icons above it. All of them are children of the canvas, so their coordinates are canvas coordinates. The
// tool only edits the rectangle; the window turns it into image pixels and crops the document.

#include <QObject>
#include <QRectF>
#include <functional>

class QWidget;

class TCropTool : public QObject {
    Q_OBJECT
public:
    // The smallest width or height a grip drag leaves.
    static constexpr double kMinimumSize = 20.0;
    // A press or hover this close to a corner takes that corner.
    static constexpr double kCornerReach = 10.0;

    explicit TCropTool(QWidget *canvas);

    // Shows the selection at rect (canvas coordinates) with the veil and the toolbar in front.
    void Open(const QRectF &rect);
    // Hides everything; the rectangle is kept until the next Open.
    void Close();
    bool isOpen() const;

    QRectF selection() const { return m_rect; }
    // Moves or resizes the selection and keeps the veil, the edge grips and the toolbar with it.
    void setSelection(const QRectF &rect);

    // The confirm icon (and Enter, through the window) / the cancel icon (and Escape).
    std::function<void()> OnConfirm;
    std::function<void()> OnCancel;

    // Controls, by their names.
    QWidget *Selection1 = nullptr;
    QWidget *Overlay = nullptr;
    QWidget *CropToolbar = nullptr;
    QWidget *Cancel1 = nullptr;
    QWidget *Check1 = nullptr;
    QWidget *TopPoint = nullptr, *BottomPoint = nullptr, *LeftPoint = nullptr, *RightPoint = nullptr;

    // Gestures in canvas coordinates (the widgets' mouse handlers call these; tests may too).
    // Corner: 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right. Edge: tag 1 top, 2 bottom, 3 left, 4 right.
    void DragCorner(int corner, QPointF canvasPos);
    void DragEdge(int tag, QPointF canvasPos);
    // Which corner a canvas point is near (0 none) and the cursor shape over the selection there.
    int CornerAt(QPointF canvasPos) const;
    Qt::CursorShape CursorAt(QPointF canvasPos) const;

    void UpdateMidpointPositions();
    void UpdateCropToolbarPosition();

private:
    QWidget *m_canvas;
    QRectF m_rect;
};
