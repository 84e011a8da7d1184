/*
 * Builds the window used both as the start-up splash and as the about dialog. The constructor lays
 * out the artwork, the name, the version, a description, the credit and a Close button. showSplash
 * and showAbout then switch the same widget between a frameless splash, with the Close button
 * hidden, and a normal dialog with it shown. m_splash records which role is current, so that
 * hideSplash acts only on the splash.
 */
#include "app/ui/Form2.h"

#include "i18n/U_dictionary.h"
#include "resources/U_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

bool TForm2::RegisterInterfaceFont()
{
    // The .ttf file is tried before the .otf, and the search stops at the first file that loads.
    // addApplicationFont returns -1 on failure, so a file that exists but cannot be read falls
    // through to the next name, and then to false.
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString &file : {QStringLiteral("Inter-Regular.ttf"), QStringLiteral("Inter-Regular.otf")})
        if (programDir.exists(file) && QFontDatabase::addApplicationFont(programDir.filePath(file)) >= 0)
            return true;
    return false;
}

TForm2::TForm2(QWidget *parent) : QDialog(parent)
{
    // The result is ignored: without a file, font lookup for the "Inter" family is left to the
    // system.
    RegisterInterfaceFont();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Translate(QStringLiteral("About Drawvista")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 20);
    layout->setSpacing(6);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("SplashPicture"));
    // When the resource cannot be loaded, the label stays empty and the layout still holds it.
    const QImage artwork(QStringLiteral(":/builtin/Splash.jpg"));
    if (!artwork.isNull())
        picture->setPixmap(QPixmap::fromImage(artwork.scaledToWidth(460, Qt::SmoothTransformation)));
    layout->addWidget(picture);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(28, 10, 28, 0);
    text->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("<span style='font-size:22pt; font-weight:600'><span style='color:#3B82F6'>Draw</span>vista</span>"), this);
    auto *version = new QLabel(QStringLiteral("Drawvista v4.10"), this);
    version->setObjectName(QStringLiteral("VersionLabel"));
    auto *about = new QLabel(Translate(QStringLiteral("Turns photographs into drawings, paintings and photo-lab looks.")), this);
    about->setWordWrap(true);
    auto *credit = new QLabel(DefaultImageCredit(), this);
    credit->setWordWrap(true);
    credit->setProperty("role", QStringLiteral("secondary"));
    for (QWidget *w : std::initializer_list<QWidget *>{title, version, about, credit})
        text->addWidget(w);
    layout->addLayout(text);
    m_close = new QPushButton(Translate(QStringLiteral("Close")), this);
    m_close->setObjectName(QStringLiteral("AboutCloseButton"));
    // Close only appears in the about role, and accept hides the dialog.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(28, 0, 28, 0);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    setFixedWidth(460);
}

void TForm2::showSplash()
{
    m_splash = true;
    // Changing the window flags hides the widget, so show() has to follow.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    m_close->hide();
    adjustSize();
    // Without a primary screen, the window keeps its current position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    repaint(); // the main window is built right after: the splash must be on screen before that
}

void TForm2::hideSplash()
{
    // This is a no-op once the window has become the about dialog, so a late call cannot hide it.
    if (!m_splash)
        return;
    m_splash = false;
    hide();
}

void TForm2::showAbout(QWidget *owner)
{
    // The flags are reset only when the window is not already a framed dialog, because each reset
    // hides and re-creates the window.
    if (m_splash || !(windowFlags() & Qt::Dialog) || (windowFlags() & Qt::FramelessWindowHint))
        setWindowFlags(Qt::Dialog);
    m_splash = false;
    m_close->show();
    // Clears any opacity that was set on the window before it is shown as the about dialog.
    setWindowOpacity(1.0);
    adjustSize();
    if (owner)
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
}
