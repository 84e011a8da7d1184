/*
 * Draws and drives the gallery strip, a frame pinned to the bottom of the canvas area that
 * collapses to a thin bar or expands to show a sideways-scrolling row of thumbnail tiles and an
 * add button. Whether the strip is expanded is read from its height, so HistoryToggleClick flips
 * the state by resizing and then shows, hides and restyles the children to match. Each
 * TGalleryThumbnail carries an index tag into the gallery and forwards its mouse events to the
 * strip. The strip then shows the preview pop-up, starts drags whose data carry that index, and
 * reports double-clicks through onThumbnailDoubleClicked. Event filters on the canvas area, the
 * toggle, the add button's box and the scroll viewport handle placement, toggling, adding and
 * wheel scrolling.
 */
#include "tools/GalleryStrip.h"

#include "engine/Raster.h"
#include "engine/Resample.h"
#include "history/Gallery.h"
#include "i18n/U_dictionary.h"

#include <QApplication>
#include <QDrag>
#include <QFileDialog>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

const char *const TGalleryStrip::kMimeType = "application/x-drawvista-gallery-item";

namespace {

constexpr QRgb kStripDark = 0xFF111827;
constexpr QRgb kStripLight = 0xFF314158;
constexpr int kThumbnailSize = 102;
constexpr int kThumbnailPitch = 106; // 2 + 102 + 2

// The preview pop-up's paint box: draws the item, ignores the mouse.
class PopupBox : public QWidget {
public:
    PopupBox(const TGalleryStrip *strip, QWidget *parent) : QWidget(parent), m_strip(strip)
    {
        setObjectName(QStringLiteral("FGalleryPopup"));
        // The pop-up is transparent to the mouse, so it never receives enter, leave or click
        // events itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(440, 440);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        // The shadow is offset 5 pixels at 45 degrees, which is about 3.5 pixels right and 3.5
        // pixels down.
        shadow->setOffset(5 * std::cos(M_PI / 4), 5 * std::sin(M_PI / 4));
        shadow->setBlurRadius(12);
        shadow->setColor(QColor(0, 0, 0, 204));
        setGraphicsEffect(shadow);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(kStripDark));
        // The item is drawn in the area 2 pixels inside the border, with the painter moved there
        // so that DrawItemFitted can draw from (0,0).
        const QRect inner = rect().adjusted(2, 2, -2, -2);
        painter.save();
        painter.translate(inner.topLeft());
        // The item is looked up at paint time from popupImageIndex, so the index must be set
        // before an update is requested, as GalleryThumbnailMouseEnter does.
        TGalleryStrip::DrawItemFitted(painter, m_strip->gallery().item(m_strip->popupImageIndex()), inner.size(),
                                      devicePixelRatioF());
        painter.restore();
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen is centred on a rectangle inset by 1, so the whole white frame falls on
        // the pop-up's own pixels.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    const TGalleryStrip *m_strip;
};

} // namespace

// One thumbnail: a rounded tile drawing its gallery item; index is its place in the gallery (its tag).
class TGalleryThumbnail : public QWidget {
public:
    TGalleryThumbnail(TGalleryStrip *strip, QWidget *parent) : QWidget(parent), m_strip(strip)
    {
        setObjectName(QStringLiteral("GalleryThumbnail"));
        setFixedSize(kThumbnailSize, kThumbnailSize);
        setCursor(Qt::PointingHandCursor);
        setToolTip(Translate(QStringLiteral("Double-click to replace, drag && drop to combine")));
    }
    // The gallery index this tile draws; AddThumbnailToGallery raises it by one for each item
    // added in front of it.
    int index = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing is drawn while the strip is collapsed; the tiles are hidden in that state too.
        if (!m_strip->isExpanded())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        // Clipping to a path rounded with radius 15 gives the tile its rounded corners, including
        // the dark background that DrawItemFitted fills.
        rounded.addRoundedRect(QRectF(rect()), 15, 15);
        painter.setClipPath(rounded);
        TGalleryStrip::DrawItemFitted(painter, m_strip->gallery().thumbnail(index), size(), devicePixelRatioF());
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_strip->GalleryThumbnailDoubleClick(index);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a left press records the start point that the drag threshold is measured from.
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position().toPoint();
    }
    // If startDragDistance is 10, a move 6 right and 4 down from the press (Manhattan length 10)
    // starts the drag.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The drag starts once the mouse has moved, so a double-click stays a double-click.
        if ((event->buttons() & Qt::LeftButton) &&
            (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
            m_strip->GalleryThumbnailDrag(index, this);
    }
    // Entering a tile shows the preview pop-up through the strip, and leaving it hides the pop-up.
    void enterEvent(QEnterEvent *) override { m_strip->GalleryThumbnailMouseEnter(index, this); }
    void leaveEvent(QEvent *) override { m_strip->GalleryThumbnailMouseLeave(); }

private:
    TGalleryStrip *m_strip;
    QPoint m_pressAt;
};

