#pragma once
// The resize dialog: width and height in pixels and in percent of the size it opened with, kept in proportion
// while "Lock Aspect Ratio" is checked. "OK" hands the new size to the window, "Cancel" closes.

#include <QFrame>
#include <QList>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;

class TFrame2 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame2(QWidget *owner = nullptr);

    using TResizeConfirmEvent = std::function<void(TFrame2 *sender, int newWidth, int newHeight)>;
    TResizeConfirmEvent FOnConfirm;
    std::function<void(TFrame2 *sender)> FOnCancel;

    void SetInitialSize(int AWidth, int AHeight);
    // Focuses the width-percent box and, on the next turn of the event loop, selects its text.
    void FocusPercentBox();

    // Handlers.
    void NumberBoxChange(QDoubleSpinBox *box);
    void chkLockAspectRatioChange();
    void OKButtonClick();
    void CancelButtonClick();
    void FTimerTimer();
    // Tab, Shift+Tab, Enter and Escape; true when the key was used.
    bool DialogKey(int key, Qt::KeyboardModifiers modifiers);

    QDoubleSpinBox *NumberBox1 = nullptr; // width in pixels
    QDoubleSpinBox *NumberBox2 = nullptr; // height in pixels
    QDoubleSpinBox *NumberBox3 = nullptr; // width in percent
    QDoubleSpinBox *NumberBox4 = nullptr; // height in percent
    QCheckBox *chkLockAspectRatio = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QTimer *FTimer = nullptr;

    int originalWidth() const { return FOriginalWidth; }
    int originalHeight() const { return FOriginalHeight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void synchronise(QDoubleSpinBox *box, double v);
    void setBox(QDoubleSpinBox *box, double v);

    bool FUpdating = false;
    int FOriginalWidth = 0, FOriginalHeight = 0;
    float FAspectRatio = 1.0f;
    QDoubleSpinBox *FLastEditedBox = nullptr;
    QList<QWidget *> FTabControls;
};
