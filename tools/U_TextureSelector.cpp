/*
 * Shows the document's textures as clickable tiles, a live preview of the document image with the
 * chosen texture at the current strength and scale, and hands the choice back through callbacks.
 * BuildThumbnails recreates the tiles from the document's texture list, restores the stored
 * settings and picks a selection; SelectThumbnail keeps FSelectedThumbnail, FSelectedBitmap and
 * the tiles' highlight in step. The preview box holds no state: it forwards its paint and mouse
 * events to the panel, which keeps the pan offset and zoom. Apply and Cancel both commit the
 * boxes' text, store the settings in the document, set FClosing and queue their callbacks to run
 * after the handler returns.
 */
#include "tools/U_TextureSelector.h"

#include "app/core/Document.h"
#include "app/core/TexturePreview.h"
#include "engine/Numbers.h"
#include "engine/Raster.h"
#include "i18n/U_dictionary.h"
#include "tools/ThumbnailTiles.h"

#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr int kPreviewSide = kToolPreviewSide;

// A quarter of the texture at a quarter of its size: enough to see its grain without a 1024-pixel draw.
QImage TextureThumbnail(const QImage &texture)
{
    // Each side is capped at 480, so a smaller texture is copied whole: a 1024 × 1024 texture
    // gives its top-left 480 × 480, a 300 × 200 one is taken entire, and either is then stretched
    // to the square tile size, ignoring its aspect ratio.
    const QImage corner = texture.copy(0, 0, std::min(texture.width(), 480), std::min(texture.height(), 480));
    return corner.scaled(kThumbnailTile, kThumbnailTile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// pbPreviewTexture: drawn by the panel, which also takes its mouse.
class PreviewBox : public QWidget {
public:
    // The box has a fixed square size; everything it shows and every mouse action is handled by
    // the panel it points to.
    PreviewBox(TFrameTextureSelector *frame, QWidget *parent) : QWidget(parent), m_frame(frame)
    {
        setObjectName(QStringLiteral("pbPreviewTexture"));
        setFixedSize(kPreviewSide, kPreviewSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_frame->pbPreviewTextureDraw(painter, size(), devicePixelRatioF());
    }
    void mousePressEvent(QMouseEvent *e) override { m_frame->pbPreviewMouseDown(e->button(), e->position()); }
    void mouseMoveEvent(QMouseEvent *e) override { m_frame->pbPreviewMouseMove(e->position()); }
    void mouseReleaseEvent(QMouseEvent *e) override { m_frame->pbPreviewMouseUp(e->button()); }
    void wheelEvent(QWheelEvent *e) override
    {
        // Only the vertical wheel component is passed on, with Ctrl meaning "scale the texture
        // too"; accepting the event keeps it from scrolling a parent.
        m_frame->pbPreviewMouseWheel(e->angleDelta().y(), e->modifiers() & Qt::ControlModifier);
        e->accept();
    }

private:
    TFrameTextureSelector *m_frame;
};

// A number box's text as a number, or the box's value when the text does not parse.
double BoxNumber(const QDoubleSpinBox *box)
{
    // cleanText drops any prefix or suffix. The current locale is tried first, so "1,5" reads in a
    // comma locale, then the C format, so "1.5" reads anywhere; text that parses to neither, or to
    // infinity or NaN, falls back to the box's committed value.
    QString text = box->cleanText().trimmed();
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : box->value();
}

} // namespace

TFrameTextureSelector::TFrameTextureSelector(Document &doc, QWidget *owner) : QFrame(owner), m_doc(doc)
{
    setObjectName(QStringLiteral("TFrameTextureSelector"));
    setFocusPolicy(Qt::StrongFocus);
    // The positions below are computed from this 742 × 500 starting size; resizeEvent moves the
    // same controls when the size changes.
    resize(742, 500);

    TitleLabel = MakePanelLabel(QStringLiteral("Label1"), QStringLiteral("Click on your chosen texture"), this);
    QFont title = TitleLabel->font();
    title.setPointSizeF(title.pointSizeF() * 1.3);
    title.setBold(true);
    TitleLabel->setFont(title);
    TitleLabel->setGeometry(24, 14, 500, 30);

    FlowScroll = new QScrollArea(this);
    FlowScroll->setObjectName(QStringLiteral("ScrollTextures"));
    FlowScroll->setFrameShape(QFrame::NoFrame);
    FlowScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FlowScroll->setStyleSheet(QStringLiteral("QScrollArea, #FlowLayoutTextures { background: transparent; }"));
    // The width fits four thumbnail pitches plus 16 pixels; resizeEvent replaces it with the space
    // left of the preview.
    FlowScroll->setGeometry(16, 52, 2 * 0 + 4 * kThumbnailPitch + 16, 380);
    FlowLayoutTextures = new QWidget;
    FlowLayoutTextures->setObjectName(QStringLiteral("FlowLayoutTextures"));
    FlowScroll->setWidget(FlowLayoutTextures);
    FlowScroll->viewport()->setAutoFillBackground(false);

    pbPreviewTexture = new PreviewBox(this, this);
    pbPreviewTexture->move(width() - kPreviewSide - 24, 58);

    auto *strengthLabel = MakePanelLabel(QStringLiteral("LabelStrength"), QStringLiteral("strength"), this);
    strengthLabel->setGeometry(width() - kPreviewSide - 24, 272, 90, 26);
    NumberBoxStrength = new QDoubleSpinBox(this);
    NumberBoxStrength->setObjectName(QStringLiteral("NumberBoxStrength"));
    NumberBoxStrength->setDecimals(0);
    NumberBoxStrength->setRange(0, 100);
    NumberBoxStrength->setValue(50);
    NumberBoxStrength->setGeometry(width() - 124, 272, 100, 28);
    auto *scaleLabel = MakePanelLabel(QStringLiteral("LabelScale"), QStringLiteral("scale"), this);
    scaleLabel->setGeometry(width() - kPreviewSide - 24, 310, 90, 26);
    NumberBoxScale = new QDoubleSpinBox(this);
    NumberBoxScale->setObjectName(QStringLiteral("NumberBoxScale"));
    NumberBoxScale->setDecimals(2);
    NumberBoxScale->setRange(0.1, 10);
    NumberBoxScale->setSingleStep(0.1);
    NumberBoxScale->setValue(1);
    NumberBoxScale->setGeometry(width() - 124, 310, 100, 28);

    LoadCustomButton = new QPushButton(QStringLiteral("Load custom texture"), this);
    LoadCustomButton->setObjectName(QStringLiteral("LoadCustomButton"));
    LoadCustomButton->setGeometry(24, height() - 58, 190, 38);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(width() - 344, height() - 58, 130, 38);
    ApplyButton = new QPushButton(QStringLiteral("Apply texture"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    ApplyButton->setProperty("role", QStringLiteral("primary"));
    ApplyButton->setGeometry(width() - 204, height() - 62, 180, 46);

    connect(ApplyButton, &QPushButton::clicked, this, &TFrameTextureSelector::ApplyButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TFrameTextureSelector::CancelButtonClick);
    connect(LoadCustomButton, &QPushButton::clicked, this, &TFrameTextureSelector::LoadCustomButtonClick);
    for (QDoubleSpinBox *box : {NumberBoxStrength, NumberBoxScale}) {
        // Both signals repaint, so the preview follows the text while it is still being typed,
        // since strengthValue and scaleValue read the text before the box commits it.
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { redrawPreview(); });
        connect(box, &QDoubleSpinBox::textChanged, this, [this] { redrawPreview(); });
    }

    // Enter applies and Escape cancels anywhere in the panel.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // With this context the shortcuts fire only while focus is inside the panel or one of its
        // children.
        auto *apply = new QShortcut(QKeySequence(key), this);
        apply->setContext(Qt::WidgetWithChildrenShortcut);
        connect(apply, &QShortcut::activated, this, &TFrameTextureSelector::ApplyButtonClick);
    }
    auto *cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, &TFrameTextureSelector::CancelButtonClick);
}

void TFrameTextureSelector::BuildThumbnails()
{
    // The tiles are raw pointers owned through this list and deleted before it is cleared; the
    // selection is reset because every index is about to change.
    for (Thumbnail &t : FThumbnails)
        delete t.tile;
    FThumbnails.clear();
    FSelectedThumbnail = -1;
    FSelectedBitmap = QImage();
    for (const RepositoryItem &item : m_doc.Repository.textureList()) {
        // Textures without a usable picture get no tile, so a thumbnail index need not equal the
        // texture's position in the document's list.
        if (item.picture.isNull() || item.picture.width() <= 0 || item.picture.height() <= 0)
            continue;
        const int index = int(FThumbnails.size());
        // The index captured by value is the tile's position in FThumbnails, so clicking a tile
        // selects that same entry.
        auto *tile = new TThumbnailTile(QStringLiteral("TextureTile_") + item.name, item.name, TextureThumbnail(item.picture),
                                        TThumbnailTile::Corners::Rounded, [this, index] { SelectThumbnail(index); }, FlowLayoutTextures);
        tile->show();
        FThumbnails.push_back({item.name, item.picture, tile});
    }
    layoutThumbnails();

    // The remembered choice.
    if (m_doc.StoredTextureSettingsValid) {
        // The signals are blocked so restoring the two values does not repaint twice; the preview
        // is redrawn once at the end.
        const QSignalBlocker a(NumberBoxStrength), b(NumberBoxScale);
        NumberBoxStrength->setValue(double(m_doc.StoredTextureStrength));
        NumberBoxScale->setValue(double(m_doc.StoredTextureScale));
        if (!m_doc.StoredTextureName.isEmpty())
            for (int i = 0; i < thumbnailCount(); ++i)
                if (FThumbnails[size_t(i)].name.compare(m_doc.StoredTextureName, Qt::CaseInsensitive) == 0) {
                    SelectThumbnail(i);
                    FlowScroll->ensureWidgetVisible(FThumbnails[size_t(i)].tile);
                    break;
                }
    }
    // With no stored match, the second texture is chosen when there are two or more, else the only
    // one; an empty list leaves nothing selected.
    if (FSelectedThumbnail < 0 && thumbnailCount() > 0)
        SelectThumbnail(thumbnailCount() > 1 ? 1 : 0);
    redrawPreview();
}

void TFrameTextureSelector::layoutThumbnails()
{
    std::vector<QWidget *> tiles;
    for (const Thumbnail &thumbnail : FThumbnails)
        tiles.push_back(thumbnail.tile);
    LayOutThumbnails(tiles, FlowScroll->viewport()->width(), FlowLayoutTextures);
}

QWidget *TFrameTextureSelector::thumbnail(int index) const
{
    return index >= 0 && index < thumbnailCount() ? FThumbnails[size_t(index)].tile : nullptr;
}

QString TFrameTextureSelector::thumbnailName(int index) const
{
    return index >= 0 && index < thumbnailCount() ? FThumbnails[size_t(index)].name : QString();
}

void TFrameTextureSelector::SelectThumbnail(int index)
{
    if (index < 0 || index >= thumbnailCount())
        return;
    // The previous tile loses its highlight before the new one gets it, so at most one tile shows
    // as selected.
    if (FSelectedThumbnail >= 0 && FSelectedThumbnail < thumbnailCount())
        static_cast<TThumbnailTile *>(FThumbnails[size_t(FSelectedThumbnail)].tile)->setSelected(false);
    FSelectedThumbnail = index;
    static_cast<TThumbnailTile *>(FThumbnails[size_t(index)].tile)->setSelected(true);
    FSelectedBitmap = FThumbnails[size_t(index)].texture;
    redrawPreview();
}

int TFrameTextureSelector::strengthValue() const
{
    // The strength box has no decimals, so its text is normally a whole number; RoundHalfEven
    // turns the parsed double into the int the preview and Apply use.
    return RoundHalfEven(BoxNumber(NumberBoxStrength));
}

float TFrameTextureSelector::scaleValue() const
{
    return float(BoxNumber(NumberBoxScale));
}

void TFrameTextureSelector::Remember()
{
    // Remember reads the boxes' committed values, not their text; the stored name becomes empty
    // with no selection, and the stored bitmap is replaced only when a texture is selected, so an
    // earlier one survives otherwise.
    m_doc.StoredTextureSettingsValid = true;
    m_doc.StoredTextureName = thumbnailName(FSelectedThumbnail);
    m_doc.StoredTextureStrength = float(NumberBoxStrength->value());
    m_doc.StoredTextureScale = float(NumberBoxScale->value());
    if (!FSelectedBitmap.isNull())
        m_doc.StoredTextureBitmap = FSelectedBitmap;
}

void TFrameTextureSelector::ApplyButtonClick()
{
    if (FClosing)
        return; // a second Enter before the queued close ran
    FClosing = true;
    // interpretText commits the typed text to the box's value, which Remember reads; without it a
    // number still being typed would not be stored.
    NumberBoxStrength->interpretText();
    NumberBoxScale->interpretText();
    const int strength = strengthValue();
    // The scale is held to the box's own range of 0.1 to 10.
    const float scale = std::clamp(scaleValue(), 0.1f, 10.0f);
    Remember();
    const QImage texture = FSelectedThumbnail >= 0 ? FSelectedBitmap : QImage();
    // The texture, strength and scale are captured by value, so the queued call uses the choice as
    // it was at the click; it runs only after this handler has returned, and OnTextureSelected is
    // skipped when there is no texture.
    QMetaObject::invokeMethod(this, [this, texture, strength, scale] {
        if (!texture.isNull() && OnTextureSelected)
            OnTextureSelected(this, texture, strength, scale);
        if (OnClose)
            OnClose();
    }, Qt::QueuedConnection);
}

void TFrameTextureSelector::CancelButtonClick()
{
    if (FClosing)
        return;
    FClosing = true;
    NumberBoxStrength->interpretText();
    NumberBoxScale->interpretText();
    Remember();
    QMetaObject::invokeMethod(this, [this] {
        if (OnClose)
            OnClose();
    }, Qt::QueuedConnection);
}

void TFrameTextureSelector::LoadCustomButtonClick()
{
    const QString fileName = QFileDialog::getOpenFileName(this, QString(), QString(),
        QStringLiteral("Image Files (*.jpg *.jpeg *.png *.bmp);;All Files (*)"));
    if (!fileName.isEmpty())
        LoadCustomTexture(fileName);
}

bool TFrameTextureSelector::LoadCustomTexture(const QString &fileName)
{
    const DecodeResult decoded = DecodeImageFile(fileName);
    if (!decoded) {
        if (OnMessage)
            OnMessage(Translate(QStringLiteral("Error: ")) + decoded.error);
        return false;
    }
    FCustomTextureBitmap = decoded.image;
    // The texture is named after the file's complete base name, so "Grain.v2.png" becomes
    // "Grain.v2".
    m_doc.Repository.appendTexture(QFileInfo(fileName).completeBaseName(), FCustomTextureBitmap);
    BuildThumbnails();
    // BuildThumbnails has just restored the stored choice; selecting the last tile, where the
    // appended texture lands, overrides it.
    SelectThumbnail(thumbnailCount() - 1);
    if (QWidget *tile = thumbnail(thumbnailCount() - 1))
        FlowScroll->ensureWidgetVisible(tile);
    return true;
}

void TFrameTextureSelector::redrawPreview()
{
    // Only a repaint is scheduled; the drawing happens in the box's paintEvent through
    // pbPreviewTextureDraw.
    pbPreviewTexture->update();
}

void TFrameTextureSelector::pbPreviewTextureDraw(QPainter &painter, const QSize &size, qreal dpr)
{
    const QRectF area(QPointF(0, 0), QSizeF(size));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(area, 12, 12);
    // The clip rounds the corners of everything drawn afterwards, the buffer included.
    painter.setClipPath(rounded);
    painter.fillRect(area, QColor(0xFFD3D3D3));
    const QImage &image = m_doc.FSkImage;
    if (image.isNull()) {
        painter.setPen(QColor(0xFFA9A9A9));
        painter.drawText(area, Qt::AlignCenter, Translate(QStringLiteral("No image loaded")));
        return;
    }
    // On the first draw the image is centred at zoom 1: a 1000-pixel-wide image in a 200-pixel box
    // gives a pan of (200 - 1000) / 2 = -400.
    if (FFirstDraw) {
        FPanOffsetX = float((size.width() - image.width()) / 2.0);
        FPanOffsetY = float((size.height() - image.height()) / 2.0);
        FFirstDraw = false;
    }
    // The buffer is sized in device pixels and is never smaller than 1 × 1: a 200-pixel box at a
    // ratio of 1.5 gives 300.
    const QSize device(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
    QImage buffer(device, kPixelFormat);
    buffer.fill(0xFFD3D3D3);
    const TexturePreviewView view{QPointF(FPanOffsetX, FPanOffsetY), FPreviewZoom};
    const QImage texture = FSelectedThumbnail >= 0 ? FSelectedBitmap : QImage();
    DrawTexturePreview(buffer, dpr, image, texture, strengthValue(), std::clamp(scaleValue(), 0.1f, 10.0f), view);
    // Setting the ratio makes drawImage map the device-sized buffer back onto the box's logical
    // size.
    buffer.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(0, 0), buffer);
    if (texture.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(area, Qt::AlignCenter, Translate(QStringLiteral("Select a texture")));
    }
}

void TFrameTextureSelector::pbPreviewMouseDown(Qt::MouseButton button, QPointF pos)
{
    if (button != Qt::LeftButton)
        return;
    FIsPanning = true;
    FLastMousePos = pos;
    pbPreviewTexture->setCursor(Qt::SizeAllCursor);
}

void TFrameTextureSelector::pbPreviewMouseMove(QPointF pos)
{
    if (!FIsPanning)
        return;
    // The pan moves by the mouse step in the box's logical pixels, whatever the zoom.
    FPanOffsetX += float(pos.x() - FLastMousePos.x());
    FPanOffsetY += float(pos.y() - FLastMousePos.y());
    FLastMousePos = pos;
    redrawPreview();
}

void TFrameTextureSelector::pbPreviewMouseUp(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    FIsPanning = false;
    pbPreviewTexture->unsetCursor();
}

void TFrameTextureSelector::pbPreviewMouseWheel(int delta, bool control)
{
    if (delta == 0)
        return;
    // Zoom about the box centre: the image point there stays put.
    const float cx = pbPreviewTexture->width() / 2.0f, cy = pbPreviewTexture->height() / 2.0f;
    const float oldZoom = FPreviewZoom;
    // Each wheel notch multiplies or divides the zoom by 1.1, held between 0.1 and 5.
    const float newZoom = std::clamp(delta > 0 ? oldZoom * 1.1f : oldZoom / 1.1f, 0.1f, 5.0f);
    // The offset is scaled about the centre: with centre 100, pan 0 and zoom 1 → 1.1, the new pan
    // is 100 - 100 × 1.1 = -10, so the image point under the centre stays there.
    FPanOffsetX = cx - (cx - FPanOffsetX) * newZoom / oldZoom;
    FPanOffsetY = cy - (cy - FPanOffsetY) * newZoom / oldZoom;
    FPreviewZoom = newZoom;
    if (control) {
        const double v = NumberBoxScale->value();
        // The scale steps by the same factor of 1.1 within 0.1 to 10; setValue raises
        // valueChanged, which repaints as well.
        NumberBoxScale->setValue(std::clamp(delta > 0 ? v * 1.1 : v / 1.1, 0.1, 10.0));
    }
    redrawPreview();
}

void TFrameTextureSelector::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Kept at their edges when the window cuts the panel.
    const int w = width(), h = height();
    pbPreviewTexture->move(w - kPreviewSide - 24, 58);
    // The labels have no member pointers, so they are found again by their object names.
    NumberBoxStrength->parentWidget()->findChild<QLabel *>(QStringLiteral("LabelStrength"))->move(w - kPreviewSide - 24, 272);
    findChild<QLabel *>(QStringLiteral("LabelScale"))->move(w - kPreviewSide - 24, 310);
    NumberBoxStrength->move(w - 124, 272);
    NumberBoxScale->move(w - 124, 310);
    // The scroll area takes the width left of the preview, less a 64-pixel margin but never below
    // one tile pitch plus 16, and the height less 130 but never below 140; the tiles are then
    // re-laid to the new viewport width.
    FlowScroll->resize(std::max(kThumbnailPitch + 16, w - kPreviewSide - 64), std::max(140, h - 130));
    LoadCustomButton->move(24, h - 58);
    CancelButton->move(w - 344, h - 58);
    ApplyButton->move(w - 204, h - 62);
    layoutThumbnails();
}

void TFrameTextureSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF111827));
    // The panel paints its own dark rounded background over its whole rectangle.
    painter.drawRoundedRect(QRectF(rect()), 15, 15);
}
