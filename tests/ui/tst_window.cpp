// The main window, driven headless by its controls' names.

#include "app/ui/FullScreenForm.h"
#include "app/ui/Unit1.h"
#include "tests/ui/WindowTestSupport.h"
#include "app/ui/Widgets.h"
#include "engine/EffectCatalog.h"
#include "engine/EffectDriver.h"
#include "engine/Random.h"
#include "engine/Raster.h"

#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Fills a width × height picture in kPixelFormat whose red grows 5 per column and green 7 per row,
// both wrapping at 256, with blue 90 and full alpha; pixel (10, 3) is (50, 21, 90).
QImage RampImageFor(int width, int height)
{
    QImage image(width, height, kPixelFormat);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 5 & 255, y * 7 & 255, 90, 255));
    return image;
}

// A single opaque colour over the whole picture, so any two pictures of the same size made by it
// compare equal.
QImage FlatImageFor(int width, int height)
{
    QImage image(width, height, kPixelFormat);
    image.fill(qRgba(200, 30, 90, 255));
    return image;
}

// Waits for the document's background work for up to 20 s by default and returns false on timeout,
// which is why callers wrap it in QVERIFY.
bool WaitIdle(TForm1 &form, int timeoutMs = 20000)
{
    return form.doc().waitUntilIdle(timeoutMs);
}

