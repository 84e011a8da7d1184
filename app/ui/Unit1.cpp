// The main window: creation, start-up, shut-down and the routing of events to the parts that own them.

#include "app/ui/Unit1.h"

#include "app/ui/Form2.h"
#include "app/ui/FinishingToolsUi.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/WindowShared.h"
#include "engine/EffectCatalog.h"
#include "engine/EffectDriver.h"
#include "engine/Numbers.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

QString PercentText(double value)
{
    return QString::number(RoundHalfEven(value)) + QLatin1Char('%');
}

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

    // The document reports back only through these callbacks; the destructor clears them all
    // before destroying it, so workers finishing late cannot reach a window being torn down.
    m_doc->onRedrawCanvas = [this] { redrawCanvas(); };
    m_doc->onMessage = [this](const QString &text) { showMessage(text); };
    m_doc->onProgress = [this](int percent) { UpdateProgressBarView(percent); };
    m_doc->onPreviewBitmap = [this] { onFinishedPreview(); };
    m_doc->onIntermediatePreview = [this](const QImage &snapshot, int percent) { onIntermediatePreview(snapshot, percent); };
    m_doc->onPreviewDropped = [this] {
        // When a preview is dropped, the preview timer restarts if idle, so another attempt
        // follows.
        if (!UpdatePreviewTimer->isActive())
            UpdatePreviewTimer->start();
    };
    m_doc->PreviewViewSize = QSizeF(kPreviewBox, kPreviewBox);

    // Start-up work runs from this single-shot timer, which showEvent starts, so it happens
    // shortly after the window first appears.
    InitializationTimer = new QTimer(this);
    InitializationTimer->setObjectName(QStringLiteral("InitializationTimer"));
    InitializationTimer->setSingleShot(true);
    InitializationTimer->setInterval(10);
    connect(InitializationTimer, &QTimer::timeout, this, &TForm1::InitializationTimerTimer);

    UpdatePreviewTimer = new QTimer(this);
    UpdatePreviewTimer->setObjectName(QStringLiteral("UpdatePreviewTimer"));
    UpdatePreviewTimer->setInterval(500);
    connect(UpdatePreviewTimer, &QTimer::timeout, this, &TForm1::UpdatePreviewTimerTimer);

    // Restarting a running single-shot timer pushes its timeout back by the full interval, so
    // these timers fire only after their triggers have been quiet that long.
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
    // While their timers run, ZoomIn and ZoomOut repeat every 50 ms.
    connect(ZoomInTimer, &QTimer::timeout, this, &TForm1::ZoomIn);
    ZoomOutTimer = new QTimer(this);
    ZoomOutTimer->setObjectName(QStringLiteral("ZoomOutTimer"));
    ZoomOutTimer->setInterval(50);
    connect(ZoomOutTimer, &QTimer::timeout, this, &TForm1::ZoomOut);

    CleanUpTimer = new QTimer(this);
    CleanUpTimer->setObjectName(QStringLiteral("CleanUpTimer"));
    CleanUpTimer->setInterval(2000);
    connect(CleanUpTimer, &QTimer::timeout, this, &TForm1::cleanUpTimerTimer);
    // This timer runs every 2 seconds for the window's whole life, starting here rather than at
    // first show.
    CleanUpTimer->start();

    buildUi();
    HistoryUi = new THistoryUi(*this);
    ToolsUi = new TFinishingToolsUi(*this);

    // 98 % of the screen, centred in the work area.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, a 1920x1040 work area gives 1882x1019.
        const QSize size(RoundHalfEven(area.width() * 0.98), RoundHalfEven(area.height() * 0.98));
        resize(size);
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }

    // The divider starts at the canvas's middle and stays hidden until it is needed; the splitter
    // sits one pixel to the left of it.
    FDividerX = float(PresentedScrollBox1->width()) / 2.0f;
    Splitter->move(int(FDividerX) - 1, 0);
    Splitter->hide();

    SelectedEffectNumber = 300;
    UpdateListboxes(ListBoxes[3], 0);
    // Filtering the whole application lets eventFilter see key presses and canvas events from
    // every widget; the destructor removes the filter first.
    qApp->installEventFilter(this);
}

