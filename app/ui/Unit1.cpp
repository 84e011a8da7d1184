#include "app/ui/Unit1.h"

#include "app/core/ImageFiles.h"
#include "app/ui/Form2.h"
#include "app/ui/FullScreenForm.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Theme.h"
#include "app/ui/Widgets.h"
#include "automation/ParameterFiles.h"
#include "engine/EffectCatalog.h"
#include "engine/EffectDriver.h"
#include "engine/Numbers.h"
#include "engine/Raster.h"
#include "engine/Resample.h"
#include "engine/SharedOps.h"
#include "i18n/U_dictionary.h"
#include "resources/U_repository.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr int kGroupBase[5] = {0, 100, 200, 300, 400};
const char *const kGroupHeaders[5] = {"", "      Sketch && Drawing", "      Pen && Ink", "      Painting", "      Photo lab"};
const char *const kGroupIcons[5] = {"", "pencil", "pen", "palette", "photo"};
const QString kMarker = QStringLiteral("\u2023 ");
const QString kSelectedMarker = QStringLiteral("\u25B6 ");
constexpr int kPreviewBox = 225;

// The English key a list item is filled with: the message name where it only differs from the list text in
// case ("Black & White", "Oil Pastel"), else the list text ("Vintage / Sepia", "Retro film").
QString ListKey(const EffectDefinition &effect)
{
    const QString list = QString::fromUtf8(effect.listText), message = QString::fromUtf8(effect.messageName);
    return list.compare(message, Qt::CaseInsensitive) == 0 ? message : list;
}

QString Percent(double value)
{
    return QString::number(RoundHalfEven(value)) + QLatin1Char('%');
}

bool IsEraseBackgroundEffect(int n)
{
    return n == 202 || n == 300 || n == 301 || n == 302 || n == 303 || n == 305;
}

} // namespace

QString StartupErrorMessage(const QString &reason)
{
    return QStringLiteral("Drawvista startup error: ") + reason + QStringLiteral("\n\nThe application will now exit.");
}

// ---------------------------------------------------------------------------------------------------------------
// Creation

TForm1::TForm1(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), m_doc(std::make_unique<Document>()), m_arguments(arguments)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("  Drawvista v4.10"));
    setAcceptDrops(false);

    m_doc->onRedrawCanvas = [this] { redrawCanvas(); };
    m_doc->onMessage = [this](const QString &text) { showMessage(text); };
    m_doc->onProgress = [this](int percent) { UpdateProgressBarView(percent); };
    m_doc->onPreviewBitmap = [this] { onFinishedPreview(); };
    m_doc->onIntermediatePreview = [this](const QImage &snapshot, int percent) { onIntermediatePreview(snapshot, percent); };
    m_doc->PreviewViewSize = QSizeF(kPreviewBox, kPreviewBox);

    InitializationTimer = new QTimer(this);
    InitializationTimer->setObjectName(QStringLiteral("InitializationTimer"));
    InitializationTimer->setSingleShot(true);
    InitializationTimer->setInterval(10);
    connect(InitializationTimer, &QTimer::timeout, this, &TForm1::InitializationTimerTimer);

    UpdatePreviewTimer = new QTimer(this);
    UpdatePreviewTimer->setObjectName(QStringLiteral("UpdatePreviewTimer"));
    UpdatePreviewTimer->setInterval(500);
    connect(UpdatePreviewTimer, &QTimer::timeout, this, &TForm1::UpdatePreviewTimerTimer);

    PreviewDebounceTimer = new QTimer(this);
    PreviewDebounceTimer->setObjectName(QStringLiteral("PreviewDebounceTimer"));
    PreviewDebounceTimer->setSingleShot(true);
    PreviewDebounceTimer->setInterval(1000);
    connect(PreviewDebounceTimer, &QTimer::timeout, this, &TForm1::PreviewDebounceTimerTimer);

    FZoomDebounceTimer = new QTimer(this);
    FZoomDebounceTimer->setObjectName(QStringLiteral("FZoomDebounceTimer"));
    FZoomDebounceTimer->setSingleShot(true);
    FZoomDebounceTimer->setInterval(150);
    connect(FZoomDebounceTimer, &QTimer::timeout, this, &TForm1::ZoomDebounceTimerTimer);

    ZoomInTimer = new QTimer(this);
    ZoomInTimer->setObjectName(QStringLiteral("ZoomInTimer"));
    ZoomInTimer->setInterval(50);
    connect(ZoomInTimer, &QTimer::timeout, this, &TForm1::ZoomIn);
    ZoomOutTimer = new QTimer(this);
    ZoomOutTimer->setObjectName(QStringLiteral("ZoomOutTimer"));
    ZoomOutTimer->setInterval(50);
    connect(ZoomOutTimer, &QTimer::timeout, this, &TForm1::ZoomOut);

    CleanUpTimer = new QTimer(this);
    CleanUpTimer->setObjectName(QStringLiteral("CleanUpTimer"));
    CleanUpTimer->setInterval(2000);
    connect(CleanUpTimer, &QTimer::timeout, this, &TForm1::cleanUpTimerTimer);
    CleanUpTimer->start();

    buildUi();
    HistoryUi = new THistoryUi(*this);

    // 98 % of the screen, centred in the work area.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size(RoundHalfEven(area.width() * 0.98), RoundHalfEven(area.height() * 0.98));
        resize(size);
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }

    FDividerX = float(PresentedScrollBox1->width()) / 2.0f;
    Splitter->move(int(FDividerX) - 1, 0);
    Splitter->hide();

    SelectedEffectNumber = 300;
    UpdateListboxes(ListBoxes[3], 0);
    qApp->installEventFilter(this);
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    // Workers see the flags before anything they use goes away.
    StopEffectsForShutdown();
    Cancel.store(true);
    FPreviewGeneration.fetch_add(1);
    QCoreApplication::processEvents();
    WaitForEffectWorkers(250);
    // The rest are waited for while the document still exists: waiting runs events, and paints read it.
    WaitForEffectWorkers(10000);
    m_destroying = true;
    for (QTimer *timer : {InitializationTimer, UpdatePreviewTimer, PreviewDebounceTimer, FZoomDebounceTimer, ZoomInTimer,
                          ZoomOutTimer, CleanUpTimer})
        timer->stop();
    m_doc->onRedrawCanvas = nullptr;
    m_doc->onMessage = nullptr;
    m_doc->onProgress = nullptr;
    m_doc->onPreviewBitmap = nullptr;
    m_doc->onIntermediatePreview = nullptr;
    m_doc.reset(); // waits for the remaining workers
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    InitializationTimer->start();
    if (!m_arguments.isEmpty()) {
        const QString first = m_arguments.first();
        if (!first.startsWith(QLatin1String("-psn")) && QFileInfo(first).isFile())
            LoadLargeImage(first);
    }
    positionCanvasOverlays();
}

void TForm1::InitializationTimerTimer()
{
    InitializationTimer->stop();
    m_doc->selectDefaultTexture();
    InitializeParameters(m_doc->Params);
    UpdateListboxes(ListBoxes[3], 0);
    m_doc->GlobalBrushCount = 40;
    if (!m_closing && qEnvironmentVariableIsEmpty("DRAWVISTA_NO_MAXIMIZE"))
        showMaximized();
    // Painting open, the others closed.
    for (int g = 1; g <= 4; ++g) {
        ListBoxes[g]->setVisible(g == 3);
        Expanders[g]->setProperty("expanded", g == 3);
    }
    m_startupDone = true;
    if (!m_arguments.isEmpty() && m_arguments.first() == QLatin1String("--default-image") && m_doc->FSkImage.isNull())
        DefaultImageButtonClick();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    m_closing = true;
    Cancel.store(true);
    QMainWindow::closeEvent(event);
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        FIsPanning = false;
    QMainWindow::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------
// Building the widgets

void TForm1::buildUi()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildToolBar());
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 10);
    row->setSpacing(10);
    row->addWidget(buildToolsPanel());
    row->addWidget(buildCanvas(), 1);
    row->addWidget(buildEffectPanel());
    outer->addLayout(row, 1);
    setCentralWidget(central);
}

