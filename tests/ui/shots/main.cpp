// dv_window_shots OUTDIR [PICTURE]: grabs the window in a few states (default picture with a preview, split view with the
// menu open, a full run under way, the about window and the coffee prompt) as PNG files, for looking at the window
// without a desktop.

#include "app/ui/CoffeePrompt.h"
#include "app/ui/FinishingToolsUi.h"
#include "app/ui/Form2.h"
#include "app/ui/Theme.h"
#include "app/ui/Unit1.h"
#include "engine/EffectDriver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// With a picture as the second argument: how long the window takes to open it and to draw it in the usual
// views, printed on stdout.
int TimePicture(TForm1 &form, const QString &path)
{
    QElapsedTimer timer;
    // Each lap prints the time since the timer started or since the previous lap, in milliseconds,
    // then restarts the timer, so every printed line covers only the step just before it.
    auto lap = [&](const char *what) {
        std::printf("%-34s %7.1f ms\n", what, timer.nsecsElapsed() / 1e6);
        timer.restart();
    };
    timer.start();
    // The timer starts right before the open, so the first lap covers only LoadLargeImage and none
    // of the start-up wait.
    form.LoadLargeImage(path);
    lap("open (decode, history, 100 %)");
    // repaint() paints at once instead of scheduling an update, so each lap includes the drawing
    // it names.
    form.SkPaintBox1->repaint();
    lap("first paint at 100 %");
    form.CalculateBestFitAndCenter();
    form.SkPaintBox1->repaint();
    lap("best fit and paint");
    for (int i = 0; i < 10; ++i) {
        // Each step is one 120-unit wheel notch at the same spot in the view.
        form.WheelZoom(QPointF(400, 300), 120);
        form.SkPaintBox1->repaint();
    }
    lap("10 wheel steps, each painted");
    // The debounce handler is called directly rather than waiting for its timer, so the lap holds
    // the end-of-gesture work without the idle delay.
    form.ZoomDebounceTimerTimer();
    form.SkPaintBox1->repaint();
    lap("end of the zoom gesture");
    for (int i = 0; i < 20; ++i) {
        // Panning is simulated by moving FPanOffset by hand; each step is repainted on its own.
        form.FPanOffset += QPointF(3, 2);
        form.SkPaintBox1->repaint();
    }
    lap("20 pan steps, each painted");
    // The lap covers whatever background work is still pending, up to 60 s. The return value of
    // waitUntilIdle is not checked, so a timeout still prints a time.
    form.doc().waitUntilIdle(60000);
    lap("previews and history settled");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplyDrawvistaTheme(app);
    // The first argument is the folder for the PNG files; without it the shots go to the current
    // directory.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // Built without arguments, so no picture is open at start and the first shot shows the empty
    // window.
    TForm1 form;
    form.setModalMessages(false);
    form.resize(1440, 900);
    form.show();
    // A timeout only warns: the shots are still taken, possibly of an earlier state.
    if (!QTest::qWaitFor([&] { return form.startupDone(); }, 5000))
        qWarning("timed out waiting for start-up; the shot may show an earlier state");
    QTest::qWait(200);
    // With a picture argument, the program only prints timings and writes no shots.
    if (argc > 2)
        return TimePicture(form, QString::fromLocal8Bit(argv[2]));
    form.grab().save(out.filePath(QStringLiteral("0-empty.png")));
    // Loads the built-in picture, then waits for its first preview and for all background work, so
    // the shot shows a settled window.
    form.DefaultImageButtonClick();
    if (!QTest::qWaitFor([&] { return form.doc().PreviewBitmapUpdates > 0; }, 30000))
        qWarning("timed out waiting for the first preview; the shot may show an earlier state");
    form.doc().waitUntilIdle(30000);
    QTest::qWait(300);
    form.grab().save(out.filePath(QStringLiteral("1-default.png")));

    // The split view stays on for the rest of the shots; the menu is closed again right after its
    // shot.
    form.SplitViewToggle();
    form.ToggleMainMenu();
    QTest::qWait(300);
    form.grab().save(out.filePath(QStringLiteral("2-split-menu.png")));
    form.ToggleMainMenu();

    // Selects effect 300, waits for idle, pauses and waits again, so work begun during the pause
    // has also finished before the run starts.
    form.SelectEffect(300);
    form.doc().waitUntilIdle(30000);
    QTest::qWait(700);
    form.doc().waitUntilIdle(30000);
    form.Button1Click();
    // The bar must grow past 300 pixels before the shot, so the picture shows a run visibly under
    // way.
    if (!QTest::qWaitFor([&] { return form.ProgressBarRect->width() > 300; }, 60000))
        qWarning("timed out waiting for the progress bar; the shot may show an earlier state");
    QTest::qWait(250);
    form.grab().save(out.filePath(QStringLiteral("3-running.png")));
    form.doc().waitUntilIdle(60000);
    QTest::qWait(300);
    form.grab().save(out.filePath(QStringLiteral("4-applied.png")));
    form.DVLogo->setFocus();
    // Clicking the logo is expected to open the about window; its shot is written only if
    // AboutWindow() then returns non-null.
    QTest::mouseClick(form.DVLogo, Qt::LeftButton);
    QTest::qWait(300);
    if (form.AboutWindow())
        form.AboutWindow()->grab().save(out.filePath(QStringLiteral("5-about.png")));
    form.ShowCoffeePrompt();
    QTest::qWait(300);
    // The prompt is grabbed and then closed, each only if the member is set, so it does not cover
    // the later shots.
    if (form.CoffeePrompt)
        form.CoffeePrompt->grab().save(out.filePath(QStringLiteral("6-coffee.png")));
    if (form.CoffeePrompt)
        form.CoffeePrompt->close();
    QTest::qWait(100);
    form.ToolsUi->ShowTextureSelectorFrame();
    QTest::qWait(500);
    form.grab().save(out.filePath(QStringLiteral("7-textures.png")));
    // The texture selector is dismissed through the button found by object name, before the frame
    // selector is shown.
    if (auto *cancel = form.findChild<QPushButton *>(QStringLiteral("CancelButton")))
        cancel->click();
    QTest::qWait(300);
    form.ToolsUi->ShowFrameSelectorFrame();
    QTest::qWait(800);
    form.grab().save(out.filePath(QStringLiteral("8-frames.png")));
    return 0;
}
