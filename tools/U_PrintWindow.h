#pragma once
// The print window: a floating panel over the main window to choose the printer (or a PDF file), the
// orientation, a margin and a scaling, with a live preview of the page; "Print" puts the document picture on
// one page.

#include "automation/Printing.h"

#include <QFrame>
#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPrinter;
class QPushButton;
class QSpinBox;
class QToolButton;

class TPrintWindow : public QFrame {
    Q_OBJECT
public:
    explicit TPrintWindow(QWidget *owner);
    ~TPrintWindow() override;

    // Set by the window.
    std::function<QImage()> DocumentImage;
    std::function<void(const QString &text)> ShowMessage;
    // The PDF file to print into, asked when the PDF entry is chosen; empty: printing is called off.
    std::function<QString()> AskPdfFileName;

    // Fills the printer list (the active printer chosen) and the scalings, then redraws the preview.
    void InitPrintUI();
    // The chosen printer made active, its orientation set from the switch, the preview redrawn.
    void UpdatePreview();
    void cbScaleModeChange();
    void bnPrintClick();
    void bnCancelClick();
    void SkSvg25Click(); // printer setup

    TPrintSettings settings() const;
    QPrinter *printer() const { return m_printer.get(); }
    bool pdfChosen() const;
    QSizeF pageSizeMm() const;

    QComboBox *cbPrinters = nullptr;
    QCheckBox *swOrientation = nullptr;
    QComboBox *cbScaleMode = nullptr;
    QDoubleSpinBox *nbMargin = nullptr;
    QSpinBox *nbImageDPI = nullptr;
    QWidget *pbPreview = nullptr;
    QPushButton *bnPrint = nullptr;
    QPushButton *bnCancel = nullptr;
    QToolButton *SkSvg25 = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fillPrinters();
    void chooseActivePrinter();
    void setDragOpacity(qreal opacity);

    std::unique_ptr<QPrinter> m_printer;
    bool FIsDraggingPrintWindow = false;
    QPoint FPrintWindowLastPos;
};