QWidget *TForm1::buildToolBar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("TopBar"));
    bar->setFixedHeight(52);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 6, 16, 6);
    layout->setSpacing(4);
    const QColor iconColour(0xE5, 0xE7, 0xEB);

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
    connect(menuButton, &QToolButton::clicked, this, &TForm1::ToggleMainMenu);
    bnMainMenu = menuButton;
    layout->addWidget(menuButton);

    auto *logo = new TClickLabel(bar);
    logo->setObjectName(QStringLiteral("DVLogo"));
    logo->setText(QStringLiteral("<span style='color:#3B82F6'>Draw</span><span style='color:#E5E7EB'>vista</span>"));
    logo->setToolTip(QStringLiteral("Drawvista v4.10"));
    logo->setCursor(Qt::PointingHandCursor);
    connect(logo, &TClickLabel::clicked, this, [this] {
        if (!m_about)
            m_about = new TForm2(this);
        m_about->showAbout(this);
    });
    DVLogo = logo;
    layout->addSpacing(6);
    layout->addWidget(logo);
    layout->addSpacing(18);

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
    button(7, "print", "Print")->setEnabled(false); // printing arrives with its own panel
    layout->addWidget(SpeedButtons[7]);
    connect(button(24, "split", "Split view on"), &QToolButton::clicked, this, &TForm1::SplitViewToggle);
    SplitRectangle = new QWidget(SpeedButtons[24]);
    SplitRectangle->setObjectName(QStringLiteral("SplitRectangle"));
    SplitRectangle->setGeometry(18, 11, 3, 17);
    SplitRectangle->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
    SplitRectangle->setAttribute(Qt::WA_TransparentForMouseEvents);
    SplitRectangle->hide();
    layout->addWidget(SpeedButtons[24]);
    connect(button(8, "help", "Help"), &QToolButton::clicked, this, [this] { OpenHelp(false); });
    layout->addWidget(SpeedButtons[8]);
    layout->addStretch(1);

    ZoomLabel = new QLabel(QStringLiteral("100%"), bar);
    ZoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    ZoomLabel->setMinimumWidth(56);
    ZoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(ZoomLabel);
    layout->addSpacing(6);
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
    auto toolRow = [&](const char *name, const char *icon, const char *text, std::function<void()> command) {
        auto *rowWidget = new QFrame(panel);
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
    toolRow("CropRow", "crop", "Crop", {});
    toolRow("ResizeRow", "resize", "Resize", {});
    toolRow("RotateLeftRow", "rotleft", "Rotate left", [this] { RotateImage(false); });
    toolRow("RotateRightRow", "rotright", "Rotate right", [this] { RotateImage(true); });
    toolRow("AddTextRow", "text", "Add text", {});
    toolRow("AddTextureRow", "texture", "Add texture", {});
    toolRow("AddFrameRow", "frame", "Add a frame", {});
    layout->addSpacing(14);
    header("ARTISTIC FILTERS");

    fillEffectLists();
    for (int g = 1; g <= 4; ++g) {
        auto *expander = new QFrame(panel);
        expander->setObjectName(QStringLiteral("Expander%1").arg(g));
        expander->setProperty("role", QStringLiteral("expander"));
        auto *v = new QVBoxLayout(expander);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto *head = new QPushButton(DvIcon(QString::fromLatin1(kGroupIcons[g]), iconColour, 18),
                                     Translate(QString::fromLatin1(kGroupHeaders[g])), expander);
        head->setObjectName(QStringLiteral("Expander%1Header").arg(g));
        head->setProperty("role", QStringLiteral("groupheader"));
        head->setFixedHeight(25);
        head->setCursor(Qt::PointingHandCursor);
        v->addWidget(head);
        v->addWidget(ListBoxes[g]);
        ListBoxes[g]->setParent(expander);
        ListBoxes[g]->setVisible(false);
        expander->setProperty("expanded", false);
        connect(head, &QPushButton::clicked, this, [this, g] {
            // Toggle this group, close the three others.
            const bool open = !ListBoxes[g]->isVisible();
            for (int k = 1; k <= 4; ++k) {
                ListBoxes[k]->setVisible(k == g && open);
                Expanders[k]->setProperty("expanded", k == g && open);
            }
        });
        Expanders[g] = expander;
        layout->addWidget(expander);
    }
    layout->addStretch(1);

    auto *manual = new QPushButton(DvIcon(QStringLiteral("brush"), iconColour, 18), Translate(QStringLiteral("Manual brush")), panel);
    manual->setObjectName(QStringLiteral("ManualBrushButton"));
    manual->setEnabled(false);
    manual->setToolTip(Translate(QStringLiteral("Not available in this version")));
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

void TForm1::fillEffectLists()
{
    for (int g = 1; g <= 4; ++g) {
        auto *list = new QListWidget;
        list->setObjectName(QStringLiteral("ListBox%1").arg(g));
        list->setMouseTracking(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFocusPolicy(Qt::NoFocus);
        list->setUniformItemSizes(true);
        for (const EffectDefinition *effect : RegisteredEffects()) {
            if (effect->number / 100 != g)
                continue;
            const int index = effect->number % 100;
            while (list->count() < index)
                list->addItem(QString()); // catalogue numbers are dense; kept safe anyway
            auto *item = new QListWidgetItem(kMarker + Translate(ListKey(*effect)));
            item->setData(Qt::UserRole, effect->number);
            item->setSizeHint(QSize(0, 30));
            if (!effect->body) {
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
                item->setToolTip(Translate(QStringLiteral("Not available in this version")));
            }
            list->addItem(item);
        }
        list->setFixedHeight(30 * list->count() + 4);
        connect(list, &QListWidget::itemEntered, list, [list](QListWidgetItem *item) {
            if (item->flags() & Qt::ItemIsEnabled)
                list->setCurrentItem(item);
        });
        connect(list, &QListWidget::itemClicked, this, [this, g, list](QListWidgetItem *item) {
            if (!(item->flags() & Qt::ItemIsEnabled))
                return;
            SelectedEffectNumber = kGroupBase[g] + list->row(item);
            UpdateListboxes(list, list->row(item));
        });
        ListBoxes[g] = list;
    }
}

QWidget *TForm1::buildEffectPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("PresentedScrollBox3"));
    panel->setFixedWidth(kPreviewBox + 40);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(6);

    // The preview box with its zoom bar and percent label.
    Image1 = new QWidget(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(kPreviewBox, kPreviewBox);
    Image1->setMouseTracking(true);
    Image1->setCursor(Qt::OpenHandCursor);
    Image1->installEventFilter(this);
    layout->addWidget(Image1);

    PreviewPC = new QLabel(QStringLiteral("0%"), Image1);
    PreviewPC->setObjectName(QStringLiteral("PreviewPC"));
    PreviewPC->setAlignment(Qt::AlignCenter);
    PreviewPC->setGeometry(kPreviewBox / 2 - 24, kPreviewBox / 2 - 10, 48, 20);
    PreviewPC->hide();

    PreviewZoomRect = new QFrame(Image1);
    PreviewZoomRect->setObjectName(QStringLiteral("PreviewZoomRect"));
    PreviewZoomRect->setGeometry((kPreviewBox - 120) / 2, kPreviewBox - 38, 120, 28);
    PreviewZoomOpacity = new QGraphicsOpacityEffect(PreviewZoomRect);
    PreviewZoomOpacity->setOpacity(0.0);
    PreviewZoomRect->setGraphicsEffect(PreviewZoomOpacity);
    auto *zoomBar = new QHBoxLayout(PreviewZoomRect);
    zoomBar->setContentsMargins(8, 0, 8, 0);
    zoomoutskvg = new TClickLabel(PreviewZoomRect);
    zoomoutskvg->setObjectName(QStringLiteral("zoomoutskvg"));
    zoomoutskvg->setPixmap(DvIconPixmap(QStringLiteral("minus"), Qt::white, 16));
    Label22 = new TClickLabel(QStringLiteral("100%"), PreviewZoomRect);
    Label22->setObjectName(QStringLiteral("Label22"));
    Label22->setAlignment(Qt::AlignCenter);
    zoominskvg = new TClickLabel(PreviewZoomRect);
    zoominskvg->setObjectName(QStringLiteral("zoominskvg"));
    zoominskvg->setPixmap(DvIconPixmap(QStringLiteral("plus"), Qt::white, 16));
    zoomBar->addWidget(zoomoutskvg);
    zoomBar->addWidget(Label22, 1);
    zoomBar->addWidget(zoominskvg);
    PreviewZoomRect->installEventFilter(this);
    connect(zoominskvg, &TClickLabel::clicked, this, [this] { SetPreviewZoom(std::min(FPreviewZoomFactor() * 1.2f, 5.0f)); });
    connect(zoomoutskvg, &TClickLabel::clicked, this, [this] { SetPreviewZoom(std::max(FPreviewZoomFactor() / 1.2f, 0.25f)); });
    connect(Label22, &TClickLabel::clicked, this, [this] { SetPreviewZoom(1.0f); });
    for (TClickLabel *part : {zoominskvg, zoomoutskvg, Label22}) {
        part->setCursor(Qt::PointingHandCursor);
        connect(part, &TClickLabel::hovered, this, [this] {
            PreviewZoomOpacity->setOpacity(0.8);
            Label22->setText(Percent(FPreviewZoomFactor() * 100.0));
        });
    }

    // "PARAMETERS" with the two parameter-file icons.
    layout->addSpacing(10);
    auto *paramsRow = new QHBoxLayout;
    ParamsLabel = new TClickLabel(Translate(QStringLiteral("PARAMETERS")), panel);
    ParamsLabel->setObjectName(QStringLiteral("ParamsLabel"));
    ParamsLabel->setProperty("role", QStringLiteral("header"));
    ParamsLabel->setToolTip(Translate(QStringLiteral("Double-click to reset all parameters")));
    ParamsLabel->setMouseTracking(true);
    connect(ParamsLabel, &TClickLabel::hovered, this, &TForm1::showParameterIcons);
    connect(ParamsLabel, &TClickLabel::doubleClicked, this, &TForm1::ResetParameters);
    paramsRow->addWidget(ParamsLabel);
    paramsRow->addStretch(1);
    SkSvg44 = new TClickLabel(panel);
    SkSvg44->setObjectName(QStringLiteral("SkSvg44"));
    SkSvg44->setToolTip(Translate(QStringLiteral("Load parameter file")));
    SkSvg44->setPixmap(DvIconPixmap(QStringLiteral("load"), QColor(0xCB, 0xD5, 0xE1), 16));
    SkSvg45 = new TClickLabel(panel);
    SkSvg45->setObjectName(QStringLiteral("SkSvg45"));
    SkSvg45->setToolTip(Translate(QStringLiteral("Save parameter file")));
    SkSvg45->setPixmap(DvIconPixmap(QStringLiteral("disk"), QColor(0xCB, 0xD5, 0xE1), 16));
    int i = 0;
    for (TClickLabel *icon : {SkSvg44, SkSvg45}) {
        icon->setFixedSize(16, 16);
        icon->setCursor(Qt::PointingHandCursor);
        m_iconOpacity[i] = new QGraphicsOpacityEffect(icon);
        m_iconOpacity[i]->setOpacity(0.0);
        icon->setGraphicsEffect(m_iconOpacity[i]);
        // Three seconds' wait, then a three-second fade; the icon hides at its end.
        auto *fade = new QPropertyAnimation(m_iconOpacity[i], "opacity");
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(3000);
        m_iconFade[i] = new QSequentialAnimationGroup(this);
        m_iconFade[i]->addPause(3000);
        m_iconFade[i]->addAnimation(fade);
        connect(m_iconFade[i], &QAbstractAnimation::finished, icon, &QWidget::hide);
        icon->hide();
        paramsRow->addWidget(icon);
        ++i;
    }
    connect(SkSvg44, &TClickLabel::clicked, this, &TForm1::LoadParameterFile);
    connect(SkSvg45, &TClickLabel::clicked, this, &TForm1::SaveParameterFile);
    layout->addLayout(paramsRow);

    for (int n = 1; n <= 5; ++n) {
        auto *labels = new QHBoxLayout;
        ParamLabels[size_t(n)] = new QLabel(panel);
        ParamLabels[size_t(n)]->setObjectName(QStringLiteral("Param%1Label").arg(n));
        PercentLabels[size_t(n)] = new QLabel(QStringLiteral("0"), panel);
        PercentLabels[size_t(n)]->setObjectName(QStringLiteral("P%1labelpc").arg(n));
        PercentLabels[size_t(n)]->setProperty("role", QStringLiteral("value"));
        labels->addWidget(ParamLabels[size_t(n)], 1);
        labels->addWidget(PercentLabels[size_t(n)]);
        layout->addSpacing(4);
        layout->addLayout(labels);
        auto *slider = new QSlider(Qt::Horizontal, panel);
        slider->setObjectName(QStringLiteral("TrackBar%1").arg(n));
        slider->setRange(0, 100);
        slider->setFocusPolicy(Qt::ClickFocus);
        TrackBars[size_t(n)] = slider;
        connect(slider, &QSlider::valueChanged, this, [this, n](int value) {
            // TrackBarNTracking
            PercentLabels[size_t(n)]->setText(QString::number(value));
            if (!UpdatePreviewTimer->isActive())
                UpdatePreviewTimer->start();
        });
        layout->addWidget(slider);
    }

    layout->addSpacing(10);
    auto switchRow = [&](TSwitch *sw, QLabel *label) {
        auto *h = new QHBoxLayout;
        h->addWidget(sw);
        h->addSpacing(8);
        h->addWidget(label, 1);
        layout->addLayout(h);
    };
    EraseBdSwitch = new TSwitch(QStringLiteral("EraseBdSwitch"), QStringLiteral("EraseBdThumb"), true, panel);
    Label23 = new QLabel(Translate(QStringLiteral("Erase background")), panel);
    Label23->setObjectName(QStringLiteral("Label23"));
    switchRow(EraseBdSwitch, Label23);
    connect(EraseBdSwitch, &TSwitch::clicked, this, [this] {
        m_doc->FEraseBdChecked = !m_doc->FEraseBdChecked;
        EraseBdSwitch->setOn(m_doc->FEraseBdChecked);
    });
    AddTextureSwitch = new TSwitch(QStringLiteral("AddTextureSwitch"), QStringLiteral("AddTextureThumb"), true, panel);
    AddTextureLabel = new QLabel(Translate(QStringLiteral("Add texture")), panel);
    AddTextureLabel->setObjectName(QStringLiteral("AddTextureLabel"));
    switchRow(AddTextureSwitch, AddTextureLabel);
    connect(AddTextureSwitch, &TSwitch::clicked, this, [this] {
        m_doc->AddTextureOn = !m_doc->AddTextureOn;
        AddTextureSwitch->setOn(m_doc->AddTextureOn);
        if (!UpdatePreviewTimer->isActive())
            UpdatePreviewTimer->start();
    });

    // Custom brushes of Oil pastel, Watercolor splashes and Impasto.
    LoadBrushesWindow = new QFrame(panel);
    LoadBrushesWindow->setObjectName(QStringLiteral("LoadBrushesWindow"));
    auto *brushes = new QHBoxLayout(LoadBrushesWindow);
    brushes->setContentsMargins(0, 6, 0, 0);
    TestBrushButton = new QPushButton(Translate(QStringLiteral("Load custom brushes")), LoadBrushesWindow);
    TestBrushButton->setObjectName(QStringLiteral("TestBrushButton"));
    ResetBrushesButton = new QPushButton(Translate(QStringLiteral("Reset brushes")), LoadBrushesWindow);
    ResetBrushesButton->setObjectName(QStringLiteral("ResetBrushesButton"));
    for (QPushButton *b : {TestBrushButton, ResetBrushesButton})
        b->setProperty("role", QStringLiteral("small"));
    brushes->addWidget(TestBrushButton);
    brushes->addWidget(ResetBrushesButton);
    connect(TestBrushButton, &QPushButton::clicked, this, &TForm1::TestBrushButtonClick);
    connect(ResetBrushesButton, &QPushButton::clicked, this, &TForm1::ResetBrushesButtonClick);
    layout->addWidget(LoadBrushesWindow);

    layout->addStretch(1);
    Button1 = new QPushButton(Translate(QStringLiteral("Apply effect")), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setProperty("role", QStringLiteral("primary"));
    Button1->setFixedHeight(40);
    Button1->setCursor(Qt::PointingHandCursor);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    layout->addWidget(Button1);
    return panel;
}

QWidget *TForm1::buildCanvas()
{
    auto *area = new QFrame;
    area->setObjectName(QStringLiteral("CanvasArea"));
    auto *v = new QVBoxLayout(area);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    PresentedScrollBox1 = new QScrollArea(area);
    PresentedScrollBox1->setObjectName(QStringLiteral("PresentedScrollBox1"));
    PresentedScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox1->setFrameShape(QFrame::NoFrame);
    PresentedScrollBox1->setFocusPolicy(Qt::NoFocus); // the view never scrolls: the pan offset places the image
    PresentedScrollBox1->setWidgetResizable(false);
    SkPaintBox1 = new QWidget;
    SkPaintBox1->setObjectName(QStringLiteral("SkPaintBox1"));
    SkPaintBox1->setAttribute(Qt::WA_OpaquePaintEvent, false);
    SkPaintBox1->setMouseTracking(true);
    SkPaintBox1->setAcceptDrops(true);
    SkPaintBox1->installEventFilter(this);
    PresentedScrollBox1->setWidget(SkPaintBox1);
    PresentedScrollBox1->viewport()->installEventFilter(this);
    v->addWidget(PresentedScrollBox1, 1);

    Splitter = new QWidget(SkPaintBox1);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
    Splitter->setCursor(Qt::SplitHCursor);
    Splitter->resize(3, 100);
    auto *shadow = new QGraphicsDropShadowEffect(Splitter);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 160));
    Splitter->setGraphicsEffect(shadow);
    Splitter->installEventFilter(this);

    CheckBox1 = new QCheckBox(Translate(QStringLiteral("Show original image")), area);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->hide();
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool checked) {
        // CheckBox1Change
        Splitter->setVisible(checked);
        if (checked)
            UpdateDivider();
        SplitRectangle->setVisible(checked);
        SkPaintBox1->update();
    });

    // Progress of full runs: a bar along the bottom of the canvas.
    ProgressBarParent = new QWidget(area);
    ProgressBarParent->setObjectName(QStringLiteral("ProgressBarParent"));
    ProgressBarParent->setFixedHeight(30);
    v->addWidget(ProgressBarParent);
    ProgressBarRect = new QFrame(ProgressBarParent);
    ProgressBarRect->setObjectName(QStringLiteral("ProgressBarRect"));
    ProgressBarRect->setGeometry(70, 7, 0, 16);
    ProgressBarRect->setToolTip(Translate(QStringLiteral("Press Esc to stop")));
    ProgressBarRect->hide();
    ProgressLabel = new QLabel(ProgressBarParent);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressLabel->setFixedSize(44, 16);
    ProgressLabel->hide();
    m_labelOpacity = new QGraphicsOpacityEffect(ProgressLabel);
    m_labelOpacity->setOpacity(1.0);
    ProgressLabel->setGraphicsEffect(m_labelOpacity);
    m_barWidth = new QPropertyAnimation(ProgressBarRect, "geometry", this);
    m_barWidth->setDuration(200);
    m_barWidth->setEasingCurve(QEasingCurve::Linear);
    m_labelPos = new QPropertyAnimation(ProgressLabel, "pos", this);
    m_labelPos->setDuration(200);
    m_labelFade = new QPropertyAnimation(m_labelOpacity, "opacity", this);
    m_labelFade->setDuration(1300);

    // The drop hint, shown until a picture is loaded.
    DropZoneRect = new QFrame(area);
    DropZoneRect->setObjectName(QStringLiteral("DropZoneRect"));
    DropZoneRect->setAcceptDrops(true);
    DropZoneRect->installEventFilter(this);
    DropZoneRect->setFixedSize(380, 220);
    auto *drop = new QVBoxLayout(DropZoneRect);
    drop->setAlignment(Qt::AlignCenter);
    auto *dropIcon = new QLabel(DropZoneRect);
    dropIcon->setObjectName(QStringLiteral("DropZoneIcon"));
    dropIcon->setPixmap(DvIconPixmap(QStringLiteral("drop"), QColor(0x4B, 0x55, 0x63), 48));
    dropIcon->setAlignment(Qt::AlignCenter);
    auto *dropText = new QLabel(Translate(QStringLiteral("Drop an image here")), DropZoneRect);
    dropText->setAlignment(Qt::AlignCenter);
    dropText->setProperty("role", QStringLiteral("droptext"));
    auto *browse = new TClickLabel(QStringLiteral("<a href='#'>%1</a>").arg(Translate(QStringLiteral("Browse files"))), DropZoneRect);
    browse->setObjectName(QStringLiteral("BrowseFilesLabel"));
    browse->setAlignment(Qt::AlignCenter);
    browse->setCursor(Qt::PointingHandCursor);
    connect(browse, &TClickLabel::clicked, this, &TForm1::LoadImageFile);
    drop->addWidget(dropIcon);
    drop->addWidget(dropText);
    drop->addWidget(browse);

    buildMainMenu(area);
    area->installEventFilter(this);
    m_canvasArea = area;
    return area;
}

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
            row->addWidget(text, 1);
            row->addSpacing(24);
            row->addWidget(keys);
            v->addLayout(row);
            if (!e.command) {
                text->setEnabled(false);
                keys->setEnabled(false);
                continue;
            }
            text->setCursor(Qt::PointingHandCursor);
            keys->setCursor(Qt::PointingHandCursor);
            auto run = [this, command = e.command, hides = e.hidesFirst] {
                if (hides)
                    MenuContainer->hide();
                command();
            };
            connect(text, &TClickLabel::clicked, this, run);
            connect(keys, &TClickLabel::clicked, this, run);
        }
    };
    section("FILE", {{"Open", "CTRL+O", [this] { if (!effectRunning()) LoadImageFile(); }, true},
                     {"Save", "CTRL+S", [this] { SaveImageFile(); }, true},
                     {"Print", "CTRL+P", {}, true},
                     {"Quit", "CTRL+Q", [this] { close(); }, false}});
    section("EDIT", {{"Undo", "CTRL+Z", [this] { Undo(); }, false},
                     {"Redo", "CTRL+SHIFT+Z", [this] { Redo(); }, false},
                     {"Copy to clipboard", "CTRL+C", [this] { CopyToClipboard(); }, false},
                     {"Paste from clipboard", "CTRL+V", [this] { if (!effectRunning()) PasteFromClipboard(); }, false},
                     {"View source image", "S", [this] { SplitViewToggle(); }, false},
                     {"Swap Source/Result", "F12", [this] { SwapSourceAndResult(); }, false},
                     {"Batch mode", "CTRL+B", {}, true}});
    section("HELP", {{"Online help", "F1", [this] { OpenHelp(false); }, false},
                     {"Language", "CTRL+L", {}, false},
                     {"About Drawvista", "F2", [this] { OpenHelp(true); }, false}});
    MenuContainer->adjustSize();
    MenuContainer->hide();
}

