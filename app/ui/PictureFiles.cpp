// Pictures in and out of the main window: open, drop, paste, the default picture, copy and save.

#include "app/ui/Unit1.h"

#include "app/core/ImageFiles.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Widgets.h"
#include "app/ui/WindowShared.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "i18n/U_dictionary.h"
#include "resources/U_repository.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QUrl>

// The file is judged by its extension alone, compared in lower case, so "Photo.JPG" passes and a
// name without a suffix fails.
bool TForm1::IsAcceptedDropFile(const QString &FileName)
{
    static const QStringList accepted{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
                                      QStringLiteral("gif"), QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("webp")};
    return accepted.contains(QFileInfo(FileName).suffix().toLower());
}

// Every new picture starts from zoom 1 and no pan; bestFit then chooses between fitting the
// picture to the view and showing it at full size, and the divider stays hidden.
void TForm1::afterNewDocument(bool bestFit)
{
    DropZoneRect->hide();
    FZoomFactor = 1.0f;
    FPanOffset = QPointF(0, 0);
    if (bestFit)
        CalculateBestFitAndCenter();
    else
        FullSizeAndCenter();
    UpdatePaintBoxSize();
    Splitter->hide();
    redrawCanvas();
}

bool TForm1::LoadLargeImage(const QString &FileName)
{
    // The wait cursor is restored on both exit paths below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DecodeResult decoded = DecodeImageFile(FileName);
    if (!decoded) {
        // The document, its file name and the view stay as they were.
        QApplication::restoreOverrideCursor();
        showMessage(Translate(QStringLiteral("Failed to load image: ")) + FileName);
        return false;
    }
    // A full run still going belongs to the previous picture: its result must not replace the new one.
    // It is stopped and waited for: a preview started meanwhile would clear the cancel request.
    if (effectRunning()) {
        Cancel.store(true);
        m_doc->waitUntilIdle(10000);
    }
    m_doc->FPreviewZoomFactor = 1.0f;
    m_doc->FSourceFileName = FileName;
    CheckBox1->setChecked(false);
    // One normalised image becomes both the source and the working picture.
    const QImage image = NormaliseDecodedImage(decoded.image);
    m_doc->FSkSourceImage = image;
    m_doc->FSkImage = image;
    afterNewDocument(false);
    // The preview box starts 100 pixels up and left of the picture's centre, e.g. a 1000x800
    // picture gives (400,300).
    m_doc->PreviewStart = QPoint(image.width() / 2 - 100, image.height() / 2 - 100);
    m_doc->FPreviewZoomFactor = 1.0f;
    DrawZoomedPreview();
    // The history step is recorded only after the view and the preview are set up.
    m_doc->saveHistory();
    QApplication::restoreOverrideCursor();
    // The preview timer is started only when it is idle, so a running period is not restarted.
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
    // Shown as other viewers do, but never passed off as a good picture.
    if (decoded.damaged)
        showMessage(QStringLiteral("%1: the file is damaged or incomplete (%2); what could be read is shown.").arg(FileName, decoded.damage));
    // A damaged decode still counts as a load, so true is returned after the message.
    return true;
}

void TForm1::LoadImageFile()
{
    QFileDialog dialog(this, Translate(QStringLiteral("Select image file")));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({Translate(QStringLiteral("Image Files")) + QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff *.webp)"),
                           Translate(QStringLiteral("All Files")) + QStringLiteral(" (*)")});
    // Cancelling, or a dialog with no selection, leaves the document unchanged; load errors are
    // reported by LoadLargeImage.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadLargeImage(dialog.selectedFiles().first());
}

