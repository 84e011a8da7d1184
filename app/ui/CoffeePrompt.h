#pragma once
// The donation prompt: a short thank-you and a button that opens the project's page in the browser. Enter
// accepts (opens the page), Escape dismisses.

#include <QDialog>
#include <QUrl>

class TCoffeePrompt : public QDialog {
    Q_OBJECT
public:
    explicit TCoffeePrompt(QWidget *parent = nullptr);

    // Where the button leads.
    static QUrl ProjectPage();

    // The page is opened through this; tests replace it to see the call without a browser.
    static void (*OpenUrl)(const QUrl &url);
};
