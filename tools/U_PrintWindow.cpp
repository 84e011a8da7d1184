/*
 * Implements a draggable print panel: printer, orientation, scaling, margin and DPI controls
 * beside a live page preview, with Print and Cancel buttons. Each control change calls
 * UpdatePreview, which sets up the one QPrinter the panel owns for the chosen destination and
 * repaints the preview. settings() and pageSizeMm() read the controls afresh on every call, so the
 * preview and the print use the same values. InitPrintUI fills the printer and scaling lists, and
 * the image comes from the DocumentImage callback.
 */
#include "tools/U_PrintWindow.h"

#include "i18n/U_dictionary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

// The page preview: drawn from the window's settings at every paint, keeping nothing between paints.
class TPrintPreviewBox : public QWidget {
public:
    explicit TPrintPreviewBox(TPrintWindow *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The image is fetched on every paint; with no callback a null image is passed.
        const QImage image = m_owner->DocumentImage ? m_owner->DocumentImage() : QImage();
        QPainter painter(this);
        DrawPrintPreview(painter, QSizeF(size()), image, m_owner->pageSizeMm(), m_owner->settings());
    }

private:
    TPrintWindow *m_owner;
};

QLabel *FieldLabel(const char *text, QWidget *parent)
{
    // Label text goes through Translate.
    auto *label = new QLabel(Translate(QString::fromLatin1(text)), parent);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

TPrintWindow::TPrintWindow(QWidget *owner) : QFrame(owner), m_printer(std::make_unique<QPrinter>())
{
    setObjectName(QStringLiteral("PrintWindow"));
    setFixedSize(480, 400);
    setStyleSheet(QStringLiteral("#PrintWindow { background: #314158; border: none; border-radius: 15px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(8);
    setGraphicsEffect(shadow);

    auto *controls = new QWidget(this);
    controls->setGeometry(12, 12, 142, 330);
    auto *grid = new QGridLayout(controls);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
    cbPrinters = new QComboBox(controls);
    cbPrinters->setObjectName(QStringLiteral("cbPrinters"));
    swOrientation = new QCheckBox(Translate(QStringLiteral("Landscape")), controls);
    swOrientation->setObjectName(QStringLiteral("swOrientation"));
    cbScaleMode = new QComboBox(controls);
    cbScaleMode->setObjectName(QStringLiteral("cbScaleMode"));
    nbMargin = new QDoubleSpinBox(controls);
    nbMargin->setObjectName(QStringLiteral("nbMargin"));
    // The margin runs 0–500 mm in tenths, default 10; the DPI runs 10–2400, default 300, and is
    // disabled until Original Size is chosen (cbScaleModeChange).
    nbMargin->setRange(0, 500);
    nbMargin->setDecimals(1);
    nbMargin->setValue(10);
    nbImageDPI = new QSpinBox(controls);
    nbImageDPI->setObjectName(QStringLiteral("nbImageDPI"));
    nbImageDPI->setRange(10, 2400);
    nbImageDPI->setValue(300);
    nbImageDPI->setEnabled(false);
    SkSvg25 = new QToolButton(controls);
    SkSvg25->setObjectName(QStringLiteral("SkSvg25"));
    SkSvg25->setText(Translate(QStringLiteral("Printer setup")));
    SkSvg25->setCursor(Qt::PointingHandCursor);
    int row = 0;
    grid->addWidget(FieldLabel("Printer", controls), row++, 0);
    grid->addWidget(cbPrinters, row++, 0);
    grid->addWidget(SkSvg25, row++, 0, Qt::AlignLeft);
    grid->addWidget(swOrientation, row++, 0);
    grid->addWidget(FieldLabel("Scaling", controls), row++, 0);
    grid->addWidget(cbScaleMode, row++, 0);
    grid->addWidget(FieldLabel("Margin (mm)", controls), row++, 0);
    grid->addWidget(nbMargin, row++, 0);
    grid->addWidget(FieldLabel("Image DPI", controls), row++, 0);
    grid->addWidget(nbImageDPI, row++, 0);
    grid->setRowStretch(row, 1);

    pbPreview = new TPrintPreviewBox(this);
    pbPreview->setObjectName(QStringLiteral("pbPreview"));
    pbPreview->setGeometry(160, 12, 309, 323);

    bnCancel = new QPushButton(Translate(QStringLiteral("Cancel")), this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->setGeometry(160, 350, 150, 36);
    bnPrint = new QPushButton(Translate(QStringLiteral("Print")), this);
    bnPrint->setObjectName(QStringLiteral("bnPrint"));
    bnPrint->setProperty("role", QStringLiteral("primary"));
    bnPrint->setGeometry(319, 350, 150, 36);
    for (QPushButton *button : {bnCancel, bnPrint})
        button->setCursor(Qt::PointingHandCursor);

    connect(cbPrinters, &QComboBox::currentIndexChanged, this, &TPrintWindow::UpdatePreview);
    connect(swOrientation, &QCheckBox::toggled, this, &TPrintWindow::UpdatePreview);
    connect(nbMargin, &QDoubleSpinBox::valueChanged, this, &TPrintWindow::UpdatePreview);
    connect(cbScaleMode, &QComboBox::currentIndexChanged, this, &TPrintWindow::cbScaleModeChange);
    connect(nbImageDPI, &QSpinBox::valueChanged, this, &TPrintWindow::UpdatePreview);
    connect(bnPrint, &QPushButton::clicked, this, &TPrintWindow::bnPrintClick);
    connect(bnCancel, &QPushButton::clicked, this, &TPrintWindow::bnCancelClick);
    connect(SkSvg25, &QToolButton::clicked, this, &TPrintWindow::SkSvg25Click);
    // The panel is built hidden, at a fixed 480 × 400.
    hide();
}

TPrintWindow::~TPrintWindow() = default;

void TPrintWindow::fillPrinters()
{
    // Signals are blocked so that rebuilding the list does not call UpdatePreview for each
    // insertion; the blocker lifts them when the function returns.
    const QSignalBlocker blocker(cbPrinters);
    cbPrinters->clear();
    for (const QString &name : QPrinterInfo::availablePrinterNames())
        cbPrinters->addItem(name, name);
    // Always offered, so the picture can be printed with no printer installed.
    cbPrinters->addItem(Translate(QStringLiteral("PDF file")), QString());
}

void TPrintWindow::chooseActivePrinter()
{
    // The printer's own name counts only in native output; in PDF mode, or when that name is
    // empty, the system default is sought. A name that is not in the list, or no default at all,
    // selects index 0.
    QString active = m_printer->outputFormat() == QPrinter::NativeFormat ? m_printer->printerName() : QString();
    if (active.isEmpty())
        active = QPrinterInfo::defaultPrinterName();
    const int index = active.isEmpty() ? -1 : cbPrinters->findData(active);
    const QSignalBlocker blocker(cbPrinters);
    cbPrinters->setCurrentIndex(index >= 0 ? index : 0);
}

void TPrintWindow::InitPrintUI()
{
    fillPrinters();
    chooseActivePrinter();
    // The scale list is filled only once; its item order is read as TPrintScaleMode values by
    // settings() and cbScaleModeChange.
    if (cbScaleMode->count() == 0) {
        const QSignalBlocker blocker(cbScaleMode);
        for (const char *text : {"Best Fit", "Stretch to Fill", "Original Size"})
            cbScaleMode->addItem(Translate(QString::fromLatin1(text)));
        cbScaleMode->setCurrentIndex(0);
    }
    UpdatePreview();
}

bool TPrintWindow::pdfChosen() const
{
    // No selection (-1) and the item with empty data, the PDF entry, both count as PDF.
    return cbPrinters->currentIndex() < 0 || cbPrinters->currentData().toString().isEmpty();
}

void TPrintWindow::UpdatePreview()
{
    if (pdfChosen()) {
        // A4 is set only on the switch into PDF mode, so a page size set later while in PDF mode
        // survives further updates.
        if (m_printer->outputFormat() != QPrinter::PdfFormat) {
            m_printer->setOutputFormat(QPrinter::PdfFormat);
            m_printer->setPageSize(QPageSize(QPageSize::A4));
        }
    } else {
        m_printer->setOutputFormat(QPrinter::NativeFormat);
        m_printer->setPrinterName(cbPrinters->currentData().toString());
    }
    m_printer->setPageOrientation(swOrientation->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    pbPreview->update();
}

void TPrintWindow::cbScaleModeChange()
{
    // The DPI box is editable only for Original Size.
    nbImageDPI->setEnabled(cbScaleMode->currentIndex() == int(TPrintScaleMode::OriginalSize));
    UpdatePreview();
}

TPrintSettings TPrintWindow::settings() const
{
    TPrintSettings s;
    s.MarginMm = nbMargin->value();
    // The index is clamped to 0–2, so -1 from an empty list reads as the first mode.
    s.ScaleMode = TPrintScaleMode(std::clamp(cbScaleMode->currentIndex(), 0, 2));
    s.ImageDPI = nbImageDPI->value();
    s.Landscape = swOrientation->isChecked();
    return s;
}

QSizeF TPrintWindow::pageSizeMm() const
{
    return PrintPageSizeMm(m_printer.get(), settings());
}

void TPrintWindow::bnPrintClick()
{
    const QImage image = DocumentImage ? DocumentImage() : QImage();
    // When no image is available nothing is printed and the panel stays open.
    if (image.isNull())
        return;
    // The panel is hidden before printing; cancelling the PDF file name leaves it hidden and
    // prints nothing.
    hide();
    if (pdfChosen()) {
        const QString file = AskPdfFileName ? AskPdfFileName() : QString();
        if (file.isEmpty())
            return;
        m_printer->setOutputFileName(file);
    }
    QString error;
    // On failure the error text from PrintImage is shown, when ShowMessage is set.
    if (!PrintImage(*m_printer, image, settings(), &error) && ShowMessage)
        ShowMessage(error);
}

void TPrintWindow::bnCancelClick()
{
    hide();
}

void TPrintWindow::SkSvg25Click()
{
    // The dialog edits m_printer directly. After acceptance the list is rebuilt and the selection
    // follows the printer, the orientation box is set without emitting toggled, and a single
    // UpdatePreview then applies it all.
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    fillPrinters();
    chooseActivePrinter();
    {
        const QSignalBlocker blocker(swOrientation);
        swOrientation->setChecked(m_printer->pageLayout().orientation() == QPageLayout::Landscape);
    }
    UpdatePreview();
}

void TPrintWindow::setDragOpacity(qreal opacity)
{
    // The drop shadow gives way to the opacity effect while the window is dragged.
    if (opacity < 1) {
        // setGraphicsEffect deletes the widget's previous effect, so each switch replaces the
        // effect rather than stacking another.
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(opacity);
        setGraphicsEffect(effect);
    } else {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 128));
        shadow->setOffset(2, 2);
        shadow->setBlurRadius(8);
        setGraphicsEffect(shadow);
    }
}

void TPrintWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        FIsDraggingPrintWindow = true;
        // Global positions are used because the widget moves under the pointer; each move shifts
        // the window by the change since the last event.
        FPrintWindowLastPos = event->globalPosition().toPoint();
        setDragOpacity(0.75);
    }
    // The base handlers still run for every button.
    QFrame::mousePressEvent(event);
}

void TPrintWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (FIsDraggingPrintWindow) {
        const QPoint now = event->globalPosition().toPoint();
        move(pos() + now - FPrintWindowLastPos);
        FPrintWindowLastPos = now;
    }
    QFrame::mouseMoveEvent(event);
}

void TPrintWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (FIsDraggingPrintWindow && event->button() == Qt::LeftButton) {
        FIsDraggingPrintWindow = false;
        // Ending the drag brings back the drop shadow in place of the opacity effect.
        setDragOpacity(1);
    }
    QFrame::mouseReleaseEvent(event);
}
