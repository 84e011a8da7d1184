/*
 * Lets the user enter a new size in pixels or as a percentage of the starting size, in four spin
 * boxes that synchronise keeps consistent whenever one of them changes. The FUpdating flag makes
 * the valueChanged signals raised by its own setValue calls return at once, so an edit never loops
 * back. Typing restarts a short single-shot timer; when the keys have rested, the last edited
 * box's text is parsed and synchronised. Key presses on every control go through DialogKey for Tab
 * cycling, Enter to confirm and Escape to cancel. SetInitialSize should come first, because until
 * then the original size is 0 and the aspect ratio is 1.
 */
#include "tools/Resize.h"

#include <QCheckBox>
#include <QColor>
#include <QPalette>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <cmath>

namespace {

QLabel *MakeLabel(const QString &name, const QString &text, QWidget *parent, QRect geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setGeometry(geometry);
    return label;
}

// Each box holds 0 to maximum and has no step arrows, so values are only typed.
// QDoubleSpinBox::setValue clamps to this range and rounds to the set number of decimals, so a
// pixel box turns 333.33 into 333.
QDoubleSpinBox *MakeBox(const QString &name, double maximum, int decimals, QWidget *parent, QRect geometry)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, maximum);
    box->setDecimals(decimals);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setGeometry(geometry);
    return box;
}

// Tries the current locale first, so "1,5" parses under a comma-decimal locale, then falls back to
// the C locale, so "1.5" parses there too. Infinite or NaN results are rejected, and *value is
// left unchanged on failure.
bool ParseNumber(const QString &text, double *value)
{
    bool ok = false;
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace

TFrame2::TFrame2(QWidget *owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("TFrame2"));
    resize(342, 189);

    MakeLabel(QStringLiteral("LabelWidth"), QStringLiteral("Width"), this, QRect(20, 20, 80, 28));
    NumberBox1 = MakeBox(QStringLiteral("NumberBox1"), 20000, 0, this, QRect(104, 20, 100, 28));
    NumberBox3 = MakeBox(QStringLiteral("NumberBox3"), 1000, 2, this, QRect(216, 20, 84, 28));
    MakeLabel(QStringLiteral("LabelWidthPercent"), QStringLiteral("%"), this, QRect(306, 20, 20, 28));
    MakeLabel(QStringLiteral("LabelHeight"), QStringLiteral("Height"), this, QRect(20, 58, 80, 28));
    NumberBox2 = MakeBox(QStringLiteral("NumberBox2"), 20000, 0, this, QRect(104, 58, 100, 28));
    NumberBox4 = MakeBox(QStringLiteral("NumberBox4"), 1000, 2, this, QRect(216, 58, 84, 28));
    MakeLabel(QStringLiteral("LabelHeightPercent"), QStringLiteral("%"), this, QRect(306, 58, 20, 28));
    chkLockAspectRatio = new QCheckBox(QStringLiteral("Lock Aspect Ratio"), this);
    chkLockAspectRatio->setObjectName(QStringLiteral("chkLockAspectRatio"));
    // The lock starts on, so edits keep the proportions unless the user clears it.
    chkLockAspectRatio->setChecked(true);
    { // light text on the dark panel, the style's own box kept
        QPalette palette = chkLockAspectRatio->palette();
        palette.setColor(QPalette::WindowText, QColor(QStringLiteral("white")));
        palette.setColor(QPalette::Text, QColor(QStringLiteral("white")));
        chkLockAspectRatio->setPalette(palette);
    }
    chkLockAspectRatio->setGeometry(20, 96, 300, 26);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(104, 136, 100, 36);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setProperty("role", QStringLiteral("primary"));
    OKButton->setGeometry(216, 136, 104, 36);

    // Acts as a debounce: each key release restarts it, so it fires 120 ms after the last key.
    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("FTimer"));
    FTimer->setSingleShot(true);
    FTimer->setInterval(120);
    connect(FTimer, &QTimer::timeout, this, &TFrame2::FTimerTimer);

    // Each filter goes on both the spin box and its inner line edit, because the line edit holds
    // focus and receives the keys.
    for (QDoubleSpinBox *box : {NumberBox1, NumberBox2, NumberBox3, NumberBox4}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, box] { NumberBoxChange(box); });
        box->installEventFilter(this);
        box->findChild<QLineEdit *>()->installEventFilter(this);
    }
    connect(chkLockAspectRatio, &QCheckBox::toggled, this, &TFrame2::chkLockAspectRatioChange);
    connect(OKButton, &QPushButton::clicked, this, &TFrame2::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TFrame2::CancelButtonClick);

    // This is the order Tab walks through the controls: the width row, then the height row, then
    // the lock, Cancel and OK.
    FTabControls = {NumberBox1, NumberBox3, NumberBox2, NumberBox4, chkLockAspectRatio, CancelButton, OKButton};
    for (QWidget *control : FTabControls)
        control->installEventFilter(this);
}