TForm1::~TForm1()
{
    // Teardown order matters: the filter goes first, then workers are told to stop and are waited
    // for while the document still exists. After that come the destroying flag, the rendition
    // thread, the timers and the callbacks, and only then the document itself.
    qApp->removeEventFilter(this);
    // Workers see the flags before anything they use goes away.
    StopEffectsForShutdown();
    Cancel.store(true);
    FPreviewGeneration.fetch_add(1);
    QCoreApplication::processEvents();
    WaitForEffectWorkers(250);
    // The rest are waited for while the document still exists: waiting runs events, and paints read it.
    WaitForEffectWorkers(10000);
    // From here eventFilter lets every event pass untouched.
    m_destroying = true;
    if (m_renditionThread.joinable())
        m_renditionThread.join(); // what it posts back is dropped with the window
    for (QTimer *timer : {InitializationTimer, UpdatePreviewTimer, PreviewDebounceTimer, FZoomDebounceTimer, ZoomInTimer,
                          ZoomOutTimer, CleanUpTimer})
        timer->stop();
    m_doc->onRedrawCanvas = nullptr;
    m_doc->onMessage = nullptr;
    m_doc->onProgress = nullptr;
    m_doc->onPreviewBitmap = nullptr;
    m_doc->onIntermediatePreview = nullptr;
    m_doc->onPreviewDropped = nullptr;
    m_doc.reset(); // waits for the remaining workers
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show runs start-up, so later shows skip the argument load.
    if (m_shown)
        return;
    m_shown = true;
    InitializationTimer->start();
    if (m_about)
        m_about->hideSplash();
    if (!m_arguments.isEmpty()) {
        const QString first = m_arguments.first();
        // The first argument is loaded only if it names an existing file and does not start with
        // "-psn".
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
    // The window is maximised unless closing has begun or the environment variable is set to
    // something non-empty.
    if (!m_closing && qEnvironmentVariableIsEmpty("DRAWVISTA_NO_MAXIMIZE"))
        showMaximized();
    DetectAndSetSystemLanguage(QLocale::system());
    // Painting open, the others closed.
    for (int g = 1; g <= 4; ++g) {
        ListBoxes[g]->setVisible(g == 3);
        Expanders[g]->setProperty("expanded", g == 3);
    }
    m_startupDone = true;
    // "--default-image" loads the built-in picture only if no picture is loaded yet; showEvent has
    // already tried the arguments by then.
    if (!m_arguments.isEmpty() && m_arguments.first() == QLatin1String("--default-image") && m_doc->FSkImage.isNull())
        DefaultImageButtonClick();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Cancel is raised as soon as closing starts, ahead of the destructor's fuller stop.
    m_closing = true;
    Cancel.store(true);
    QMainWindow::closeEvent(event);
}

void TForm1::changeEvent(QEvent *event)
{
    // Losing activation ends any pan, so panning is not still on when the window becomes active
    // again.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        FIsPanning = false;
    QMainWindow::changeEvent(event);
}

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
    // Only the canvas has stretch, so it takes all the extra width while the side panels keep
    // their size.
    row->addWidget(buildCanvas(), 1);
    row->addWidget(buildEffectPanel());
    outer->addLayout(row, 1);
    setCentralWidget(central);
}

void TForm1::positionCanvasOverlays()
{
    if (!PresentedScrollBox1)
        return;
    const QRect canvas = PresentedScrollBox1->geometry();
    // The drop hint stays centred on the canvas and the menu sits 8 pixels in from its top-left
    // corner; raise keeps both above the canvas.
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

void TForm1::showMessage(const QString &text)
{
    // Every message is kept in Messages; a box is shown only when m_modalMessages is set.
    Messages.append(text);
    if (m_modalMessages)
        QMessageBox::information(this, QStringLiteral("Drawvista"), text);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (m_destroying)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Typing into the text tool's window is text, not commands; its edit takes Enter and Escape itself.
        if (widget && widget->window() == this && !(ToolsUi && ToolsUi->TypingInToolWindow(widget))) {
            auto *e = static_cast<QKeyEvent *>(event);
            if (FormKeyDown(e->key(), e->modifiers(), e->text()))
                return true;
        }
        // A key press that was not taken as a command always passes on to its widget.
        return false;
    }
    // Canvas, preview and drop handling get each event in turn, and the first one that takes it
    // stops the rest.
    if (canvasEvent(watched, event) || previewEvent(watched, event) || pictureDropEvent(watched, event))
        return true;
    // Leaving the menu or the language popup may close the menu, and hiding the menu also hides
    // the popup.
    if ((watched == MenuContainer || watched == FLanguagePopup) && type == QEvent::Leave)
        hideMainMenuIfLeft();
    if (watched == MenuContainer && type == QEvent::Hide && FLanguagePopup)
        FLanguagePopup->hide();
    if (type == QEvent::Resize && watched == m_canvasArea)
        positionCanvasOverlays();
    return QMainWindow::eventFilter(watched, event);
}
