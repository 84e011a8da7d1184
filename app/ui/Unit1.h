#pragma once
// The main window: tool bar, main menu, tools panel with the four effect groups, the canvas, the preview
// box, the sliders and the "Apply effect" button. It owns the document (Document, the driver's host) and
// stays a thin layer over it: every change of pictures goes through the document's fields and the driver.
// Unit1.cpp creates and wires the parts; each part's handlers live in the file named beside it below.

#include "app/core/CanvasRendition.h"
#include "app/core/Document.h"

#include <QImage>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPropertyAnimation;
class QSequentialAnimationGroup;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;
class QFrame;
class QVBoxLayout;
class QLocale;
class QTranslator;
class QGraphicsOpacityEffect;
class TClickLabel;
class TSpeedButton;
class TSwitch;
class TForm2;
class TCoffeePrompt;
class THistoryUi;
class TBatchRun;
class TBatchPanels;
class TPrintWindow;
class TFinishingToolsUi;
class TFrameManualBrush;
struct TManualBrushRun;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the program's arguments after its name; the first one that names an existing file (and does
    // not start with "-psn") is opened when the window is shown.
    explicit TForm1(const QStringList &arguments = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    Document &doc() { return *m_doc; }

    // Messages are modal boxes; tests turn that off and read Messages instead.
    void setModalMessages(bool modal) { m_modalMessages = modal; }
    QStringList Messages;

    bool startupDone() const { return m_startupDone; }

    // The splash and about window made before this window: hidden when this window shows, then the about window.
    void SetSplash(TForm2 *splash) { m_about = splash; }
    TForm2 *AboutWindow() const { return m_about; }

    // The effect panel (EffectPanel.cpp).
    int SelectedEffectNumber = 300;
    void UpdateListboxes(QListWidget *List, int ItemIndex);
    void SelectEffect(int EffectNumber);
    void Button1Click();
    void UpdatePreviewTimerTimer();
    void PreviewDebounceTimerTimer();
    void UpdateProgressBarView(int Percent);
    void DrawZoomedPreview();
    void SetPreviewZoom(float zoom);
    float FPreviewZoomFactor() const;

    // Pictures in and out (PictureFiles.cpp).
    bool LoadLargeImage(const QString &FileName);
    void LoadImageFile();
    void LoadLargeImageFromTImage();
    void DefaultImageButtonClick();
    void PasteFromClipboard();
    void CopyToClipboard();
    void SaveImageFile();
    // The save dialog's suggestion for the current document: file path and filter index (1 JPEG, 2 PNG).
    QString SuggestedSaveName(int *filterIndex) const;
    // Writes the document image to FileName (format from its extension, quality 80, 300 dpi stamps for ".jpg"
    // and ".png"); on failure shows "Error saving image: …" and returns false.
    bool SaveImageTo(const QString &FileName);
    static bool IsAcceptedDropFile(const QString &FileName);

    // Canvas view (CanvasView.cpp).
    float FZoomFactor = 1.0f;
    QPointF FPanOffset{0, 0};
    bool FZooming = false;
    bool FIsPanning = false;
    QPointF FLastMousePos;
    float FDividerX = 0;
    bool FDragging = false;
    bool FRightPreview = false;
    void ZoomIn();
    void ZoomOut();
    void WheelZoom(QPointF mouse, int delta);
    void CalculateBestFitAndCenter();
    void FullSizeAndCenter();
    void CenterImageInPaintBox();
    void UpdatePaintBoxSize();
    void UpdateDivider();
    void SplitViewToggle();
    void SwapSourceAndResult();
    void ZoomDebounceTimerTimer();
    bool splitViewOn() const;
    QString zoomText() const;

    // Commands of the tool bar, the tools panel, the menu and the keyboard (Commands.cpp).
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    void ToggleMainMenu();
    void RotateImage(bool clockwise);
    void Undo();
    void Redo();
    void ResetParameters();
    void SaveParameterFile();
    void LoadParameterFile();
    void LoadParameterFileFrom(const QString &FileName);
    void SaveParameterFileTo(const QString &FileName);
    void TestBrushButtonClick();
    // The files chosen in the brush dialog: the set becomes active for the selected effect and a preview starts;
    // the count of brushes placed, or ≤ 0 after the message.
    int LoadCustomBrushFiles(const QStringList &FileNames);
    void ResetBrushesButtonClick();
    void OpenHelp(bool about);
    // Languages (Languages.cpp): the language of the system at start-up, the pop-up beside the menu's
    // "Language" entry, and the switch that retranslates the window.
    void DetectAndSetSystemLanguage(const QLocale &system);
    void LanguageMIClick();
    void LangOptionClick(int index);
    void SwitchLanguage(const QString &ALang);
    QFrame *FLanguagePopup = nullptr;

    // The donation prompt (tool bar, menu, "C"); nothing while the manual brush panel is open.
    void ShowCoffeePrompt();
    QPointer<TCoffeePrompt> CoffeePrompt;

    // Batch mode (BatchMode.cpp): the file dialog, then the message panel over the first file; "Start batch"
    // runs the chosen effect over every file.
    void StartBatchMode();
    void StartBatchModeWith(const QStringList &FileNames);
    bool BatchRunning() const;
    TBatchRun *FBatch = nullptr;
    TBatchPanels *BatchPanels = nullptr;

    // Printing (PrintCommand.cpp): the print window opens, or closes when it is open.
    void SpeedButton7Click();
    TPrintWindow *PrintWindow = nullptr;

    void showMessage(const QString &text);

    // Undo and redo, the gallery strip, the tool overlay and combining images.
    THistoryUi *HistoryUi = nullptr;
    // Crop, resize, rotate, text and texture (FinishingToolsUi.cpp).
    TFinishingToolsUi *ToolsUi = nullptr;

    // The manual brush (ManualBrushCommand.cpp): the "Manual brush" button, the panel over the canvas, one
    // stroke's run, and what the panel remembers between openings.
    void Button3Click();
    void ShowManualBrushFrame();
    void CloseManualBrushFrame();
    void ApplyManualBrushEffect(TFrameManualBrush *Frame);
    // Undo and redo with the panel open: the mask starts again for the restored picture.
    void ManualBrushAfterHistoryStep();
    bool ManualBrushApplying() const;
    // The canvas rectangle (the visible part of SkPaintBox1) in the overlay container's coordinates.
    QRectF ManualBrushPaintBoxRect() const;
    TFrameManualBrush *FManualBrushFrame = nullptr;
    float FManualBrushSize = 100, FManualBrushSoftness = 50, FManualBrushOpacity = 100;
    QPointF FManualBrushPanelPos{0, 0};
    std::shared_ptr<TManualBrushRun> FManualBrushRun;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    QWidget *buildToolBar();
    QWidget *buildToolsPanel();
    void buildEffectGroups(QWidget *panel, QVBoxLayout *layout);
    QWidget *buildEffectPanel();
    QWidget *buildCanvas();
    void buildMainMenu(QWidget *over);
    void InitializationTimerTimer();
    void fillEffectLists();
    void updateListMarkers();
    void updatePanelState();
    void setSliderValues(const TParameters &record);
    void afterNewDocument(bool bestFit);
    void redrawCanvas();
    void updateZoomLabel();
    void notifyManualBrush();
    void onIntermediatePreview(const QImage &snapshot, int percent);
    void onFinishedPreview();
    void positionCanvasOverlays();
    void paintCanvas(QPainter &painter);
    void paintPreview(QPainter &painter);
    void showParameterIcons();
    void cleanUpTimerTimer();
    void hideMainMenuIfLeft();
    bool effectRunning() const;
    void canvasMouse(QEvent *event);
    bool canvasEvent(QObject *watched, QEvent *event);
    bool previewEvent(QObject *watched, QEvent *event);
    bool pictureDropEvent(QObject *watched, QEvent *event);
    void previewMouse(QEvent *event);
    QRectF imageRect() const;
    bool canZoom() const;
    QSizeF viewSize() const;
    void zoomAbout(QPointF m, float Z);
    QImage cachedRendition(const QImage &image, const QRect &visible, QPointF *at);
    void requestRendition(CanvasRendition::Job job);
    void renditionDone(CanvasRendition::Result result);

    std::unique_ptr<Document> m_doc;
    QStringList m_arguments;
    bool m_modalMessages = true;
    bool m_startupDone = false;
    bool m_shown = false;
    bool m_closing = false;
    bool m_destroying = false;

public:
    // Controls, by their names (also their objectName).
    QWidget *bnMainMenu = nullptr;
    QLabel *DVLogo = nullptr;
    std::array<TSpeedButton *, 25> SpeedButtons{}; // SpeedButtonN at index N
    QLabel *ZoomLabel = nullptr;
    QFrame *MenuContainer = nullptr;
    std::array<QWidget *, 5> Expanders{};     // Expander1 … Expander4 at 1 … 4
    std::array<QListWidget *, 5> ListBoxes{}; // ListBox1 … ListBox4 at 1 … 4
    std::array<QSlider *, 6> TrackBars{};     // TrackBar1 … TrackBar5 at 1 … 5
    std::array<QLabel *, 6> ParamLabels{};    // Param1Label … Param5Label
    std::array<QLabel *, 6> PercentLabels{};  // P1labelpc … P5labelpc
    TClickLabel *ParamsLabel = nullptr;
    QPushButton *Button1 = nullptr;
    TSwitch *EraseBdSwitch = nullptr;
    QLabel *Label23 = nullptr;
    TSwitch *AddTextureSwitch = nullptr;
    QLabel *AddTextureLabel = nullptr;
    QWidget *Image1 = nullptr;
    QWidget *PreviewZoomRect = nullptr;
    QGraphicsOpacityEffect *PreviewZoomOpacity = nullptr;
    TClickLabel *Label22 = nullptr;
    TClickLabel *zoominskvg = nullptr;
    TClickLabel *zoomoutskvg = nullptr;
    QLabel *PreviewPC = nullptr;
    QWidget *ProgressBarParent = nullptr;
    QFrame *ProgressBarRect = nullptr;
    QLabel *ProgressLabel = nullptr;
    QWidget *LoadBrushesWindow = nullptr;
    QPushButton *TestBrushButton = nullptr;
    QPushButton *ResetBrushesButton = nullptr;
    TClickLabel *SkSvg44 = nullptr; // load parameter file
    TClickLabel *SkSvg45 = nullptr; // save parameter file
    QScrollArea *PresentedScrollBox1 = nullptr;
    QWidget *SkPaintBox1 = nullptr;
    QWidget *Splitter = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QWidget *SplitRectangle = nullptr;
    QFrame *DropZoneRect = nullptr;
    QTimer *InitializationTimer = nullptr;
    QTimer *UpdatePreviewTimer = nullptr;
    QTimer *PreviewDebounceTimer = nullptr;
    QTimer *FZoomDebounceTimer = nullptr;
    QTimer *ZoomInTimer = nullptr;
    QTimer *ZoomOutTimer = nullptr;
    QTimer *CleanUpTimer = nullptr;

private:
    TForm2 *m_about = nullptr;
    QWidget *m_canvasArea = nullptr;
    QPoint PreviewLastPos;
    uint32_t FLastPanTime = 0;
    int m_progressValue = -1;
    int m_paramIconTicks = 0;
    QPropertyAnimation *m_barWidth = nullptr;
    QPropertyAnimation *m_labelPos = nullptr;
    QPropertyAnimation *m_labelFade = nullptr;
    QGraphicsOpacityEffect *m_labelOpacity = nullptr;
    QSequentialAnimationGroup *m_iconFade[2] = {nullptr, nullptr};
    QGraphicsOpacityEffect *m_iconOpacity[2] = {nullptr, nullptr};
    int m_lastProgressTarget = 0;

    QTranslator *m_qtTranslator = nullptr; // Qt's own dialogs in the interface language
    void retranslateCodeTexts();

    // The scaled pictures drawn while the view is still (the result and, in the split view, the source).
    CanvasRendition m_rendition;
    std::thread m_renditionThread;
};

// The message shown when the program cannot start.
QString StartupErrorMessage(const QString &reason);
