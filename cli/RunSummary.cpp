/*
 * Builds one tab-separated summary line by putting the outcome's status word first and flattening
 * tabs and line breaks in each free-text field.
 */
#include "cli/RunSummary.h"

#include <QStringList>

namespace {

QString OneField(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

const char *StatusWord(InputOutcome outcome)
{
    switch (outcome) {
    case InputOutcome::Done:
        return "done";
    case InputOutcome::Skipped:
        return "skipped";
    case InputOutcome::Failed:
        // Failed breaks out to the shared return, which also catches any value outside the enum.
        break;
    }
    return "failed";
}

} // namespace

QString SummaryLine(InputOutcome outcome, const QString &input, const QString &output, const QString &detail)
{
    return QStringList{QString::fromLatin1(StatusWord(outcome)), OneField(input), OneField(output), OneField(detail)}.join(QLatin1Char('\t'));
}
