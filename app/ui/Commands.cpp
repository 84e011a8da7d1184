// The main window's commands: the tool bar, the tools panel's rows, the main menu and the keyboard.

#include "app/ui/Unit1.h"

#include "app/core/ManualBrush.h"
#include "app/ui/CoffeePrompt.h"
#include "app/ui/FinishingToolsUi.h"
#include "app/ui/Form2.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Widgets.h"
#include "engine/EffectDriver.h"
#include "engine/SharedOps.h"
#include "i18n/U_dictionary.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <vector>

// Builds the top bar from left to right: the menu button, logo, file and edit buttons, split, help
// and coffee. A stretch then pushes the zoom label, the zoom buttons and the close button to the
// right edge. Each widget is added to the layout right after it is made, so the order of the calls
// is the order on screen.
QWidget *TForm1::buildToolBar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("TopBar"));
    bar->setFixedHeight(52);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 6, 16, 6);
    layout->setSpacing(4);
    const QColor iconColour(0xE5, 0xE7, 0xEB);

    // Makes a tool button with the shared colour and size and records it in SpeedButtons under n,
    // so other code can reach it by that number. The numbers used here are 1 to 12, 23 and 24.
    auto button = [&](int n, const char *icon, const char *hint) {
        auto *b = new TSpeedButton(bar);
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(n));
        b->setIcon(DvIcon(QString::fromLatin1(icon), iconColour, 22));
        b->setIconSize(QSize(22, 22));
        b->setFixedSize(38, 38);
        b->setToolTip(Translate(QString::fromLatin1(hint)));
        b->setAutoRaise(true);
        SpeedButtons[size_t(n)] = b;
        return b;
    };

    auto *menuButton = new TSpeedButton(bar);
    menuButton->setObjectName(QStringLiteral("bnMainMenu"));
    menuButton->setIcon(DvIcon(QStringLiteral("menu"), iconColour, 22));
    menuButton->setIconSize(QSize(22, 22));
    menuButton->setFixedSize(38, 38);
    menuButton->setAutoRaise(true);
    menuButton->setToolTip(Translate(QStringLiteral("Menu")));
    // The menu button is made by hand rather than with the helper, so it has no SpeedButtons slot
    // and is reached through bnMainMenu.
    connect(menuButton, &QToolButton::clicked, this, &TForm1::ToggleMainMenu);
    bnMainMenu = menuButton;
    layout->addWidget(menuButton);

    auto *logo = new TClickLabel(bar);
    logo->setObjectName(QStringLiteral("DVLogo"));
    logo->setText(QStringLiteral("<span style='color:#3B82F6'>Draw</span><span style='color:#E5E7EB'>vista</span>"));
    logo->setToolTip(QStringLiteral("Drawvista v4.10"));
    logo->setCursor(Qt::PointingHandCursor);
    connect(logo, &TClickLabel::clicked, this, [this] {
        // The about window is created on the first logo click, parented to the form, and reused on
        // later clicks.
        if (!m_about)
            m_about = new TForm2(this);
        m_about->showAbout(this);
    });
    DVLogo = logo;
    layout->addSpacing(6);
    layout->addWidget(logo);
    layout->addSpacing(18);

    // Open and paste do nothing while effectRunning() is true; save, copy, undo and redo are
    // connected without that check.
    connect(button(1, "open", "Open image"), &QToolButton::clicked, this, [this] {
        if (!effectRunning())
            LoadImageFile();
    });
    layout->addWidget(SpeedButtons[1]);
    connect(button(2, "save", "Save image"), &QToolButton::clicked, this, &TForm1::SaveImageFile);
    layout->addWidget(SpeedButtons[2]);
    connect(button(3, "copy", "Copy to clipboard"), &QToolButton::clicked, this, &TForm1::CopyToClipboard);
    layout->addWidget(SpeedButtons[3]);
    connect(button(4, "paste", "Paste from clipboard"), &QToolButton::clicked, this, [this] {
        if (!effectRunning())
            PasteFromClipboard();
    });
    layout->addWidget(SpeedButtons[4]);
    layout->addSpacing(10);
    connect(button(5, "undo", "Undo"), &QToolButton::clicked, this, &TForm1::Undo);
    layout->addWidget(SpeedButtons[5]);
    connect(button(6, "redo", "Redo"), &QToolButton::clicked, this, &TForm1::Redo);
    layout->addWidget(SpeedButtons[6]);
    layout->addSpacing(10);
    connect(button(7, "print", "Print"), &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    layout->addWidget(SpeedButtons[7]);
    connect(button(24, "split", "Split view on"), &QToolButton::clicked, this, &TForm1::SplitViewToggle);
    // A thin white bar inside the split button. It starts hidden and lets mouse events through, so
    // clicks on it still reach the button underneath.
    SplitRectangle = new QWidget(SpeedButtons[24]);
    SplitRectangle->setObjectName(QStringLiteral("SplitRectangle"));
    SplitRectangle->setGeometry(18, 11, 3, 17);
    SplitRectangle->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
    SplitRectangle->setAttribute(Qt::WA_TransparentForMouseEvents);
    SplitRectangle->hide();
    layout->addWidget(SpeedButtons[24]);
    connect(button(8, "help", "Help"), &QToolButton::clicked, this, [this] { OpenHelp(false); });
    layout->addWidget(SpeedButtons[8]);
    connect(button(9, "coffee", "A cup of coffee?"), &QToolButton::clicked, this, &TForm1::ShowCoffeePrompt);
    layout->addWidget(SpeedButtons[9]);
    layout->addStretch(1);

    ZoomLabel = new QLabel(QStringLiteral("100%"), bar);
    ZoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    ZoomLabel->setMinimumWidth(56);
    ZoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(ZoomLabel);
    layout->addSpacing(6);
    // The zoom buttons are made first and wired afterwards. A click zooms one step. Pressing with
    // the left button starts the matching repeat timer, and releasing stops it.
    TSpeedButton *zoomOut = button(10, "zoomout", "Zoom out");
    TSpeedButton *zoom100 = button(11, "zoom100", "100% zoom");
    TSpeedButton *zoomIn = button(12, "zoomin", "Zoom in");
    layout->addWidget(zoomOut);
    layout->addWidget(zoom100);
    layout->addWidget(zoomIn);
    connect(zoomOut, &QToolButton::clicked, this, &TForm1::ZoomOut);
    connect(zoomIn, &QToolButton::clicked, this, &TForm1::ZoomIn);
    connect(zoomOut, &TSpeedButton::pressedWith, this, [this](Qt::MouseButton b) {
        if (b == Qt::LeftButton)
            ZoomOutTimer->start();
    });
    connect(zoomIn, &TSpeedButton::pressedWith, this, [this](Qt::MouseButton b) {
        if (b == Qt::LeftButton)
            ZoomInTimer->start();
    });
    connect(zoomOut, &QToolButton::released, ZoomOutTimer, &QTimer::stop);
    connect(zoomIn, &QToolButton::released, ZoomInTimer, &QTimer::stop);
    // The 100% button acts on press, not on click. A right press fits the picture to the view; any
    // other button shows it at full size. Both centre it.
    connect(zoom100, &TSpeedButton::pressedWith, this, [this](Qt::MouseButton b) {
        if (b == Qt::RightButton)
            CalculateBestFitAndCenter();
        else
            FullSizeAndCenter();
    });
    layout->addSpacing(14);
    connect(button(23, "close", "Close Drawvista"), &QToolButton::clicked, this, &QWidget::close);
    layout->addWidget(SpeedButtons[23]);
    return bar;
}

