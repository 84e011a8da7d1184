#pragma once
// The fourteen interface languages, in the order of the language pop-up.

#include <QString>
#include <array>

class QLocale;

struct InterfaceLanguage {
    const char *nativeName;  // as the pop-up shows it (UTF-8)
    const char *code;        // "zh", "de", "en" …
    const char *memo;        // the language table's name in the resource repository
    const char *qtCatalogue; // Qt's own translations (qtbase_XX.qm), or nullptr
    const char *cjkFamily;   // the Noto Sans CJK family to put first, or nullptr
};

const std::array<InterfaceLanguage, 14> &InterfaceLanguages();
const InterfaceLanguage *FindInterfaceLanguage(const QString &code);

// The interface language for the system's locale: the first two letters of its name in lower case when they
// name one of the fourteen, English otherwise.
QString SystemLanguageCode(const QLocale &system);
