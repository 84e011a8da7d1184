// Switching the interface language in the real window: every caption and hint is translated from its English
// text and given back exactly, the texts the code writes follow, and panels opened later are translated too.

#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "app/ui/Widgets.h"
#include "i18n/U_dictionary.h"
#include "resources/U_repository.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/ToolOverlay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Every caption and hint under root, by object and property, with the effect lists' items.
QMap<QString, QString> AllTexts(QObject *root)
{
    // Keys are object name plus property, so the snapshots taken in different languages can be
    // compared text by text; a key absent from a later map reads back as an empty string through
    // value().
    QMap<QString, QString> texts;
    // Objects without a name get "#0", "#1" and so on in findChildren order, so two snapshots line
    // up only if no objects are added, removed or reordered between them.
    int unnamed = 0;
    for (QObject *object : root->findChildren<QObject *>()) {
        const QString name = object->objectName().isEmpty() ? QStringLiteral("#%1").arg(unnamed++) : object->objectName();
        // Any object with a "text" property counts, buttons and labels alike; line edits are left
        // out, so what they hold never enters the comparison.
        if (object->metaObject()->indexOfProperty("text") >= 0 && !object->inherits("QLineEdit"))
            texts.insert(name + QStringLiteral(".text"), object->property("text").toString());
        // Every widget contributes a hint entry even when it is empty, so a hint that appears or
        // vanishes after a switch shows as a difference.
        if (auto *widget = qobject_cast<QWidget *>(object))
            texts.insert(name + QStringLiteral(".toolTip"), widget->toolTip());
        // List rows are not objects of their own, so each is keyed by its list's name and row
        // index, for example "List.item0".
        if (auto *list = qobject_cast<QListWidget *>(object))
            for (int i = 0; i < list->count(); ++i)
                texts.insert(name + QStringLiteral(".item%1").arg(i), list->item(i)->text());
    }
    return texts;
}

// A uniform opaque mid-grey picture, used only as the image the combine panel is opened with.
QImage Flat(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF808080);
    return image;
}

} // namespace