// Builds the left panel: the TOOLS rows, the four effect groups from buildEffectGroups, a stretch,
// and then the manual brush and default image buttons at the bottom.
QWidget *TForm1::buildToolsPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("ToolsPanel"));
    panel->setFixedWidth(236);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 12, 10, 12);
    layout->setSpacing(2);
    const QColor iconColour(0xCB, 0xD5, 0xE1);

    auto header = [&](const char *text) {
        auto *label = new QLabel(Translate(QString::fromLatin1(text)), panel);
        label->setProperty("role", QStringLiteral("header"));
        layout->addWidget(label);
    };
    // Adds one row and returns its text label. The row, its icon and its text are each connected
    // to the same command. A row with an empty command is disabled instead, and gets a darker icon
    // and a tooltip.
    auto toolRow = [&](const char *name, const char *icon, const char *text, std::function<void()> command) {
        auto *rowWidget = new TClickLabel(panel); // the row's background is clickable as well
        rowWidget->setObjectName(QString::fromLatin1(name));
        rowWidget->setProperty("role", QStringLiteral("toolrow"));
        rowWidget->setFixedHeight(30);
        auto *h = new QHBoxLayout(rowWidget);
        h->setContentsMargins(8, 0, 8, 0);
        h->setSpacing(10);
        auto *iconLabel = new TClickLabel(rowWidget);
        iconLabel->setPixmap(DvIconPixmap(QString::fromLatin1(icon), command ? iconColour : iconColour.darker(180), 18));
        auto *textLabel = new TClickLabel(Translate(QString::fromLatin1(text)), rowWidget);
        textLabel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        h->addWidget(iconLabel);
        h->addWidget(textLabel, 1);
        if (command) {
            rowWidget->setCursor(Qt::PointingHandCursor);
            connect(rowWidget, &TClickLabel::clicked, this, command);
            connect(iconLabel, &TClickLabel::clicked, this, command);
            connect(textLabel, &TClickLabel::clicked, this, command);
        } else {
            rowWidget->setEnabled(false);
            rowWidget->setToolTip(Translate(QStringLiteral("Not available in this version")));
        }
        layout->addWidget(rowWidget);
        return textLabel;
    };

    header("TOOLS");
    toolRow("CropRow", "crop", "Crop", [this] { ToolsUi->Label5Click(); });
    toolRow("ResizeRow", "resize", "Resize", [this] { ToolsUi->ShowResizeFrame(); });
    toolRow("RotateLeftRow", "rotleft", "Rotate left", [this] { RotateImage(false); });
    toolRow("RotateRightRow", "rotright", "Rotate right", [this] { RotateImage(true); });
    toolRow("AddTextRow", "text", "Add text", [this] { ToolsUi->Label9Click(); });
    toolRow("AddTextureRow", "texture", "Add texture", [this] { ToolsUi->ShowTextureSelectorFrame(); });
    toolRow("AddFrameRow", "frame", "Add a frame", [this] { ToolsUi->Label21Click(); });
    layout->addSpacing(14);
    header("ARTISTIC FILTERS");

    buildEffectGroups(panel, layout);
    layout->addStretch(1);

    auto *manual = new QPushButton(DvIcon(QStringLiteral("brush"), iconColour, 18), Translate(QStringLiteral("Manual brush")), panel);
    manual->setObjectName(QStringLiteral("ManualBrushButton"));
    manual->setCursor(Qt::PointingHandCursor);
    connect(manual, &QPushButton::clicked, this, &TForm1::Button3Click);
    layout->addWidget(manual);
    auto *defaultImage = new QPushButton(DvIcon(QStringLiteral("image"), iconColour, 18), Translate(QStringLiteral("Default Image")), panel);
    defaultImage->setObjectName(QStringLiteral("DefaultImageButton"));
    connect(defaultImage, &QPushButton::clicked, this, [this] {
        if (!effectRunning())
            DefaultImageButtonClick();
    });
    layout->addWidget(defaultImage);
    return panel;
}