void TForm1::positionCanvasOverlays()
{
    if (!PresentedScrollBox1)
        return;
    const QRect canvas = PresentedScrollBox1->geometry();
    DropZoneRect->move(canvas.center() - QPoint(DropZoneRect->width() / 2, DropZoneRect->height() / 2));
    DropZoneRect->raise();
    MenuContainer->move(canvas.left() + 8, canvas.top() + 8);
    MenuContainer->raise();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!m_doc->FSkImage.isNull()) {
        // Layouts settle first; then every resize returns the view to best fit.
        QTimer::singleShot(0, this, [this] {
            CalculateBestFitAndCenter();
            UpdateDivider();
        });
    }
    positionCanvasOverlays();
}

// ---------------------------------------------------------------------------------------------------------------
// Effect panel

bool TForm1::effectRunning() const
{
    return FCurrentEffectNumber.load() != -1;
}

void TForm1::setSliderValues(const TParameters &record)
{
    for (int n = 1; n <= 5; ++n)
        TrackBars[size_t(n)]->setValue(record.Value(n));
}

void TForm1::UpdateListboxes(QListWidget *List, int ItemIndex)
{
    Q_UNUSED(List);
    Q_UNUSED(ItemIndex);
    if (const TParameters *record = FindParams(m_doc->Params, SelectedEffectNumber)) {
        for (int n = 1; n <= 5; ++n)
            ParamLabels[size_t(n)]->setText(Translate(record->Name(n)));
        setSliderValues(*record);
    }
    updateListMarkers();
    updatePanelState();
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

void TForm1::SelectEffect(int EffectNumber)
{
    const int g = EffectNumber / 100;
    if (g < 1 || g > 4 || EffectNumber % 100 >= ListBoxes[size_t(g)]->count())
        return;
    SelectedEffectNumber = EffectNumber;
    for (int k = 1; k <= 4; ++k) {
        ListBoxes[size_t(k)]->setVisible(k == g);
        Expanders[size_t(k)]->setProperty("expanded", k == g);
    }
    UpdateListboxes(ListBoxes[size_t(g)], EffectNumber % 100);
}

void TForm1::updateListMarkers()
{
    for (int g = 1; g <= 4; ++g) {
        QListWidget *list = ListBoxes[size_t(g)];
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            const EffectDefinition *effect = FindEffect(item->data(Qt::UserRole).toInt());
            if (!effect)
                continue;
            const bool selected = effect->number == SelectedEffectNumber;
            item->setText((selected ? kSelectedMarker : kMarker) + Translate(ListKey(*effect)));
            QFont font = item->font();
            font.setBold(selected);
            item->setFont(font);
        }
    }
}