// Loads the built-in picture; unlike LoadLargeImage it neither stops a running effect nor touches
// the source file name.
void TForm1::LoadLargeImageFromTImage()
{
    CheckBox1->setChecked(false);
    m_doc->FPreviewZoomFactor = 1.0f;
    const QImage image = MakeRasterCopy(RepositoryPicture(QStringLiteral("DefaultImage")));
    if (image.isNull()) {
        showMessage(QStringLiteral("Failed to create Skia image from DefaultImage.Bitmap"));
        return;
    }
    m_doc->FSkImage = image;
    m_doc->FSkSourceImage = image;
    afterNewDocument(false);
    // Pending events run here, before the preview is cut from the picture.
    QCoreApplication::processEvents();
    // The preview box starts 110 pixels up and left of the centre, e.g. a 1000x800 picture gives
    // (390,290).
    m_doc->PreviewStart = QPoint(image.width() / 2 - 110, image.height() / 2 - 110);
    // The bitmap is filled white first, so any area the copy leaves untouched stays white.
    QImage bitmap(kPreviewBox, kPreviewBox, kPixelFormat);
    bitmap.fill(0xFFFFFFFF);
    CopyImageRegionToBitmap(image, bitmap, m_doc->PreviewStart.x(), m_doc->PreviewStart.y());
    m_doc->PreviewBitmap = bitmap;
    Image1->update();
    m_doc->saveHistory();
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

void TForm1::DefaultImageButtonClick()
{
    // The file name is cleared first, so a later save suggests the default name.
    m_doc->FSourceFileName.clear();
    DropZoneRect->hide();
    LoadLargeImageFromTImage();
    CalculateBestFitAndCenter();
    // The divider goes to the picture's horizontal centre on screen, e.g. pan 100, width 1000 and
    // zoom 0.5 give 100 + 250 = 350.
    FDividerX = float(FPanOffset.x() + m_doc->FSkImage.width() * FZoomFactor / 2.0);
    UpdateDivider();
}

void TForm1::PasteFromClipboard()
{
    const QImage pasted = QGuiApplication::clipboard()->image();
    // Only an image on the clipboard replaces the picture; any other clipboard content is ignored.
    if (pasted.isNull())
        return;
    // The source and working pictures are normalised separately from the same clipboard image.
    m_doc->FSkSourceImage = NormaliseDecodedImage(pasted);
    m_doc->FSkImage = NormaliseDecodedImage(pasted);
    m_doc->FSourceFileName.clear();
    DropZoneRect->hide();
    FZoomFactor = 1.0f;
    FPanOffset = QPointF(0, 0);
    CalculateBestFitAndCenter();
    FullSizeAndCenter();
    UpdatePaintBoxSize();
    // With CheckBox1 on, the divider moves to the picture's on-screen centre; otherwise it is
    // hidden.
    if (CheckBox1->isChecked()) {
        FDividerX = float(FPanOffset.x() + m_doc->FSkImage.width() * FZoomFactor / 2.0);
        UpdateDivider();
    } else {
        Splitter->hide();
    }
    redrawCanvas();
    m_doc->saveHistory();
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

void TForm1::CopyToClipboard()
{
    if (m_doc->FSkImage.isNull())
        return;
    // The working picture is copied, not the source.
    QGuiApplication::clipboard()->setImage(m_doc->FSkImage);
}

QString TForm1::SuggestedSaveName(int *filterIndex) const
{
    // A picture without a file gets a fixed PNG name and filter 2; a file-backed picture keeps its
    // folder and gets "_DV" before its extension, with BMP turned into PNG. For example,
    // "/pics/cat.BMP" gives "/pics/cat_DV.png" and 2, while "a.b.jpeg" gives "a.b_DV.jpeg" and 1.
    if (m_doc->FSourceFileName.isEmpty()) {
        *filterIndex = 2;
        return QStringLiteral("Drawvista_image.png");
    }
    const QFileInfo info(m_doc->FSourceFileName);
    QString ext = QLatin1Char('.') + info.suffix().toLower();
    if (ext == QLatin1String(".bmp"))
        ext = QStringLiteral(".png");
    *filterIndex = (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) ? 1 : 2;
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_DV") + ext);
}

bool TForm1::SaveImageTo(const QString &FileName)
{
    const QString ext = QFileInfo(FileName).suffix().toLower();
    // Only ".jpg" and ".png" names get the resolution stamps; ".jpeg" and ".webp" stay as encoded.
    const bool stamp = ext == QLatin1String("jpg") || ext == QLatin1String("png");
    QString error;
    // On failure the encoder's error text is shown and false is returned.
    if (!EncodeImageFile(m_doc->FSkImage, FileName, 80, &error, stamp)) {
        showMessage(Translate(QStringLiteral("Error saving image: ")) + error);
        return false;
    }
    return true;
}

void TForm1::SaveImageFile()
{
    if (m_doc->FSkImage.isNull())
        return;
    int filterIndex = 2;
    const QString suggested = SuggestedSaveName(&filterIndex);
    const QStringList filters{Translate(QStringLiteral("JPEG Image")) + QStringLiteral(" (*.jpg *.jpeg)"),
                              Translate(QStringLiteral("PNG Image")) + QStringLiteral(" (*.png)"),
                              Translate(QStringLiteral("WebP Image")) + QStringLiteral(" (*.webp)"),
                              Translate(QStringLiteral("All Files")) + QStringLiteral(" (*)")};
    QFileDialog dialog(this, Translate(QStringLiteral("Select Image File")));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // filterIndex counts from 1, so 1 picks the JPEG filter and 2 the PNG filter.
    dialog.selectNameFilter(filters[filterIndex - 1]);
    // A typed name without a suffix gets .jpg, whatever filter is selected.
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    const QFileInfo info(suggested);
    // The directory is set only for a picture that came from a file; otherwise the dialog's own
    // default directory is kept.
    if (!m_doc->FSourceFileName.isEmpty())
        dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The result is not used here, since SaveImageTo has already shown any error.
    SaveImageTo(dialog.selectedFiles().first());
}

// Pictures and gallery thumbnails dropped on the canvas or the drop hint.
bool TForm1::pictureDropEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Drag enter and move are accepted as a copy when the data is a gallery thumbnail or any URL
    // is a local file with an accepted extension; in either case the event is consumed.
    if ((watched == SkPaintBox1 || watched == DropZoneRect) && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
        auto *e = static_cast<QDragMoveEvent *>(event);
        bool accept = THistoryUi::acceptsDrop(e->mimeData()); // a gallery thumbnail
        if (e->mimeData()->hasUrls())
            for (const QUrl &url : e->mimeData()->urls())
                accept = accept || (url.isLocalFile() && IsAcceptedDropFile(url.toLocalFile()));
        if (accept) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    if ((watched == SkPaintBox1 || watched == DropZoneRect) && type == QEvent::Drop) {
        auto *e = static_cast<QDropEvent *>(event);
        // The history UI gets a gallery thumbnail first; otherwise only the first local file with
        // an accepted extension that exists as a file is loaded, and later URLs are ignored.
        if (HistoryUi->dropOnCanvas(e->mimeData())) {
            e->acceptProposedAction();
            return true;
        }
        for (const QUrl &url : e->mimeData()->urls()) {
            const QString path = url.toLocalFile();
            if (url.isLocalFile() && IsAcceptedDropFile(path) && QFileInfo(path).isFile()) {
                e->acceptProposedAction();
                LoadLargeImage(path);
                break;
            }
        }
        // The drop is consumed even when nothing was loaded.
        return true;
    }
    if ((watched == DropZoneRect) && (type == QEvent::Enter || type == QEvent::Leave)) {
        const bool hot = type == QEvent::Enter;
        DropZoneRect->setProperty("hot", hot);
        // Unpolishing and polishing again make the style sheet re-read the changed "hot" property,
        // so the border colour follows the hover.
        DropZoneRect->style()->unpolish(DropZoneRect);
        DropZoneRect->style()->polish(DropZoneRect);
        // The icon follows the border's colour.
        if (auto *icon = DropZoneRect->findChild<QLabel *>(QStringLiteral("DropZoneIcon")))
            icon->setPixmap(DvIconPixmap(QStringLiteral("drop"), hot ? QColor(0x99, 0x99, 0x99) : QColor(0x4B, 0x55, 0x63), 48));
    }
    // Events not handled here pass on to the filter's next handler.
    return false;
}