TGalleryStrip::TGalleryStrip(TGallery &gallery, QWidget *canvasArea, QWidget *popupParent)
    : QFrame(canvasArea), m_gallery(gallery), m_canvasArea(canvasArea), m_popupParent(popupParent)
{
    setObjectName(QStringLiteral("HistoryRect"));
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);

    LayoutGalleryContainer = new QWidget(this);
    LayoutGalleryContainer->setObjectName(QStringLiteral("LayoutGalleryContainer"));
    LeftButtonLayout = new QWidget(LayoutGalleryContainer);
    LeftButtonLayout->setObjectName(QStringLiteral("LeftButtonLayout"));
    Rectangle15 = new QWidget(LeftButtonLayout);
    Rectangle15->setObjectName(QStringLiteral("Rectangle15"));
    Rectangle15->setGeometry(0, 0, 60, 60);
    // The filter on this box turns a press anywhere on the box into BtnAddToGalleryClick, not only
    // a press on the button.
    Rectangle15->installEventFilter(this);
    BtnAddToGallery = new QToolButton(Rectangle15);
    BtnAddToGallery->setObjectName(QStringLiteral("BtnAddToGallery"));
    BtnAddToGallery->setGeometry(2, 2, 55, 55);
    BtnAddToGallery->setText(QStringLiteral("+"));
    BtnAddToGallery->setToolTip(Translate(QStringLiteral("Add image to gallery")));
    BtnAddToGallery->setStyleSheet(QStringLiteral(
        "QToolButton { color: #D5D5D5; font-size: 30px; background: transparent; border: none; }"
        "QToolButton:hover { color: white; }"));
    connect(BtnAddToGallery, &QToolButton::clicked, this, &TGalleryStrip::BtnAddToGalleryClick);

    ScrollBoxGallery = new QScrollArea(LayoutGalleryContainer);
    ScrollBoxGallery->setObjectName(QStringLiteral("ScrollBoxGallery"));
    ScrollBoxGallery->setFrameShape(QFrame::NoFrame);
    ScrollBoxGallery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxGallery->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBoxGallery->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:horizontal { height: 6px; background: transparent; }"
        "QScrollBar::handle:horizontal { background: #5A6B85; border-radius: 3px; min-width: 30px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }"));
    ScrollBoxGallery->viewport()->setAutoFillBackground(false);
    // The content widget has no parent until setWidget takes it. With widgetResizable off, the
    // width that layoutThumbnails gives it decides how far the row scrolls.
    FlowLayoutGallery = new QWidget;
    FlowLayoutGallery->setObjectName(QStringLiteral("FlowLayoutGallery"));
    FlowLayoutGallery->resize(0, kExpandedHeight);
    ScrollBoxGallery->setWidget(FlowLayoutGallery);
    ScrollBoxGallery->setWidgetResizable(false);
    // Filtering the viewport lets the strip expand on hover and turn wheel steps into sideways
    // scrolling.
    ScrollBoxGallery->viewport()->installEventFilter(this);

    HistoryToggle = new QFrame(this);
    HistoryToggle->setObjectName(QStringLiteral("HistoryToggle"));
    HistoryToggle->setStyleSheet(QStringLiteral("#HistoryToggle { background: rgba(17, 24, 39, 160); border-radius: 10px; }"));
    HistoryToggle->setCursor(Qt::PointingHandCursor);
    HistoryToggle->installEventFilter(this);
    HistoryToggleLabel = new QLabel(HistoryToggle);
    HistoryToggleLabel->setObjectName(QStringLiteral("HistoryToggleLabel"));
    HistoryToggleLabel->setAlignment(Qt::AlignCenter);
    HistoryToggleLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Mouse events pass through the label to the toggle frame, whose filter does the toggling.
    HistoryToggleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    FGalleryPopup = new PopupBox(this, popupParent);

    // These default hooks open a warning box and a file dialog parented to the top-level window.
    showMessage = [this](const QString &text) { QMessageBox::warning(window(), QString(), text); };
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(window(), Translate(QStringLiteral("Add image to gallery")), QString(),
                                            QStringLiteral("Image Files (*.jpg *.jpeg *.png *.bmp *.gif *.tiff *.webp);;All Files (*.*)"));
    };

    // Collapsed and empty at start; items the gallery already holds get their thumbnails.
    setProperty("tag", 1);
    // The strip is sized as expanded first, so the HistoryToggleClick that follows sees isExpanded
    // true and collapses it. That call sets the fill, the opacity, the child visibility and the
    // label for the collapsed state.
    resize(canvasArea->width(), kExpandedHeight);
    HistoryToggleClick();
    // Each item already in the gallery gets a tile tagged with its index.
    for (int i = m_gallery.count() - 1; i >= 0; --i) {
        auto *tile = new TGalleryThumbnail(this, FlowLayoutGallery);
        tile->index = i;
        m_thumbnails.append(tile);
    }
    layoutThumbnails();
    // From here on, each item the gallery reports through onItemAdded gets a tile prepended.
    m_gallery.onItemAdded = [this](const QImage &) { AddThumbnailToGallery(); };
    // The canvas area's resize events keep the strip on its bottom edge through eventFilter.
    canvasArea->installEventFilter(this);
    placeOnCanvasArea();
    show();
    raise();
}

