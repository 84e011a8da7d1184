// The print command of the main window: opens or closes the print window over the canvas.

#include "app/ui/Unit1.h"

#include "i18n/U_dictionary.h"
#include "tools/U_PrintWindow.h"

#include <QCoreApplication>
#include <QFileDialog>

void TForm1::SpeedButton7Click()
{
    // Toggles the print window. It is created once, on first use, with callbacks for the current
    // picture, messages and a PDF save dialog; after that a click hides it if visible, or centres
    // and shows it.
    if (effectRunning() || m_doc->FSkImage.isNull())
        return;
    if (!PrintWindow) {
        PrintWindow = new TPrintWindow(this);
        PrintWindow->DocumentImage = [this] { return m_doc->FSkImage; };
        PrintWindow->ShowMessage = [this](const QString &text) { showMessage(text); };
        PrintWindow->AskPdfFileName = [this] {
            return QFileDialog::getSaveFileName(this, Translate(QStringLiteral("Print")), QStringLiteral("Drawvista.pdf"),
                                                Translate(QStringLiteral("PDF file")) + QStringLiteral(" (*.pdf)"));
        };
    }
    if (PrintWindow->isVisible()) {
        PrintWindow->hide();
        return;
    }
    PrintWindow->move(rect().center() - PrintWindow->rect().center());
    PrintWindow->show();
    PrintWindow->raise();
    // Pending events run so the show is processed before InitPrintUI sets up the window.
    QCoreApplication::processEvents();
    PrintWindow->InitPrintUI();
}
