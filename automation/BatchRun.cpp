#include "automation/BatchRun.h"

#include "automation/BatchNaming.h"
#include "engine/EffectDriver.h"
#include "i18n/U_dictionary.h"

#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int kBatchQuality = 80;

// The format with its "%d" and "%s" places filled in order; a value is never read as a format itself, and a
// place without a value stays as it is.
QString Fill(const QString &format, const QStringList &values)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() && (format[i + 1] == QLatin1Char('d') || format[i + 1] == QLatin1Char('s')) &&
            next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

TBatchRun::TBatchRun(QObject *parent) : QObject(parent)
{
}

bool TBatchRun::Start()
{
    if (FBatchRunning || FBatchFiles.isEmpty())
        return false;
    FBatchIndex = 0;
    FBatchCancel = false;
    FBatchRunning = true;
    m_written = 0;
    m_renamed.clear();
    m_outputs = BatchOutputNames(FBatchFiles, {}, &m_renamed);
    if (!FBatchTimer) {
        FBatchTimer = new QTimer(this);
        FBatchTimer->setObjectName(QStringLiteral("FBatchTimer"));
        FBatchTimer->setInterval(200);
        connect(FBatchTimer, &QTimer::timeout, this, &TBatchRun::OnBatchTimer);
    }
    StartCurrentFile();
    return true;
}

void TBatchRun::StartCurrentFile()
{
    if (ShowProgress)
        ShowProgress(Fill(Translate(QStringLiteral("Processing image %d of %d...")),
                          {QString::number(FBatchIndex + 1), QString::number(FBatchFiles.size())}));
    m_currentWritten = false;
    // A file that cannot be opened is skipped: the effect must not run on the previous picture and be written
    // under this file's name.
    m_currentOpened = LoadFile && LoadFile(FBatchFiles[FBatchIndex]);
    if (m_currentOpened) {
        m_openedPictureKey = DocumentImage ? DocumentImage().cacheKey() : 0;
        if (StartEffect)
            StartEffect();
    }
    FBatchTimer->start();
}

void TBatchRun::OnBatchTimer()
{
    if (!FBatchRunning) {
        FBatchTimer->stop();
        return;
    }
    // The run is over when no effect is claimed and its worker has gone too: a finishing worker releases the
    // claim by effect number, so until it has gone it could release the next file's run of the same effect.
    if (FCurrentEffectNumber.load() != -1 || ActiveEffectWorkers() > 0)
        return;
    FBatchTimer->stop();
    if (m_currentOpened)
        BatchSaveCurrentImage();
    if (FBatchCancel) {
        BatchFinished();
        return;
    }
    ++FBatchIndex;
    if (FBatchIndex < FBatchFiles.size())
        StartCurrentFile();
    else
        BatchFinished();
}

void TBatchRun::BatchSaveCurrentImage()
{
    const QString input = FBatchFiles[FBatchIndex];
    const QImage result = DocumentImage ? DocumentImage() : QImage();
    if (result.isNull())
        return;
    QString error;
    // A run that ended without a result (cancelled, or the effect failed) leaves the opened picture: writing it
    // would pass an unchanged photo off as the effect's output.
    if (result.cacheKey() == m_openedPictureKey)
        error = Translate(QStringLiteral("The effect gave no result."));
    else if (WriteBatchOutput(result, m_outputs[FBatchIndex], kBatchQuality, &error))
        m_currentWritten = true;
    if (m_currentWritten) {
        ++m_written;
        return;
    }
    if (ShowMessage)
        ShowMessage(Fill(Translate(QStringLiteral("Error saving image \"%s\": %s")), {QFileInfo(input).fileName(), error}));
}

void TBatchRun::BatchFinished()
{
    FBatchTimer->stop();
    FBatchRunning = false;
    if (Finished)
        Finished();
    // A cancelled run counts only the files before the one in progress, though that one was written.
    const int processed = FBatchCancel ? m_written - (m_currentWritten ? 1 : 0) : m_written;
    const int total = int(FBatchFiles.size());
    FBatchFiles.clear();
    // Results that could not take their usual name are listed after the count.
    QString report = Fill(Translate(QStringLiteral("Batch complete: %d of %d images processed.")),
                          {QString::number(processed), QString::number(total)});
    for (const QString &line : std::as_const(m_renamed))
        report += QLatin1Char('\n') + line;
    if (ShowMessage)
        ShowMessage(report);
}
