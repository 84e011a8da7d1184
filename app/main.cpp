// drawvista: the window.

#include "app/core/ImageFiles.h"
#include "app/ui/Form2.h"
#include "app/ui/Theme.h"
#include "app/ui/Unit1.h"
#include "engine/ParallelFor.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char **argv)
{
    // Answered before the application starts, so it works without a display.
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::printf("drawvista %s\n", DRAWVISTA_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    // Ended by a signal (a logout, kill), a save in progress takes its temporary file with it.
    RemoveTemporaryFilesOnSignals();
    StartPoolThreads();
    QApplication::setApplicationName(QStringLiteral("Drawvista"));
    QApplication::setApplicationVersion(QStringLiteral(DRAWVISTA_VERSION));
    // Window managers and docks match the window to the installed desktop entry and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(DRAWVISTA_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(DRAWVISTA_APP_ID), QIcon(QStringLiteral(":/icons/" DRAWVISTA_APP_ID ".png"))));
    try {
        TForm2 splash; // first of all: it registers the interface font the theme names
        ApplyDrawvistaTheme(app);
        splash.showSplash();
        QCoreApplication::processEvents();
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        TForm1 form(arguments);
        form.SetSplash(&splash);
        form.show();
        return app.exec();
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QStringLiteral("Drawvista"), StartupErrorMessage(QString::fromLocal8Bit(error.what())));
        return 1;
    }
}