// FUpdating is held so these four setValue calls do not trigger synchronise. Example: 800×600
// gives a ratio of 1.333. A height below 1 gives a ratio of 1, so no division by zero happens.
void TFrame2::SetInitialSize(int AWidth, int AHeight)
{
    FUpdating = true;
    FOriginalWidth = AWidth;
    FOriginalHeight = AHeight;
    FAspectRatio = AHeight < 1 ? 1.0f : float(AWidth) / float(AHeight);
    NumberBox1->setValue(AWidth);
    NumberBox2->setValue(AHeight);
    NumberBox3->setValue(100);
    NumberBox4->setValue(100);
    FUpdating = false;
}

void TFrame2::FocusPercentBox()
{
    NumberBox3->setFocus(Qt::OtherFocusReason);
    QMetaObject::invokeMethod(this, [this] { NumberBox3->selectAll(); }, Qt::QueuedConnection);
}

// The valueChanged raised here reaches synchronise, which returns at once because its caller has
// already set FUpdating.
void TFrame2::setBox(QDoubleSpinBox *box, double v)
{
    box->setValue(v);
}

// Derives the other boxes from the one that changed. Example: from 800×600, locked, typing 400 in
// the width box gives height 400 / 1.333 = 300, width percent 400 / 800 × 100 = 50, and a height
// percent copied from it.
void TFrame2::synchronise(QDoubleSpinBox *box, double v)
{
    if (FUpdating)
        return;
    FUpdating = true;
    const double p = v / 100.0;
    const double W = FOriginalWidth, H = FOriginalHeight, ratio = FAspectRatio;
    if (chkLockAspectRatio->isChecked()) {
        if (box == NumberBox1) {
            setBox(NumberBox2, v / ratio);
            // With no original width, the percent boxes are left alone rather than dividing by
            // zero.
            if (W > 0) {
                setBox(NumberBox3, v / W * 100.0);
                // Copying the stored value, already rounded to 2 decimals, keeps both percentages
                // identical.
                setBox(NumberBox4, NumberBox3->value());
            }
        } else if (box == NumberBox2) {
            setBox(NumberBox1, v * ratio);
            if (H > 0) {
                setBox(NumberBox4, v / H * 100.0);
                setBox(NumberBox3, NumberBox4->value());
            }
        } else if (box == NumberBox3) {
            const double width = W * p;
            setBox(NumberBox1, width);
            // The height follows the width just computed through the ratio, not H × p.
            setBox(NumberBox2, width / ratio);
            setBox(NumberBox4, v);
        } else if (box == NumberBox4) {
            const double height = H * p;
            setBox(NumberBox2, height);
            setBox(NumberBox1, height * ratio);
            setBox(NumberBox3, v);
        }
    } else {
        if (box == NumberBox1 && W > 0)
            setBox(NumberBox3, v / W * 100.0);
        else if (box == NumberBox3)
            setBox(NumberBox1, W * p);
        else if (box == NumberBox2 && H > 0)
            setBox(NumberBox4, v / H * 100.0);
        else if (box == NumberBox4)
            setBox(NumberBox2, H * p);
    }
    FUpdating = false;
}

