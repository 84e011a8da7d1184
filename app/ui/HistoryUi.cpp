#include "app/ui/HistoryUi.h"

#include "app/ui/Unit1.h"
#include "i18n/U_dictionary.h"
#include "tools/GalleryStrip.h"
#include "tools/ToolOverlay.h"
#include "tools/U_CombineImages.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

THistoryUi::THistoryUi(TForm1 &form) : QObject(&form), m_form(form)
{
    m_overlay = new TToolOverlay(form.centralWidget());

    m_strip = new TGalleryStrip(form.doc().FGallery, form.PresentedScrollBox1, form.centralWidget());
    m_strip->onThumbnailDoubleClicked = [this](int index) { GalleryThumbnailDoubleClick(index); };
    m_strip->onToggled = [this] {
        m_form.UpdatePaintBoxSize();
        m_form.SkPaintBox1->update();
    };
    m_strip->showMessage = [this](const QString &text) { m_form.showMessage(text); };

    // Hidden diagnostics: the history's compressed size.
    Button2 = new QPushButton(QStringLiteral("Memory usage"), form.centralWidget());
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->hide();
    connect(Button2, &QPushButton::clicked, this, &THistoryUi::Button2Click);
    DebugLabel = new QLabel(form.centralWidget());
    DebugLabel->setObjectName(QStringLiteral("DebugLabel"));
    DebugLabel->hide();
}

void THistoryUi::afterStep()
{
    m_form.CenterImageInPaintBox();
    m_form.UpdateDivider();
    m_form.SkPaintBox1->update();
    m_form.ManualBrushAfterHistoryStep();
    // The source may have changed: the preview follows it.
    if (!m_form.UpdatePreviewTimer->isActive())
        m_form.UpdatePreviewTimer->start();
}

void THistoryUi::SpeedButton5Click()
{
    // Not while a manual brush stroke is applied: its result would land on the other state.
    if (panelShowing() || m_form.ManualBrushApplying())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor); // a large state takes a moment to decode
    const bool stepped = m_form.doc().Undo();
    QApplication::restoreOverrideCursor();
    if (stepped)
        afterStep();
}

void THistoryUi::SpeedButton6Click()
{
    // Not while a manual brush stroke is applied: its result would land on the other state.
    if (panelShowing() || m_form.ManualBrushApplying())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool stepped = m_form.doc().Redo();
    QApplication::restoreOverrideCursor();
    if (stepped)
        afterStep();
}

void THistoryUi::ShowOverlayFrame(QWidget *frame)
{
    m_overlay->ShowOverlayFrame(frame);
}

void THistoryUi::CloseOverlay()
{
    m_overlay->CloseOverlay();
}

bool THistoryUi::overlayShowing() const
{
    return m_overlay->isShowing();
}

bool THistoryUi::panelShowing() const
{
    return m_overlay->isBlocking();
}

void THistoryUi::ShowCombineImagesFrame(const QImage &ABlendImage)
{
    Document &doc = m_form.doc();
    if (doc.FSkImage.isNull()) {
        m_form.showMessage(Translate(QStringLiteral("No base image loaded.")));
        return;
    }
    if (ABlendImage.isNull()) {
        m_form.showMessage(Translate(QStringLiteral("No blend image selected.")));
        return;
    }
    // Like every finishing tool: not over a full run, not over another open panel.
    if (overlayShowing() || Document::IsEffectRunning())
        return;
    auto *frame = new TFrame4(&m_form);
    frame->SetImages(doc.FSkImage, ABlendImage);
    frame->OnApply = [this](const QImage &composite) {
        m_form.doc().applyCombinedImage(composite); // a history state; the source stays
        m_form.SkPaintBox1->update();
    };
    frame->OnClose = [this] { CloseOverlay(); };
    m_combine = frame;
    ShowOverlayFrame(frame);
}

TFrame4 *THistoryUi::combinePanel() const
{
    return m_combine;
}

bool THistoryUi::acceptsDrop(const QMimeData *mime)
{
    return TGalleryStrip::DraggedIndex(mime) >= 0;
}

bool THistoryUi::dropOnCanvas(const QMimeData *mime)
{
    const int index = TGalleryStrip::DraggedIndex(mime);
    if (index < 0)
        return false;
    // After the drop has returned: the panel grabs the window and takes the focus.
    QMetaObject::invokeMethod(this, [this, index] { dropThumbnail(index); }, Qt::QueuedConnection);
    return true;
}

void THistoryUi::dropThumbnail(int index)
{
    Document &doc = m_form.doc();
    const QImage item = doc.FGallery.item(index);
    m_strip->FDraggedThumbnailIndex = -1;
    if (item.isNull())
        return;
    if (!doc.FSkImage.isNull()) {
        ShowBlendDialog(item);
        return;
    }
    doc.openGalleryItem(index); // source and result, and a history state
    m_form.DropZoneRect->hide();
    m_form.CalculateBestFitAndCenter();
    if (!m_form.UpdatePreviewTimer->isActive())
        m_form.UpdatePreviewTimer->start();
}

void THistoryUi::GalleryThumbnailDoubleClick(int index)
{
    Document &doc = m_form.doc();
    if (!doc.showGalleryItem(index))
        return;
    m_form.CalculateBestFitAndCenter();
    if (m_form.splitViewOn()) {
        m_form.FDividerX = float(m_form.FPanOffset.x() + doc.FSkImage.width() * double(m_form.FZoomFactor) / 2);
        m_form.UpdateDivider();
    }
    m_form.SkPaintBox1->update();
}

void THistoryUi::Button2Click()
{
    const QByteArray format = Translate(QStringLiteral("History uses %.2f MB")).toUtf8();
    DebugLabel->setText(QString::asprintf(format.constData(), double(m_form.doc().FHistory.MemoryUsedBytes()) / 1048576.0));
}
