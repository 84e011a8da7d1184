#pragma once
// The text tool: a floating window (text, font, size, bold and italic, colour, drop shadow, "Apply text") and
// the live text over the canvas in a dashed box, moved by dragging the box and sized by dragging a corner.
// "Apply text" draws the text into the document image at image resolution as one history step.
//
// The tool keeps its state (the main window's FText… fields) for as long as the window lives, so the next
// opening starts from the last text, font, size and colour.

#include "app/core/TextRendering.h"

#include <QFrame>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRgb>
#include <functional>

class Document;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QMouseEvent;
class QPainter;
class QTimer;
class QToolButton;
class QPushButton;
class QGraphicsOpacityEffect;

class TTextTool : public QObject {
    Q_OBJECT
public:
    // host: the widget the text window floats over (the window's client area); canvas: the paint box.
    TTextTool(Document &doc, QWidget *host, QWidget *canvas);

    // The canvas mapping, read when needed: zoom (screen pixels per image pixel), pan (image corner on the
    // canvas) and the visible size of the canvas.
    std::function<float()> zoom;
    std::function<QPointF()> pan;
    std::function<QSizeF()> viewSize;
    // The document changed (redraw, preview) / the canvas needs a repaint / a message for the user.
    std::function<void()> OnCommitted;
    std::function<void()> Redraw;
    std::function<void(const QString &)> OnMessage;

    // "Add text": opens the window, or closes it (as Cancel) when it is open.
    void Label9Click();
    void ActivateTextTool();
    void CommitText();
    void Leave(); // cancel: the tool inactive, the window hidden
    bool windowVisible() const;
    bool active() const { return FTextToolActive; }

    // Canvas hooks: the overlay inside the canvas paint; the mouse, taken first while active (true = used).
    void PaintOverlay(QPainter &painter);
    bool CanvasMouse(QMouseEvent *event);

    // Box and corners of the overlay on the canvas (screen coordinates).
    QRectF overlayBox() const;

    // Handlers.
    void TextToolEditChangeTracking();
    void FontListBoxChange();
    void NumberBox1Change();
    void BoldClick();
    void ItalicClick();
    void FontColorClick();
    void ColorPanel1Change(QRgb colour);
    void FontColorTimerTimer();
    void PopulateFontListBox();
    void PulseTick();

    // State (the main window's fields).
    bool FTextToolActive = false;
    QString FTextString;
    QPointF FTextPos{100, 100};
    QString FTextFontName;
    double FTextFontSize = 24;
    TextFontStyle FTextFontStyle;
    QRgb FTextColor = 0xBFFFFFFF;
    bool FTextDragging = false;
    QPointF FTextDragOffset;
    bool FTextResizing = false;
    int FTextResizeHandle = 0;
    double FTextStartSize = 0;
    QPointF FTextStartMousePos;
    QPointF FTextResizeAnchor;
    bool FIsDraggingTextWindow = false;
    QPointF FTextWindowLastPos;
    double FOpacityTarget = 1;

    // Controls, by their names.
    QFrame *TextWindow = nullptr;
    QLineEdit *TextToolEdit = nullptr;
    QListWidget *FontListBox = nullptr;
    QDoubleSpinBox *NumberBox1 = nullptr;
    QToolButton *smallerlabel = nullptr;
    QToolButton *Largerlabel = nullptr;
    QToolButton *Bold = nullptr;
    QToolButton *Italic = nullptr;
    QToolButton *FontColor = nullptr;
    QFrame *FontColorRect = nullptr;
    QWidget *ColorPanel1 = nullptr;
    QTimer *FontColorTimer = nullptr;
    QCheckBox *ShadowCheckBox = nullptr;
    QPushButton *ApplyTextButton = nullptr;
    QPushButton *CancelTextButton = nullptr;
    QWidget *Rectangle4 = nullptr;
    QTimer *FTextBoxPulseTimer = nullptr;

    // The colour the panel shows.
    QRgb panelColour() const { return m_panelColour; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow(QWidget *host);
    void hideWindow();
    QFont imageFont(double size) const;
    TextMeasure measureAt(double size) const;
    QPointF toImage(QPointF canvas) const;
    void redraw();
    void showSize(double size);
    void applyColour(QRgb colour);

    Document &m_doc;
    QWidget *m_host;
    QWidget *m_canvas;
    QRgb m_panelColour = 0xBFFFFFFF;
    QRgb m_lastPanelColour = 0xBFFFFFFF;
    bool m_fontListFilled = false;
    bool m_settingSize = false;
    QGraphicsOpacityEffect *m_windowOpacity = nullptr;
    double m_pulseOpacity = 0;
};
