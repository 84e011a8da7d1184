/*
 * Manages two batch-processing panels laid over the host widget: a message panel offering Start
 * and Cancel before a run, and a dimming overlay with a progress label and a Cancel button during
 * it. Every control is built once, on the first show or progress call. Button clicks are forwarded
 * to the optional OnStart, OnCancelPre and OnCancel callbacks. Texts are translated each time a
 * panel is shown, and a filter on the host's resize events keeps both panels centred.
 */
#include "tools/U_BatchPanels.h"

#include "i18n/U_dictionary.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

QFrame *MakePanel(QWidget *parent, const QString &name, QSize size)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFixedSize(size);
    // The selector names the panel itself, so its background and rounded corners do not spread to
    // its child labels and buttons.
    panel->setStyleSheet(QStringLiteral("#%1 { background: #314158; border: none; border-radius: 15px; }").arg(name));
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setOffset(3 * 0.7071, 3 * 0.7071); // distance 3 at 45 degrees
    shadow->setBlurRadius(8);
    panel->setGraphicsEffect(shadow);
    return panel;
}

QLabel *MakeLabel(QWidget *parent, const QString &name, QRect geometry, int pointSize)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The labels let mouse events through to the panel beneath them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: %1pt;").arg(pointSize));
    return label;
}

QPushButton *MakeButton(QWidget *parent, const QString &name, QPoint at)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(QRect(at, QSize(200, 33)));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TBatchPanels::TBatchPanels(QWidget *host) : QObject(host), m_host(host)
{
    host->installEventFilter(this);
}

void TBatchPanels::CreateBatchOverlayControls()
{
    // All controls are created together, so a non-null message panel means everything already
    // exists.
    if (FBatchMsgPanel)
        return;
    FBatchMsgPanel = MakePanel(m_host, QStringLiteral("FBatchMsgPanel"), QSize(600, 160));
    FBatchMsgLabel = MakeLabel(FBatchMsgPanel, QStringLiteral("FBatchMsgLabel"), QRect(20, 20, 560, 70), 14);
    FBatchMsgLabel->setWordWrap(true);
    FBatchCancelPreBtn = MakeButton(FBatchMsgPanel, QStringLiteral("FBatchCancelPreBtn"), QPoint(90, 110));
    FBatchStartBtn = MakeButton(FBatchMsgPanel, QStringLiteral("FBatchStartBtn"), QPoint(310, 110));
    FBatchMsgPanel->hide();

    // The overlay takes every mouse press, so only its own button reacts while a batch runs.
    FBatchOverlay = new QFrame(m_host);
    FBatchOverlay->setObjectName(QStringLiteral("FBatchOverlay"));
    FBatchOverlay->setStyleSheet(QStringLiteral("#FBatchOverlay { background: rgba(0, 0, 0, 128); border: none; }"));
    FBatchOverlay->setAttribute(Qt::WA_StyledBackground);
    FBatchOverlayPanel = MakePanel(FBatchOverlay, QStringLiteral("FBatchOverlayPanel"), QSize(500, 130));
    FBatchLabel = MakeLabel(FBatchOverlayPanel, QStringLiteral("FBatchLabel"), QRect(10, 25, 480, 30), 16);
    FBatchCancelBtn = MakeButton(FBatchOverlayPanel, QStringLiteral("FBatchCancelBtn"), QPoint(150, 75));
    FBatchOverlay->hide();

    // Each callback is checked when the button is clicked, so it may be assigned after creation.
    connect(FBatchStartBtn, &QPushButton::clicked, this, [this] {
        if (OnStart)
            OnStart();
    });
    connect(FBatchCancelPreBtn, &QPushButton::clicked, this, [this] {
        if (OnCancelPre)
            OnCancelPre();
    });
    connect(FBatchCancelBtn, &QPushButton::clicked, this, [this] {
        if (OnCancel)
            OnCancel();
    });
}

void TBatchPanels::ShowMessagePanel()
{
    CreateBatchOverlayControls();
    // Texts are translated at show time, so the current language applies each time the panel
    // appears.
    FBatchMsgLabel->setText(Translate(QStringLiteral(
        "To start batch processing, choose the desired effect and parameters and when ready press the 'Start batch' button")));
    FBatchCancelPreBtn->setText(Translate(QStringLiteral("Cancel batch")));
    FBatchStartBtn->setText(Translate(QStringLiteral("Start batch")));
    centre();
    FBatchMsgPanel->show();
    FBatchMsgPanel->raise();
}

void TBatchPanels::HideMessagePanel()
{
    if (FBatchMsgPanel)
        FBatchMsgPanel->hide();
}

void TBatchPanels::ShowOverlay()
{
    CreateBatchOverlayControls();
    FBatchCancelBtn->setText(Translate(QStringLiteral("Cancel batch")));
    centre();
    FBatchOverlay->show();
    FBatchOverlay->raise();
    // Cancel gets the focus, so the keyboard reaches the only control the overlay leaves usable.
    FBatchCancelBtn->setFocus();
}

void TBatchPanels::HideOverlay()
{
    if (FBatchOverlay)
        FBatchOverlay->hide();
}

void TBatchPanels::SetProgressText(const QString &text)
{
    // Creates the controls if needed but shows nothing, so progress text can be set before
    // ShowOverlay.
    CreateBatchOverlayControls();
    FBatchLabel->setText(text);
}

void TBatchPanels::centre()
{
    // Before the controls exist there is nothing to place.
    if (!FBatchMsgPanel)
        return;
    const QRect client = m_host->rect();
    // Example: a 1000×700 host has centre (499, 349) and a 600×160 panel has centre (299, 79), so
    // the panel moves to (200, 270).
    FBatchMsgPanel->move(client.center() - FBatchMsgPanel->rect().center());
    // The overlay covers the whole host so it catches every click.
    FBatchOverlay->setGeometry(client);
    FBatchOverlayPanel->move(client.center() - FBatchOverlayPanel->rect().center());
}

bool TBatchPanels::eventFilter(QObject *watched, QEvent *event)
{
    // Re-centres on every host resize, even while the panels are hidden.
    if (watched == m_host && event->type() == QEvent::Resize)
        centre();
    return QObject::eventFilter(watched, event);
}
