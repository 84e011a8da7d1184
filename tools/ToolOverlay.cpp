#include "tools/ToolOverlay.h"

#include "engine/Raster.h"
#include "engine/filters/GaussianBlur.h"
#include "i18n/U_dictionary.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

// Shows the blurred snapshot and swallows the mouse.
class BlockingPicture : public QWidget {
public:
    BlockingPicture(const QImage &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
    {
        setObjectName(QStringLiteral("OverlayBlockingPicture"));
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_picture);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    QImage m_picture;
};

} // namespace

TToolOverlay::TToolOverlay(QWidget *host) : QObject(host), m_host(host), m_container(new QWidget(host))
{
    m_container->setObjectName(QStringLiteral("layOverlayContainer"));
    m_container->hide();
    m_host->installEventFilter(this);
}

bool TToolOverlay::isShowing() const
{
    return m_container->isVisible();
}

QImage TToolOverlay::BlurredBackdrop(const QImage &snapshot, qreal scale)
{
    if (snapshot.isNull())
        return {};
    QImage blurred = GaussianBlur(snapshot, 10.0f, 10.0f, TileMode::Clamp);
    if (blurred.isNull())
        return snapshot;
    auto surface = Surface::MakeRaster(snapshot.width(), snapshot.height());
    if (!surface)
        return snapshot;
    surface->clear();
    {
        QPainter painter(&surface->image());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(surface->image().rect()), 15 * scale, 15 * scale);
        painter.setClipPath(rounded);
        painter.drawImage(0, 0, blurred);
        painter.setClipping(false);
        painter.fillRect(surface->image().rect(), QColor(0, 0, 0, 100));
    }
    return surface->makeImageSnapshot();
}

void TToolOverlay::ShowOverlayFrame(QWidget *frame)
{
    // Whatever an earlier panel left goes first.
    for (QWidget *child : m_container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        ForgetComponents(child); // the translation service keeps no pointer to a panel on its way out
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    m_container->hide();

    const qreal scale = m_host->devicePixelRatioF() > 0 ? m_host->devicePixelRatioF() : 1.0;
    const QImage snapshot = m_host->grab().toImage().convertToFormat(kPixelFormat);
    m_picture = BlurredBackdrop(snapshot, scale);
    m_picture.setDevicePixelRatio(1.0);

    m_blocker = new BlockingPicture(m_picture, m_container);
    m_panel = frame;
    if (frame) {
        m_panelSize = frame->size();
        frame->setParent(m_container);
        // Panels built while another language was current, or with texts set after Translate, read in the
        // current one.
        TranslateComponents(frame);
        frame->show();
    }
    layout();
    setWindowBehindEnabled(false);
    m_container->show();
    m_container->raise();
    if (frame)
        frame->setFocus(Qt::OtherFocusReason);
}

// The blurred picture takes the mouse; disabling what it covers keeps the keyboard away from it too (Tab and
// Space would reach the tool bar behind). It is hidden behind the picture, so nothing changes on screen.
void TToolOverlay::setWindowBehindEnabled(bool enabled)
{
    if (!enabled) {
        for (QWidget *child : m_host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child != m_container && !child->isWindow() && child->isEnabled()) {
                child->setEnabled(false);
                m_disabledBehind.emplace_back(child);
            }
        return;
    }
    for (const QPointer<QWidget> &child : m_disabledBehind)
        if (child)
            child->setEnabled(true);
    m_disabledBehind.clear();
}

void TToolOverlay::CloseOverlay()
{
    m_container->hide();
    setWindowBehindEnabled(true);
    for (QWidget *child : m_container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        ForgetComponents(child); // the translation service keeps no pointer to a panel on its way out
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    m_blocker = nullptr;
    m_panel = nullptr;
    m_picture = QImage();
}

void TToolOverlay::QueueCloseOverlay()
{
    QMetaObject::invokeMethod(this, [this] { CloseOverlay(); }, Qt::QueuedConnection);
}

void TToolOverlay::layout()
{
    m_container->setGeometry(m_host->rect());
    if (m_blocker)
        m_blocker->setGeometry(m_container->rect());
    if (m_panel) {
        // The panel's own size, cut to the window when the window is smaller, so its buttons stay reachable.
        const QSize size = m_panelSize.boundedTo(m_container->size() - QSize(16, 16)).expandedTo(QSize(200, 150));
        m_panel->resize(size);
        m_panel->move((m_container->width() - size.width()) / 2, (m_container->height() - size.height()) / 2);
        m_panel->raise();
    }
}

bool TToolOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        layout();
    return QObject::eventFilter(watched, event);
}
