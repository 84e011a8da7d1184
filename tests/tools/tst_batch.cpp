// Batch mode in the real window, on files in a temporary folder.

#include "app/ui/Unit1.h"
#include "automation/BatchRun.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/U_BatchPanels.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// QImage keeps resolution in dots per metre, and 300 dots per inch divided by 0.0254 metres per
// inch is 11811.02, which rounds to 11811. Each written result is compared against this value.
constexpr int kDotsPerMetre300 = 11811;

// A small picture of one colour written under name in dir; its path.
QString WritePicture(const QDir &dir, const QString &name, QRgb colour)
{
    // The 64x48 size is what the tests later expect each result to keep.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    const QString ext = QFileInfo(name).suffix().toLower();
    // The format comes from the lower-cased suffix, so "TWO.JPG" still saves as JPEG. "bmp" gives
    // BMP, "png" gives PNG, and anything else gives JPEG. A failed save returns an empty string,
    // which callers catch with contains(QString()).
    if (!image.save(path, ext == QLatin1String("bmp") ? "BMP" : ext == QLatin1String("png") ? "PNG" : "JPEG"))
        return {};
    return path;
}

// Sepia selected, the files chosen, "Start batch" pressed.
std::unique_ptr<TForm1> StartBatch(const QStringList &files)
{
    auto form = MakeWindow();
    if (!form)
        return nullptr;
    form->SelectEffect(402);
    form->StartBatchModeWith(files);
    // The message panel shows the state before the run starts. If it is missing after
    // StartBatchModeWith, batch mode was not entered, so nullptr makes the caller's QVERIFY(form)
    // fail before any click.
    if (!form->BatchPanels || !form->BatchPanels->FBatchMsgPanel->isVisible())
        return nullptr;
    QTest::mouseClick(form->BatchPanels->FBatchStartBtn, Qt::LeftButton);
    return form;
}

bool WaitForBatchEnd(TForm1 &form)
{
    // This waits up to 60 s for the batch flag to clear. Only after that does it wait up to 20 s
    // for the document to go idle, because && short-circuits. Either timeout gives false.
    return QTest::qWaitFor([&] { return !form.BatchRunning(); }, 60000) && form.doc().waitUntilIdle(20000);
}

