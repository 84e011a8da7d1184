/*
 * Provides fixed-size clickable thumbnail tiles, each painting a centred picture with a name band
 * along the bottom, plus helpers for the panels that hold them. A tile stores its picture and
 * click callback; setSelected only stores the flag and schedules a repaint. LayOutThumbnails
 * places any widgets on a grid at a fixed pitch and sizes the grid widget to fit.
 */
#include "tools/ThumbnailTiles.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

TThumbnailTile::TThumbnailTile(const QString &objectName, const QString &name, const QImage &picture, Corners corners,
                               std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_name(name), m_picture(picture), m_corners(corners), m_onClick(std::move(onClick))
{
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kThumbnailTile, kThumbnailTile);
}

void TThumbnailTile::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void TThumbnailTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool rounded = m_corners == Corners::Rounded;
    if (rounded) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 8, 8);
        // The clip gives the picture and the name band the same 8-pixel rounded corners.
        p.setClipPath(outline);
    }
    // A smaller picture is centred with a margin, for example 100 wide gives an offset of (120 −
    // 100) / 2 = 10. A larger one gets a negative offset and is cut at the tile's edges.
    p.drawImage(QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2), m_picture);
    const QRect band(0, height() - 20, width(), 20);
    p.fillRect(band, QColor(0, 0, 0, 150));
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSizeF(8.5);
    p.setFont(f);
    p.drawText(band, Qt::AlignCenter, m_name);
    if (m_selected) {
        // Clipping is turned off so the rounded clip does not cut the border; the 1.5 inset keeps
        // the 3-pixel stroke inside the tile.
        p.setClipping(false);
        p.setPen(QPen(QColor(0xFF1E90FF), 3));
        p.setBrush(Qt::NoBrush);
        const QRectF border = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        if (rounded)
            p.drawRoundedRect(border, 8, 8);
        else
            p.drawRect(border);
    }
}

void TThumbnailTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Fires only on a left-button release inside the tile, so dragging off before releasing
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}

void LayOutThumbnails(const std::vector<QWidget *> &tiles, int availableWidth, QWidget *grid)
{
    // Example: 400 / 130 = 3 per row. A width below 130 still gives 1.
    const int perRow = std::max(availableWidth / kThumbnailPitch, 1);
    const int count = int(tiles.size());
    for (int i = 0; i < count; ++i)
        tiles[size_t(i)]->move((i % perRow) * kThumbnailPitch + kThumbnailMargin, (i / perRow) * kThumbnailPitch + kThumbnailMargin);
    // A ceiling division: 7 tiles at 3 per row give 3 rows and a 390×390 grid. With no tiles the
    // grid gets height 0.
    const int rows = (count + perRow - 1) / perRow;
    grid->resize(perRow * kThumbnailPitch, rows * kThumbnailPitch);
}

QLabel *MakePanelLabel(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}
