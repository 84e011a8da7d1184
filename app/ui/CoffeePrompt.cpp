/*
 * Builds the donation dialog, which has an icon and title row, a wrapped thank-you text, and a
 * Close / coffee button pair. Close rejects the dialog. The coffee button is the default button
 * and accepts it. The accepted signal then passes ProjectPage() to the OpenUrl function pointer,
 * which starts out pointing at a helper that calls QDesktopServices. Because the page opens only
 * from the accepted signal, every way of accepting the dialog opens it once.
 */
#include "app/ui/CoffeePrompt.h"

#include "app/ui/Widgets.h"
#include "i18n/U_dictionary.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void OpenInBrowser(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

} // namespace

// Static pointer set when the program loads; the function it points to at the moment the dialog is
// accepted receives the URL.
void (*TCoffeePrompt::OpenUrl)(const QUrl &) = &OpenInBrowser;

QUrl TCoffeePrompt::ProjectPage()
{
    return QUrl(QStringLiteral("https://github.com/drawvista/drawvista#support"));
}

TCoffeePrompt::TCoffeePrompt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CoffeePrompt"));
    setWindowTitle(Translate(QStringLiteral("How about a coffee?")));
    // The dialog deletes itself once closed, so each prompt shown is a new object.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(DvIconPixmap(QStringLiteral("coffee"), QColor(0x3B, 0x82, 0xF6), 36));
    auto *title = new QLabel(Translate(QStringLiteral("How about a coffee?")), this);
    title->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
    header->addWidget(icon);
    header->addSpacing(8);
    header->addWidget(title, 1);
    layout->addLayout(header);

    auto *text = new QLabel(Translate(QStringLiteral(
                                "Drawvista is free. If it has turned a photo of yours into something you like, a cup of "
                                "coffee keeps its developers drawing. Thank you!")),
                            this);
    text->setObjectName(QStringLiteral("CoffeeText"));
    text->setWordWrap(true);
    layout->addWidget(text);

    auto *buttons = new QHBoxLayout;
    auto *later = new QPushButton(Translate(QStringLiteral("Close")), this);
    later->setObjectName(QStringLiteral("CoffeeCloseButton"));
    auto *coffee = new QPushButton(Translate(QStringLiteral("         Buy me a coffee")).trimmed(), this);
    coffee->setObjectName(QStringLiteral("CoffeeButton"));
    coffee->setProperty("role", QStringLiteral("primary"));
    coffee->setDefault(true); // Enter
    coffee->setCursor(Qt::PointingHandCursor);
    buttons->addStretch(1);
    buttons->addWidget(later);
    buttons->addWidget(coffee);
    layout->addLayout(buttons);

    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    connect(coffee, &QPushButton::clicked, this, &QDialog::accept);
    // The lambda captures nothing, so the pointer and the address are read when the dialog is
    // accepted, not when it is built.
    connect(this, &QDialog::accepted, this, [] { OpenUrl(ProjectPage()); });
    // Only the width is fixed; the height follows the wrapped text.
    setFixedWidth(420);
}