void TForm1::updatePanelState()
{
    const int n = SelectedEffectNumber;
    LoadBrushesWindow->setVisible(n == 301 || n == 302 || n == 303);
    EraseBdSwitch->setEnabled(IsEraseBackgroundEffect(n));
    Label23->setEnabled(IsEraseBackgroundEffect(n));
}

void TForm1::UpdatePreviewTimerTimer()
{
    if (m_doc->FSkSourceImage.isNull() || m_doc->ManualBrushOpen) {
        UpdatePreviewTimer->stop();
        return;
    }
    for (int n = 1; n <= 5; ++n)
        if (TrackBars[size_t(n)]->isSliderDown())
            return; // tried again at the next tick
    UpdatePreviewTimer->stop();
    if (SelectedEffectNumber < 0)
        return;
    int values[6] = {};
    for (int n = 1; n <= 5; ++n)
        values[n] = SliderToParameter(TrackBars[size_t(n)]->value());
    if (TParameters *record = FindParams(m_doc->Params, SelectedEffectNumber))
        for (int n = 1; n <= 5; ++n)
            record->Value(n) = values[n];
    ProcessEffect(SelectedEffectNumber, values[1], values[2], values[3], values[4], values[5], true);
}

void TForm1::PreviewDebounceTimerTimer()
{
    PreviewDebounceTimer->stop();
    if (m_doc->ManualBrushOpen || m_doc->FSkImage.isNull() || SelectedEffectNumber == -1)
        return;
    FPreviewGeneration.fetch_add(1);
    Cancel.store(true);
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

void TForm1::Button1Click()
{
    if (SelectedEffectNumber < 0)
        return;
    ProcessEffect(SelectedEffectNumber, SliderToParameter(TrackBars[1]->value()), SliderToParameter(TrackBars[2]->value()),
                  SliderToParameter(TrackBars[3]->value()), SliderToParameter(TrackBars[4]->value()),
                  SliderToParameter(TrackBars[5]->value()), false);
}

float TForm1::FPreviewZoomFactor() const
{
    return m_doc->FPreviewZoomFactor;
}

void TForm1::SetPreviewZoom(float zoom)
{
    if (m_doc->FSkImage.isNull())
        return;
    m_doc->FPreviewZoomFactor = std::clamp(zoom, 0.25f, 5.0f);
    DrawZoomedPreview();
    PreviewDebounceTimer->start();
    Label22->setText(Percent(double(m_doc->FPreviewZoomFactor) * 100.0));
}

void TForm1::DrawZoomedPreview()
{
    const QImage &source = m_doc->FSkSourceImage.isNull() ? m_doc->FSkImage : m_doc->FSkSourceImage;
    if (m_doc->FSkImage.isNull() || source.isNull())
        return;
    const double Z = m_doc->FPreviewZoomFactor;
    const int W = source.width(), H = source.height();
    const double boxW = Image1->width(), boxH = Image1->height();
    const double Cw = boxW / Z, Ch = boxH / Z;
    auto corner = [](int c, int size, double span) {
        if (c < 0)
            c = 0;
        if (c >= size)
            c = std::max(0, size - RoundHalfEven(span));
        if (c + span > size)
            c = std::max(0, RoundHalfEven(size - span));
        return c;
    };
    const QPoint start(corner(m_doc->PreviewStart.x(), W, Cw), corner(m_doc->PreviewStart.y(), H, Ch));
    m_doc->PreviewStart = start;
    QImage bitmap(RoundHalfEven(boxW), RoundHalfEven(boxH), kPixelFormat);
    bitmap.fill(0xFFFFFFFF);
    DrawImageRectHighQuality(bitmap, source, QRectF(start.x(), start.y(), Cw, Ch), QRectF(bitmap.rect()));
    m_doc->PreviewBitmap = bitmap;
    Image1->update();
}

void TForm1::onIntermediatePreview(const QImage &snapshot, int percent)
{
    m_doc->PreviewBitmap = snapshot;
    PreviewPC->setText(QString::number(percent) + QLatin1Char('%'));
    PreviewPC->setVisible(percent > 0 && percent <= 100);
    Image1->update();
}

void TForm1::onFinishedPreview()
{
    PreviewPC->hide();
    Image1->update();
}

void TForm1::paintPreview(QPainter &p)
{
    const QRectF box(Image1->rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(box, QColor(0x1F, 0x29, 0x37));
    if (!m_doc->PreviewBitmap.isNull())
        p.drawImage(QPointF(0, 0), m_doc->PreviewBitmap);
    // Inner shadow along the top and left edges.
    for (int i = 0; i < 7; ++i) {
        const int alpha = 0xE5 * (7 - i) / 7 / 4;
        p.setPen(QPen(QColor(0, 0, 0, alpha), 1));
        p.drawLine(QPointF(0, i + 4.5), QPointF(box.width(), i + 4.5));
        p.drawLine(QPointF(i + 4.5, 0), QPointF(i + 4.5, box.height()));
    }
    // Rounded corners: the outside painted in the panel colour.
    QPainterPath outside;
    outside.addRect(box);
    QPainterPath inside;
    inside.addRoundedRect(box, 16, 16);
    p.fillPath(outside.subtracted(inside), QColor(0x11, 0x18, 0x27));
    const int percent = ProgressPercent.load();
    if (percent > 0 && percent < 100 && PreviewPC->isVisible()) {
        const QRectF label = PreviewPC->geometry();
        const double r = label.height() / 2 + 10;
        p.setBrush(QColor(17, 24, 39, 170));
        p.setPen(Qt::NoPen);
        p.drawEllipse(label.center(), r, r);
        p.setPen(QPen(QColor(0x3B, 0x82, 0xF6), 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(label.center() - QPointF(r, r), QSizeF(2 * r, 2 * r)), 90 * 16, -RoundHalfEven(percent / 100.0 * 360 * 16));
    }
}

void TForm1::previewMouse(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        Cancel.store(true);
        UpdatePreviewTimer->stop();
        PreviewLastPos = e->position().toPoint();
        Image1->setCursor(Qt::ClosedHandCursor);
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!(e->buttons() & Qt::LeftButton) || m_doc->FSkImage.isNull())
            break;
        const QImage &source = m_doc->FSkSourceImage.isNull() ? m_doc->FSkImage : m_doc->FSkSourceImage;
        const double Z = m_doc->FPreviewZoomFactor;
        const QPointF D = QPointF(e->position().toPoint() - PreviewLastPos) / Z;
        const double maxX = std::max(0.0, source.width() - Image1->width() / Z);
        const double maxY = std::max(0.0, source.height() - Image1->height() / Z);
        m_doc->PreviewStart = QPoint(int(std::clamp<double>(RoundHalfEven(m_doc->PreviewStart.x() - D.x()), 0.0, maxX)),
                                     int(std::clamp<double>(RoundHalfEven(m_doc->PreviewStart.y() - D.y()), 0.0, maxY)));
        PreviewLastPos = e->position().toPoint();
        DrawZoomedPreview();
        const uint32_t now = EffectTickNow();
        if (uint32_t(now - FLastPanTime) > 200) {
            FLastPanTime = now;
            Cancel.store(true);
            PreviewDebounceTimer->start();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        Image1->setCursor(Qt::OpenHandCursor);
        if (!PreviewDebounceTimer->isActive() && !UpdatePreviewTimer->isActive())
            UpdatePreviewTimer->start();
        break;
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        if (!m_doc->FSkImage.isNull()) {
            const float Z = FPreviewZoomFactor();
            SetPreviewZoom(e->angleDelta().y() > 0 ? Z * 1.1f : Z / 1.1f);
        }
        e->accept();
        break;
    }
    case QEvent::Enter:
        PreviewZoomOpacity->setOpacity(0.8);
        Label22->setText(Percent(FPreviewZoomFactor() * 100.0));
        break;
    case QEvent::Leave:
        PreviewZoomOpacity->setOpacity(0.0);
        break;
    default:
        break;
    }
}

void TForm1::UpdateProgressBarView(int Percent)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, Percent] { UpdateProgressBarView(Percent); }, Qt::QueuedConnection);
        return;
    }
    if (Percent < 0 || Percent > 100) {
        m_barWidth->stop();
        m_labelPos->stop();
        m_labelFade->stop();
        ProgressBarRect->resize(0, ProgressBarRect->height());
        ProgressBarRect->hide();
        m_progressValue = -1;
        m_labelOpacity->setOpacity(1.0);
        ProgressLabel->setText(QString());
        ProgressLabel->hide();
        FCurrentEffectNumber.store(-1);
        return;
    }
    if (Percent == m_progressValue)
        return;
    m_progressValue = Percent;
    if (ProgressBarRect->isHidden()) {
        ProgressBarRect->resize(0, ProgressBarRect->height());
        ProgressBarRect->show();
    }
    const int target = std::max(0, (ProgressBarParent->width() - 140) * Percent / 100);
    m_lastProgressTarget = target;
    const int barX = ProgressBarRect->x();
    if (target >= 50) {
        ProgressLabel->setText(QString::number(Percent) + QLatin1Char('%'));
        const int y = ProgressBarRect->y() + (ProgressBarRect->height() - ProgressLabel->height()) / 2;
        if (ProgressLabel->isHidden()) {
            ProgressLabel->move(barX + target - ProgressLabel->width() - 6, y);
            m_labelOpacity->setOpacity(0.0);
            ProgressLabel->show();
            ProgressLabel->raise();
            m_labelFade->stop();
            m_labelFade->setStartValue(0.0);
            m_labelFade->setEndValue(1.0);
            m_labelFade->start();
        }
        m_labelPos->stop();
        m_labelPos->setStartValue(ProgressLabel->pos());
        m_labelPos->setEndValue(QPoint(barX + target - ProgressLabel->width() - 6, y));
        m_labelPos->start();
    } else {
        m_labelPos->stop();
        m_labelFade->stop();
        m_labelOpacity->setOpacity(1.0);
        ProgressLabel->hide();
    }
    m_barWidth->stop();
    m_barWidth->setStartValue(ProgressBarRect->geometry());
    m_barWidth->setEndValue(QRect(barX, ProgressBarRect->y(), target, ProgressBarRect->height()));
    m_barWidth->start();
}

