/*
 * Keeps the fourteen interface languages in one static table, finds an entry by its exact code,
 * and picks the interface language for a system locale, falling back to English.
 */
#include "i18n/InterfaceLanguages.h"

#include <QLocale>

const std::array<InterfaceLanguage, 14> &InterfaceLanguages()
{
    // Built once on first call, so the pointers FindInterfaceLanguage returns stay valid for the
    // rest of the program.
    static const std::array<InterfaceLanguage, 14> languages{{
        {"中文", "zh", "MEMOCHINESE", "zh_CN", "Noto Sans CJK SC"},
        {"Deutsch", "de", "MEMOGERMAN", "de", nullptr},
        {"English", "en", "MEMOENGLISH", nullptr, nullptr},
        {"Español", "es", "MEMOSPANISH", "es", nullptr},
        {"Français", "fr", "MEMOFRENCH", "fr", nullptr},
        {"Italiano", "it", "MEMOITALIAN", "it", nullptr},
        {"日本語", "ja", "MEMOJAPANESE", "ja", "Noto Sans CJK JP"},
        {"한국어", "ko", "MEMOKOREAN", "ko", "Noto Sans CJK KR"},
        {"Nederlands", "nl", "MEMODUTCH", "nl", nullptr},
        {"Polski", "pl", "MEMOPOLISH", "pl", nullptr},
        {"Português", "pt", "MEMOPORTUGUESE", "pt_BR", nullptr},
        {"Русский", "ru", "MEMORUSSIAN", "ru", nullptr},
        {"Türkçe", "tr", "MEMOTURKISH", "tr", nullptr},
        {"Українська", "uk", "MEMOUKRAINIAN", "uk", nullptr},
    }};
    return languages;
}

const InterfaceLanguage *FindInterfaceLanguage(const QString &code)
{
    // Linear, case-sensitive match on the code, so "DE" finds nothing and yields nullptr.
    for (const InterfaceLanguage &language : InterfaceLanguages())
        if (code == QLatin1String(language.code))
            return &language;
    return nullptr;
}

QString SystemLanguageCode(const QLocale &system)
{
    const QString name = system.name();
    if (name.size() < 2 || name == QLatin1String("C"))
        return QStringLiteral("en");
    // Only the language part is compared: "pt_BR" gives "pt", which is in the table; "sv_SE" gives
    // "sv", which is not, so "en" is returned.
    const QString code = name.left(2).toLower();
    return FindInterfaceLanguage(code) ? code : QStringLiteral("en");
}