QStringList FolderEntries(const QDir &dir)
{
    // Hidden files are listed too, so a leftover temporary dot-file would break the exact
    // comparisons. The sort by name is case-sensitive.
    return dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

private slots:
    // Cancel and FCurrentEffectNumber are shared globals. Resetting them after each test stops a
    // cancel or a faked running effect from leaking into the next test.
    void cleanup()
    {
        Cancel.store(false);
        FCurrentEffectNumber.store(-1);
    }

    // Every file gets its "_DV" result beside it, named in lower case, ".bmp" as ".png", stamped 300 dpi.
    void eachFileGivesAStampedResultBesideIt()
    {
        QTemporaryDir temp;
        const QDir dir(temp.path());
        // The inputs are two JPEGs with differently cased names and one BMP, so both the renaming
        // of the extension and the change of format are exercised.
        const QStringList files{WritePicture(dir, QStringLiteral("one.jpg"), 0xFF4080C0), WritePicture(dir, QStringLiteral("TWO.JPG"), 0xFF20A040),
                                WritePicture(dir, QStringLiteral("scan.bmp"), 0xFFC08040)};
        QVERIFY(!files.contains(QString()));
        auto form = StartBatch(files);
        QVERIFY(form);
        QVERIFY(form->BatchPanels->FBatchOverlay->isVisible());
        QVERIFY(!form->BatchPanels->FBatchMsgPanel->isVisible());
        QCOMPARE(form->BatchPanels->FBatchLabel->text(), QStringLiteral("Processing image 1 of 3..."));
        // The screenshot is only saved for looking at later; nothing checks it.
        form->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-batch-overlay.png")));
        QVERIFY(WaitForBatchEnd(*form));

        QCOMPARE(form->Messages, QStringList{QStringLiteral("Batch complete: 3 of 3 images processed.")});
        QVERIFY(!form->BatchPanels->FBatchOverlay->isVisible());
        // Upper case sorts before lower case, so "TWO" comes before "one". The base name keeps its
        // case while the extension is lowered, so "TWO.JPG" gives "TWO_DV.jpg".
        QCOMPARE(FolderEntries(dir), (QStringList{QStringLiteral("TWO.JPG"), QStringLiteral("TWO_DV.jpg"), QStringLiteral("one.jpg"),
                                                  QStringLiteral("one_DV.jpg"), QStringLiteral("scan.bmp"), QStringLiteral("scan_DV.png")}));
        for (const QString &name : {QStringLiteral("one_DV.jpg"), QStringLiteral("TWO_DV.jpg"), QStringLiteral("scan_DV.png")}) {
            QImageReader reader(dir.filePath(name));
            const QImage written = reader.read();
            QVERIFY2(!written.isNull(), qPrintable(name));
            QCOMPARE(written.size(), QSize(64, 48));
            QCOMPARE(written.dotsPerMeterX(), kDotsPerMetre300);
        }
        // The document keeps the last result; each file added its opening and its result to the history.
        QCOMPARE(form->doc().FSourceFileName, files.last());
        // The expected count is 7: one entry present before the batch, plus two for each of the
        // three files.
        QCOMPARE(form->doc().FHistory.Count(), 1 + 2 * 3);
    }

    // The cancel lands while the first file is in progress. That file is still written, but the
    // summary counts it as 0 of 2, and the second file is never touched.
    void cancelDuringTheFirstFileStillWritesIt()
    {
        QTemporaryDir temp;
        const QDir dir(temp.path());
        const QStringList files{WritePicture(dir, QStringLiteral("a.png"), 0xFF4080C0), WritePicture(dir, QStringLiteral("b.png"), 0xFF20A040)};
        auto form = StartBatch(files);
        QVERIFY(form);
        // This confirms the run is still under way, so the click really cancels in the middle of a
        // run rather than after it.
        QVERIFY(form->BatchRunning());
        QTest::mouseClick(form->BatchPanels->FBatchCancelBtn, Qt::LeftButton);
        QVERIFY(WaitForBatchEnd(*form));
        QCOMPARE(form->Messages, QStringList{QStringLiteral("Batch complete: 0 of 2 images processed.")});
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("a_DV.png"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b_DV.png"))));
    }

    // A file that cannot be opened is named in a message and skipped: nothing is written under its name.
    void anUnreadableFileIsReportedAndSkipped()
    {
        QTemporaryDir temp;
        const QDir dir(temp.path());
        QFile broken(dir.filePath(QStringLiteral("broken.jpg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The file exists with a .jpg name, but its bytes are plain text, so opening it as a
        // picture fails.
        broken.write("not a picture at all");
        broken.close();
        const QStringList files{WritePicture(dir, QStringLiteral("a.jpg"), 0xFF4080C0), broken.fileName(),
                                WritePicture(dir, QStringLiteral("c.jpg"), 0xFF20A040)};
        auto form = StartBatch(files);
        QVERIFY(form);
        QVERIFY(WaitForBatchEnd(*form));
        // The error that names the broken file comes first and the summary second. The summary
        // counts only the two good files.
        QCOMPARE(form->Messages.size(), 2);
        QVERIFY(form->Messages[0].contains(broken.fileName()));
        QCOMPARE(form->Messages[1], QStringLiteral("Batch complete: 2 of 3 images processed."));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("a_DV.jpg"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("c_DV.jpg"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("broken_DV.jpg"))));
    }

    // An existing output is replaced by the complete new picture, and no temporary file is left behind.
    void anExistingOutputIsReplacedWhole()
    {
        QTemporaryDir temp;
        const QDir dir(temp.path());
        const QString input = WritePicture(dir, QStringLiteral("a.png"), 0xFF4080C0);
        // These junk bytes sit under the exact output name that the batch will produce.
        QFile old(dir.filePath(QStringLiteral("a_DV.png")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older, broken result");
        old.close();
        auto form = StartBatch({input});
        QVERIFY(form);
        QVERIFY(WaitForBatchEnd(*form));
        QCOMPARE(form->Messages, QStringList{QStringLiteral("Batch complete: 1 of 1 images processed.")});
        // If any of the old bytes remained, this read would give a null image and the size check
        // would fail.
        const QImage written(old.fileName());
        QCOMPARE(written.size(), QSize(64, 48));
        // Both images are converted to ARGB32 so their pixel values compare in one format. PNG is
        // lossless, so the written pixel must match the document's result exactly.
        const QImage result = form->doc().FSkImage.convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(written.convertToFormat(QImage::Format_ARGB32).pixel(10, 10), result.pixel(10, 10));
        // Hidden files are included, so exactly two entries show that no temporary file remained.
        QCOMPARE(FolderEntries(dir), (QStringList{QStringLiteral("a.png"), QStringLiteral("a_DV.png")}));
    }

    // Before the run the first file is open and the window usable; "Cancel batch" there starts nothing.
    void cancellingBeforeTheRunKeepsTheFirstFileOpen()
    {
        QTemporaryDir temp;
        const QDir dir(temp.path());
        const QStringList files{WritePicture(dir, QStringLiteral("a.png"), 0xFF4080C0), WritePicture(dir, QStringLiteral("b.png"), 0xFF20A040)};
        auto form = MakeWindow();
        QVERIFY(form);
        // MakeWindow is used directly instead of StartBatch, so the start button is never pressed.
        form->StartBatchModeWith(files);
        QCOMPARE(form->doc().FSourceFileName, files.first());
        QVERIFY(!form->BatchPanels->FBatchOverlay->isVisible());
        form->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-batch-message.png")));
        QTest::mouseClick(form->BatchPanels->FBatchCancelPreBtn, Qt::LeftButton);
        QVERIFY(!form->BatchPanels->FBatchMsgPanel->isVisible());
        // Cancelling before the run empties the batch's file list, so a later Start has nothing to
        // run and returns false.
        QVERIFY(form->FBatch->files().isEmpty());
        QVERIFY(!form->FBatch->Start());
        QVERIFY(!form->BatchRunning());
        QCOMPARE(form->doc().FSourceFileName, files.first());
    }

    // While a full effect run is under way, batch mode only asks the user to wait.
    void batchModeWaitsForARunningEffect()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        // A non-negative effect number makes the window treat an effect as running. Ctrl+B then
        // only posts the wait message, and the number is cleared straight after.
        FCurrentEffectNumber.store(402);
        QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
        FCurrentEffectNumber.store(-1);
        QCOMPARE(form->Messages, QStringList{QStringLiteral("Please wait for the current effect to finish.")});
        // BatchPanels stays null, which shows the batch panels were never created.
        QVERIFY(!form->BatchPanels);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