void TForm1::cleanUpTimerTimer()
{
    if (FCurrentEffectNumber.load() == -1 && !m_doc->ManualBrushOpen && m_progressValue != -1)
        UpdateProgressBar(101);
    if (m_paramIconTicks > 0 && --m_paramIconTicks == 0)
        for (QSequentialAnimationGroup *fade : m_iconFade) {
            fade->stop();
            fade->start();
        }
}

void TForm1::showParameterIcons()
{
    m_paramIconTicks = 2;
    for (int i = 0; i < 2; ++i) {
        m_iconFade[i]->stop();
        m_iconOpacity[i]->setOpacity(1.0);
    }
    SkSvg44->show();
    SkSvg45->show();
}

void TForm1::ResetParameters()
{
    InitializeParameters(m_doc->Params);
    if (const TParameters *record = FindParams(m_doc->Params, SelectedEffectNumber))
        setSliderValues(*record);
}

void TForm1::SaveParameterFileTo(const QString &FileName)
{
    QString error;
    if (SaveParameters(FileName, m_doc->Params, &error))
        showMessage(ParametersSavedMessage());
    else
        showMessage(SaveParametersErrorMessage(error));
}

void TForm1::LoadParameterFileFrom(const QString &FileName)
{
    QString error;
    switch (LoadParameters(FileName, m_doc->Params, &error)) {
    case ParameterFileLoad::Loaded:
        if (const TParameters *record = FindParams(m_doc->Params, SelectedEffectNumber))
            setSliderValues(*record);
        break;
    case ParameterFileLoad::NoFile:
        break;
    case ParameterFileLoad::Failed:
        showMessage(LoadParametersErrorMessage(error));
        break;
    }
}

