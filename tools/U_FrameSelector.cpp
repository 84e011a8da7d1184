/*
 * Runs the frame-picking panel and its colour box. The panel shows the document repository's
 * frames as thumbnail tiles and keeps the chosen frame picture with its aperture fractions. From
 * these it draws a preview of the frame over a margin of the chosen colour and size. LoadFrames
 * rebuilds the tiles and restores the document's remembered choice. Each closing button stores the
 * settings back into the document, reports through OnFrameSelected or OnBrushstrokesFrame where it
 * applies, and queues OnClose; FClosing keeps a repeated click or key from acting twice. A loaded
 * custom frame is appended to the repository and the list reloaded. TComboColorBox is a swatch
 * button whose popup offers preset colours and the system colour dialog.
 */
#include "tools/U_FrameSelector.h"

#include "app/core/Document.h"
#include "app/core/Frames.h"
#include "engine/Numbers.h"
#include "engine/Raster.h"
#include "i18n/U_dictionary.h"
#include "tools/ThumbnailTiles.h"

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace {

constexpr int kPreviewSide = kToolPreviewSide;
// Passed as the third argument of OnBrushstrokesFrame; the panel offers no control to change it.
constexpr int kBrushstrokeSize = 40;

// The frame fitted into a tile, made once per frame picture (the panel rebuilds its tiles on every opening).
QImage FrameThumbnail(const QImage &frame)
{
    // Cached by the picture's cacheKey, which is shared by implicitly shared copies of the same
    // picture. Once the cache holds more than 64 entries it is emptied before the next insert, so
    // it never exceeds 65.
    static QHash<qint64, QImage> made;
    const auto found = made.constFind(frame.cacheKey());
    if (found != made.constEnd())
        return *found;
    // Fits the frame into the tile less 8 pixels, keeping its aspect ratio.
    const QSize fitted = frame.size().scaled(kThumbnailTile - 8, kThumbnailTile - 8, Qt::KeepAspectRatio);
    // A cheap halving to a few times the tile first, then smooth: the same look for a fraction of the work.
    QImage step = frame;
    // The fast pre-scale happens only when both sides exceed four times the fit. Example: a fit of
    // 100×66 first reduces a 3000×2000 frame to 400×264.
    if (frame.width() > 4 * fitted.width() && frame.height() > 4 * fitted.height())
        step = frame.scaled(4 * fitted.width(), 4 * fitted.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage thumbnail = step.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (made.size() > 64)
        made.clear();
    made.insert(frame.cacheKey(), thumbnail);
    return thumbnail;
}

// A fixed square of kPreviewSide whose painting is done by the panel over the box's whole
// rectangle.
class PreviewBox : public QWidget {
public:
    PreviewBox(TFrame3 *frame, QWidget *parent) : QWidget(parent), m_frame(frame)
    {
        setObjectName(QStringLiteral("pbPreviewFrame"));
        setFixedSize(kPreviewSide, kPreviewSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_frame->pbPreviewFrameDraw(painter, QRectF(rect()));
    }

private:
    TFrame3 *m_frame;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Colour box

TComboColorBox::TComboColorBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ComboColorBox1"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(100, 28);
}

// An unchanged colour is ignored. It emits no colorChanged and triggers no repaint, so the preview
// is not redrawn for nothing.
void TComboColorBox::setColor(QRgb color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(color);
}

bool TComboColorBox::droppedDown() const
{
    // True only while a popup exists and is visible.
    return m_popup && m_popup->isVisible();
}

// Does nothing while a popup is open. The popup deletes itself on close. Its 24 swatches fill
// three rows of eight, and the "…" button spans row 3.
void TComboColorBox::DropDown()
{
    if (droppedDown())
        return;
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("ComboColorBoxDropDown"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setStyleSheet(QStringLiteral("QFrame#ComboColorBoxDropDown { background: #1F2937; border: 1px solid #314158; }"));
    auto *grid = new QGridLayout(popup);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(4);
    static const QRgb swatches[] = {
        0xFFFFFFFF, 0xFFF5F5DC, 0xFFFFFFF0, 0xFFFAF0E6, 0xFFD3D3D3, 0xFFA9A9A9, 0xFF808080, 0xFF000000,
        0xFF8B4513, 0xFFA0522D, 0xFFD2B48C, 0xFFDEB887, 0xFFB8860B, 0xFFDAA520, 0xFFFFD700, 0xFF556B2F,
        0xFF800000, 0xFFB22222, 0xFF191970, 0xFF1E90FF, 0xFF2F4F4F, 0xFF006400, 0xFF4B0082, 0xFFFFC0CB,
    };
    int i = 0;
    for (QRgb c : swatches) {
        auto *b = new QToolButton(popup);
        b->setFixedSize(22, 22);
        b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #64748B; }").arg(QColor(c).name()));
        // A swatch sets the colour and closes the popup.
        connect(b, &QToolButton::clicked, this, [this, popup, c] {
            setColor(c);
            popup->close();
        });
        grid->addWidget(b, i / 8, i % 8);
        ++i;
    }
    auto *more = new QPushButton(QString::fromUtf8("\u2026"), popup);
    more->setObjectName(QStringLiteral("ComboColorBoxMore"));
    // The popup closes before the modal colour dialog opens. An invalid result, as from
    // cancelling, keeps the current colour.
    connect(more, &QPushButton::clicked, this, [this, popup] {
        popup->close();
        const QColor chosen = QColorDialog::getColor(QColor::fromRgba(m_color), window(), QString(), QColorDialog::ShowAlphaChannel);
        if (chosen.isValid())
            setColor(chosen.rgba());
    });
    grid->addWidget(more, 3, 0, 1, 8);
    m_popup = popup;
    popup->adjustSize();
    // Opens directly below the box, in global coordinates because the popup is a top-level window.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

// The half-pixel inset puts the one-pixel border on whole pixels.
void TComboColorBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(0xFF64748B));
    p.setBrush(QColor(0xFF1F2937));
    p.drawRoundedRect(r, 4, 4);
    // A checker under the swatch shows its transparency.
    const QRect swatch(5, 5, width() - 30, height() - 10);
    p.fillRect(swatch, QColor(0xFFCCCCCC));
    // A 6-pixel checker: each 6-pixel row starts 6 pixels further right than the one before.
    // Example: the row at top+6 has (6/6)%2 = 1, so its white squares start at left+6. The colour
    // drawn over it shows the checker through any transparency.
    for (int y = swatch.top(); y <= swatch.bottom(); y += 6)
        for (int x = swatch.left() + ((y - swatch.top()) / 6 % 2) * 6; x <= swatch.right(); x += 12)
            p.fillRect(QRect(x, y, 6, 6).intersected(swatch), Qt::white);
    p.fillRect(swatch, QColor::fromRgba(m_color));
    p.setPen(Qt::white);
    QPainterPath arrow;
    // A small down arrow, 8 wide and 5 tall, 17 pixels in from the right edge.
    const double ax = width() - 17, ay = height() / 2.0 - 2;
    arrow.moveTo(ax, ay);
    arrow.lineTo(ax + 8, ay);
    arrow.lineTo(ax + 4, ay + 5);
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(0xFFD5D5D5));
}

void TComboColorBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Emits clicked only for a left release inside the box, so dragging out before releasing does
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------------------------------------------------------
// Panel

TFrame3::TFrame3(Document &doc, QWidget *owner) : QFrame(owner), m_doc(doc)
{
    // Builds the controls at design positions that resizeEvent then adjusts, and wires them to the
    // handlers.
    setObjectName(QStringLiteral("TFrame3"));
    setFocusPolicy(Qt::StrongFocus);
    resize(753, 529);

    TitleLabel = MakePanelLabel(QStringLiteral("Label1"), QStringLiteral("Click on your chosen frame"), this);
    TitleLabel->setStyleSheet(QStringLiteral("color: #D5D5D5; background: transparent;"));
    QFont title = TitleLabel->font();
    title.setPointSizeF(14);
    TitleLabel->setFont(title);
    TitleLabel->setGeometry(24, 14, 500, 30);

    ScrollBoxFrames = new QScrollArea(this);
    ScrollBoxFrames->setObjectName(QStringLiteral("ScrollBoxFrames"));
    ScrollBoxFrames->setFrameShape(QFrame::NoFrame);
    ScrollBoxFrames->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxFrames->setStyleSheet(QStringLiteral("QScrollArea#ScrollBoxFrames { background: #314158; border-radius: 15px; }"
                                                  " #FlowLayoutFrames { background: transparent; }"));
    ScrollBoxFrames->setGeometry(24, 60, 410, 260);
    // The scroll area's content widget, the parent of every tile; layoutThumbnails positions them
    // in it.
    FlowLayoutFrames = new QWidget;
    FlowLayoutFrames->setObjectName(QStringLiteral("FlowLayoutFrames"));
    ScrollBoxFrames->setWidget(FlowLayoutFrames);
    ScrollBoxFrames->viewport()->setAutoFillBackground(false);

    PreviewBackground = new QWidget(this);
    PreviewBackground->setObjectName(QStringLiteral("PreviewBackground"));
    PreviewBackground->setStyleSheet(QStringLiteral("#PreviewBackground { background: #D3D3D3; border-radius: 12px; }"));
    PreviewBackground->setAttribute(Qt::WA_StyledBackground);
    PreviewBackground->setGeometry(width() - 210 - 40, 60, 210, 210);
    pbPreviewFrame = new PreviewBox(this, PreviewBackground);
    pbPreviewFrame->move(5, 5);

    LabelColor = MakePanelLabel(QStringLiteral("LabelMarginColor"), QStringLiteral("margin color"), this);
    ComboColorBox1 = new TComboColorBox(this);
    LabelSize = MakePanelLabel(QStringLiteral("LabelMarginSize"), QStringLiteral("margin size"), this);
    NumberBox1 = new QDoubleSpinBox(this);
    NumberBox1->setObjectName(QStringLiteral("NumberBox1"));
    // Whole numbers from 0 to 2500, starting at 150.
    NumberBox1->setDecimals(0);
    NumberBox1->setRange(0, 2500);
    NumberBox1->setValue(150);
    NumberBox1->setFixedSize(100, 28);
    // The filter is installed on the box and on its inner line edit, because key events go to the
    // line edit. eventFilter acts only on these two.
    NumberBox1->installEventFilter(this);
    if (QLineEdit *edit = NumberBox1->findChild<QLineEdit *>())
        edit->installEventFilter(this);

    BtnLoadCustom = new QPushButton(QStringLiteral("Load custom frame"), this);
    BtnLoadCustom->setObjectName(QStringLiteral("BtnLoadCustom"));
    BtnApplyBrushstrokeFrame = new QPushButton(QStringLiteral("Apply brushstrokes frame"), this);
    BtnApplyBrushstrokeFrame->setObjectName(QStringLiteral("BtnApplyBrushstrokeFrame"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(QStringLiteral("Apply frame"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setProperty("role", QStringLiteral("primary"));
    Button1->installEventFilter(this);

    FPreviewTimer = new QTimer(this);
    FPreviewTimer->setObjectName(QStringLiteral("FPreviewTimer"));
    FPreviewTimer->setInterval(500);
    // Repeating, but its handler stops it first, so each start yields exactly one redraw.
    FPreviewTimer->setSingleShot(false);
    connect(FPreviewTimer, &QTimer::timeout, this, [this] {
        FPreviewTimer->stop();
        redrawPreview();
    });

    connect(Button1, &QPushButton::clicked, this, &TFrame3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrame3::Button2Click);
    connect(BtnLoadCustom, &QPushButton::clicked, this, &TFrame3::BtnLoadCustomClick);
    connect(BtnApplyBrushstrokeFrame, &QPushButton::clicked, this, &TFrame3::BtnApplyBrushstrokeFrameClick);
    connect(ComboColorBox1, &TComboColorBox::clicked, this, &TFrame3::ComboColorBox1Click);
    connect(ComboColorBox1, &TComboColorBox::colorChanged, this, [this] { redrawPreview(); });
    // A committed value redraws at once; eventFilter adds a delayed redraw for typing that is not
    // yet committed.
    connect(NumberBox1, &QDoubleSpinBox::valueChanged, this, [this] { redrawPreview(); });

    // Enter applies and Escape cancels anywhere in the panel.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *apply = new QShortcut(QKeySequence(key), this);
        apply->setContext(Qt::WidgetWithChildrenShortcut);
        connect(apply, &QShortcut::activated, this, &TFrame3::Button1Click);
    }
    auto *cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, &TFrame3::Button2Click);

    // Null is accepted: resizeEvent skips the base call and places the controls before the first
    // show.
    resizeEvent(nullptr);
    LoadFrames();
}

void TFrame3::LoadFrames()
{
    // The old tiles are deleted here; the tiles made below are owned by the content widget.
    for (Thumbnail &t : FThumbnails)
        delete t.tile;
    FThumbnails.clear();
    FSelectedThumbnail = -1;
    FSelectedBitmap = QImage();
    for (const RepositoryItem &item : m_doc.Repository.frameList()) {
        // Null or empty pictures get no tile, so tile positions can differ from repository
        // positions.
        if (item.picture.isNull() || item.picture.width() <= 0 || item.picture.height() <= 0)
            continue;
        // Taken before push_back, so it equals this entry's position, which the tile's click
        // callback later selects.
        const int index = int(FThumbnails.size());
        auto *tile = new TThumbnailTile(QStringLiteral("FrameTile_") + item.name, item.name, FrameThumbnail(item.picture),
                                        TThumbnailTile::Corners::Square, [this, index] { SelectThumbnail(index); }, FlowLayoutFrames);
        tile->show();
        FThumbnails.push_back({item.name, item.picture, tile});
    }
    layoutThumbnails();

    // The remembered choice, else the first frame.
    if (m_doc.StoredFrameSettingsValid) {
        // Blocked so that setting the size and colour triggers no redraws; one explicit redraw
        // follows the selection.
        const QSignalBlocker a(NumberBox1), b(ComboColorBox1);
        NumberBox1->setValue(double(m_doc.StoredFrameSize));
        ComboColorBox1->setColor(m_doc.StoredFrameColor);
        // Names match case-insensitively and the first match wins. The view scrolls so that tile's
        // top sits kThumbnailMargin below the top of the visible area.
        if (!m_doc.StoredFrameName.isEmpty())
            for (int i = 0; i < thumbnailCount(); ++i)
                if (FThumbnails[size_t(i)].name.compare(m_doc.StoredFrameName, Qt::CaseInsensitive) == 0) {
                    SelectThumbnail(i);
                    ScrollBoxFrames->verticalScrollBar()->setValue(FThumbnails[size_t(i)].tile->y() - kThumbnailMargin);
                    redrawPreview();
                    return;
                }
    }
    // With no frames nothing is selected, and the preview shows only its grey fill.
    if (thumbnailCount() > 0)
        SelectThumbnail(0);
    ScrollBoxFrames->verticalScrollBar()->setValue(0);
    redrawPreview();
}

void TFrame3::layoutThumbnails()
{
    std::vector<QWidget *> tiles;
    for (const Thumbnail &thumbnail : FThumbnails)
        tiles.push_back(thumbnail.tile);
    // Wraps the tiles to the viewport's width.
    LayOutThumbnails(tiles, ScrollBoxFrames->viewport()->width(), FlowLayoutFrames);
}

QWidget *TFrame3::thumbnail(int index) const
{
    // Outside the range this returns null, and thumbnailName returns an empty string.
    return index >= 0 && index < thumbnailCount() ? FThumbnails[size_t(index)].tile : nullptr;
}

QString TFrame3::thumbnailName(int index) const
{
    return index >= 0 && index < thumbnailCount() ? FThumbnails[size_t(index)].name : QString();
}

// Out-of-range indexes are ignored. The previous tile is deselected only when it differs; the
// aperture fractions are recomputed for the preview.
void TFrame3::SelectThumbnail(int index)
{
    if (index < 0 || index >= thumbnailCount())
        return;
    if (FSelectedThumbnail >= 0 && FSelectedThumbnail < thumbnailCount() && FSelectedThumbnail != index)
        static_cast<TThumbnailTile *>(FThumbnails[size_t(FSelectedThumbnail)].tile)->setSelected(false);
    FSelectedThumbnail = index;
    static_cast<TThumbnailTile *>(FThumbnails[size_t(index)].tile)->setSelected(true);
    FSelectedBitmap = FThumbnails[size_t(index)].frame;
    FApertureRect = FrameApertureFractions(FSelectedBitmap);
    redrawPreview();
}

// Reads the typed text, so the preview follows typing that has not been committed. Example: with
// 200 typed, this gives 200 while value() is still 150. It tries the current locale, then the C
// locale, then falls back to value().
double TFrame3::marginValue() const
{
    const QString text = NumberBox1->cleanText().trimmed();
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : NumberBox1->value();
}

QRgb TFrame3::marginColor() const
{
    return ComboColorBox1->color();
}

// Marks the settings valid. The stored name stays as it was when no tile is selected. The size
// comes from value(), so callers commit the typed text first.
void TFrame3::Remember()
{
    m_doc.StoredFrameSettingsValid = true;
    if (FSelectedThumbnail >= 0)
        m_doc.StoredFrameName = thumbnailName(FSelectedThumbnail);
    m_doc.StoredFrameSize = float(NumberBox1->value());
    m_doc.StoredFrameColor = ComboColorBox1->color();
}

// Runs OnClose after the current handler has returned.
void TFrame3::queueClose()
{
    QMetaObject::invokeMethod(this, [this] {
        if (OnClose)
            OnClose();
    }, Qt::QueuedConnection);
}

void TFrame3::Button1Click()
{
    if (FClosing)
        return; // a second Enter before the queued close ran
    FClosing = true;
    // Commits the typed text to value() before Remember reads it.
    NumberBox1->interpretText();
    Remember();
    if (FSelectedThumbnail >= 0 && !FSelectedBitmap.isNull() && OnFrameSelected)
        OnFrameSelected(this, FSelectedBitmap, RoundHalfEven(marginValue()), ComboColorBox1->color());
    queueClose();
}

void TFrame3::Button2Click()
{
    if (FClosing)
        return;
    FClosing = true;
    NumberBox1->interpretText();
    Remember();
    queueClose();
}

// Uses only the colour, the margin size and the fixed brushstroke size; the selected frame plays
// no part.
void TFrame3::BtnApplyBrushstrokeFrameClick()
{
    if (FClosing)
        return;
    FClosing = true;
    NumberBox1->interpretText();
    Remember();
    if (OnBrushstrokesFrame)
        OnBrushstrokesFrame(ComboColorBox1->color(), RoundHalfEven(NumberBox1->value()), kBrushstrokeSize);
    queueClose();
}

void TFrame3::BtnLoadCustomClick()
{
    // A cancelled dialog returns an empty name, and nothing changes.
    const QString fileName = QFileDialog::getOpenFileName(this);
    if (!fileName.isEmpty())
        LoadCustomFrame(fileName);
}

// On a decode failure it reports "Error: " plus the decoder's message through OnMessage and
// returns false, leaving the list unchanged. On success the frame is added under the file's
// complete base name, for example "my.frame" from "my.frame.png".
bool TFrame3::LoadCustomFrame(const QString &fileName)
{
    const DecodeResult decoded = DecodeImageFile(fileName);
    if (!decoded) {
        if (OnMessage)
            OnMessage(Translate(QStringLiteral("Error: ")) + decoded.error);
        return false;
    }
    FCustomFrameBitmap = decoded.image;
    m_doc.Repository.appendFrame(QFileInfo(fileName).completeBaseName(), FCustomFrameBitmap);
    // Reloading selects the remembered or the first frame; the next line then overrides this by
    // selecting the last tile.
    LoadFrames();
    SelectThumbnail(thumbnailCount() - 1);
    if (QWidget *tile = thumbnail(thumbnailCount() - 1))
        ScrollBoxFrames->ensureWidgetVisible(tile);
    return true;
}

void TFrame3::ComboColorBox1Click()
{
    // Marked, then dropped down at once; should the drop-down not open now, it opens when the mouse next enters
    // the panel.
    FColorBoxMarked = true;
    ComboColorBox1->DropDown();
    if (ComboColorBox1->droppedDown())
        FColorBoxMarked = false;
}

void TFrame3::FrameMouseEnter()
{
    if (!FColorBoxMarked)
        return;
    FColorBoxMarked = false;
    ComboColorBox1->DropDown();
}

void TFrame3::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    FrameMouseEnter();
}

bool TFrame3::eventFilter(QObject *watched, QEvent *event)
{
    // A key released in the number box redraws the preview half a second later (each release restarts the wait).
    if (event->type() == QEvent::KeyRelease && (watched == NumberBox1 || watched->parent() == NumberBox1)) {
        FPreviewTimer->stop();
        FPreviewTimer->start();
    }
    // The event is always passed on, so the number box still receives every key.
    return QFrame::eventFilter(watched, event);
}

void TFrame3::redrawPreview()
{
    pbPreviewFrame->update();
}

void TFrame3::pbPreviewFrameDraw(QPainter &painter, const QRectF &D)
{
    painter.fillRect(D, QColor(0xFFD3D3D3));
    if (FSelectedThumbnail < 0 || FSelectedBitmap.isNull())
        return;
    const double M = marginValue();
    const QRectF R(QPointF(D.left() + FApertureRect.left() * D.width(), D.top() + FApertureRect.top() * D.height()),
                   QPointF(D.left() + FApertureRect.right() * D.width(), D.top() + FApertureRect.bottom() * D.height()));
    painter.fillRect(R, QColor::fromRgba(ComboColorBox1->color()));
    const float c = float(M * D.width() / std::max(FSelectedBitmap.width(), 1));
    const QRectF inner = c > 0 ? R.adjusted(c, c, -c, -c) : R;
    if (inner.width() > 0 && inner.height() > 0)
        painter.fillRect(inner, QColor(0xFF808080));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame picture is stretched over the whole preview, on top of the fills, which show
    // through its transparent parts.
    painter.drawImage(D, FSelectedBitmap);
}

// The right column is kept 40 pixels from the right edge. The list is at least one tile pitch plus
// 16 wide and at most 410, and 140 to 260 tall. Example at 753×529: the preview background at
// (503, 60), the list 410×260, Cancel at (403, 467) and Apply at (543, 465).
void TFrame3::resizeEvent(QResizeEvent *event)
{
    if (event)
        QFrame::resizeEvent(event);
    const int w = width(), h = height();
    const int right = w - 40;
    PreviewBackground->move(right - 210, 60);
    // Each label over its box: translated labels run longer than the English ones.
    LabelColor->setGeometry(right - 210, 282, 210, 22);
    ComboColorBox1->move(right - 210, 306);
    LabelSize->setGeometry(right - 210, 344, 210, 22);
    NumberBox1->move(right - 210, 368);
    ScrollBoxFrames->resize(std::max(kThumbnailPitch + 16, std::min(410, right - 210 - 24 - 30)), std::max(140, std::min(260, h - 170)));
    BtnLoadCustom->setGeometry(24, h - 120, 200, 38);
    BtnApplyBrushstrokeFrame->setGeometry(234, h - 120, 230, 38);
    Button2->setGeometry(w - 350, h - 62, 130, 40);
    Button1->setGeometry(w - 210, h - 64, 170, 44);
    // Tiles rewrap to the list's new width.
    layoutThumbnails();
}

void TFrame3::paintEvent(QPaintEvent *)
{
    // Draws the panel's own rounded dark background.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF111827));
    painter.drawRoundedRect(QRectF(rect()), 15, 15);
}