int TGalleryStrip::thumbnailCount() const
{
    return int(m_thumbnails.size());
}

// Tiles are found by their tag, not by their place in the list; the result is nullptr when no tile
// has that tag.
QWidget *TGalleryStrip::thumbnail(int index) const
{
    for (TGalleryThumbnail *tile : m_thumbnails)
        if (tile->index == index)
            return tile;
    return nullptr;
}

void TGalleryStrip::AddThumbnailToGallery()
{
    // The new item takes tag 0, so every existing tag moves up by one: tiles tagged 0, 1 and 2
    // become 1, 2 and 3 and keep naming the same items.
    for (TGalleryThumbnail *tile : m_thumbnails)
        tile->index += 1;
    auto *tile = new TGalleryThumbnail(this, FlowLayoutGallery);
    tile->index = 0;
    // A child created under an already shown widget stays hidden until it is shown, so its
    // visibility is set to match the strip's state.
    tile->setVisible(isExpanded());
    m_thumbnails.prepend(tile);
    layoutThumbnails();
}

void TGalleryStrip::layoutThumbnails()
{
    // The row is one pitch per tile: three tiles give a 318-pixel content widget, with tiles at x
    // 2, 108 and 214, each 4 pixels from the top.
    FlowLayoutGallery->resize(int(m_thumbnails.size()) * kThumbnailPitch, kExpandedHeight);
    int x = 0;
    for (TGalleryThumbnail *tile : m_thumbnails) { // newest first, left to right
        tile->move(x + 2, 4);
        x += kThumbnailPitch;
    }
}

