// The interface language: the system's at start-up, the language pop-up of the main menu, and the switch that
// retranslates the window, the about window and the texts the code writes itself.

#include "app/ui/Unit1.h"

#include "app/ui/Form2.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Widgets.h"
#include "engine/EffectCatalog.h"
#include "i18n/InterfaceLanguages.h"
#include "i18n/U_dictionary.h"
#include "resources/U_repository.h"
#include "tools/GalleryStrip.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTranslator>

void TForm1::DetectAndSetSystemLanguage(const QLocale &system)
{
    SwitchLanguage(SystemLanguageCode(system));
}

void TForm1::LanguageMIClick()
{
    // The pop-up is built once, on the first click; later clicks only move it and toggle its
    // visibility.
    if (!FLanguagePopup) {
        FLanguagePopup = new QFrame(MenuContainer->parentWidget());
        FLanguagePopup->setObjectName(QStringLiteral("FLanguagePopup"));
        FLanguagePopup->resize(160, 365);
        auto *shadow = new QGraphicsDropShadowEffect(FLanguagePopup);
        shadow->setOffset(3, 3);
        shadow->setBlurRadius(10);
        shadow->setColor(QColor(0, 0, 0, 128));
        FLanguagePopup->setGraphicsEffect(shadow);
        // One entry is made per interface language, 25 px apart starting at y = 5; the fourth
        // entry (index 3), for example, sits at y = 80. Both the "tag" property and the captured
        // index hold the language's position in InterfaceLanguages.
        for (int index = 0; index < int(InterfaceLanguages().size()); ++index) {
            auto *option = new TClickLabel(QString::fromUtf8(InterfaceLanguages()[size_t(index)].nativeName), FLanguagePopup);
            option->setObjectName(QStringLiteral("LangOption%1").arg(index));
            option->setProperty("role", QStringLiteral("menuentry"));
            option->setProperty("tag", index);
            option->setGeometry(15, index * 25 + 5, 130, 22);
            option->setCursor(Qt::PointingHandCursor);
            connect(option, &TClickLabel::clicked, this, [this, index] { LangOptionClick(index); });
        }
        // Events reaching the pop-up also pass through this window's eventFilter.
        FLanguagePopup->installEventFilter(this);
        FLanguagePopup->hide();
    }
    // Beside the "Language" entry, level with it.
    if (auto *entry = MenuContainer->findChild<QWidget *>(QStringLiteral("LanguageMI"))) {
        const QPoint at = entry->mapTo(MenuContainer->parentWidget(), QPoint(0, 0));
        FLanguagePopup->move(MenuContainer->geometry().right() + 5, at.y());
    }
    FLanguagePopup->setVisible(!FLanguagePopup->isVisible());
    FLanguagePopup->raise();
}

void TForm1::LangOptionClick(int index)
{
    // An index outside the list switches nothing, but the pop-up and the menu still close.
    if (index >= 0 && index < int(InterfaceLanguages().size()))
        SwitchLanguage(QString::fromLatin1(InterfaceLanguages()[size_t(index)].code));
    if (FLanguagePopup)
        FLanguagePopup->hide();
    MenuContainer->hide();
}

void TForm1::SwitchLanguage(const QString &ALang)
{
    // The widget texts are first restored from their originals, so that TranslateComponents
    // translates from those and never from another language's text. This step is skipped when the
    // current language is English.
    if (GetCurrentLanguage() != QLatin1String("en")) {
        RestoreOriginalTexts(this);
        if (m_about)
            RestoreOriginalTexts(m_about);
    }
    ClearTranslations();
    // The new code is stored even when FindInterfaceLanguage does not know it; such a code then
    // loads no table, and no Qt catalogue or CJK family is set.
    SetCurrentLanguage(ALang);
    const InterfaceLanguage *language = FindInterfaceLanguage(ALang);
    if (language && ALang != QLatin1String("en")) {
        const QStringList lines = LanguageTable(QString::fromLatin1(language->memo));
        // An empty table for the language leaves the restored texts untranslated.
        if (!lines.isEmpty()) {
            // The English table and the language's table are loaded together, presumably pairing
            // line for line.
            LoadTranslations(LanguageTable(QStringLiteral("MEMOENGLISH")), lines);
            TranslateComponents(this);
            if (m_about)
                TranslateComponents(m_about);
        }
    }

    // Qt's own dialogs (file, colour, print) in the same language, where Qt has a catalogue for it.
    if (m_qtTranslator) {
        // The previous Qt translator is removed and deleted on each switch, so at most one of them
        // is installed.
        QCoreApplication::removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
        m_qtTranslator = nullptr;
    }
    if (language && language->qtCatalogue) {
        auto *translator = new QTranslator(this);
        if (translator->load(QStringLiteral("qtbase_") + QLatin1String(language->qtCatalogue),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
            m_qtTranslator = translator;
        } else {
            // A catalogue that fails to load is discarded, and Qt's dialogs keep their built-in
            // texts.
            delete translator;
        }
    }

    // Chinese, Japanese and Korean with their own Noto Sans CJK family first, so that shared Han characters take
    // the shapes of the language shown; the interface font otherwise.
    QFont font = QApplication::font();
    // With a CJK family the list becomes {that family, "Inter"}; otherwise it is just {"Inter"}.
    QStringList families{QStringLiteral("Inter")};
    if (language && language->cjkFamily)
        families.prepend(QString::fromUtf8(language->cjkFamily));
    // The application font is set only when the list changes, because setting it sends a font
    // change to every widget.
    if (font.families() != families) {
        font.setFamilies(families);
        QApplication::setFont(font);
    }

    // Runs for every language, English included, since these texts are not restored by the steps
    // above.
    retranslateCodeTexts();
}

// The texts the code writes itself, in every language (English included).
void TForm1::retranslateCodeTexts()
{
    updateListMarkers();
    if (HistoryUi && HistoryUi->strip())
        HistoryUi->strip()->retranslate();
    // The scaling combo box is rewritten only when it already holds at least three entries.
    if (auto *scaling = findChild<QComboBox *>(QStringLiteral("cbScaleMode")); scaling && scaling->count() > 2) {
        scaling->setItemText(0, Translate(QStringLiteral("Best Fit")));
        scaling->setItemText(1, Translate(QStringLiteral("Stretch to Fill")));
        scaling->setItemText(2, Translate(QStringLiteral("Original Size")));
    }
    // For example, effect 315 gives 315 / 100 = 3 and 315 % 100 = 15, so its five parameter labels
    // are retranslated. Effect 1005 gives 10, which exceeds 9, so its labels are left alone.
    if (SelectedEffectNumber > 0 && SelectedEffectNumber / 100 <= 9 && SelectedEffectNumber % 100 < 20)
        if (const TParameters *record = FindParams(m_doc->Params, SelectedEffectNumber))
            for (int n = 1; n <= 5; ++n)
                ParamLabels[size_t(n)]->setText(Translate(record->Name(n)));
    // Every line edit named "TextToolEdit" gets the placeholder, not just the first one found.
    for (auto *edit : findChildren<QLineEdit *>(QStringLiteral("TextToolEdit")))
        edit->setPlaceholderText(Translate(QStringLiteral("Enter your text here")));
}