// Builds the main menu as a frame floating over the given widget. It starts hidden and is shown by
// ToggleMainMenu. The shortcut column is only text; the keys themselves are handled in
// FormKeyDown.
void TForm1::buildMainMenu(QWidget *over)
{
    MenuContainer = new QFrame(over);
    MenuContainer->setObjectName(QStringLiteral("MenuContainer"));
    MenuContainer->installEventFilter(this);
    auto *v = new QVBoxLayout(MenuContainer);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(2);
    struct Entry {
        const char *text, *shortcut;
        std::function<void()> command;
        bool hidesFirst;
    };
    auto section = [&](const char *title, const std::vector<Entry> &entries) {
        auto *header = new QLabel(Translate(QString::fromLatin1(title)), MenuContainer);
        header->setProperty("role", QStringLiteral("header"));
        v->addSpacing(6);
        v->addWidget(header);
        for (const Entry &e : entries) {
            auto *row = new QHBoxLayout;
            auto *text = new TClickLabel(Translate(QString::fromLatin1(e.text)), MenuContainer);
            auto *keys = new TClickLabel(QString::fromLatin1(e.shortcut), MenuContainer);
            keys->setProperty("role", QStringLiteral("shortcut"));
            text->setProperty("role", QStringLiteral("menuentry"));
            // Matched on the English key before translation, so these object names are set
            // whatever the language.
            if (qstrcmp(e.text, "Language") == 0) { // the language pop-up opens beside it
                text->setObjectName(QStringLiteral("LanguageMI"));
                keys->setObjectName(QStringLiteral("Label35"));
            }
            row->addWidget(text, 1);
            row->addSpacing(24);
            row->addWidget(keys);
            v->addLayout(row);
            // An entry without a command stays visible but is disabled and gets no click handler.
            if (!e.command) {
                text->setEnabled(false);
                keys->setEnabled(false);
                continue;
            }
            text->setCursor(Qt::PointingHandCursor);
            keys->setCursor(Qt::PointingHandCursor);
            // The command and the flag are copied into the lambda, because the Entry vector is a
            // temporary that is gone once section returns. Hiding first keeps the menu from
            // staying over whatever the command opens.
            auto run = [this, command = e.command, hides = e.hidesFirst] {
                if (hides)
                    MenuContainer->hide();
                command();
            };
            connect(text, &TClickLabel::clicked, this, run);
            connect(keys, &TClickLabel::clicked, this, run);
        }
    };
    // Open, Save, Print, Batch mode and the coffee entry hide the menu before running; all other
    // entries leave it open.
    section("FILE", {{"Open", "CTRL+O", [this] { if (!effectRunning()) LoadImageFile(); }, true},
                     {"Save", "CTRL+S", [this] { SaveImageFile(); }, true},
                     {"Print", "CTRL+P", [this] { SpeedButton7Click(); }, true},
                     {"Quit", "CTRL+Q", [this] { close(); }, false}});
    section("EDIT", {{"Undo", "CTRL+Z", [this] { Undo(); }, false},
                     {"Redo", "CTRL+SHIFT+Z", [this] { Redo(); }, false},
                     {"Copy to clipboard", "CTRL+C", [this] { CopyToClipboard(); }, false},
                     {"Paste from clipboard", "CTRL+V", [this] { if (!effectRunning()) PasteFromClipboard(); }, false},
                     {"View source image", "S", [this] { SplitViewToggle(); }, false},
                     {"Swap Source/Result", "F12", [this] { SwapSourceAndResult(); }, false},
                     {"Batch mode", "CTRL+B", [this] { StartBatchMode(); }, true}});
    section("HELP", {{"Online help", "F1", [this] { OpenHelp(false); }, false},
                     {"Language", "CTRL+L", [this] { LanguageMIClick(); }, false},
                     {"About Drawvista", "F2", [this] { OpenHelp(true); }, false},
                     {"How about a coffee?", "C", [this] { ShowCoffeePrompt(); }, true}});
    // The frame is sized to its content once, after all three sections are added.
    MenuContainer->adjustSize();
    MenuContainer->hide();
}

