#pragma once
// The batch mode's two panels on the main window: the message panel that waits for "Start batch" while the
// user tries the effect on the first file (the window stays usable), and the dimming overlay shown during the
// run, which blocks the window except for its "Cancel batch" button.

#include <QObject>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

class TBatchPanels : public QObject {
    Q_OBJECT
public:
    // host: the main window; both panels are its children, centred in it.
    explicit TBatchPanels(QWidget *host);

    std::function<void()> OnStart;     // "Start batch"
    std::function<void()> OnCancelPre; // "Cancel batch" on the message panel
    std::function<void()> OnCancel;    // "Cancel batch" on the overlay

    void ShowMessagePanel();
    void HideMessagePanel();
    void ShowOverlay();
    void HideOverlay();
    void SetProgressText(const QString &text);

    QFrame *FBatchMsgPanel = nullptr;
    QLabel *FBatchMsgLabel = nullptr;
    QPushButton *FBatchCancelPreBtn = nullptr;
    QPushButton *FBatchStartBtn = nullptr;
    QFrame *FBatchOverlay = nullptr;
    QFrame *FBatchOverlayPanel = nullptr;
    QLabel *FBatchLabel = nullptr;
    QPushButton *FBatchCancelBtn = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateBatchOverlayControls();
    void centre();

    QWidget *m_host;
};
