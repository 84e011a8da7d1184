/*
 * A frameless modal dialog covering the primary screen that paints the given image fitted inside a
 * 50 px margin. A shadow is drawn under the image, and any mouse or key release closes the dialog.
 * The scaled copy is cached and remade only when the fitted size changes.
 */
#include "app/ui/FullScreenForm.h"

#include "engine/Raster.h"
#include "engine/Resample.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TFullScreenForm::TFullScreenForm(QWidget *owner, const QImage &image) : QDialog(owner, Qt::FramelessWindowHint), m_image(image)
{
    setObjectName(QStringLiteral("FullScreenForm"));
    setModal(true);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    else
        setGeometry(0, 0, 1024, 768);
    setFocusPolicy(Qt::StrongFocus);
}

QRectF TFullScreenForm::ImageRectFor(const QSizeF &area, const QSize &image)
{
    // An image with no width or height gives an empty rectangle, and paintEvent draws nothing but
    // white.
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    const QRectF r(50, 50, area.width() - 100, area.height() - 100);
    // For example, with a 1920×1080 area and a 4000×3000 image, the usable area is 1820×980. The
    // scale is min(0.455, 0.3267) = 0.3267, which gives 1306.7×980 placed at (306.7, 50).
    const double s = std::min(r.width() / image.width(), r.height() / image.height());
    const QSizeF size(image.width() * s, image.height() * s);
    return QRectF(QPointF(area.width() / 2 - size.width() / 2, area.height() / 2 - size.height() / 2), size);
}

void TFullScreenForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_image.isNull())
        return;
    const QRectF target = ImageRectFor(QSizeF(size()), m_image.size());
    if (target.isEmpty())
        return;
    const QSize pixels(qRound(target.width()), qRound(target.height()));
    // Repaints at an unchanged rounded size reuse m_shown, so the costly resample happens once per
    // size.
    if (m_shown.size() != pixels)
        m_shown = ScaleImageHighQuality(m_image, pixels.width(), pixels.height());
    // Soft shadow: offset (0, 15), widening rings of low alpha.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Ten overlapping rings (i = 20, 18 … 2), each with the same low alpha, stack up. The shadow
    // is therefore darkest under the image and fades outwards.
    for (int i = 20; i > 0; i -= 2) {
        p.setBrush(QColor(0, 0, 0, 96 / 12));
        p.drawRoundedRect(target.translated(0, 15).adjusted(-i, -i, i, i), i, i);
    }
    p.drawImage(target.topLeft(), m_shown);
}

void TFullScreenForm::mouseReleaseEvent(QMouseEvent *)
{
    accept();
}

void TFullScreenForm::keyReleaseEvent(QKeyEvent *)
{
    accept();
}
