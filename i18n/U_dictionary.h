#pragma once
#include <QString>

// Returns the current language's translation of an English interface text, or the text itself when the
// language is English or the text has no entry. Every text shown to the user passes through it just before use.
QString Translate(const QString &AText);
