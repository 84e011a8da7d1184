#pragma once
// The translation service: a dictionary from each English interface text to the current language's text,
// built from two line-aligned tables, and the walk that translates (and later restores) the captions and hints
// of a window's components. Texts are matched exactly: case, spaces and punctuation included.

#include <QString>
#include <QStringList>

class QObject;

// The current language code ("en" at start).
QString GetCurrentLanguage();
void SetCurrentLanguage(const QString &code);

// Returns the current language's translation of an English interface text, or the text itself when the
// language is English or the text has no entry. Every text shown to the user passes through it just before use.
QString Translate(const QString &AText);

void ClearTranslations();
// Empties the dictionary, then maps keys[k] to lines[k] for every k both tables have, when both are non-empty
// (a repeated key takes the later line).
void LoadTranslations(const QStringList &keys, const QStringList &lines);

// Translates the captions (a "text" property: labels, buttons, check boxes) and hints (tool tips) of root and
// everything it holds, remembering the English texts; nothing while the dictionary is empty. Edit boxes keep
// what the user typed.
void TranslateComponents(QObject *root);
// Gives every remembered caption and hint under root its English text back.
void RestoreOriginalTexts(QObject *root);
// Drops root and what it holds from the remembered texts (a panel about to be destroyed). Destroyed objects are
// dropped on their own as well.
void ForgetComponents(QObject *root);