void TGalleryStrip::DrawItemFitted(QPainter &painter, const QImage &item, const QSize &size, qreal dpr)
{
    // The whole area is filled first, so a null item or an empty size still leaves a dark tile.
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(kStripDark));
    if (item.isNull() || size.isEmpty())
        return;
    // The smaller ratio keeps the whole item visible: a 400×200 item in a 102×102 tile gives scale
    // 0.255, drawn as 102×51 and centred at y 25.5.
    const double scale = std::min(double(size.width()) / item.width(), double(size.height()) / item.height());
    const QSizeF drawn(item.width() * scale, item.height() * scale);
    const QRectF target(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn);
    // High-quality sampling into a device-pixel buffer of the tile.
    QImage buffer(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))), kPixelFormat);
    // The buffer has the tile's size in device pixels, at least 1×1; with dpr 2, a 102-pixel tile
    // samples into 204 pixels, and the target rectangle is scaled by the same factor.
    buffer.fill(kStripDark);
    DrawImageRectHighQuality(buffer, item, QRectF(item.rect()),
                             QRectF(target.topLeft() * dpr, target.size() * dpr));
    // Setting the ratio makes drawImage treat the buffer as being of size in logical pixels, so it
    // covers the tile exactly.
    buffer.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(0, 0), buffer);
}

void TGalleryStrip::GalleryThumbnailDoubleClick(int index)
{
    // A double-click on a tile whose item is null never reaches onThumbnailDoubleClicked.
    if (m_gallery.item(index).isNull())
        return;
    if (onThumbnailDoubleClicked)
        onThumbnailDoubleClicked(index);
}

QPoint TGalleryStrip::PopupPosition(const QRect &thumbnailGlobal, QSize popupSize, QPoint mouseGlobal, QSize screen)
{
    const int pw = popupSize.width(), ph = popupSize.height();
    // By default the pop-up is centred over the thumbnail, 10 pixels above it. Overflow on the
    // right moves it 20 pixels left of the mouse, and overflow at the bottom moves it 20 pixels
    // above the mouse; each axis is checked on its own. Example: a thumbnail at x 1800 and width
    // 102, with a 440 pop-up on a 1920-wide screen, gives x 1631; 1631 + 440 exceeds 1920, so x
    // becomes mouse x − 460.
    int x = thumbnailGlobal.left() + thumbnailGlobal.width() / 2 - pw / 2;
    int y = thumbnailGlobal.top() - ph - 10;
    if (x + pw > screen.width())
        x = mouseGlobal.x() - pw - 20;
    if (y + ph > screen.height())
        y = mouseGlobal.y() - ph - 20;
    return {x, y};
}

void TGalleryStrip::GalleryThumbnailMouseEnter(int index, QWidget *thumbnail)
{
    // The index is stored first because the pop-up reads it when it paints.
    FGalleryPopupImageIndex = index;
    const QRect global(thumbnail->mapToGlobal(QPoint(0, 0)), thumbnail->size());
    const QScreen *screen = thumbnail->screen();
    // Without a screen, the size is 2^20 on each side, so neither overflow rule fires for ordinary
    // positions.
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1 << 20, 1 << 20);
    const QPoint at = PopupPosition(global, FGalleryPopup->size(), QCursor::pos(), screenSize);
    // Kept inside the window where the screen rule leaves it hanging over the left or top edge.
    QPoint local = m_popupParent->mapFromGlobal(at);
    local.setX(std::max(0, local.x()));
    local.setY(std::max(0, local.y()));
    FGalleryPopup->move(local);
    FGalleryPopup->show();
    FGalleryPopup->raise();
    FGalleryPopup->update();
}

void TGalleryStrip::GalleryThumbnailMouseLeave()
{
    FGalleryPopup->hide();
}

int TGalleryStrip::DraggedIndex(const QMimeData *mime)
{
    // Null data, data without kMimeType, or text that does not parse as an integer all give −1.
    if (!mime || !mime->hasFormat(QLatin1String(kMimeType)))
        return -1;
    bool ok = false;
    const int index = mime->data(QLatin1String(kMimeType)).toInt(&ok);
    return ok ? index : -1;
}

