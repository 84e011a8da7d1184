// dv_window_shots OUTDIR: grabs the window in a few states (default picture with a preview, split view with the
// menu open, a full run under way) as PNG files, for looking at the window without a desktop.

#include "app/ui/Theme.h"
#include "app/ui/Unit1.h"
#include "engine/EffectDriver.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QPushButton>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplyDrawvistaTheme(app);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    TForm1 form({QStringLiteral("--default-image")});
    form.setModalMessages(false);
    form.resize(1440, 900);
    form.show();
    QTest::qWaitFor([&] { return form.startupDone() && !form.doc().FSkImage.isNull(); }, 5000);
    QTest::qWaitFor([&] { return form.doc().PreviewBitmapUpdates > 0; }, 30000);
    form.doc().waitUntilIdle(30000);
    QTest::qWait(300);
    form.grab().save(out.filePath(QStringLiteral("1-default.png")));

    form.SplitViewToggle();
    form.ToggleMainMenu();
    QTest::qWait(300);
    form.grab().save(out.filePath(QStringLiteral("2-split-menu.png")));
    form.ToggleMainMenu();

    form.SelectEffect(300);
    form.doc().waitUntilIdle(30000);
    QTest::qWait(700);
    form.doc().waitUntilIdle(30000);
    form.Button1Click();
    QTest::qWaitFor([&] { return form.ProgressBarRect->width() > 300; }, 60000);
    QTest::qWait(250);
    form.grab().save(out.filePath(QStringLiteral("3-running.png")));
    form.doc().waitUntilIdle(60000);
    QTest::qWait(300);
    form.grab().save(out.filePath(QStringLiteral("4-applied.png")));
    return 0;
}