// Shows or hides the menu. When showing it, positionCanvasOverlays places it and raise brings it
// above the canvas.
void TForm1::ToggleMainMenu()
{
    MenuContainer->setVisible(!MenuContainer->isVisible());
    if (MenuContainer->isVisible()) {
        positionCanvasOverlays();
        MenuContainer->raise();
    }
}

// Hides the menu, and the language pop-up with it, once the cursor is outside the menu and not
// over a visible language pop-up. The pop-up counts as part of the menu, so moving onto it does
// not close both.
void TForm1::hideMainMenuIfLeft()
{
    const QPoint inside = MenuContainer->mapFromGlobal(QCursor::pos());
    const bool overPopup = FLanguagePopup && FLanguagePopup->isVisible() &&
                           FLanguagePopup->rect().contains(FLanguagePopup->mapFromGlobal(QCursor::pos()));
    if (!MenuContainer->rect().contains(inside) && !overPopup) {
        MenuContainer->hide();
        if (FLanguagePopup)
            FLanguagePopup->hide();
    }
}

// Handles a key for the main window. Returns true when the key was used, or false to pass it on.
// The checks run in a fixed order: Ctrl zoom, single typed letters, Ctrl+0, other Ctrl keys, then
// plain or keypad keys.
bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // A tool panel over the window takes the keys itself; the window's commands wait until it closes.
    if (HistoryUi && HistoryUi->panelShowing())
        return false;
    // So does a batch run: only its overlay's button is live.
    if (BatchRunning())
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool keypad = modifiers & Qt::KeypadModifier;
    // Shift is left out of plain, so a letter typed with Shift still counts as a typed letter
    // below.
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));

    // Typed characters first.
    if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal)) {
        // Key_Equal is accepted too, so Ctrl with the unshifted '+' key zooms in; likewise
        // Key_Underscore for Ctrl+Shift+minus.
        ZoomIn();
        return true;
    }
    if (ctrl && (key == Qt::Key_Minus || key == Qt::Key_Underscore)) {
        ZoomOut();
        return true;
    }
    // Letters are compared in lower case, so 'L' and 'l' both rotate left. Ctrl, Alt and Meta keep
    // a key out of this branch, so Ctrl+S reaches the save case below instead of toggling the
    // split view.
    if (plain && text.size() == 1) {
        switch (text.at(0).toLower().unicode()) {
        case 'l':
            RotateImage(false);
            return true;
        case 'r':
            RotateImage(true);
            return true;
        case 's':
            SplitViewToggle();
            return true;
        case 'c':
            ShowCoffeePrompt();
            return true;
        default:
            break;
        }
    }

    // Key codes.
    if (ctrl && key == Qt::Key_0) {
        // Ctrl+0 is used up even without a picture, so in that case it does nothing instead of
        // passing on. With a picture it sets the zoom to 1.0, recentres, resizes the paint box,
        // redraws, and then updates the label and the manual brush.
        if (m_doc->FSkImage.isNull())
            return true;
        FZoomFactor = 1.0f;
        CenterImageInPaintBox();
        UpdatePaintBoxSize();
        redrawCanvas();
        ZoomLabel->setText(QStringLiteral("100%"));
        notifyManualBrush();
        return true;
    }
    if (ctrl && !keypad) {
        switch (key) {
        case Qt::Key_C:
            CopyToClipboard();
            return true;
        case Qt::Key_F:
            CalculateBestFitAndCenter();
            return true;
        case Qt::Key_L:
            // The menu is opened first when hidden, because the language pop-up is placed beside
            // the menu's Language entry.
            if (MenuContainer->isHidden())
                ToggleMainMenu();
            LanguageMIClick();
            return true;
        case Qt::Key_O:
            LoadImageFile();
            return true;
        case Qt::Key_Q:
            close();
            return true;
        case Qt::Key_S:
            SaveImageFile();
            return true;
        case Qt::Key_V:
            if (!effectRunning())
                PasteFromClipboard();
            return true;
        case Qt::Key_Z:
            if (shift)
                Redo();
            else
                Undo();
            return true;
        case Qt::Key_B:
            StartBatchMode();
            return true;
        case Qt::Key_P:
            SpeedButton7Click();
            return true;
        case Qt::Key_R:
            ToolsUi->ShowResizeFrame(); // refused while an effect runs or without a picture
            return true;
        default:
            break;
        }
    }
    // The keypad flag lets keypad keys through even when Ctrl is held, which plain alone would
    // reject.
    if (plain || keypad) {
        switch (key) {
        case Qt::Key_Escape:
            // Escape cancels on several levels at once: the running effect through Cancel, a
            // stroke being applied, the brush frame when no stroke is applying, the menu, and the
            // tools' own state.
            Cancel.store(true);
            // A stroke's run clears Cancel when it starts: its own flag keeps an early Escape from being lost.
            if (FManualBrushRun && ManualBrushApplying())
                FManualBrushRun->Discard.store(true);
            if (FManualBrushFrame && !ManualBrushApplying())
                CloseManualBrushFrame();
            MenuContainer->hide();
            ToolsUi->EscapeKey(); // leaves the text tool or cancels an open crop selection
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // When the tools have nothing to commit, Enter is not used here and the function
            // returns false.
            if (ToolsUi->EnterKey()) // commits the text or applies an open crop selection
                return true;
            break;
        case Qt::Key_F1:
            OpenHelp(false);
            return true;
        case Qt::Key_F2:
            OpenHelp(true);
            return true;
        case Qt::Key_F10:
            if (MenuContainer->isHidden())
                ToggleMainMenu();
            return true;
        case Qt::Key_F12:
            SwapSourceAndResult();
            return true;
        default:
            break;
        }
    }
    return false;
}