void TFrame2::NumberBoxChange(QDoubleSpinBox *box)
{
    synchronise(box, box->value());
}

// Re-derives everything from the pixel width. Turning the lock on snaps the height to the ratio;
// turning it off only recomputes the width percentage.
void TFrame2::chkLockAspectRatioChange()
{
    synchronise(NumberBox1, NumberBox1->value());
}

void TFrame2::FTimerTimer()
{
    FTimer->stop();
    if (!FLastEditedBox)
        return;
    double v = 0;
    // Parses cleanText rather than using value(), so text the spin box has not committed yet is
    // used. Empty or unparsable text changes nothing.
    if (ParseNumber(FLastEditedBox->cleanText(), &v))
        synchronise(FLastEditedBox, v);
}

void TFrame2::OKButtonClick()
{
    // Truncates toward zero, for example 333.7 becomes 333. Nothing happens if no handler is set.
    if (FOnConfirm)
        FOnConfirm(this, int(std::trunc(NumberBox1->value())), int(std::trunc(NumberBox2->value())));
}

void TFrame2::CancelButtonClick()
{
    if (FOnCancel)
        FOnCancel(this);
}

bool TFrame2::DialogKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QWidget *focused = focusWidget();
        // If focus is on none of the controls, at stays 0, so Tab goes to index 1.
        int at = 0;
        for (int i = 0; i < FTabControls.size(); ++i)
            if (FTabControls[i] == focused || FTabControls[i]->isAncestorOf(focused))
                at = i;
        const bool back = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        const int n = int(FTabControls.size());
        // Wraps around the 7 controls: Tab from OK (6) gives (6 + 1) % 7 = 0, and back from index
        // 0 gives (0 + 6) % 7 = 6.
        FTabControls[(at + (back ? n - 1 : 1)) % n]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QWidget *focused = focusWidget();
        // Enter on Cancel cancels instead of confirming.
        if (focused == CancelButton) {
            CancelButtonClick();
            return true;
        }
        for (QDoubleSpinBox *box : {NumberBox1, NumberBox2, NumberBox3, NumberBox4})
            if (box == focused || box->isAncestorOf(focused)) {
                double v = 0;
                if (ParseNumber(box->cleanText(), &v)) {
                    // Commits the typed text even when the timer has not fired. The flag silences
                    // the signal, and then the others are derived from the value after clamping
                    // and rounding.
                    FUpdating = true;
                    box->setValue(v);
                    FUpdating = false;
                    synchronise(box, box->value());
                }
            }
        // Enter on any other control, the lock included, confirms.
        OKButtonClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        CancelButtonClick();
        return true;
    }
    return false;
}

bool TFrame2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        // A consumed key stops here, so Qt's own Tab handling does not move the focus a second
        // time.
        if (DialogKey(e->key(), e->modifiers()))
            return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        // Typing: the value is taken once the keys rest for the timer's interval.
        for (QDoubleSpinBox *box : {NumberBox1, NumberBox2, NumberBox3, NumberBox4})
            if (watched == box || watched == box->findChild<QLineEdit *>()) {
                // Each release restarts the timer, so only the pause after the last key triggers
                // FTimerTimer.
                FLastEditedBox = box;
                FTimer->start();
            }
    }
    // The buttons' pressed look: nudged by (2, 2) while held.
    if (watched == OKButton || watched == CancelButton) {
        auto *button = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonPress)
            button->move(button->pos() + QPoint(2, 2));
        else if (event->type() == QEvent::MouseButtonRelease)
            button->move(button->pos() - QPoint(2, 2));
    }
    return QFrame::eventFilter(watched, event);
}

void TFrame2::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF111827));
    // The frame paints its own dark rounded background, with a corner radius of 15.
    painter.drawRoundedRect(QRectF(rect()), 15, 15);
}
