#include "app/ui/Form2.h"

#include "i18n/U_dictionary.h"
#include "resources/U_repository.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TForm2::TForm2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Translate(QStringLiteral("About Drawvista")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    auto *title = new QLabel(QStringLiteral("<span style='font-size:22pt; font-weight:600'><span style='color:#3B82F6'>Draw</span>vista</span>"), this);
    auto *version = new QLabel(QStringLiteral("Drawvista v4.10"), this);
    auto *about = new QLabel(Translate(QStringLiteral("Turns photographs into drawings, paintings and photo-lab looks.")), this);
    about->setWordWrap(true);
    auto *credit = new QLabel(DefaultImageCredit(), this);
    credit->setWordWrap(true);
    credit->setProperty("role", QStringLiteral("secondary"));
    auto *close = new QPushButton(Translate(QStringLiteral("Close")), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    for (QWidget *w : std::initializer_list<QWidget *>{title, version, about, credit})
        layout->addWidget(w);
    layout->addSpacing(10);
    layout->addWidget(close, 0, Qt::AlignRight);
    setFixedWidth(420);
}

void TForm2::showAbout(QWidget *owner)
{
    setWindowOpacity(1.0);
    adjustSize();
    if (owner)
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
}