void TForm1::SaveParameterFile()
{
    SkSvg44->hide();
    SkSvg45->hide();
    QFileDialog dialog(this, SaveParametersDialogTitle(), QString(), ParameterFileDialogFilter());
    dialog.setObjectName(QStringLiteral("SaveDialogParams"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromLatin1(kParameterFileExtension));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SaveParameterFileTo(dialog.selectedFiles().first());
}

void TForm1::LoadParameterFile()
{
    SkSvg44->hide();
    SkSvg45->hide();
    QFileDialog dialog(this, LoadParametersDialogTitle(), QString(), ParameterFileDialogFilter());
    dialog.setObjectName(QStringLiteral("OpenDialogParams"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromLatin1(kParameterFileExtension));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        LoadParameterFileFrom(dialog.selectedFiles().first());
}

void TForm1::TestBrushButtonClick()
{
    QFileDialog dialog(this, Translate(QStringLiteral("Select brush files")));
    dialog.setObjectName(QStringLiteral("BrushFilesDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters{Translate(QStringLiteral("PNG and ZIP Files")) + QStringLiteral(" (*.png *.zip)"),
                              Translate(QStringLiteral("PNG Images")) + QStringLiteral(" (*.png)"),
                              Translate(QStringLiteral("ZIP Archives")) + QStringLiteral(" (*.zip)"),
                              Translate(QStringLiteral("All Files")) + QStringLiteral(" (*)")};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadCustomBrushFiles(dialog.selectedFiles());
}

int TForm1::LoadCustomBrushFiles(const QStringList &FileNames)
{
    QString error;
    const int n = m_doc->loadCustomBrushes(FileNames, SelectedEffectNumber, &error);
    if (n <= 0) {
        showMessage(error);
        return n;
    }
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
    return n;
}

void TForm1::ResetBrushesButtonClick()
{
    m_doc->resetCustomBrushes(SelectedEffectNumber);
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

void TForm1::showMessage(const QString &text)
{
    Messages.append(text);
    if (m_modalMessages)
        QMessageBox::information(this, QStringLiteral("Drawvista"), text);
}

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

// ---------------------------------------------------------------------------------------------------------------
// Pictures in and out

bool TForm1::IsAcceptedDropFile(const QString &FileName)
{
    static const QStringList accepted{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
                                      QStringLiteral("gif"), QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("webp")};
    return accepted.contains(QFileInfo(FileName).suffix().toLower());
}

void TForm1::afterNewDocument(bool bestFit)
{
    DropZoneRect->hide();
    FZoomFactor = 1.0f;
    FPanOffset = QPointF(0, 0);
    if (bestFit)
        CalculateBestFitAndCenter();
    else
        FullSizeAndCenter();
    UpdatePaintBoxSize();
    Splitter->hide();
    redrawCanvas();
}

bool TForm1::LoadLargeImage(const QString &FileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DecodeResult decoded = DecodeImageFile(FileName);
    if (!decoded) {
        // The document, its file name and the view stay as they were.
        QApplication::restoreOverrideCursor();
        showMessage(Translate(QStringLiteral("Failed to load image: ")) + FileName);
        return false;
    }
    // A full run still going belongs to the previous picture: its result must not replace the new one.
    // It is stopped and waited for: a preview started meanwhile would clear the cancel request.
    if (effectRunning()) {
        Cancel.store(true);
        m_doc->waitUntilIdle(10000);
    }
    m_doc->FPreviewZoomFactor = 1.0f;
    m_doc->FSourceFileName = FileName;
    CheckBox1->setChecked(false);
    const QImage image = NormaliseDecodedImage(decoded.image);
    m_doc->FSkSourceImage = image;
    m_doc->FSkImage = image;
    afterNewDocument(false);
    m_doc->PreviewStart = QPoint(image.width() / 2 - 100, image.height() / 2 - 100);
    m_doc->FPreviewZoomFactor = 1.0f;
    DrawZoomedPreview();
    m_doc->saveHistory();
    QApplication::restoreOverrideCursor();
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
    return true;
}

void TForm1::LoadImageFile()
{
    QFileDialog dialog(this, Translate(QStringLiteral("Select image file")));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({Translate(QStringLiteral("Image Files")) + QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff *.webp)"),
                           Translate(QStringLiteral("All Files")) + QStringLiteral(" (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadLargeImage(dialog.selectedFiles().first());
}

void TForm1::LoadLargeImageFromTImage()
{
    CheckBox1->setChecked(false);
    m_doc->FPreviewZoomFactor = 1.0f;
    const QImage image = MakeRasterCopy(RepositoryPicture(QStringLiteral("DefaultImage")));
    if (image.isNull()) {
        showMessage(QStringLiteral("Failed to create Skia image from DefaultImage.Bitmap"));
        return;
    }
    m_doc->FSkImage = image;
    m_doc->FSkSourceImage = image;
    afterNewDocument(false);
    QCoreApplication::processEvents();
    m_doc->PreviewStart = QPoint(image.width() / 2 - 110, image.height() / 2 - 110);
    QImage bitmap(kPreviewBox, kPreviewBox, kPixelFormat);
    bitmap.fill(0xFFFFFFFF);
    CopyImageRegionToBitmap(image, bitmap, m_doc->PreviewStart.x(), m_doc->PreviewStart.y());
    m_doc->PreviewBitmap = bitmap;
    Image1->update();
    m_doc->saveHistory();
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

void TForm1::DefaultImageButtonClick()
{
    m_doc->FSourceFileName.clear();
    DropZoneRect->hide();
    LoadLargeImageFromTImage();
    CalculateBestFitAndCenter();
    FDividerX = float(FPanOffset.x() + m_doc->FSkImage.width() * FZoomFactor / 2.0);
    UpdateDivider();
}

void TForm1::PasteFromClipboard()
{
    const QImage pasted = QGuiApplication::clipboard()->image();
    if (pasted.isNull())
        return;
    m_doc->FSkSourceImage = NormaliseDecodedImage(pasted);
    m_doc->FSkImage = NormaliseDecodedImage(pasted);
    m_doc->FSourceFileName.clear();
    DropZoneRect->hide();
    FZoomFactor = 1.0f;
    FPanOffset = QPointF(0, 0);
    CalculateBestFitAndCenter();
    FullSizeAndCenter();
    UpdatePaintBoxSize();
    if (CheckBox1->isChecked()) {
        FDividerX = float(FPanOffset.x() + m_doc->FSkImage.width() * FZoomFactor / 2.0);
        UpdateDivider();
    } else {
        Splitter->hide();
    }
    redrawCanvas();
    m_doc->saveHistory();
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

void TForm1::CopyToClipboard()
{
    if (m_doc->FSkImage.isNull())
        return;
    QGuiApplication::clipboard()->setImage(m_doc->FSkImage);
}

QString TForm1::SuggestedSaveName(int *filterIndex) const
{
    if (m_doc->FSourceFileName.isEmpty()) {
        *filterIndex = 2;
        return QStringLiteral("Drawvista_image.png");
    }
    const QFileInfo info(m_doc->FSourceFileName);
    QString ext = QLatin1Char('.') + info.suffix().toLower();
    if (ext == QLatin1String(".bmp"))
        ext = QStringLiteral(".png");
    *filterIndex = (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) ? 1 : 2;
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_DV") + ext);
}

bool TForm1::SaveImageTo(const QString &FileName)
{
    const QString ext = QFileInfo(FileName).suffix().toLower();
    // Only ".jpg" and ".png" names get the resolution stamps; ".jpeg" and ".webp" stay as encoded.
    const bool stamp = ext == QLatin1String("jpg") || ext == QLatin1String("png");
    QString error;
    if (!EncodeImageFile(m_doc->FSkImage, FileName, 80, &error, stamp)) {
        showMessage(Translate(QStringLiteral("Error saving image: ")) + error);
        return false;
    }
    return true;
}

void TForm1::SaveImageFile()
{
    if (m_doc->FSkImage.isNull())
        return;
    int filterIndex = 2;
    const QString suggested = SuggestedSaveName(&filterIndex);
    const QStringList filters{Translate(QStringLiteral("JPEG Image")) + QStringLiteral(" (*.jpg *.jpeg)"),
                              Translate(QStringLiteral("PNG Image")) + QStringLiteral(" (*.png)"),
                              Translate(QStringLiteral("WebP Image")) + QStringLiteral(" (*.webp)"),
                              Translate(QStringLiteral("All Files")) + QStringLiteral(" (*)")};
    QFileDialog dialog(this, Translate(QStringLiteral("Select Image File")));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters[filterIndex - 1]);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    const QFileInfo info(suggested);
    if (!m_doc->FSourceFileName.isEmpty())
        dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveImageTo(dialog.selectedFiles().first());
}

void TForm1::RotateImage(bool clockwise)
{
    if (effectRunning() || m_doc->FSkImage.isNull())
        return;
    m_doc->FSkImage = RotateImage90(m_doc->FSkImage, clockwise);
    if (!m_doc->FSkSourceImage.isNull())
        m_doc->FSkSourceImage = RotateImage90(m_doc->FSkSourceImage, clockwise);
    CalculateBestFitAndCenter();
    UpdateDivider();
    m_doc->saveHistory();
    DrawZoomedPreview();
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

void TForm1::Undo()
{
    HistoryUi->SpeedButton5Click();
}

void TForm1::Redo()
{
    HistoryUi->SpeedButton6Click();
}

// ---------------------------------------------------------------------------------------------------------------
// Canvas view

void TForm1::redrawCanvas()
{
    if (SkPaintBox1)
        SkPaintBox1->update();
}

bool TForm1::splitViewOn() const
{
    return CheckBox1->isChecked();
}

QString TForm1::zoomText() const
{
    return Percent(double(FZoomFactor) * 100.0);
}

void TForm1::updateZoomLabel()
{
    ZoomLabel->setText(zoomText());
}

QRectF TForm1::imageRect() const
{
    const QImage &img = m_doc->FSkImage;
    return QRectF(FPanOffset, QSizeF(img.width() * double(FZoomFactor), img.height() * double(FZoomFactor)));
}

bool TForm1::canZoom() const
{
    return !m_doc->FSkImage.isNull() && !m_doc->FSkSourceImage.isNull();
}

// Sets the zoom to Z keeping the image point under the view point m in place; the sharp redraw waits for the
// debounce timer, so a gesture of many steps paints the quick rendition.
void TForm1::zoomAbout(QPointF m, float Z)
{
    FZooming = true;
    FZoomDebounceTimer->start();
    const QPointF i = (m - FPanOffset) / double(FZoomFactor);
    FZoomFactor = Z;
    FPanOffset = m - i * double(Z);
    if (splitViewOn()) {
        const QRectF R = imageRect();
        FDividerX = float(std::clamp<double>(FDividerX, R.left(), R.right()));
        Splitter->setGeometry(int(FDividerX) - 1, int(FPanOffset.y()), 3, int(R.height()));
    }
    redrawCanvas();
    updateZoomLabel();
    notifyManualBrush();
}

void TForm1::WheelZoom(QPointF m, int delta)
{
    if (!canZoom())
        return;
    const float Zold = FZoomFactor;
    const float s = Zold < 0.5f ? 1.03f : (Zold < 1.5f ? 1.08f : 1.12f);
    float Z = delta > 0 ? Zold * s : Zold / s;
    Z = std::clamp(Z, 0.1f, 10.0f);
    if (Z > 0.995f && Z < 1.005f)
        Z = 1.0f;
    zoomAbout(m, Z);
}

void TForm1::ZoomIn()
{
    if (!canZoom())
        return;
    const QPointF centre(SkPaintBox1->width() / 2.0, SkPaintBox1->height() / 2.0);
    zoomAbout(centre, std::clamp(FZoomFactor * 1.1f, 0.1f, 10.0f));
}

void TForm1::ZoomOut()
{
    if (!canZoom())
        return;
    const QPointF centre(SkPaintBox1->width() / 2.0, SkPaintBox1->height() / 2.0);
    zoomAbout(centre, std::clamp(FZoomFactor / 1.1f, 0.1f, 10.0f));
}

void TForm1::ZoomDebounceTimerTimer()
{
    FZoomDebounceTimer->stop();
    FZooming = false;
    UpdatePaintBoxSize();
    if (splitViewOn())
        UpdateDivider();
    redrawCanvas();
    notifyManualBrush();
}

void TForm1::CalculateBestFitAndCenter()
{
    const QImage &img = m_doc->FSkImage;
    if (img.isNull())
        return;
    const double Vw = PresentedScrollBox1->width(), Vh = PresentedScrollBox1->height();
    FZoomFactor = float(std::clamp(std::min(Vw / img.width(), Vh / img.height()), 0.1, 10.0));
    FPanOffset = QPointF((Vw - img.width() * double(FZoomFactor)) / 2, (Vh - img.height() * double(FZoomFactor)) / 2);
    UpdatePaintBoxSize();
    redrawCanvas();
    updateZoomLabel();
    notifyManualBrush();
}

void TForm1::FullSizeAndCenter()
{
    const QImage &img = m_doc->FSkImage;
    if (img.isNull())
        return;
    const double Vw = PresentedScrollBox1->width(), Vh = PresentedScrollBox1->height();
    FZoomFactor = 1.0f;
    FPanOffset = QPointF((Vw - img.width()) / 2, (Vh - img.height()) / 2);
    UpdatePaintBoxSize();
    redrawCanvas();
    updateZoomLabel();
}

void TForm1::CenterImageInPaintBox()
{
    const QImage &img = m_doc->FSkImage;
    if (img.isNull())
        return;
    FPanOffset = QPointF((SkPaintBox1->width() - img.width() * double(FZoomFactor)) * 0.5,
                         (SkPaintBox1->height() - img.height() * double(FZoomFactor)) * 0.5);
    redrawCanvas();
}

void TForm1::UpdatePaintBoxSize()
{
    const QImage &img = m_doc->FSkImage;
    if (img.isNull())
        return;
    const int Vw = PresentedScrollBox1->width(), Vh = PresentedScrollBox1->height();
    SkPaintBox1->resize(std::max(int(std::floor(img.width() * double(FZoomFactor))), Vw),
                        std::max(int(std::floor(img.height() * double(FZoomFactor))), Vh));
}

void TForm1::UpdateDivider()
{
    if (m_doc->FSkImage.isNull() || !splitViewOn()) {
        Splitter->hide();
        return;
    }
    const double Sh = PresentedScrollBox1->height();
    const QRectF R = imageRect();
    const double top = std::max(FPanOffset.y(), 0.0);
    const double edge = R.bottom();
    const double bottom = std::min(edge, Sh);
    if (top >= bottom || edge < 0 || FPanOffset.y() > Sh) {
        Splitter->hide();
        return;
    }
    FDividerX = float(std::clamp<double>(FDividerX, R.left(), R.right()));
    Splitter->setGeometry(int(std::floor(FDividerX)) - 1, int(top), 3, int(bottom - top));
    Splitter->show();
}

void TForm1::SplitViewToggle()
{
    if (m_doc->FSkImage.isNull())
        return;
    const bool on = !CheckBox1->isChecked();
    if (on)
        FDividerX = float(FPanOffset.x() + m_doc->FSkImage.width() * double(FZoomFactor) / 2);
    CheckBox1->setChecked(on);
    if (on)
        UpdateDivider();
    else
        Splitter->hide();
    SpeedButtons[24]->setToolTip(Translate(on ? QStringLiteral("Split view off") : QStringLiteral("Split view on")));
    SplitRectangle->setVisible(on);
    redrawCanvas();
}

void TForm1::SwapSourceAndResult()
{
    if (m_doc->FSkImage.isNull() || m_doc->FSkSourceImage.isNull())
        return;
    std::swap(m_doc->FSkImage, m_doc->FSkSourceImage);
    redrawCanvas();
}

QImage TForm1::cachedRendition(const QImage &image, const QRect &visible, QPointF *at)
{
    // Rendered in device pixels, so a high-density screen gets a sharp picture.
    const double dpr = SkPaintBox1->devicePixelRatioF();
    const QRectF R = imageRect();
    const double sx = R.width() * dpr / image.width(), sy = R.height() * dpr / image.height();
    const QPoint origin(int(std::floor(FPanOffset.x() * dpr)), int(std::floor(FPanOffset.y() * dpr)));
    const QRect scaled(0, 0, int(std::ceil(R.width() * dpr)), int(std::ceil(R.height() * dpr)));
    const QRect device(QPoint(int(std::floor(visible.x() * dpr)), int(std::floor(visible.y() * dpr))),
                       QSize(int(std::ceil(visible.width() * dpr)), int(std::ceil(visible.height() * dpr))));
    const QRect wanted = device.translated(-origin).intersected(scaled);
    QRect region;
    QImage pixels = m_rendition.render(image, sx, sy, wanted, &region);
    pixels.setDevicePixelRatio(dpr);
    *at = QPointF(origin + region.topLeft()) / dpr;
    return pixels;
}

void TForm1::paintCanvas(QPainter &p)
{
    const QImage &result = m_doc->FSkImage;
    if (result.isNull())
        return;
    const QImage &source = m_doc->FSkSourceImage;
    const QRect box = SkPaintBox1->rect();
    const QRect visible = box.intersected(QRect(QPoint(0, 0), PresentedScrollBox1->viewport()->size()));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(box), 15, 15);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(rounded);
    const QRectF R = imageRect();
    auto draw = [&](const QImage &image) {
        if (FZooming || effectRunning()) {
            // Zoom steps, and the intermediate pictures of a full run, are drawn straight from the picture
            // (nearest while zooming): no rendition is made for a picture shown only for a moment.
            p.setRenderHint(QPainter::SmoothPixmapTransform, !FZooming);
            p.drawImage(R, image, QRectF(image.rect()));
        } else {
            QPointF at;
            const QImage pixels = cachedRendition(image, visible, &at);
            if (!pixels.isNull())
                p.drawImage(at, pixels);
        }
    };
    if (FRightPreview && !source.isNull()) {
        draw(source);
        return;
    }
    if (splitViewOn() && !source.isNull()) {
        p.save();
        p.setClipRect(QRectF(0, 0, FDividerX, box.height()), Qt::IntersectClip);
        draw(source);
        p.restore();
        p.save();
        p.setClipRect(QRectF(FDividerX, 0, box.width() - FDividerX, box.height()), Qt::IntersectClip);
        draw(result);
        p.restore();
    } else {
        draw(result);
    }
}

void TForm1::canvasMouse(QEvent *event)
{
    auto *e = static_cast<QMouseEvent *>(event);
    const QPointF pos = e->position();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (m_doc->FSkImage.isNull())
            break;
        if (e->button() == Qt::LeftButton) {
            FIsPanning = true;
            FLastMousePos = pos;
            SkPaintBox1->setCursor(Qt::SizeAllCursor);
        } else if (e->button() == Qt::RightButton) {
            FRightPreview = true;
            redrawCanvas();
        }
        break;
    case QEvent::MouseMove:
        if (FDragging) {
            const QRectF R = imageRect();
            FDividerX = float(std::clamp<double>(pos.x(), R.left(), R.right()));
            Splitter->move(int(FDividerX) - 1, Splitter->y());
            SkPaintBox1->setCursor(Qt::SplitHCursor);
            UpdateDivider();
            redrawCanvas();
        } else if (FIsPanning) {
            const QPointF d = pos - FLastMousePos;
            FPanOffset += d;
            FLastMousePos = pos;
            if (splitViewOn()) {
                FDividerX += float(d.x());
                Splitter->move(int(FDividerX) - 1, Splitter->y());
            }
            UpdateDivider();
            redrawCanvas();
        } else {
            SkPaintBox1->unsetCursor();
        }
        break;
    case QEvent::MouseButtonRelease:
        FDragging = false;
        if (e->button() == Qt::LeftButton) {
            FIsPanning = false;
            SkPaintBox1->unsetCursor();
        } else if (e->button() == Qt::RightButton) {
            FRightPreview = false;
            redrawCanvas();
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (e->button() == Qt::LeftButton && !m_doc->FSkImage.isNull()) {
            FIsPanning = false;
            TFullScreenForm viewer(this, m_doc->FSkImage);
            if (QScreen *screen = this->screen())
                viewer.setGeometry(screen->geometry());
            viewer.exec();
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Keyboard, menu and event routing

void TForm1::ToggleMainMenu()
{
    MenuContainer->setVisible(!MenuContainer->isVisible());
    if (MenuContainer->isVisible()) {
        positionCanvasOverlays();
        MenuContainer->raise();
    }
}

void TForm1::hideMainMenuIfLeft()
{
    const QPoint inside = MenuContainer->mapFromGlobal(QCursor::pos());
    if (!MenuContainer->rect().contains(inside))
        MenuContainer->hide();
}

bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // A tool panel over the window takes the keys itself; the window's commands wait until it closes.
    if (HistoryUi && HistoryUi->panelShowing())
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool keypad = modifiers & Qt::KeypadModifier;
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));

    // Typed characters first.
    if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal)) {
        ZoomIn();
        return true;
    }
    if (ctrl && (key == Qt::Key_Minus || key == Qt::Key_Underscore)) {
        ZoomOut();
        return true;
    }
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
        default:
            break;
        }
    }

    // Key codes.
    if (ctrl && key == Qt::Key_0) {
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
            if (MenuContainer->isHidden())
                ToggleMainMenu();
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
        case Qt::Key_P:
        case Qt::Key_R:
            return true; // batch mode, printing and resizing come with their own panels
        default:
            break;
        }
    }
    if (plain || keypad) {
        switch (key) {
        case Qt::Key_Escape:
            Cancel.store(true);
            MenuContainer->hide();
            return true;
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

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (m_destroying)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            auto *e = static_cast<QKeyEvent *>(event);
            if (FormKeyDown(e->key(), e->modifiers(), e->text()))
                return true;
        }
        return false;
    }
    if (watched == SkPaintBox1) {
        switch (type) {
        case QEvent::Paint: {
            QPainter p(SkPaintBox1);
            paintCanvas(p);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            canvasMouse(event);
            return true;
        case QEvent::Wheel: {
            auto *e = static_cast<QWheelEvent *>(event);
            WheelZoom(e->position(), e->angleDelta().y());
            e->accept();
            return true;
        }
        default:
            break;
        }
    }
    if (watched == Splitter) {
        if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            FDragging = true;
            return true;
        }
        if (type == QEvent::MouseMove && FDragging) {
            auto *e = static_cast<QMouseEvent *>(event);
            QMouseEvent moved(QEvent::MouseMove, Splitter->mapToParent(e->position()), e->globalPosition(), e->button(),
                              e->buttons(), e->modifiers());
            canvasMouse(&moved);
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            FDragging = false;
            return true;
        }
    }
    if (watched == Image1) {
        if (type == QEvent::Paint) {
            QPainter p(Image1);
            paintPreview(p);
            return true;
        }
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease ||
            type == QEvent::Wheel || type == QEvent::Enter || type == QEvent::Leave) {
            previewMouse(event);
            return type != QEvent::Enter && type != QEvent::Leave;
        }
    }
    if (watched == PreviewZoomRect) {
        if (type == QEvent::Enter)
            PreviewZoomOpacity->setOpacity(0.8);
        else if (type == QEvent::MouseButtonRelease)
            SetPreviewZoom(1.0f);
    }
    if (watched == MenuContainer && type == QEvent::Leave)
        hideMainMenuIfLeft();
    if ((watched == SkPaintBox1 || watched == DropZoneRect) && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
        auto *e = static_cast<QDragMoveEvent *>(event);
        bool accept = THistoryUi::acceptsDrop(e->mimeData()); // a gallery thumbnail
        if (e->mimeData()->hasUrls())
            for (const QUrl &url : e->mimeData()->urls())
                accept = accept || (url.isLocalFile() && IsAcceptedDropFile(url.toLocalFile()));
        if (accept) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    if ((watched == SkPaintBox1 || watched == DropZoneRect) && type == QEvent::Drop) {
        auto *e = static_cast<QDropEvent *>(event);
        if (HistoryUi->dropOnCanvas(e->mimeData())) {
            e->acceptProposedAction();
            return true;
        }
        for (const QUrl &url : e->mimeData()->urls()) {
            const QString path = url.toLocalFile();
            if (url.isLocalFile() && IsAcceptedDropFile(path) && QFileInfo(path).isFile()) {
                e->acceptProposedAction();
                LoadLargeImage(path);
                break;
            }
        }
        return true;
    }
    if ((watched == DropZoneRect) && (type == QEvent::Enter || type == QEvent::Leave)) {
        DropZoneRect->setProperty("hot", type == QEvent::Enter);
        DropZoneRect->style()->unpolish(DropZoneRect);
        DropZoneRect->style()->polish(DropZoneRect);
    }
    if (watched == PresentedScrollBox1->viewport() && type == QEvent::Resize && m_doc && !m_doc->FSkImage.isNull())
        UpdatePaintBoxSize();
    if (type == QEvent::Resize && watched == m_canvasArea)
        positionCanvasOverlays();
    return QMainWindow::eventFilter(watched, event);
}
