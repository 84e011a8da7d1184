// "Add a frame" in the real window, driven headless: the frame selector's thumbnails and remembered choice,
// Cancel and Escape, "Apply frame" and "Apply brushstrokes frame" as one history step each, custom frames, and
// the panel's texts in another language.

#include "app/ui/FinishingToolsUi.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/U_FrameSelector.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Runs the handler behind the "Add a frame" tool row, then returns the panel it opened. The tests
// read a null result as a refusal, which is what happens while FCurrentEffectNumber holds an
// effect number rather than -1.
TFrame3 *OpenSelector(TForm1 &form)
{
    form.ToolsUi->Label21Click();
    return form.ToolsUi->frameSelector();
}

// Finds the thumbnail by its shown name rather than by index, so that the tests do not depend on
// the order of the built-in frames.
void ClickThumbnail(TFrame3 *panel, const QString &name)
{
    for (int i = 0; i < panel->thumbnailCount(); ++i)
        if (panel->thumbnailName(i) == name) {
            QTest::mouseClick(panel->thumbnail(i), Qt::LeftButton);
            return;
        }
    // QFAIL records the failure and returns from this helper only; the test that called it carries
    // on after the call.
    QFAIL(qPrintable(QStringLiteral("no thumbnail named ") + name));
}

// Gives the box focus and selects its whole text, so the typed keys replace the old value instead
// of being added to it. keyClicks sends a press and a release for each character, and the key
// release is what starts the panel's preview timer.
void SetBox(QDoubleSpinBox *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

bool WaitClosed(TForm1 &form)
{
    // Polls for up to 5 s, because the overlay may close only after the event loop has turned, not
    // inside the click or key handler.
    return QTest::qWaitFor([&] { return !form.HistoryUi->overlayShowing(); }, 5000);
}

// Returns null when the window or the test picture fails, so callers only need QVERIFY(form). The
// 20 s idle wait lets loading finish before the test touches the document.
std::unique_ptr<TForm1> WindowWithPicture()
{
    auto form = MakeWindow();
    if (!form || !form->LoadLargeImage(TestPicture()))
        return nullptr;
    form->doc().waitUntilIdle(20000);
    return form;
}

} // namespace

