#pragma once
// The line drawvista-cli prints on stdout for each input, for a scheduler or a script to collect:
//   STATUS <tab> INPUT <tab> OUTPUT <tab> DETAIL
// STATUS is "done" (DETAIL: seconds taken), "skipped" (the output exists) or "failed" (DETAIL: why).
// Tabs and line breaks inside a field are shown as spaces so that every input stays one line of four fields.

#include <QString>

enum class InputOutcome { Done, Skipped, Failed };

QString SummaryLine(InputOutcome outcome, const QString &input, const QString &output, const QString &detail);
