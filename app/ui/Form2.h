#pragma once
// The splash and about window: the program's name, version, a picture made from its own artwork and the
// credits. Created first of all windows, it registers the interface font and shows as a splash while the main
// window is built; the main window hides it when it shows, and shows it again as "About Drawvista".

#include <QDialog>

class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    // A frameless splash centred on the screen, drawn at once.
    void showSplash();
    // Hides the splash (the main window is on screen).
    void hideSplash();
    bool isSplash() const { return m_splash; }
    // Shown centred over owner, fully opaque, with its close button.
    void showAbout(QWidget *owner);

    // "Inter-Regular.ttf" (or .otf) beside the program joins the application's fonts; the system's Inter is
    // used otherwise. True when a file was registered.
    static bool RegisterInterfaceFont();

private:
    bool m_splash = false;
    QPushButton *m_close = nullptr;
};