class TestFrameSelector : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. It resets the shared Cancel flag and the running-effect
    // number, so a test that stops half way cannot make later tests refuse their tools.
    void cleanup()
    {
        Cancel.store(false);
        FCurrentEffectNumber.store(-1);
    }

    void cancelRemembersTheChoiceAndTheNextOpeningShowsIt()
    {
        auto form = WindowWithPicture();
        QVERIFY(form);
        FCurrentEffectNumber = 402;
        // 402 stands in for any running effect; only a value other than -1 matters here.
        QVERIFY(!OpenSelector(*form)); // refused while an effect runs
        FCurrentEffectNumber = -1;
        TFrame3 *panel = OpenSelector(*form);
        QVERIFY(panel);
        // Checks the defaults on first opening: 7 built-in frames, "1" selected, a margin of 150,
        // an opaque white margin colour, and focus on the Apply button.
        QCOMPARE(panel->thumbnailCount(), 7);
        QCOMPARE(panel->thumbnailName(panel->selectedIndex()), QStringLiteral("1"));
        QCOMPARE(panel->NumberBox1->value(), 150.0);
        QCOMPARE(panel->marginColor(), QRgb(0xFFFFFFFF));
        QVERIFY(panel->Button1->hasFocus());
        // QImage::cacheKey stays the same only while the same unmodified image data is kept, so a
        // later match proves the document image was never replaced.
        const QImage before = form->doc().FSkImage;
        const int entries = form->doc().FHistory.Count();

        ClickThumbnail(panel, QStringLiteral("5"));
        SetBox(panel->NumberBox1, QStringLiteral("60"));
        QVERIFY(panel->previewTimer()->isActive()); // a key released in the box redraws half a second later
        // The colour box drops down its colours on a click; a pick becomes the margin colour.
        QTest::mouseClick(panel->ComboColorBox1, Qt::LeftButton);
        QVERIFY(panel->ComboColorBox1->droppedDown());
        const QList<QToolButton *> swatches = panel->ComboColorBox1->findChildren<QToolButton *>();
        QVERIFY(swatches.size() > 8);
        // The ninth swatch is picked; the test expects exactly its colour value as the margin
        // colour, and the list to close again.
        QTest::mouseClick(swatches[8], Qt::LeftButton);
        QCOMPARE(panel->marginColor(), QRgb(0xFF8B4513));
        QVERIFY(!panel->ComboColorBox1->droppedDown());
        // The preview: the margin colour inside the frame's window, grey for the picture within the margin.
        QTest::qWait(30);
        const QImage preview = panel->previewBox()->grab().toImage();
        const QRectF a = panel->apertureRect();
        // The aperture is given as fractions of the frame, and the preview is read as 200 pixels
        // across. For example, top 0.2 and bottom 0.8 give cy = 100, the middle of the window.
        const int cy = int(200 * (a.top() + a.bottom()) / 2);
        // Two pixels inside the aperture's left edge fall in the margin, so they show the margin
        // colour; the centre column (100) falls on the grey that stands in for the picture.
        QCOMPARE(preview.pixel(int(200 * a.left()) + 2, cy), QRgb(0xFF8B4513));
        QCOMPARE(preview.pixel(100, cy), QRgb(0xFF808080));
        // The screenshot is saved for a person to look at; nothing asserts on it.
        panel->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-frame-selector.png")));
        // The window is activated first so that the box really holds keyboard focus when Escape
        // arrives.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        panel->NumberBox1->setFocus();
        QTest::keyClick(panel->NumberBox1, Qt::Key_Escape);
        QVERIFY(WaitClosed(*form));
        QCOMPARE(form->doc().FSkImage.cacheKey(), before.cacheKey());
        QCOMPARE(form->doc().FHistory.Count(), entries);

        // Reopening after Escape must show the choices made before cancelling, so the panel
        // remembers them even when nothing is applied.
        panel = OpenSelector(*form);
        QVERIFY(panel);
        QCOMPARE(panel->thumbnailName(panel->selectedIndex()), QStringLiteral("5"));
        QCOMPARE(panel->NumberBox1->value(), 60.0);
        QCOMPARE(panel->marginColor(), QRgb(0xFF8B4513));
        // Closes the panel without applying, leaving the document as it was.
        QTest::mouseClick(panel->Button2, Qt::LeftButton);
        QVERIFY(WaitClosed(*form));
    }

    void applyFrameAndBrushstrokesFrameAreOneHistoryStepEach()
    {
        auto form = WindowWithPicture();
        QVERIFY(form);
        Document &doc = form->doc();
        const QSize size = doc.FSkImage.size();
        const int entries = doc.FHistory.Count();

        TFrame3 *panel = OpenSelector(*form);
        QVERIFY(panel);
        ClickThumbnail(panel, QStringLiteral("3"));
        const QImage frame = panel->selectedBitmap();
        SetBox(panel->NumberBox1, QStringLiteral("20"));
        // Return in the margin box applies the frame just like the Apply button.
        QTest::keyClick(panel->NumberBox1, Qt::Key_Return);
        QVERIFY(WaitClosed(*form));
        QVERIFY(doc.waitUntilIdle(20000));
        // A 20 margin on each side alone adds 40, and the frame's own border makes the result
        // wider still, hence the strict inequality.
        QVERIFY(doc.FSkImage.width() > size.width() + 40);
        QCOMPARE(doc.FSkSourceImage.size(), doc.FSkImage.size());
        QCOMPARE(doc.FHistory.Count(), entries + 1);
        // The repository keeps the bitmap of the last frame applied; the equal cacheKey shows it
        // is the very image the panel selected.
        QCOMPARE(doc.Repository.frame().cacheKey(), frame.cacheKey()); // the frame applied last
        form->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-frame-applied.png")));

        const QSize framed = doc.FSkImage.size();
        panel = OpenSelector(*form);
        QVERIFY(panel);
        QCOMPARE(panel->NumberBox1->value(), 20.0); // Apply remembered it too
        SetBox(panel->NumberBox1, QStringLiteral("30"));
        QTest::mouseClick(panel->BtnApplyBrushstrokeFrame, Qt::LeftButton);
        QVERIFY(WaitClosed(*form));
        QVERIFY(doc.waitUntilIdle(60000));
        // A brushstrokes frame of 30 adds 30 on every side: 2 × 30 = 60 in each direction, added
        // to the already framed size.
        QCOMPARE(doc.FSkImage.size(), framed + QSize(60, 60));
        QCOMPARE(doc.FSkSourceImage.size(), framed + QSize(60, 60));
        QCOMPARE(doc.FHistory.Count(), entries + 2);
        // After the run the effect number is back at -1, so the tools accept clicks again.
        QCOMPARE(FCurrentEffectNumber.load(), -1);

        // One undo removes only the brushstrokes step and leaves the first frame in place.
        form->Undo();
        QCOMPARE(doc.FSkImage.size(), framed);
    }

    void escapeStopsTheBrushstrokesFrameWithTheDocumentUnchanged()
    {
        // A picture large enough that the run is still painting when the panel has closed.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // 2400 × 1800 pixels of gradient keep the brushstroke run busy long enough for Escape to
        // land while it is still painting.
        QImage large(2400, 1800, kPixelFormat);
        for (int y = 0; y < large.height(); ++y)
            for (int x = 0; x < large.width(); ++x)
                large.setPixel(x, y, qRgb(x / 10, y / 8, (x + y) / 20));
        const QString path = dir.filePath(QStringLiteral("large.png"));
        QVERIFY(large.save(path));
        auto form = MakeWindow();
        QVERIFY(form && form->LoadLargeImage(path));
        Document &doc = form->doc();
        QVERIFY(doc.waitUntilIdle(20000));
        const QImage before = doc.FSkImage;
        const int entries = doc.FHistory.Count();
        TFrame3 *panel = OpenSelector(*form);
        QVERIFY(panel);
        QTest::mouseClick(panel->BtnApplyBrushstrokeFrame, Qt::LeftButton);
        // The click marks effect 900 as running at once, before the panel has even closed.
        QCOMPARE(FCurrentEffectNumber.load(), 900);
        QVERIFY(WaitClosed(*form));
        QVERIFY(!OpenSelector(*form)); // tools refuse while it runs
        QVERIFY(Document::IsEffectRunning());
        // Escape goes to the main window, not the panel, because the panel has already gone.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(doc.waitUntilIdle(60000));
        // A cancelled run leaves the image, the history and the effect number as they were.
        QCOMPARE(doc.FSkImage.cacheKey(), before.cacheKey());
        QCOMPARE(doc.FHistory.Count(), entries);
        QCOMPARE(FCurrentEffectNumber.load(), -1);
    }

    void customFramesAndTheirErrorMessage()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bad = dir.filePath(QStringLiteral("broken.png"));
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Bytes that no image reader accepts, so loading this file must fail.
            f.write("not a picture");
        }
        QImage mine(200, 150, kPixelFormat);
        // An opaque border with a fully transparent hole covering x 30–169 and y 30–119; the frame
        // loader is expected to find its aperture from that hole.
        mine.fill(0xFF704020);
        for (int y = 30; y < 120; ++y)
            for (int x = 30; x < 170; ++x)
                mine.setPixel(x, y, 0);
        const QString good = dir.filePath(QStringLiteral("my frame.png"));
        QVERIFY(mine.save(good));

        auto form = WindowWithPicture();
        QVERIFY(form);
        TFrame3 *panel = OpenSelector(*form);
        QVERIFY(panel);
        // The failed load adds an "Error: " message and must not add a thumbnail.
        QVERIFY(!panel->LoadCustomFrame(bad));
        QVERIFY(!form->Messages.isEmpty());
        QVERIFY(form->Messages.last().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(panel->thumbnailCount(), 7);
        QVERIFY(panel->LoadCustomFrame(good));
        QCOMPARE(panel->thumbnailCount(), 8);
        // The new thumbnail is selected and takes its name from the file name without the
        // extension.
        QCOMPARE(panel->thumbnailName(panel->selectedIndex()), QStringLiteral("my frame"));
        const QRectF aperture = panel->apertureRect();
        // The expected aperture, as fractions of the 200 × 150 frame, starts one pixel before the
        // hole (29/200, 29/150). It ends at the hole's exclusive far edges (170/200, 120/150).
        QCOMPARE(aperture, QRectF(QPointF(29.0 / 200, 29.0 / 150), QPointF(170.0 / 200, 120.0 / 150)));
        QTest::mouseClick(panel->Button2, Qt::LeftButton);
        QVERIFY(WaitClosed(*form));
    }

    void thePanelIsTranslated()
    {
        auto form = WindowWithPicture();
        QVERIFY(form);
        // Switches the whole window to French before opening the panel, so the panel is built with
        // the French texts.
        form->SwitchLanguage(QStringLiteral("fr"));
        TFrame3 *panel = OpenSelector(*form);
        QVERIFY(panel);
        // Only checks that the text changed and is not empty, so the test does not hang on one
        // exact translation.
        QVERIFY(panel->Button1->text() != QStringLiteral("Apply frame"));
        QVERIFY(!panel->Button1->text().isEmpty());
        panel->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-frame-selector-fr.png")));
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(WaitClosed(*form));
        // English is restored before the window is destroyed.
        form->SwitchLanguage(QStringLiteral("en"));
    }
};

// QTEST_MAIN creates the application and runs every private slot in turn, calling cleanup after
// each one.
QTEST_MAIN(TestFrameSelector)
#include "tst_frame_selector.moc"
