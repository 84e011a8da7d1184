#pragma once
// The tool overlay: a finishing tool's panel shown in the middle of the window over a blurred, darkened
// picture of the window, which takes every mouse press so nothing behind it reacts.
//
// Panels close through CloseOverlay queued to the event loop (Queue...), never inside their own handlers.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

class TToolOverlay : public QObject {
    Q_OBJECT
public:
    // host: the window's client widget; the overlay covers it and follows its size.
    explicit TToolOverlay(QWidget *host);

    // Shows frame (which the overlay takes over) centred over the blurred snapshot of the host.
    void ShowOverlayFrame(QWidget *frame);
    // Hides the overlay and destroys what it holds (at the next turn of the event loop, detached at once).
    void CloseOverlay();
    // CloseOverlay as a call queued to the event loop, for panels' own handlers.
    void QueueCloseOverlay();

    // The container is visible (what tool entries test).
    bool isShowing() const;
    // A panel is shown over the blurred snapshot, blocking the window.
    bool isBlocking() const { return isShowing() && m_blocker; }
    QWidget *layOverlayContainer() const { return m_container; }
    QWidget *panel() const { return m_panel; }
    // The picture behind the panel: blurred and darkened, or the plain snapshot when the blur failed.
    QImage blockingPicture() const { return m_picture; }

    // The darkened blur of a window snapshot (device pixels, scale s): rounded corners of 15 × s.
    static QImage BlurredBackdrop(const QImage &snapshot, qreal scale);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layout();
    void setWindowBehindEnabled(bool enabled);

    QWidget *m_host;
    QWidget *m_container;
    QWidget *m_blocker = nullptr;
    QPointer<QWidget> m_panel;
    QSize m_panelSize;
    QImage m_picture;
    std::vector<QPointer<QWidget>> m_disabledBehind;
};
