// drawvista: the window.

#include "app/ui/Form2.h"
#include "app/ui/Theme.h"
#include "app/ui/Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Drawvista"));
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
