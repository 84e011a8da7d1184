// The print window in the real window: opening and closing, its choices, and a print into a PDF file.

#include "app/ui/Unit1.h"
#include "app/ui/Widgets.h"
#include "engine/EffectDriver.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/U_PrintWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

class TestPrint : public QObject {
    Q_OBJECT

private slots:
    // Resets the shared effect number to -1 after every test, so a busy marker stored by one test
    // cannot make the print command refuse in the next.
    void cleanup() { FCurrentEffectNumber.store(-1); }

    // Checks two refusals in turn. With no picture, Ctrl+P leaves PrintWindow null. With a picture
    // loaded but an effect number stored, the speed button also leaves it null.
    void printCommandNeedsAPictureAndAnIdleEngine()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!form->PrintWindow);
        QVERIFY(form->LoadLargeImage(TestPicture()));
        // Storing an effect number makes the engine count as busy while a picture is present, so
        // this second refusal has a different cause from the first.
        FCurrentEffectNumber.store(402);
        QTest::mouseClick(form->SpeedButtons[7], Qt::LeftButton);
        QVERIFY(!form->PrintWindow);
    }

    void windowOpensClosesAndFollowsItsChoices()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QTest::mouseClick(form->SpeedButtons[7], Qt::LeftButton);
        TPrintWindow *print = form->PrintWindow;
        QVERIFY(print && print->isVisible());
        QCOMPARE(print->size(), QSize(480, 400));
        QCOMPARE(print->cbScaleMode->count(), 3);
        QCOMPARE(print->cbScaleMode->currentText(), QStringLiteral("Best Fit"));
        QVERIFY(print->cbPrinters->count() >= 1); // the PDF entry at least
        // Only the third scale mode, index 2, enables the image DPI box. Switching to index 1
        // disables it again, so the check runs in both directions.
        QVERIFY(!print->nbImageDPI->isEnabled());
        print->cbScaleMode->setCurrentIndex(2);
        QVERIFY(print->nbImageDPI->isEnabled());
        print->cbScaleMode->setCurrentIndex(1);
        QVERIFY(!print->nbImageDPI->isEnabled());

        print->cbPrinters->setCurrentIndex(print->cbPrinters->count() - 1); // PDF: an A4 page
        QVERIFY(print->pdfChosen());
        // A4 in portrait is 210 by 297 mm. Checking the orientation switch swaps the two, which
        // shows that pageSizeMm follows swOrientation.
        QCOMPARE(print->pageSizeMm().toSize(), QSize(210, 297));
        print->swOrientation->setChecked(true);
        QCOMPARE(print->pageSizeMm().toSize(), QSize(297, 210));
        // Saves a screenshot to the temp folder to be looked at by eye; nothing asserts on it.
        print->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-print-window.png")));

        // Ctrl+P while the window is open toggles it shut.
        QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!print->isVisible());
    }

    void printsIntoAPdfFile()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QTest::mouseClick(form->SpeedButtons[7], Qt::LeftButton);
        TPrintWindow *print = form->PrintWindow;
        QVERIFY(print);
        QTemporaryDir temp;
        const QString pdf = QDir(temp.path()).filePath(QStringLiteral("print.pdf"));
        // Replaces the file question with a lambda that returns the temporary path, so the print
        // runs headless. The lambda captures pdf by reference, and pdf lives until the test ends.
        print->AskPdfFileName = [&] { return pdf; };
        print->cbPrinters->setCurrentIndex(print->cbPrinters->count() - 1);
        QTest::mouseClick(print->bnPrint, Qt::LeftButton);
        QVERIFY(!print->isVisible());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PDF file begins with the five bytes %PDF-.
        QVERIFY(file.read(5) == "%PDF-");
        QVERIFY(file.size() > 10000); // the picture is in it
        // An empty Messages list means the print reported no error.
        QVERIFY(form->Messages.isEmpty());
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