void TGalleryStrip::GalleryThumbnailDrag(int index, QWidget *thumbnail)
{
    FGalleryPopup->hide();
    // The index is set only for the length of exec, which blocks until the drop or the cancel, so
    // code that handles a drop meanwhile can read which tile is being dragged.
    FDraggedThumbnailIndex = index;
    auto *mime = new QMimeData;
    // The drag carries the index as decimal text under kMimeType, which DraggedIndex parses back.
    mime->setData(QLatin1String(kMimeType), QByteArray::number(index));
    auto *drag = new QDrag(thumbnail);
    drag->setMimeData(mime);
    drag->setPixmap(thumbnail->grab());
    drag->exec(Qt::CopyAction);
    // However the drag ended, a later drop is not taken for this thumbnail.
    FDraggedThumbnailIndex = -1;
}

void TGalleryStrip::BtnAddToGalleryClick()
{
    // An empty path from the file dialog ends the click with no message.
    const QString path = chooseFile();
    if (path.isEmpty())
        return;
    const DecodeResult decoded = DecodeImageFile(path);
    if (!decoded) {
        // On a decode failure, the decoder's error text is shown after the translated prefix, if
        // showMessage is set.
        if (showMessage)
            showMessage(Translate(QStringLiteral("Error loading image: ")) + decoded.error);
        return;
    }
    m_gallery.AddThumbnailToGallery(decoded.image);
}

void TGalleryStrip::HistoryToggleClick()
{
    // The new state is the opposite of what the height says now; every step below is derived from
    // expand.
    const bool expand = !isExpanded();
    const int h = expand ? kExpandedHeight : kCollapsedHeight;
    m_fill = QColor(expand ? kStripLight : kStripDark);
    // Resizing changes isExpanded at once, and placeOnCanvasArea then moves the strip so its
    // bottom stays on the canvas area's bottom: with a canvas area 600 high, y is 490 expanded and
    // 580 collapsed.
    resize(width(), h);
    placeOnCanvasArea();
    // A collapsed strip stays at 0.85 while the pointer is over it and drops to 0.25 otherwise; an
    // expanded strip always gets 0.85 here.
    setStripOpacity(expand || underMouse() ? 0.85 : 0.25);
    setProperty("tag", expand ? 1 : 0);
    LayoutGalleryContainer->setVisible(expand);
    BtnAddToGallery->setVisible(expand);
    // When the strip is collapsed, the add button's box lets presses through, so its event filter
    // cannot add a picture from the thin bar.
    Rectangle15->setAttribute(Qt::WA_TransparentForMouseEvents, !expand);
    for (TGalleryThumbnail *tile : m_thumbnails) {
        tile->setVisible(expand);
        if (expand)
            tile->update();
    }
    if (!expand)
        FGalleryPopup->hide();
    // retranslate runs after the resize because it reads isExpanded to choose the label text and
    // its arrow.
    retranslate();
    HistoryToggle->raise();
    update();
    if (onToggled)
        onToggled();
}

void TGalleryStrip::collapse()
{
    if (isExpanded())
        HistoryToggleClick();
}

void TGalleryStrip::retranslate()
{
    const bool expanded = isExpanded();
    HistoryToggleLabel->setText(expanded ? Translate(QStringLiteral("Hide gallery")) + QStringLiteral("  ▼")
                                         : Translate(QStringLiteral("Show gallery")) + QStringLiteral("  ▲"));
    HistoryToggleLabel->setProperty("tag", expanded ? 1 : 0);
    // The label is the text width plus 20, but at least 100 wide; the toggle adds 5 on each side.
    // A 130-pixel text gives a 150-pixel label and a 160-pixel toggle.
    const int labelWidth = std::max(100, HistoryToggleLabel->fontMetrics().horizontalAdvance(HistoryToggleLabel->text()) + 20);
    HistoryToggle->resize(labelWidth + 10, 22);
    HistoryToggleLabel->setGeometry(5, 0, labelWidth, 22);
    placeToggle();
}