// Builds a wheel event with vertical angle delta only, in units where 120 is one notch, and
// delivers it synchronously through sendEvent, so the zoom has changed by the time this returns.
void Wheel(QWidget *target, QPointF at, int delta)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Clicks the centre of the row's rectangle on the list's viewport, since the list takes its mouse
// input through the viewport.
void ClickItem(QListWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

// Each test slot builds its own window through MakeWindow and drives it through its named
// children, public members and the global run state.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    // Stops the whole run at once if the shared test picture is missing, since most slots open it.
    void initTestCase()
    {
        QVERIFY(QFile::exists(TestPicture()));
    }

    void cleanup()
    {
        // Cancel is a global flag that Escape sets; clearing it after every slot keeps one test's
        // Escape from cancelling runs in the next.
        Cancel.store(false);
    }

    // The window as it is with no picture: effect 300 selected, its list open, the drop zone shown
    // and every overlay hidden.
    void startUpState()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("  Drawvista v4.10"));
        QCOMPARE(form->SelectedEffectNumber, 300);
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("Param1Label"))->text(), QStringLiteral("iterations"));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("Param5Label"))->text(), QStringLiteral("edge intensity"));
        QCOMPARE(form->findChild<QSlider *>(QStringLiteral("TrackBar4"))->value(), 100);
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("P4labelpc"))->text(), QStringLiteral("100"));
        QVERIFY(form->findChild<QListWidget *>(QStringLiteral("ListBox3"))->isVisible());
        QVERIFY(!form->findChild<QListWidget *>(QStringLiteral("ListBox1"))->isVisible());
        // The selected row carries the first marker and the other rows the second; the selection
        // test checks the same markers after a click.
        QCOMPARE(form->findChild<QListWidget *>(QStringLiteral("ListBox3"))->item(0)->text(), QStringLiteral("\u25B6 Watercolor"));
        QCOMPARE(form->findChild<QListWidget *>(QStringLiteral("ListBox2"))->item(0)->text(), QStringLiteral("\u2023 Black & White"));
        QCOMPARE(form->findChild<QListWidget *>(QStringLiteral("ListBox4"))->item(3)->text(), QStringLiteral("\u2023 Retro film"));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("ZoomLabel"))->text(), QStringLiteral("100%"));
        QVERIFY(form->findChild<QWidget *>(QStringLiteral("DropZoneRect"))->isVisible());
        QVERIFY(!form->findChild<QWidget *>(QStringLiteral("MenuContainer"))->isVisible());
        QVERIFY(!form->findChild<QWidget *>(QStringLiteral("LoadBrushesWindow"))->isVisible());
        QVERIFY(!form->findChild<QWidget *>(QStringLiteral("Splitter"))->isVisible());
        QVERIFY(!form->findChild<QWidget *>(QStringLiteral("ProgressBarRect"))->isVisible());
        QVERIFY(form->AddTextureSwitch->isOn());
        QVERIFY(form->EraseBdSwitch->isOn() && form->EraseBdSwitch->isEnabled());
        QCOMPARE(form->doc().StoredTextureName, QStringLiteral("Paper"));
        QVERIFY(!form->doc().StoredTextureBitmap.isNull());
        // -1 in FCurrentEffectNumber means no effect run is in progress.
        QCOMPARE(FCurrentEffectNumber.load(), -1);
        // Every listed object must exist by name; QVERIFY2 reports which name is missing.
        for (const char *name : {"bnMainMenu", "DVLogo", "SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5",
                                 "SpeedButton6", "SpeedButton7", "SpeedButton8", "SpeedButton10", "SpeedButton11", "SpeedButton12",
                                 "SpeedButton23", "SpeedButton24", "Expander1", "Expander4", "ListBox4", "TrackBar5", "P5labelpc",
                                 "ParamsLabel", "Button1", "EraseBdSwitch", "EraseBdThumb", "Label23", "AddTextureSwitch",
                                 "AddTextureThumb", "Image1", "PreviewZoomRect", "zoomoutskvg", "zoominskvg", "Label22", "PreviewPC",
                                 "ProgressLabel", "TestBrushButton", "ResetBrushesButton", "SkSvg44", "SkSvg45",
                                 "PresentedScrollBox1", "SkPaintBox1", "CheckBox1", "SplitRectangle", "UpdatePreviewTimer",
                                 "PreviewDebounceTimer", "CleanUpTimer"})
            QVERIFY2(form->findChild<QObject *>(QString::fromLatin1(name)), name);
    }

    void startupErrorWords()
    {
        QCOMPARE(StartupErrorMessage(QStringLiteral("no screen")),
                 QStringLiteral("Drawvista startup error: no screen\n\nThe application will now exit."));
    }

    // Only an existing file is opened; a launcher's -psn argument and a missing path are both
    // ignored without a message.
    void commandLineArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("opens");
        QTest::newRow("existing file") << TestPicture() << true;
        QTest::newRow("-psn from a launcher") << QStringLiteral("-psn_0_12345") << false;
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/photo.jpg") << false;
    }

    void commandLineArgument()
    {
        QFETCH(QString, argument);
        QFETCH(bool, opens);
        auto form = MakeWindow({argument});
        QVERIFY(form);
        // A picture is loaded exactly when the row expects it to open.
        QCOMPARE(!form->doc().FSkImage.isNull(), opens);
        // Checked for every row, so the missing file must not produce a message either.
        QVERIFY(form->Messages.isEmpty());
        if (opens) {
            // The shared test picture is 600 × 450, a size the later tests rely on.
            QCOMPARE(form->doc().FSkImage.size(), QSize(600, 450));
            QCOMPARE(form->doc().FSourceFileName, argument);
            QVERIFY(!form->DropZoneRect->isVisible());
            // The start-up timer's list update schedules the first Watercolor preview of it.
            QTRY_VERIFY_WITH_TIMEOUT(form->doc().PreviewBitmapUpdates > 0, 20000);
            QCOMPARE(form->doc().PreviewBitmap.size(), QSize(225, 225));
        }
        // Waiting for idle before the slot ends lets background work finish before the window is
        // destroyed.
        QVERIFY(WaitIdle(*form));
    }

    void clickingAnEffectLoadsItsSlots()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        // Clicking the Expander4 header opens list 4 and closes list 3, as only one list is shown
        // at a time in this test.
        auto *photoLab = form->findChild<QPushButton *>(QStringLiteral("Expander4Header"));
        QTest::mouseClick(photoLab, Qt::LeftButton);
        QVERIFY(form->ListBoxes[4]->isVisible());
        QVERIFY(!form->ListBoxes[3]->isVisible());
        // In these tests list 4 row 2 is effect 402, as list 3 row 0 is effect 300.
        ClickItem(form->ListBoxes[4], 2); // listed as "Vintage / Sepia"
        QCOMPARE(form->SelectedEffectNumber, 402);
        const QStringList names{QStringLiteral("color intensity"), QStringLiteral("strength of effect"), QStringLiteral("vignette"),
                                QStringLiteral("grain"), QStringLiteral("blur")};
        // The expected defaults of slots 1 to 5 for effect 402, in slot order.
        const int values[5] = {0, 70, 50, 50, 25};
        for (int n = 1; n <= 5; ++n) {
            // The label, slider and percent arrays are indexed from 1 to 5 by slot number.
            QCOMPARE(form->ParamLabels[size_t(n)]->text(), names[n - 1]);
            QCOMPARE(form->TrackBars[size_t(n)]->value(), values[n - 1]);
            QCOMPARE(form->PercentLabels[size_t(n)]->text(), QString::number(values[n - 1]));
        }
        QVERIFY(form->ListBoxes[4]->item(2)->text().startsWith(QStringLiteral("\u25B6 ")));
        QVERIFY(form->ListBoxes[3]->item(0)->text().startsWith(QStringLiteral("\u2023 ")));
        // The erase switch is disabled for 402 but enabled for 301, so it depends on the selected
        // effect.
        QVERIFY(!form->EraseBdSwitch->isEnabled());
        // Selecting an effect schedules a preview through the timer rather than drawing one at
        // once.
        QVERIFY(form->UpdatePreviewTimer->isActive());

        form->SelectEffect(301); // Oil pastel: the custom brush panel shows
        QVERIFY(form->LoadBrushesWindow->isVisible());
        QVERIFY(form->EraseBdSwitch->isEnabled());
        form->SelectEffect(402);
        QVERIFY(!form->LoadBrushesWindow->isVisible());
    }

    void sliderDragDefersThePreviewUntilRelease()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->doc().PreviewBitmapUpdates > 0, 20000);
        QVERIFY(WaitIdle(*form));
        form->SelectEffect(402);
        // Lets the preview scheduled by the selection fire and finish first, so the generation
        // read next is stable.
        QTRY_VERIFY_WITH_TIMEOUT(!form->UpdatePreviewTimer->isActive(), 2000);
        QVERIFY(WaitIdle(*form));
        // FPreviewGeneration is read before and after the drag; while the slider is held it must
        // not move.
        const int generation = FPreviewGeneration.load();
        QSlider *slider = form->TrackBars[3];
        // setSliderDown simulates the held thumb without mouse events; setValue then acts as the
        // drag, and the percent label follows at once.
        slider->setSliderDown(true);
        slider->setValue(90);
        QCOMPARE(form->PercentLabels[3]->text(), QStringLiteral("90"));
        QTest::qWait(1600); // three ticks of the preview timer while the slider is held
        // Timer ticks while the slider is held do not start a preview.
        QCOMPARE(FPreviewGeneration.load(), generation);
        // The timer stays active, so the preview is only deferred, not dropped.
        QVERIFY(form->UpdatePreviewTimer->isActive());
        const int updates = form->doc().PreviewBitmapUpdates;
        slider->setSliderDown(false);
        // Releasing the slider starts exactly one new preview generation.
        QTRY_VERIFY_WITH_TIMEOUT(FPreviewGeneration.load() == generation + 1, 10000);
        // Params is indexed by list and row, and slot 3 lands in Value3, so effect 402's third
        // slot now holds 90.
        QCOMPARE(form->doc().Params[4][2].Value3, 90);
        QTRY_VERIFY_WITH_TIMEOUT(form->doc().PreviewBitmapUpdates > updates, 20000);
        QCOMPARE(form->doc().PreviewBitmap.size(), QSize(225, 225));
        QVERIFY(WaitIdle(*form));
    }

    // With no effect selected the click does nothing and says nothing; with an effect but no
    // picture it reports one message and starts no run.
    void applyWithoutEffectOrImage()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        form->SelectedEffectNumber = -1;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(form->Messages.isEmpty());
        QCOMPARE(FCurrentEffectNumber.load(), -1);
        form->SelectedEffectNumber = 402;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->Messages, QStringList{QStringLiteral("No image loaded")});
        QCOMPARE(FCurrentEffectNumber.load(), -1);
    }

    void applyRunsToTheEndAndEscapeCancels()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        form->SelectEffect(402);
        QTRY_VERIFY_WITH_TIMEOUT(!form->UpdatePreviewTimer->isActive(), 10000);
        QVERIFY(WaitIdle(*form));
        // The source and the history size are taken before the run to check that Apply changes
        // only the result and adds one state.
        const QImage source = form->doc().FSkSourceImage;
        const int states = form->doc().FHistory.Count();
        // Sepia draws nothing from the generator; the texture laid over the result draws its offset from here.
        RandomSeed = 4242;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(WaitIdle(*form));
        // The result is Sepia's body at the panel's values with the start-up texture (Paper, 50) laid over it.
        auto direct = Surface::MakeRaster(source.width(), source.height());
        // The reference is the same effect and slot values applied straight to the source; the
        // seed is reset before the overlay, so its drawn offset matches the one made during the
        // run.
        ProcessEffectOnSurface(source, *direct, 402, 0, 70, 50, 50, 25);
        RandomSeed = 4242;
        QCOMPARE(form->doc().FSkImage, form->doc().applyTextureOverlay(direct->makeImageSnapshot()));
        // Apply leaves the source untouched and adds one history state.
        QCOMPARE(form->doc().FSkSourceImage, source);
        QCOMPARE(form->doc().FHistory.Count(), states + 1);

        // Watercolor on the same picture, stopped with Escape once it reports progress. Its 500 rounds over the
        // whole picture take far longer than the first report: the run is under way when Escape comes.
        form->SelectEffect(300);
        QTRY_VERIFY_WITH_TIMEOUT(!form->UpdatePreviewTimer->isActive(), 10000);
        QVERIFY(WaitIdle(*form));
        const QImage before = form->doc().FSkImage;
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // The click sets the running effect number synchronously.
        QCOMPARE(FCurrentEffectNumber.load(), 300);
        // Waits for the bar or for the run to end; if the run ended first, the next check fails
        // with the message instead of testing Escape.
        QTRY_VERIFY_WITH_TIMEOUT(form->ProgressBarRect->isVisible() || FCurrentEffectNumber.load() == -1, 20000);
        QVERIFY2(FCurrentEffectNumber.load() == 300, "the run ended before Escape could stop it");
        // Escape is sent to a child control and sets Cancel synchronously.
        QTest::keyClick(form->Button1, Qt::Key_Escape);
        QVERIFY(Cancel.load());
        QVERIFY(WaitIdle(*form));
        QCOMPARE(FCurrentEffectNumber.load(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->ProgressBarRect->isVisible(), 5000);
        QCOMPARE(form->doc().FSkImage.size(), before.size()); // the canvas keeps a whole picture
        // A cancelled run still adds a history state, giving two more than before the first Apply.
        QCOMPARE(form->doc().FHistory.Count(), states + 2);
    }

    void openingDuringARunKeepsTheNewPicture()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        form->SelectEffect(300);
        QTRY_VERIFY_WITH_TIMEOUT(!form->UpdatePreviewTimer->isActive(), 10000);
        QVERIFY(WaitIdle(*form));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->ProgressBarRect->isVisible() || FCurrentEffectNumber.load() == -1, 20000);
        QVERIFY2(FCurrentEffectNumber.load() == 300, "the run ended before the other picture was opened");
        // Ctrl+O and dropping do not wait for the run; the run's result must not land on the new picture.
        const QString other = QStringLiteral(DRAWVISTA_TEST_DATA_DIR "/orientation_6.jpg");
        // The run started above is still going when the other picture is opened.
        QVERIFY(form->LoadLargeImage(other));
        QVERIFY(WaitIdle(*form));
        // After idle, both the source and the canvas equal a fresh decode of the new file, so
        // nothing from the run landed on it.
        const QImage opened = DecodeImageFile(other).image;
        QCOMPARE(form->doc().FSkSourceImage, opened);
        QCOMPARE(form->doc().FSkImage, opened);
    }

    void progressBarWidths()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        // The parent is fixed at 640 pixels so the bar widths are predictable.
        form->ProgressBarParent->setFixedWidth(640);
        QTRY_COMPARE(form->ProgressBarParent->width(), 640);
        struct Step {
            int percent, width;
            bool label;
        };
        // At this parent width the bar takes 5 pixels per percent: 40 → 200, 10 → 50, 9 → 45; the
        // percent label shows from 10 % up and is hidden at 9 %.
        for (const Step &step : {Step{40, 200, true}, Step{10, 50, true}, Step{9, 45, false}}) {
            form->UpdateProgressBarView(step.percent);
            QVERIFY(form->ProgressBarRect->isVisible());
            QTRY_COMPARE(form->ProgressBarRect->width(), step.width);
            QCOMPARE(form->ProgressLabel->isVisible(), step.label);
            if (step.label)
                QCOMPARE(form->ProgressLabel->text(), QString::number(step.percent) + QLatin1Char('%'));
        }
        // A value above 100 hides the bar and its label and clears the running effect number.
        UpdateProgressBar(101);
        QVERIFY(!form->ProgressBarRect->isVisible());
        QVERIFY(!form->ProgressLabel->isVisible());
        QCOMPARE(FCurrentEffectNumber.load(), -1);
    }

    void previewZoomSteps()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        // Each step multiplies the preview zoom by 1.2: five from 100 % give 1.2^5 ≈ 2.488, shown
        // as 249 %.
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(form->zoominskvg, Qt::LeftButton);
        QCOMPARE(form->Label22->text(), QStringLiteral("249%"));
        // Zoom steps only restart the debounce timer; the preview is rendered once it fires.
        QVERIFY(form->PreviewDebounceTimer->isActive());
        form->SetPreviewZoom(0.3f);
        // One step out from 0.3 gives 0.3 / 1.2 = 0.25, shown as 25 %.
        QTest::mouseClick(form->zoomoutskvg, Qt::LeftButton);
        QCOMPARE(form->FPreviewZoomFactor(), 0.25f);
        QCOMPARE(form->Label22->text(), QStringLiteral("25%"));
        // Clicking the percent label puts the preview zoom back to 1.
        QTest::mouseClick(form->Label22, Qt::LeftButton);
        QCOMPARE(form->FPreviewZoomFactor(), 1.0f);
        QVERIFY(WaitIdle(*form));
    }

    void wheelZoomSnapsClampsAndKeepsThePointUnderTheMouse()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        QWidget *box = form->SkPaintBox1;
        const QPointF m(137, 91);
        // The picture point under the mouse, in picture coordinates, before the wheel step.
        const QPointF imagePoint = (m - form->FPanOffset) / form->FZoomFactor;
        Wheel(box, m, 120);
        // One notch in from 100 % shows 108 %.
        QCOMPARE(form->ZoomLabel->text(), QStringLiteral("108%"));
        QVERIFY(form->FZooming);
        const QPointF after = (m - form->FPanOffset) / form->FZoomFactor;
        // The pan is adjusted with the zoom, so the same picture point stays under the mouse
        // within 1e-3.
        QVERIFY(std::abs(after.x() - imagePoint.x()) < 1e-3 && std::abs(after.y() - imagePoint.y()) < 1e-3);
        Wheel(box, m, -120);
        // One notch out snaps exactly back to 1.0 rather than to the product of two factors.
        QCOMPARE(form->FZoomFactor, 1.0f);
        QCOMPARE(form->ZoomLabel->text(), QStringLiteral("100%"));
        for (int i = 0; i < 80; ++i)
            Wheel(box, m, 120);
        // Eighty notches in stop at the upper limit of 10, shown as 1000 %.
        QCOMPARE(form->FZoomFactor, 10.0f);
        QCOMPARE(form->ZoomLabel->text(), QStringLiteral("1000%"));
        for (int i = 0; i < 200; ++i)
            Wheel(box, m, -120);
        // Two hundred notches out stop at the lower limit of 0.1, shown as 10 %.
        QCOMPARE(form->FZoomFactor, 0.1f);
        QCOMPARE(form->ZoomLabel->text(), QStringLiteral("10%"));
        // The gesture ends 150 ms after the last step.
        QTRY_VERIFY_WITH_TIMEOUT(!form->FZooming, 2000);
        // Button steps never snap: one in and one out is back at 100 %.
        form->FullSizeAndCenter();
        // Buttons step by 10 %: 100 % → 110 % → 100 %.
        form->ZoomIn();
        QCOMPARE(form->ZoomLabel->text(), QStringLiteral("110%"));
        form->ZoomOut();
        QCOMPARE(form->ZoomLabel->text(), QStringLiteral("100%"));
    }

    void dividerClampsAndHidesOutOfView()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        // Fits the picture first so the whole divider range lies inside the view.
        form->CalculateBestFitAndCenter();
        QTest::keyClick(form.get(), Qt::Key_S);
        QVERIFY(form->splitViewOn());
        QVERIFY(form->Splitter->isVisible());
        // W is the displayed width; the divider starts at its middle. At zoom 1.5 the 600-pixel
        // picture gives W = 900 and a divider at the left edge plus 450.
        const double W = form->doc().FSkImage.width() * double(form->FZoomFactor);
        QVERIFY(std::abs(form->FDividerX - (form->FPanOffset.x() + W / 2)) < 1e-3);

        // Dragging the divider past the right edge leaves it on the edge.
        QWidget *box = form->SkPaintBox1;
        // Pressing the splitter starts the drag; later moves and the release go to the paint box.
        QTest::mousePress(form->Splitter, Qt::LeftButton, {}, QPoint(1, 5));
        QVERIFY(form->FDragging);
        // A move 200 pixels past the picture's right edge leaves the divider exactly on that edge.
        QTest::mouseMove(box, QPoint(int(form->FPanOffset.x() + W + 200), 50));
        QVERIFY(std::abs(form->FDividerX - (form->FPanOffset.x() + W)) < 1e-3);
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!form->FDragging);

        // Panned entirely above the view: hidden though the split view stays on; back: shown again.
        const QPointF pan = form->FPanOffset;
        // Moving the pan far above the view and updating the divider hides the splitter without
        // turning the split view off.
        form->FPanOffset = QPointF(pan.x(), -10000);
        form->UpdateDivider();
        QVERIFY(!form->Splitter->isVisible());
        QVERIFY(form->splitViewOn());
        form->FPanOffset = pan;
        form->UpdateDivider();
        QVERIFY(form->Splitter->isVisible());

        // Swap: the split view shows the former result on the left.
        const QImage result = form->doc().FSkImage, source = form->doc().FSkSourceImage;
        // F12 swaps the result and the source.
        QTest::keyClick(form.get(), Qt::Key_F12);
        QCOMPARE(form->doc().FSkImage, source);
        QCOMPARE(form->doc().FSkSourceImage, result);
        QTest::keyClick(form.get(), Qt::Key_S);
        QVERIFY(!form->splitViewOn());
        QVERIFY(!form->Splitter->isVisible());
    }

    void keyboardShortcuts()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        // Shortcuts are sent to a child control, so they work from whichever control has focus.
        QWidget *focus = form->Button1;
        struct Key {
            int key;
            Qt::KeyboardModifiers modifiers;
            const char *zoom;
        };
        form->FullSizeAndCenter();
        // Each key acts on the previous zoom: Ctrl+= gives 110 %, keypad Ctrl++ gives 1.1² = 121
        // %, Ctrl+- gives 110 %, Ctrl+0 gives 100 %.
        for (const Key &k : {Key{Qt::Key_Equal, Qt::ControlModifier, "110%"}, Key{Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "121%"},
                             Key{Qt::Key_Minus, Qt::ControlModifier, "110%"}, Key{Qt::Key_0, Qt::ControlModifier, "100%"}}) {
            QTest::keyClick(focus, Qt::Key(k.key), k.modifiers);
            QCOMPARE(form->ZoomLabel->text(), QString::fromLatin1(k.zoom));
        }
        QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
        // Ctrl+F fits the 600 × 450 picture: the smaller of the two scroll-box ratios wins.
        QCOMPARE(form->FZoomFactor, std::min(float(form->PresentedScrollBox1->width()) / 600.0f, float(form->PresentedScrollBox1->height()) / 450.0f));
        QTest::keyClick(focus, Qt::Key_F10);
        QVERIFY(form->MenuContainer->isVisible());
        // Escape both closes the menu and sets Cancel, which cleanup clears afterwards.
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(Cancel.load());
        QVERIFY(!form->MenuContainer->isVisible());
        // "r" turns the picture clockwise, "l" anticlockwise; Ctrl+Z steps back. A clockwise turn brings the
        // bottom-left corner to the top left.
        const QImage upright = form->doc().FSkImage;
        QTest::keyClick(focus, Qt::Key_L);
        QCOMPARE(form->doc().FSkImage.size(), QSize(450, 600));
        // After "l", the new top-left pixel is the old top-right one and the new bottom-right is
        // the old bottom-left, as an anticlockwise turn places them.
        QCOMPARE(form->doc().FSkImage.pixel(0, 0), upright.pixel(599, 0));
        QCOMPARE(form->doc().FSkImage.pixel(449, 599), upright.pixel(0, 449));
        QTest::keyClick(focus, Qt::Key_R);
        QCOMPARE(form->doc().FSkImage, upright);
        QTest::keyClick(focus, Qt::Key_R);
        QCOMPARE(form->doc().FSkImage.size(), QSize(450, 600));
        QCOMPARE(form->doc().FSkImage.pixel(0, 0), upright.pixel(0, 449));
        QCOMPARE(form->doc().FSkImage.pixel(449, 0), upright.pixel(0, 0));
        // The turn is applied to the source as well as to the result.
        QCOMPARE(form->doc().FSkSourceImage.pixel(0, 0), upright.pixel(0, 449));
        // Waits until the history holds at least two states before stepping back through it.
        QTRY_VERIFY_WITH_TIMEOUT(form->doc().FHistory.Count() >= 2, 5000);
        // Ctrl+Z undoes the last turn back to 600 × 450; Ctrl+Shift+Z redoes it.
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->doc().FSkImage.size(), QSize(600, 450));
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(form->doc().FSkImage.size(), QSize(450, 600));
        QVERIFY(WaitIdle(*form));
    }

    void openingABadFileShowsTheMessageAndKeepsTheDocument()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        QTemporaryDir dir;
        // A file with a .jpg name whose contents do not decode.
        const QString bad = dir.filePath(QStringLiteral("broken.jpg"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8 this is not a picture");
        file.close();
        const QImage image = form->doc().FSkImage;
        const int states = form->doc().FHistory.Count();
        // Zooms in first, so the test can check that a failed open leaves the zoom as it was.
        form->ZoomIn();
        const QString zoom = form->ZoomLabel->text();
        // A failed open returns false with one message and keeps the picture, file name, history
        // and zoom.
        QVERIFY(!form->LoadLargeImage(bad));
        QCOMPARE(form->Messages, QStringList{QStringLiteral("Failed to load image: ") + bad});
        QCOMPARE(form->doc().FSkImage, image);
        QCOMPARE(form->doc().FSourceFileName, TestPicture());
        QCOMPARE(form->doc().FHistory.Count(), states);
        QCOMPARE(form->ZoomLabel->text(), zoom);
        // Drop extensions are matched regardless of case.
        QVERIFY(form->IsAcceptedDropFile(QStringLiteral("a.WEBP")));
        QVERIFY(form->IsAcceptedDropFile(QStringLiteral("a.tif")));
        QVERIFY(!form->IsAcceptedDropFile(QStringLiteral("a.txt")));
        QVERIFY(WaitIdle(*form));
    }

    void suggestedSaveNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<int>("filter");
        // _DV goes before the last extension; bmp is suggested as png, other extensions stay as
        // written, and with no source a fixed default name is used. The filter index is 1 for the
        // JPEG row and 2 for the others.
        QTest::newRow("bmp becomes png") << QStringLiteral("/pics/photo.bmp") << QStringLiteral("/pics/photo_DV.png") << 2;
        QTest::newRow("JPEG keeps its extension") << QStringLiteral("/pics/photo.JPEG") << QStringLiteral("/pics/photo_DV.jpeg") << 1;
        QTest::newRow("webp") << QStringLiteral("/pics/a.b.webp") << QStringLiteral("/pics/a.b_DV.webp") << 2;
        QTest::newRow("no file") << QString() << QStringLiteral("Drawvista_image.png") << 2;
    }

    void suggestedSaveNames()
    {
        QFETCH(QString, source);
        QFETCH(QString, suggested);
        QFETCH(int, filter);
        auto form = MakeWindow();
        QVERIFY(form);
        form->doc().FSourceFileName = source;
        int index = 0;
        QCOMPARE(form->SuggestedSaveName(&index), suggested);
        QCOMPARE(index, filter);
    }

    void savingWritesStampedFilesAndReportsFailures()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        QTemporaryDir dir;
        // This byte pattern is expected once in the .jpg output and in none of the other three
        // files.
        const QByteArray exifResolution("\xFF\xE1\x00\x4A" "Exif\0\0", 10);
        for (const char *name : {"out.jpg", "out.jpeg", "out.png", "out.webp"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QVERIFY(form->SaveImageTo(path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const QImage back = DecodeImageFile(path).image;
            QCOMPARE(back.size(), QSize(600, 450));
            QCOMPARE(bytes.count(exifResolution), QByteArray(name) == "out.jpg" ? 1 : 0);
            if (QByteArray(name) == "out.png") {
                // The PNG holds one pHYs chunk, and its density reads back.
                QCOMPARE(bytes.count("pHYs"), 1);
                QCOMPARE(back.dotsPerMeterX(), 11811);
            }
        }
        QVERIFY(form->Messages.isEmpty());
        // A folder that does not exist: the message, and no file.
        const QString impossible = dir.filePath(QStringLiteral("missing/out.png"));
        QVERIFY(!form->SaveImageTo(impossible));
        QCOMPARE(form->Messages.size(), 1);
        QVERIFY(form->Messages.first().startsWith(QStringLiteral("Error saving image: ")));
        QVERIFY(!QFile::exists(impossible));
    }

    void customBrushButtonsLoadAndReset()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            QImage mark(64, 32, QImage::Format_ARGB32);
            mark.fill(qRgba(0, 0, 0, 200));
            files << dir.filePath(QStringLiteral("b%1.png").arg(i));
            QVERIFY(mark.save(files.last()));
        }
        const QString junk = dir.filePath(QStringLiteral("junk.png"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a png");
        file.close();

        // Effect 303 is selected so the loaded set is attached to it and not to 301.
        form->SelectEffect(303);
        // Of four files, the three readable ones load; the unreadable one is skipped without a
        // message.
        QCOMPARE(form->LoadCustomBrushFiles(files + QStringList{junk}), 3);
        QVERIFY(form->doc().CustomBrushesOn303);
        QCOMPARE(form->doc().CustomBrushCount303, 3);
        QCOMPARE(form->doc().GlobalBrushCount, 3);
        QVERIFY(!form->doc().CustomBrushesOn301);
        QVERIFY(form->Messages.isEmpty());
        // Only unreadable files: the message, the active set stays.
        QCOMPARE(form->LoadCustomBrushFiles({junk}), 0);
        QCOMPARE(form->Messages, QStringList{QStringLiteral("Error loading custom brushes")});
        QVERIFY(form->doc().CustomBrushesOn303);
        // Reset turns the custom set off and schedules a new preview.
        QTest::mouseClick(form->ResetBrushesButton, Qt::LeftButton);
        QVERIFY(!form->doc().CustomBrushesOn303);
        QVERIFY(form->UpdatePreviewTimer->isActive());
    }

    void droppingLoadsTheFirstAcceptedExistingFile()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello");
        file.close();
        const QString good = dir.filePath(QStringLiteral("good.jpg"));
        QVERIFY(QFile::copy(TestPicture(), good));
        QWidget *target = form->SkPaintBox1;

        QMimeData onlyText;
        onlyText.setUrls({QUrl::fromLocalFile(text)});
        // A drag that carries only a .txt file is refused on enter.
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &onlyText, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData three;
        // A .txt file, a missing .jpg and an existing .jpg: the drag is accepted because at least
        // one entry qualifies.
        three.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.jpg"))), QUrl::fromLocalFile(good)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // The drop skips the unaccepted and the missing entries and opens the first accepted file
        // that exists.
        QCOMPARE(form->doc().FSourceFileName, good);
        QCOMPARE(form->doc().FSkImage.size(), QSize(600, 450));
        QVERIFY(form->Messages.isEmpty());
        QVERIFY(!form->DropZoneRect->isVisible());
        QVERIFY(WaitIdle(*form));
    }

    void pasteAndCopyGoThroughTheClipboard()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        const int states = form->doc().FHistory.Count();
        QImage picture(123, 77, kPixelFormat);
        picture.fill(qRgba(20, 140, 60, 255));
        QGuiApplication::clipboard()->setImage(picture);
        // Ctrl+V replaces both the result and the source with the clipboard picture, clears the
        // file name and adds one history state.
        QTest::keyClick(form->Button1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->doc().FSkImage, picture);
        QCOMPARE(form->doc().FSkSourceImage, picture);
        QVERIFY(form->doc().FSourceFileName.isEmpty());
        QCOMPARE(form->doc().FHistory.Count(), states + 1);
        int filter = 0;
        QCOMPARE(form->SuggestedSaveName(&filter), QStringLiteral("Drawvista_image.png"));
        QGuiApplication::clipboard()->clear();
        // With nothing on the clipboard, Ctrl+V leaves the history as it was.
        QTest::keyClick(form->Button1, Qt::Key_V, Qt::ControlModifier); // nothing on the clipboard: nothing changes
        QCOMPARE(form->doc().FHistory.Count(), states + 1);
        // The canvas is set by hand so the copy has a known picture to compare.
        form->doc().FSkImage = FlatImageFor(50, 40);
        QTest::keyClick(form->Button1, Qt::Key_C, Qt::ControlModifier);
        // The clipboard image is converted back to kPixelFormat before comparing, since it may
        // come back in another format.
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(kPixelFormat), form->doc().FSkImage);
        QVERIFY(WaitIdle(*form));
    }

    void parameterFileIconsLoadSaveAndReset()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        QVERIFY(!form->SkSvg44->isVisible());
        // The load and save icons are hidden until the mouse is over the parameters label.
        QTest::mouseMove(form->ParamsLabel);
        QTRY_VERIFY(form->SkSvg44->isVisible() && form->SkSvg45->isVisible());

        QTemporaryDir dir;
        const QString partial = dir.filePath(QStringLiteral("partial.dvk"));
        QFile file(partial);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The section name selects effect 300 (list 3, row 0), the one selected at start-up; only
        // Value2 is given.
        file.write("[Effect_3_0]\r\nValue2 = 55\r\n");
        file.close();
        form->LoadParameterFileFrom(partial);
        QCOMPARE(form->TrackBars[2]->value(), 55);
        // A key missing from the file leaves the slot at its default of 30.
        QCOMPARE(form->TrackBars[1]->value(), 30);
        QVERIFY(form->Messages.isEmpty());

        const QString saved = dir.filePath(QStringLiteral("all.dvk"));
        // A successful save reports one message; a failed one adds an error as the second message.
        form->SaveParameterFileTo(saved);
        QCOMPARE(form->Messages, QStringList{QStringLiteral("Parameters saved successfully!")});
        QVERIFY(QFile::exists(saved));
        form->SaveParameterFileTo(dir.filePath(QStringLiteral("missing/all.dvk")));
        QCOMPARE(form->Messages.size(), 2);
        QVERIFY(form->Messages[1].startsWith(QStringLiteral("Error saving parameters: ")));

        // The double-click puts every slot back to its default.
        form->TrackBars[1]->setValue(77);
        // The double-click on the label resets the sliders and the stored values of the selected
        // effect.
        QTest::mouseDClick(form->ParamsLabel, Qt::LeftButton);
        QCOMPARE(form->TrackBars[1]->value(), 30);
        QCOMPARE(form->TrackBars[2]->value(), 40);
        QCOMPARE(form->doc().Params[3][0].Value2, 40);
    }

    void zoomButtonsAndMainMenu()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(WaitIdle(*form));
        auto *zoomIn = form->findChild<QToolButton *>(QStringLiteral("SpeedButton12"));
        auto *zoom100 = form->findChild<QToolButton *>(QStringLiteral("SpeedButton11"));
        // Holding "Zoom in" repeats the step every 50 ms until released.
        QTest::mousePress(zoomIn, Qt::LeftButton);
        // Holding the button starts the repeat timer; the step repeats until release, which stops
        // the timer.
        QVERIFY(form->ZoomInTimer->isActive());
        QTRY_VERIFY(form->FZoomFactor > 1.2f);
        QTest::mouseRelease(zoomIn, Qt::LeftButton);
        QVERIFY(!form->ZoomInTimer->isActive());
        // A right press on "100% zoom" fits the picture, any other press shows it at 100 %.
        QTest::mousePress(zoom100, Qt::RightButton);
        QTest::mouseRelease(zoom100, Qt::RightButton);
        // The expected fit factor, matched within 1e-4 since it is compared as floats.
        const double fit = std::min(form->PresentedScrollBox1->width() / 600.0, form->PresentedScrollBox1->height() / 450.0);
        QVERIFY(std::abs(form->FZoomFactor - fit) < 1e-4);
        QTest::mouseClick(zoom100, Qt::LeftButton);
        QCOMPARE(form->ZoomLabel->text(), QStringLiteral("100%"));

        // The menu button toggles the menu; "View source image" runs with the menu left open.
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("bnMainMenu")), Qt::LeftButton);
        QVERIFY(form->MenuContainer->isVisible());
        QLabel *viewSource = nullptr;
        for (QLabel *label : form->MenuContainer->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("View source image"))
                viewSource = label;
        QVERIFY(viewSource);
        // "View source image" turns the split view on and the menu stays open; the menu button
        // then closes it.
        QTest::mouseClick(viewSource, Qt::LeftButton);
        QVERIFY(form->splitViewOn());
        QVERIFY(form->MenuContainer->isVisible());
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("bnMainMenu")), Qt::LeftButton);
        QVERIFY(!form->MenuContainer->isVisible());
    }

    void fullScreenViewerFitsWithMargins()
    {
        // A 100 × 100 picture on a 1920 × 1080 display fills the height less the two 50-pixel margins.
        QCOMPARE(TFullScreenForm::ImageRectFor(QSizeF(1920, 1080), QSize(100, 100)), QRectF(470, 50, 980, 980));
        // The screen less 50-pixel margins is 1820 × 980; 3640 × 910 scales by min(0.5, 1.077) =
        // 0.5 to 1820 × 455, centred at y = (1080 − 455) / 2 = 312.5.
        QCOMPARE(TFullScreenForm::ImageRectFor(QSizeF(1920, 1080), QSize(3640, 910)), QRectF(50, 312.5, 1820, 455));
        // A picture with zero width gives an empty rectangle.
        QVERIFY(TFullScreenForm::ImageRectFor(QSizeF(1920, 1080), QSize(0, 10)).isEmpty());
        // It closes on a click.
        TFullScreenForm viewer(nullptr, RampImageFor(40, 30));
        // The click is queued before exec(), so it arrives once the dialog's event loop runs and
        // closes it as Accepted.
        QTimer::singleShot(100, &viewer, [&viewer] { QTest::mouseClick(&viewer, Qt::LeftButton); });
        QCOMPARE(viewer.exec(), int(QDialog::Accepted));
    }

    void textureSwitchChangesThePreview()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        form->SelectEffect(402);
        QTRY_VERIFY_WITH_TIMEOUT(!form->UpdatePreviewTimer->isActive(), 2000);
        QVERIFY(WaitIdle(*form));
        QTRY_VERIFY_WITH_TIMEOUT(form->doc().PreviewBitmapUpdates > 0, 10000);
        // Sepia is deterministic: the same preview twice differs only by the texture laid over it.
        QTest::mouseClick(form->AddTextureSwitch, Qt::LeftButton);
        QVERIFY(!form->AddTextureSwitch->isOn());
        QVERIFY(!form->doc().AddTextureOn);
        QVERIFY(form->UpdatePreviewTimer->isActive());
        int updates = form->doc().PreviewBitmapUpdates;
        QTRY_VERIFY_WITH_TIMEOUT(form->doc().PreviewBitmapUpdates > updates, 10000);
        QVERIFY(WaitIdle(*form));
        // The textureless preview is kept to compare with the one drawn after the texture is
        // turned back on.
        const QImage plain = form->doc().PreviewBitmap;
        QTest::mouseClick(form->AddTextureSwitch, Qt::LeftButton);
        updates = form->doc().PreviewBitmapUpdates;
        QTRY_VERIFY_WITH_TIMEOUT(form->doc().PreviewBitmapUpdates > updates, 10000);
        QVERIFY(WaitIdle(*form));
        // With the same deterministic effect underneath, the texture alone makes the two previews
        // differ.
        QVERIFY(form->doc().PreviewBitmap != plain);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
