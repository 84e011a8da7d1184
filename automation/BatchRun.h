#pragma once
// A batch run: one effect, with the chosen slider values, applied to many files in turn, each result written
// beside its input under its batch name. A 200 ms timer on the user-interface thread waits for each full effect
// run to end; cancelling lets the file in progress finish and be written, then stops.
//
// The window supplies how a file is opened and how the effect is started (its own open and apply commands);
// the run itself needs no widget.

#include <QImage>
#include <QObject>
#include <QStringList>
#include <functional>

class QTimer;

class TBatchRun : public QObject {
    Q_OBJECT
public:
    explicit TBatchRun(QObject *parent = nullptr);

    // Opens a file as the document; false when it could not be opened (the hook reports that itself).
    std::function<bool(const QString &FileName)> LoadFile;
    // Starts a full run of the chosen effect with the current slider values on the document.
    std::function<void()> StartEffect;
    // The document picture, read when a run has ended.
    std::function<QImage()> DocumentImage;
    // A modal message to the user.
    std::function<void(const QString &text)> ShowMessage;
    // The progress text ("Processing image %d of %d...") for the overlay.
    std::function<void(const QString &text)> ShowProgress;
    // The run has ended (after its report): the overlay goes.
    std::function<void()> Finished;

    // The files chosen for the next run, in the dialog's order.
    void SetFiles(const QStringList &files) { FBatchFiles = files; }
    void ClearFiles() { FBatchFiles.clear(); }
    const QStringList &files() const { return FBatchFiles; }

    // Starts the run over the chosen files; false (nothing happens) when there are none or one is running.
    bool Start();
    // "Cancel batch" during the run: the file in progress is finished and written, then the run ends.
    void CancelRun() { FBatchCancel = true; }
    bool running() const { return FBatchRunning; }

private:
    void StartCurrentFile();
    void OnBatchTimer();
    void BatchSaveCurrentImage();
    void BatchFinished();

    QStringList FBatchFiles;
    int FBatchIndex = 0;
    bool FBatchCancel = false;
    bool FBatchRunning = false;
    QTimer *FBatchTimer = nullptr;

    bool m_currentOpened = false;    // the file in progress could be opened
    qint64 m_openedPictureKey = 0;   // the document picture right after opening it
    int m_written = 0;               // outputs written in this run
    bool m_currentWritten = false;   // the file in progress has been written
    QStringList m_outputs;           // each file's result name (BatchOutputNames)
    QStringList m_renamed;           // results given another name than the usual one, said at the end
};