void TGalleryStrip::placeToggle()
{
    // The toggle sits at the top right, 1 pixel in from the edge: on an 800-wide strip, a 160-wide
    // toggle goes to x 639.
    HistoryToggle->move(width() - HistoryToggle->width() - 1, 0);
    HistoryToggle->raise();
}

void TGalleryStrip::placeOnCanvasArea()
{
    // The strip spans the canvas area's full width with its bottom on the area's bottom, and it is
    // raised above its sibling widgets.
    setGeometry(0, m_canvasArea->height() - height(), m_canvasArea->width(), height());
    raise();
}

void TGalleryStrip::setStripOpacity(qreal opacity)
{
    m_opacity->setOpacity(opacity);
}

void TGalleryStrip::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    LayoutGalleryContainer->setGeometry(rect());
    // The add button's 60-pixel box is centred vertically: at y 25 when expanded (110 high) and at
    // −20 when collapsed, when its container is hidden.
    LeftButtonLayout->setGeometry(0, (height() - 60) / 2, 60, 60);
    // The scroll area starts at x 64, to the right of the button box, and its width never goes
    // below zero.
    ScrollBoxGallery->setGeometry(64, 0, std::max(0, width() - 64), height());
    placeToggle();
}

void TGalleryStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

// Any entry brightens the strip. A collapsed strip also expands when the pointer comes in over the
// scroll area's region but not over the toggle.
void TGalleryStrip::enterEvent(QEnterEvent *event)
{
    setStripOpacity(0.85);
    QFrame::enterEvent(event);
    // The mouse entering the collapsed strip where its thumbnails scroll (not the toggle) expands it.
    if (!isExpanded() && ScrollBoxGallery->geometry().contains(event->position().toPoint()) &&
        !HistoryToggle->geometry().contains(event->position().toPoint()))
        HistoryToggleClick();
}

void TGalleryStrip::leaveEvent(QEvent *event)
{
    // An expanded strip keeps its full opacity when the pointer leaves; only the thin bar dims.
    if (height() <= 50)
        setStripOpacity(0.25);
    QFrame::leaveEvent(event);
}

void TGalleryStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        HistoryToggleClick(); // a click on the strip itself
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

bool TGalleryStrip::eventFilter(QObject *watched, QEvent *event)
{
    // Each watched object has its own branch; an event answered with true is consumed, and all
    // others go on to the default filtering.
    if (watched == m_canvasArea && event->type() == QEvent::Resize) {
        placeOnCanvasArea();
    } else if (watched == HistoryToggle) {
        // A left press on the toggle is consumed, so it does not also reach the strip's
        // mousePressEvent and toggle a second time.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            HistoryToggleClick();
            return true;
        }
        if (event->type() == QEvent::Enter)
            setStripOpacity(0.85);
    } else if (watched == Rectangle15 && event->type() == QEvent::MouseButtonPress) {
        // A press on the add box with any button opens the add dialog; while the strip is
        // collapsed, the box is transparent to the mouse and this branch is not reached.
        BtnAddToGalleryClick();
        return true;
    } else if (ScrollBoxGallery && watched == ScrollBoxGallery->viewport()) {
        // Hovering the row while the strip is collapsed expands it.
        if (event->type() == QEvent::Enter && height() < 50)
            HistoryToggleClick();
        if (event->type() == QEvent::Wheel) { // the strip scrolls sideways with the wheel
            auto *wheel = static_cast<QWheelEvent *>(event);
            QScrollBar *bar = ScrollBoxGallery->horizontalScrollBar();
            // A wheel step up (y +120) moves the bar 120 to the left; returning true keeps the
            // scroll area from also handling the wheel.
            bar->setValue(bar->value() - wheel->angleDelta().y());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
