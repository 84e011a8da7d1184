#pragma once
// Small widgets of the main window: the on/off switch with its sliding knob, labels that report clicks,
// buttons that tell which mouse button pressed them, and the line icons of the tool bar.

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QWidget>

// A rounded track with a round knob: on = knob white at the right end, off = knob grey at the left.
class TSwitch : public QWidget {
    Q_OBJECT
public:
    TSwitch(const QString &name, const QString &thumbName, bool on, QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    // Flips or sets the state; the knob slides over 50 ms.
    void setOn(bool on, bool animate = true);
    QWidget *thumb() const { return m_thumb; }
    int thumbTargetX() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_on;
    QWidget *m_thumb;
    QPropertyAnimation *m_slide;
};

// A label that reports clicks, double-clicks and the pointer entering or moving over it.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void doubleClicked();
    void hovered();
    void left();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// A flat tool button that also reports which mouse button went down on it (right presses included).
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
signals:
    void pressedWith(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The program's line icons, drawn at the given size in the given colour: "menu", "open", "save", "copy",
// "paste", "undo", "redo", "print", "split", "help", "coffee", "close", "zoomout", "zoom100", "zoomin",
// "crop", "resize", "rotleft", "rotright", "text", "texture", "frame", "brush", "image", "pencil", "pen",
// "palette", "photo", "load", "disk", "plus", "minus", "drop".
QIcon DvIcon(const QString &name, const QColor &colour, int size = 20);
QPixmap DvIconPixmap(const QString &name, const QColor &colour, int size);
