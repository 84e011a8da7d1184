// The fourteen interface languages: the tables' shape, the dictionary and the system's language.

#include "i18n/InterfaceLanguages.h"
#include "i18n/U_dictionary.h"
#include "resources/U_repository.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Line 192 of each table, as the program's texts give it.
const std::map<QString, QString> kProcessingLine = {
    {"zh", "正在处理第 %d 张图像，共 %d 张..."}, {"de", "Bild %d von %d wird verarbeitet..."},
    {"es", "Procesando imagen %d de %d..."},     {"fr", "Traitement de l'image %d sur %d..."},
    {"it", "Elaborazione immagine %d di %d..."}, {"ja", "画像 %d / %d を処理中..."},
    {"ko", "이미지 %d/%d 처리 중..."},           {"nl", "Afbeelding %d van %d verwerken..."},
    {"pl", "Przetwarzanie obrazu %d z %d..."},   {"pt", "Processando imagem %d de %d..."},
    {"ru", "Обработка изображения %d из %d..."}, {"tr", "%d / %d resim işleniyor..."},
    {"uk", "Обробка зображення %d з %d..."},
};

// Counts only plain spaces (not tabs) from the start, so an all-space string gives its full length
// and an empty one gives 0; a translation must keep exactly the key's leading padding.
qsizetype LeadingSpaces(const QString &s)
{
    qsizetype n = 0;
    while (n < s.size() && s[n] == QLatin1Char(' '))
        ++n;
    return n;
}

// Walks back from the end while the character is a space, so for "a  " it gives 2, and for an
// all-space string it gives the same full length as LeadingSpaces.
qsizetype TrailingSpaces(const QString &s)
{
    qsizetype n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == QLatin1Char(' '))
        ++n;
    return n;
}

// Collects every %d and %s in the order they appear, so "%d of %d" gives {"%d", "%d"}; since lists
// are compared whole, a translation must keep the count and the order.
QStringList Placeholders(const QString &s)
{
    QStringList found;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("%[ds]")).globalMatch(s))
        found << m.captured();
    return found;
}

// Loaded translations and the current language are global, so TearDown clears the table and
// returns to "en"; without it a test using Use would leave later tests translated.
class Languages : public ::testing::Test {
protected:
    void TearDown() override
    {
        ClearTranslations();
        SetCurrentLanguage(QStringLiteral("en"));
    }
    // Pairs the MEMOENGLISH key table line by line with the language's own table, then switches
    // the language. A failed ASSERT here returns only from Use, not from the calling test.
    void Use(const char *code)
    {
        const InterfaceLanguage *language = FindInterfaceLanguage(QString::fromLatin1(code));
        ASSERT_TRUE(language);
        LoadTranslations(LanguageTable(QStringLiteral("MEMOENGLISH")), LanguageTable(QString::fromLatin1(language->memo)));
        SetCurrentLanguage(QString::fromLatin1(code));
    }
};

} // namespace

TEST_F(Languages, EveryTableMatchesTheKeysLineForLine)
{
    const QStringList keys = LanguageTable(QStringLiteral("MEMOENGLISH"));
    // Every table has 196 lines; key 152 is pinned because the Translate test below relies on it.
    ASSERT_EQ(keys.size(), 196);
    EXPECT_EQ(keys[152], QStringLiteral("Failed to load image: "));
    int tables = 0;
    // English is the key table itself, so it is skipped and only the other languages are counted.
    for (const InterfaceLanguage &language : InterfaceLanguages()) {
        const QString code = QString::fromLatin1(language.code);
        if (code == QLatin1String("en"))
            continue;
        ++tables;
        // Both traces name the language and the line index in any failure message.
        SCOPED_TRACE(code.toStdString());
        const QStringList lines = LanguageTable(QString::fromLatin1(language.memo));
        ASSERT_EQ(lines.size(), 196);
        for (int k = 0; k < 196; ++k) {
            SCOPED_TRACE(k);
            const QString &key = keys[k], &line = lines[k];
            EXPECT_FALSE(line.trimmed().isEmpty());
            EXPECT_EQ(LeadingSpaces(line), LeadingSpaces(key));
            EXPECT_EQ(TrailingSpaces(line), TrailingSpaces(key));
            EXPECT_EQ(line.contains(QLatin1String("&&")), key.contains(QLatin1String("&&")));
            EXPECT_EQ(Placeholders(line), Placeholders(key));
            // Quotes are counted only when the key has some, so an added quote in a line whose key
            // has none is not caught here.
            if (key.contains(QLatin1Char('"')))
                EXPECT_EQ(line.count(QLatin1Char('"')), key.count(QLatin1Char('"')));
        }
        // at() throws if a language has no entry in kProcessingLine, so every non-English code
        // needs one.
        EXPECT_EQ(lines[192], kProcessingLine.at(code));
    }
    // 13 translated tables plus English make the fourteen languages.
    EXPECT_EQ(tables, 13);
}

// Lookup is an exact, case-sensitive match: dropping the key's trailing space or changing case
// returns the text unchanged, and under "en" even a known key comes back as itself although the
// French table stays loaded.
TEST_F(Languages, TranslateMatchesExactlyAndOnlyOutsideEnglish)
{
    Use("fr");
    EXPECT_EQ(Translate(QStringLiteral("Failed to load image: ")), QStringLiteral("Impossible de charger l'image : "));
    EXPECT_EQ(Translate(QStringLiteral("Failed to load image:")), QStringLiteral("Failed to load image:"));
    EXPECT_EQ(Translate(QStringLiteral("apply effect")), QStringLiteral("apply effect")); // case counts
    EXPECT_EQ(Translate(QStringLiteral("Not a key")), QStringLiteral("Not a key"));
    SetCurrentLanguage(QStringLiteral("en"));
    EXPECT_EQ(Translate(QStringLiteral("Failed to load image: ")), QStringLiteral("Failed to load image: "));
}

TEST_F(Languages, LoadTranslationsSkipsEmptyLinesAndTakesTheLaterOfARepeatedKey)
{
    // Pairing by index: A→1, B→"" (skipped, empty value), ""→3 (skipped, empty key), A→4 replaces
    // 1, and C at index 4 has no value line.
    LoadTranslations({"A", "B", "", "A", "C"}, {"1", "", "3", "4"});
    // "xx" is not a listed language, yet lookups still run because only "en" turns translation
    // off.
    SetCurrentLanguage(QStringLiteral("xx"));
    EXPECT_EQ(Translate(QStringLiteral("A")), QStringLiteral("4"));
    EXPECT_EQ(Translate(QStringLiteral("B")), QStringLiteral("B"));
    EXPECT_EQ(Translate(QStringLiteral("C")), QStringLiteral("C")); // beyond the shorter table
}

TEST_F(Languages, SystemLanguagePicksOneOfTheFourteenOrEnglish)
{
    // Only the language part of the locale counts, so pt_BR gives pt and zh_TW gives zh; a
    // language outside the fourteen, and the "C" locale, fall back to "en".
    const std::pair<const char *, const char *> cases[] = {
        {"fr_FR", "fr"}, {"sv_SE", "en"}, {"pt_BR", "pt"}, {"zh_TW", "zh"}, {"uk_UA", "uk"}, {"C", "en"}, {"de", "de"}};
    for (const auto &[locale, code] : cases)
        EXPECT_EQ(SystemLanguageCode(QLocale(QString::fromLatin1(locale))), QString::fromLatin1(code)) << locale;
}
