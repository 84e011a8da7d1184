// Batch mode in the main window: choosing the files, the message panel before the run and the overlay during it.

#include "app/ui/Unit1.h"

#include "automation/BatchRun.h"
#include "i18n/U_dictionary.h"
#include "tools/U_BatchPanels.h"

#include <QFileDialog>

void TForm1::StartBatchMode()
{
    // A second start is ignored while a run is going.
    if (BatchRunning())
        return;
    if (effectRunning()) {
        showMessage(Translate(QStringLiteral("Please wait for the current effect to finish.")));
        return;
    }
    QFileDialog dialog(this, Translate(QStringLiteral("Select images for batch processing")));
    dialog.setObjectName(QStringLiteral("BatchOpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({Translate(QStringLiteral("Image files")) + QStringLiteral(" (*.jpg *.jpeg *.png *.bmp)"),
                           Translate(QStringLiteral("All files")) + QStringLiteral(" (*)")});
    if (dialog.exec() != QDialog::Accepted)
        return;
    StartBatchModeWith(dialog.selectedFiles());
}

void TForm1::StartBatchModeWith(const QStringList &FileNames)
{
    // This is checked again here because this method can be called without the file dialog, and an
    // empty selection changes nothing.
    if (BatchRunning() || FileNames.isEmpty())
        return;
    // The run object and its panels are made on first use and then kept, so every later call only
    // replaces the file list. The callbacks tie the run to this window for loading a file,
    // starting the effect, reading the current picture and reporting.
    if (!FBatch) {
        FBatch = new TBatchRun(this);
        FBatch->LoadFile = [this](const QString &FileName) { return LoadLargeImage(FileName); };
        FBatch->StartEffect = [this] { Button1Click(); };
        FBatch->DocumentImage = [this] { return m_doc->FSkImage; };
        FBatch->ShowMessage = [this](const QString &text) { showMessage(text); };
        BatchPanels = new TBatchPanels(this);
        FBatch->ShowProgress = [this](const QString &text) { BatchPanels->SetProgressText(text); };
        FBatch->Finished = [this] { BatchPanels->HideOverlay(); };
        // Start on the message panel does nothing when the list was emptied in the meantime.
        BatchPanels->OnStart = [this] {
            BatchPanels->HideMessagePanel();
            if (FBatch->files().isEmpty())
                return;
            BatchPanels->ShowOverlay();
            FBatch->Start();
        };
        // Cancelling before the run drops the chosen files, so a later Start finds an empty list.
        BatchPanels->OnCancelPre = [this] {
            BatchPanels->HideMessagePanel();
            FBatch->ClearFiles();
        };
        BatchPanels->OnCancel = [this] { FBatch->CancelRun(); };
    }
    FBatch->SetFiles(FileNames);
    // The first file is opened so that the effect can be tried on it before the run.
    LoadLargeImage(FileNames.first());
    BatchPanels->ShowMessagePanel();
}

bool TForm1::BatchRunning() const
{
    return FBatch && FBatch->running();
}
