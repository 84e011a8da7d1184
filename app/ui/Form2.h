#pragma once
// The about window: the program's name, version and credits, shown over the main window from the logo.

#include <QDialog>

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    // Shown centred over owner, fully opaque.
    void showAbout(QWidget *owner);
};