class TestLanguages : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test, passed or failed, so no loaded table or non-English language carries
    // into the next test.
    void cleanup()
    {
        ClearTranslations();
        SetCurrentLanguage(QStringLiteral("en"));
    }

    void frenchThenGermanThenEnglishGivesEveryTextBack()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        // Waits up to 20 s for the document's pending work before the English snapshot is taken.
        QVERIFY(form->doc().waitUntilIdle(20000));
        // The combine panel is opened before the snapshot, so its texts must also survive the
        // round trip.
        form->HistoryUi->ShowCombineImagesFrame(Flat(64, 64));
        QWidget *panel = form->HistoryUi->overlay()->panel();
        QVERIFY(panel);
        const QMap<QString, QString> english = AllTexts(form.get());

        form->SwitchLanguage(QStringLiteral("fr"));
        QCOMPARE(form->Button1->text(), QStringLiteral("Appliquer l'effet"));
        QCOMPARE(form->ListBoxes[3]->item(0)->text(), QStringLiteral("\u25B6 Aquarelle"));
        QCOMPARE(form->ParamLabels[1]->text(), QStringLiteral("itérations"));
        QCOMPARE(form->SpeedButtons[1]->toolTip(), QStringLiteral("Ouvrir une image"));
        // The panel opened while English was on, so it is translated here before the French
        // snapshot is taken.
        TranslateComponents(panel); // a panel shown now is translated when it opens
        const QMap<QString, QString> french = AllTexts(form.get());
        // This only proves that at least one text changed; the exact French checks are the four
        // above.
        QVERIFY(french != english);

        form->SwitchLanguage(QStringLiteral("de"));
        QCOMPARE(form->Button1->text(), QStringLiteral("Effekt anwenden"));
        // Going back to English from German, not from French, checks that the English originals
        // survive two translations in a row.
        form->SwitchLanguage(QStringLiteral("en"));
        const QMap<QString, QString> back = AllTexts(form.get());
        // Only keys from the English snapshot are checked; the failure message names the key, then
        // the restored text and the expected one.
        for (auto it = english.cbegin(); it != english.cend(); ++it)
            QVERIFY2(back.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(": ") + back.value(it.key()) + QStringLiteral(" != ") + it.value()));
        form->HistoryUi->overlay()->CloseOverlay();
    }

    void aHintWrittenByTheCodeFollowsTheNextSwitch()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        form->SwitchLanguage(QStringLiteral("fr"));
        // With French on, the toggle writes button 24's hint through Translate, so the French text
        // must appear at once.
        form->SplitViewToggle(); // writes the button's hint through Translate while French is on
        QCOMPARE(form->SpeedButtons[24]->toolTip(), QStringLiteral("Vue partagée désactivée"));
        form->SpeedButtons[23]->setToolTip(QStringLiteral("Split view on")); // an English hint written by code
        // Both hints must now turn German: the one written in French through Translate, and the
        // English one written directly.
        form->SwitchLanguage(QStringLiteral("de"));
        QCOMPARE(form->SpeedButtons[24]->toolTip(), QStringLiteral("Geteilte Ansicht aus"));
        QCOMPARE(form->SpeedButtons[23]->toolTip(), QStringLiteral("Geteilte Ansicht ein"));
        form->SwitchLanguage(QStringLiteral("en"));
        QCOMPARE(form->SpeedButtons[24]->toolTip(), QStringLiteral("Split view off"));
        QCOMPARE(form->SpeedButtons[23]->toolTip(), QStringLiteral("Split view on"));
        // Waits for the document to go idle before the window is torn down.
        QVERIFY(form->doc().waitUntilIdle(20000));
    }

    void theMenusPopupSwitchesAndAnUnknownCodeStaysEnglish()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        // Ctrl+L opens the menu with the language popup already showing.
        QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(form->MenuContainer->isVisible());
        QVERIFY(form->FLanguagePopup && form->FLanguagePopup->isVisible());
        // The Japanese entry is found by its object name, and its caption is written in Japanese
        // rather than translated.
        auto *japanese = form->FLanguagePopup->findChild<TClickLabel *>(QStringLiteral("LangOption6"));
        QVERIFY(japanese);
        QCOMPARE(japanese->text(), QStringLiteral("日本語"));
        QTest::mouseClick(japanese, Qt::LeftButton);
        QCOMPARE(GetCurrentLanguage(), QStringLiteral("ja"));
        QCOMPARE(form->Button1->text(), QStringLiteral("効果を適用"));
        // Picking a language also closes the menu, and the application font changes to a family
        // for Japanese script.
        QVERIFY(!form->MenuContainer->isVisible());
        QCOMPARE(QApplication::font().families().value(0), QStringLiteral("Noto Sans CJK JP"));

        // A code with no table leaves every text in English and returns the font to the default
        // family.
        form->SwitchLanguage(QStringLiteral("sv"));
        QCOMPARE(form->Button1->text(), QStringLiteral("Apply effect"));
        QCOMPARE(QApplication::font().families().value(0), QStringLiteral("Inter"));
    }

    void aToolPanelIsTranslatedWhenTheOverlayShowsIt()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        form->SwitchLanguage(QStringLiteral("de"));
        // The panel is created after German is on, with an English caption, and must be translated
        // by the overlay itself.
        auto *panel = new QWidget;
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), panel); // written in English by its panel
        form->HistoryUi->overlay()->ShowOverlayFrame(panel);
        QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
        form->HistoryUi->overlay()->CloseOverlay();
        // Delivers pending deferred deletions, so whatever CloseOverlay scheduled for deletion is
        // destroyed before the next switch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form->SwitchLanguage(QStringLiteral("en")); // the destroyed panel is no longer among the service's texts
        // The switch must still restore the window's own texts.
        QCOMPARE(form->Button1->text(), QStringLiteral("Apply effect"));
    }

    // Works on a free-standing label and child, with the tables loaded by hand, to test the
    // service without a window.
    void componentsAreTranslatedFromEnglishAndRestoredToTheNewestEnglish()
    {
        QLabel label(QStringLiteral("Apply effect"));
        label.setToolTip(QStringLiteral("Split view on"));
        // A text that is no key in the English table must pass through translation and restoring
        // unchanged.
        auto *user = new QLabel(QStringLiteral("Holiday 2026"), &label); // not a key: stays
        LoadTranslations(LanguageTable(QStringLiteral("MEMOENGLISH")), LanguageTable(QStringLiteral("MEMOFRENCH")));
        SetCurrentLanguage(QStringLiteral("fr"));
        TranslateComponents(&label);
        QCOMPARE(label.text(), QStringLiteral("Appliquer l'effet"));
        QCOMPARE(label.toolTip(), QStringLiteral("Vue partagée activée"));
        QCOMPARE(user->text(), QStringLiteral("Holiday 2026"));

        // The code writes new texts while French is on: one in English, one through Translate.
        label.setToolTip(QStringLiteral("Split view off"));
        user->setText(Translate(QStringLiteral("Cancel batch")));
        // Restoring gives back the newest English: the hint set in English while French was on
        // wins over the first one, and the child's French text from Translate maps back to its
        // English key.
        RestoreOriginalTexts(&label);
        QCOMPARE(label.text(), QStringLiteral("Apply effect"));
        QCOMPARE(label.toolTip(), QStringLiteral("Split view off"));
        QCOMPARE(user->text(), QStringLiteral("Cancel batch"));

        // Once the recorded originals are dropped, a fresh translate and restore must still end in
        // English.
        ForgetComponents(&label);
        TranslateComponents(&label);
        RestoreOriginalTexts(&label);
        QCOMPARE(label.text(), QStringLiteral("Apply effect"));
    }
};

QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