// Rotation, undo and redo are passed to the tools and history panels, which do the work.
void TForm1::RotateImage(bool clockwise)
{
    ToolsUi->RotateImage(clockwise);
}

void TForm1::Undo()
{
    HistoryUi->SpeedButton5Click();
}

void TForm1::Redo()
{
    HistoryUi->SpeedButton6Click();
}

void TForm1::ShowCoffeePrompt()
{
    // Nothing happens while the manual brush is open, whether the request comes from the button,
    // the menu or the C key.
    if (m_doc->ManualBrushOpen)
        return;
    // A new dialog is made only when CoffeePrompt is null; otherwise the existing one is brought
    // to the front and activated.
    if (!CoffeePrompt) {
        CoffeePrompt = new TCoffeePrompt(this);
        CoffeePrompt->open(); // window-modal, without blocking the caller
    }
    CoffeePrompt->raise();
    CoffeePrompt->activateWindow();
}

// Opens help.html, or about.html when about is true, with the system's handler for local files.
// The three places are tried in order and the first that exists wins. If none exists, nothing
// happens and no message is shown.
void TForm1::OpenHelp(bool about)
{
    // The project's own pages, beside the program (build/ → docs/) or installed under the prefix.
    const QString name = about ? QStringLiteral("about.html") : QStringLiteral("help.html");
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {programDir.filePath(QStringLiteral("docs/") + name),
                                     programDir.filePath(QStringLiteral("../docs/") + name),
                                     programDir.filePath(QStringLiteral("../share/doc/drawvista/") + name)}) {
        if (QFileInfo::exists(candidate)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(candidate).absoluteFilePath()));
            return;
        }
    }
}
