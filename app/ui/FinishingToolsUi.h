#pragma once
// The main window's part of the finishing tools "Crop", "Resize", "Rotate left", "Rotate right", "Add text" and
// "Add texture": opening each tool (refused while an effect runs or without a picture), handing its result to
// the document as one history entry, and the canvas and keyboard hooks the crop selection and the text tool need.

#include "tools/Resize.h"
#include "tools/U_FrameSelector.h"
#include "tools/U_TextureSelector.h"

#include <QImage>
#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;
class QPainter;
class TCropTool;
class TForm1;
class TTextTool;

class TFinishingToolsUi : public QObject {
    Q_OBJECT
public:
    explicit TFinishingToolsUi(TForm1 &form);

    // "Add texture": the selector over the window; its Apply lays the texture over the picture.
    void ShowTextureSelectorFrame();
    void OnTextureSelectorFrameSelected(const QImage &texture, int strength, float scale);
    TFrameTextureSelector *textureSelector() const { return m_textureSelector; }

    // "Add a frame" (Label21Click): the frame selector over the window. Its Apply lays the chosen frame around the
    // picture (ApplySelectedFrame), its brushstroke button starts the brushstroke frame (effect 900); both run on a
    // thread of their own and end with one history entry and the picture fitted to the canvas.
    void Label21Click();
    void ShowFrameSelectorFrame();
    void OnFrameSelectorFrameSelected(const QImage &AFrameBitmap, int AMarginSize, QRgb AMarginColor);
    void ApplySelectedFrame(int AMarginSize, QRgb AMarginColor);
    void AddBrushstrokesFrame(QRgb ABorderColor, int ABorderWidth, int ABrushSize);
    TFrame3 *frameSelector() const { return m_frameSelector; }

    // "Crop" (Label5Click): opens the selection, or cancels an open one. Check1Click applies, Cancel1Click cancels.
    void Label5Click();
    void Check1Click();
    void Cancel1Click();
    bool cropOpen() const;
    TCropTool *cropTool() const { return m_crop; }

    // "Resize" (Label6Click, Ctrl+R): the dialog; DoResizeImage and CloseResizeFrame are its OK and Cancel.
    void ShowResizeFrame();
    void DoResizeImage(int NewWidth, int NewHeight);
    void CloseResizeFrame();
    TFrame2 *resizeFrame() const { return m_resize; }

    // "Rotate left" / "Rotate right" (Label7Click, Label8Click, "l" and "r"): a quarter turn, centred at the
    // current zoom.
    void RotateImage(bool clockwise);

    // "Add text" (Label9Click).
    void Label9Click();
    TTextTool *textTool() const { return m_text; }

    // Hooks of the window. The canvas paint draws the text overlay; the canvas mouse goes to the text tool
    // first (true: used). Enter and Escape at window level (true: used). Typing into the text window's boxes
    // must not reach the window's one-letter commands.
    void PaintCanvasOverlay(QPainter &painter);
    bool CanvasMouse(QEvent *event);
    bool EnterKey();
    bool EscapeKey();
    bool TypingInToolWindow(const QWidget *target) const;
    bool textWindowVisible() const;

private:
    void closeOverlayPanel(QWidget *panel);
    void frameApplied(bool applied);

    TForm1 &m_form;
    TCropTool *m_crop = nullptr;
    TTextTool *m_text = nullptr;
    QPointer<TFrameTextureSelector> m_textureSelector;
    QPointer<TFrame2> m_resize;
    QPointer<TFrame3> m_frameSelector;
};
