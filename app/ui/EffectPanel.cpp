// The effect panel: the four effect groups, the sliders, the preview box, progress and "Apply effect".

#include "app/ui/Unit1.h"

#include "app/ui/Widgets.h"
#include "app/ui/WindowShared.h"
#include "automation/ParameterFiles.h"
#include "engine/EffectCatalog.h"
#include "engine/EffectDriver.h"
#include "engine/Numbers.h"
#include "engine/Raster.h"
#include "engine/Resample.h"
#include "i18n/U_dictionary.h"

#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The number of the first effect in each group. An effect's number is its group times 100 plus its
// row, so row 2 of group 3 is 302. Index 0 of these tables is unused because groups run from 1 to
// 4.
constexpr int kGroupBase[5] = {0, 100, 200, 300, 400};
// '&&' shows as one '&' on a push button, where a single '&' would mark a shortcut letter. The
// leading spaces are part of the translation key.
const char *const kGroupHeaders[5] = {"", "      Sketch && Drawing", "      Pen && Ink", "      Painting", "      Photo lab"};
const char *const kGroupIcons[5] = {"", "pencil", "pen", "palette", "photo"};
// Every list item's text starts with one of these markers; updateListMarkers gives the selected
// effect kSelectedMarker.
const QString kMarker = QStringLiteral("\u2023 ");
const QString kSelectedMarker = QStringLiteral("\u25B6 ");

// The English key a list item is filled with: the message name where it only differs from the list text in
// case ("Black & White", "Oil Pastel"), else the list text ("Vintage / Sepia", "Retro film").
QString ListKey(const EffectDefinition &effect)
{
    const QString list = QString::fromUtf8(effect.listText), message = QString::fromUtf8(effect.messageName);
    return list.compare(message, Qt::CaseInsensitive) == 0 ? message : list;
}

// Effects for which the Erase background switch is enabled; for any other number, updatePanelState
// greys the switch and its label out.
bool IsEraseBackgroundEffect(int n)
{
    return n == 202 || n == 300 || n == 301 || n == 302 || n == 303 || n == 305;
}

} // namespace

// Adds the four collapsible groups to the tools panel. Each group is a frame that holds a header
// button and the group's list. At most one list is open at a time, and each frame's "expanded"
// property is kept equal to it.
void TForm1::buildEffectGroups(QWidget *panel, QVBoxLayout *layout)
{
    const QColor iconColour(0xCB, 0xD5, 0xE1);
    // Must run first, because it creates ListBoxes[1..4], which the loop below places in the
    // frames.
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
            // Expanders is read when a header is clicked, by which time all four frames are
            // stored.
            for (int k = 1; k <= 4; ++k) {
                ListBoxes[k]->setVisible(k == g && open);
                Expanders[k]->setProperty("expanded", k == g && open);
            }
        });
        Expanders[g] = expander;
        layout->addWidget(expander);
    }
}

// Builds one list per group from the effect catalogue, putting each effect at the row given by its
// number modulo 100. Each item stores the effect number in Qt::UserRole, which updateListMarkers
// uses to find the effect again. Effects without a body are shown but disabled.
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
            // Fills gaps with blank items so that the row equals number % 100. For example, effect
            // 203 arriving at a list that holds one item first adds blanks at rows 1 and 2.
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
        // 30 px per row plus 4, so every row shows with the scroll bars off; five items give 154
        // px.
        list->setFixedHeight(30 * list->count() + 4);
        // Hovering over an enabled item makes it current and highlights it; disabled items are
        // skipped.
        connect(list, &QListWidget::itemEntered, list, [list](QListWidgetItem *item) {
            if (item->flags() & Qt::ItemIsEnabled)
                list->setCurrentItem(item);
        });
        connect(list, &QListWidget::itemClicked, this, [this, g, list](QListWidgetItem *item) {
            if (!(item->flags() & Qt::ItemIsEnabled))
                return;
            // The number is rebuilt from the group base and the clicked row, so row 5 of group 3
            // gives 305. This depends on the row layout kept above.
            SelectedEffectNumber = kGroupBase[g] + list->row(item);
            UpdateListboxes(list, list->row(item));
        });
        ListBoxes[g] = list;
    }
}

// Builds the right-hand panel from top to bottom: the preview box with its percent label and hover
// zoom bar, the PARAMETERS header with two file icons, five labelled sliders, two switches, the
// brush buttons and the Apply button. The form filters events for the preview box and the zoom
// bar, so their painting and mouse handling run in previewEvent.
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

    // Centred in the box at 48 by 20 px, and hidden until onIntermediatePreview reports progress.
    PreviewPC = new QLabel(QStringLiteral("0%"), Image1);
    PreviewPC->setObjectName(QStringLiteral("PreviewPC"));
    PreviewPC->setAlignment(Qt::AlignCenter);
    PreviewPC->setGeometry(kPreviewBox / 2 - 24, kPreviewBox / 2 - 10, 48, 20);
    PreviewPC->hide();

    PreviewZoomRect = new QFrame(Image1);
    PreviewZoomRect->setObjectName(QStringLiteral("PreviewZoomRect"));
    // Centred horizontally, 10 px above the bottom edge. It starts fully transparent rather than
    // hidden, so it still receives the Enter event that makes it visible.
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
    // Each step multiplies or divides by 1.2 within 0.25 to 5. From 1.0, two steps in give 1.44
    // and two steps out give about 0.69.
    connect(zoominskvg, &TClickLabel::clicked, this, [this] { SetPreviewZoom(std::min(FPreviewZoomFactor() * 1.2f, 5.0f)); });
    connect(zoomoutskvg, &TClickLabel::clicked, this, [this] { SetPreviewZoom(std::max(FPreviewZoomFactor() / 1.2f, 0.25f)); });
    connect(Label22, &TClickLabel::clicked, this, [this] { SetPreviewZoom(1.0f); });
    for (TClickLabel *part : {zoominskvg, zoomoutskvg, Label22}) {
        part->setCursor(Qt::PointingHandCursor);
        // Hovering any part of the bar also shows it at 0.8 opacity with the current percent.
        connect(part, &TClickLabel::hovered, this, [this] {
            PreviewZoomOpacity->setOpacity(0.8);
            Label22->setText(PercentText(FPreviewZoomFactor() * 100.0));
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
    // Hovering the header shows the load and save icons; double-clicking it resets every effect's
    // parameters.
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
        // The pause belongs to the group, so stopping the group, as showParameterIcons does,
        // cancels both the wait and the fade.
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
        // Sliders work on 0 to 100; SliderToParameter converts a value when a preview or a run
        // needs it.
        slider->setRange(0, 100);
        // Click focus only, so Tab never lands on a slider and its arrow keys work only after it
        // has been clicked.
        slider->setFocusPolicy(Qt::ClickFocus);
        TrackBars[size_t(n)] = slider;
        connect(slider, &QSlider::valueChanged, this, [this, n](int value) {
            // TrackBarNTracking
            PercentLabels[size_t(n)]->setText(QString::number(value));
            // The timer is started only when idle, so a stream of value changes during a drag does
            // not keep restarting it.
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
        // The document flag holds the state, and the switch is set from it afterwards. Unlike the
        // texture switch, this one does not refresh the preview.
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
    // Holds the brush buttons; updatePanelState shows it only for effects 301 to 303.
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

// An effect counts as running while FCurrentEffectNumber holds anything but -1;
// UpdateProgressBarView puts -1 back when the progress is reset.
bool TForm1::effectRunning() const
{
    return FCurrentEffectNumber.load() != -1;
}

void TForm1::setSliderValues(const TParameters &record)
{
    // Each setValue that changes a slider emits valueChanged, which updates the slider's number
    // label and starts the preview timer.
    for (int n = 1; n <= 5; ++n)
        TrackBars[size_t(n)]->setValue(record.Value(n));
}

// Works from SelectedEffectNumber, not from its arguments. If that effect has a record, its
// parameter names and stored values are shown. It then redraws the markers, updates the switch and
// brush buttons, and schedules a preview.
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
    // Rejects numbers outside groups 1 to 4 and rows past the end of the list; for example, 250
    // fails when group 2 has fewer than 51 items.
    if (g < 1 || g > 4 || EffectNumber % 100 >= ListBoxes[size_t(g)]->count())
        return;
    SelectedEffectNumber = EffectNumber;
    // Opens the effect's group and closes the others, as clicking its header would.
    for (int k = 1; k <= 4; ++k) {
        ListBoxes[size_t(k)]->setVisible(k == g);
        Expanders[size_t(k)]->setProperty("expanded", k == g);
    }
    UpdateListboxes(ListBoxes[size_t(g)], EffectNumber % 100);
}

// Rewrites the text and boldness of every item in all four lists, so only the selected effect has
// the selected marker and bold type. Items whose stored number matches no effect are left as they
// are.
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

// Matches the side controls to the selected effect. With no selection, which is a negative number,
// the brush buttons are hidden and the erase switch is disabled.
void TForm1::updatePanelState()
{
    const int n = SelectedEffectNumber;
    LoadBrushesWindow->setVisible(n == 301 || n == 302 || n == 303);
    EraseBdSwitch->setEnabled(IsEraseBackgroundEffect(n));
    Label23->setEnabled(IsEraseBackgroundEffect(n));
}

// Runs the preview once the sliders settle. With no source image, or while a stroke is being
// applied, the timer is stopped. A slider still held down leaves the timer running so it tries
// again. Otherwise the slider values are converted, stored in the effect's record and passed to
// ProcessEffect as a preview.
void TForm1::UpdatePreviewTimerTimer()
{
    if (m_doc->FSkSourceImage.isNull() || m_doc->ManualBrushApplying) {
        UpdatePreviewTimer->stop();
        return;
    }
    for (int n = 1; n <= 5; ++n)
        if (TrackBars[size_t(n)]->isSliderDown())
            return; // tried again at the next tick
    UpdatePreviewTimer->stop();
    if (SelectedEffectNumber < 0)
        return;
    // values[0] is unused, so values[n] lines up with TrackBars[n].
    int values[6] = {};
    for (int n = 1; n <= 5; ++n)
        values[n] = SliderToParameter(TrackBars[size_t(n)]->value());
    if (TParameters *record = FindParams(m_doc->Params, SelectedEffectNumber))
        for (int n = 1; n <= 5; ++n)
            record->Value(n) = values[n];
    m_doc->PreviewPixelRatio = Image1->devicePixelRatioF();
    ProcessEffect(SelectedEffectNumber, values[1], values[2], values[3], values[4], values[5], true);
}

// Fires once zooming or panning pauses. It bumps FPreviewGeneration so that a preview still under
// way is superseded, and leaves the run itself to UpdatePreviewTimer.
void TForm1::PreviewDebounceTimerTimer()
{
    PreviewDebounceTimer->stop();
    if (m_doc->ManualBrushApplying || m_doc->FSkImage.isNull() || SelectedEffectNumber == -1)
        return;
    FPreviewGeneration.fetch_add(1);
    if (!UpdatePreviewTimer->isActive())
        UpdatePreviewTimer->start();
}

// A full run with the current slider values; the final false sets it apart from preview runs.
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

// A zoom change is shown at once by rescaling the source region, while the effect preview waits
// for PreviewDebounceTimer. Values are clamped, so 6.0 becomes 5.0. Without a picture, nothing
// changes.
void TForm1::SetPreviewZoom(float zoom)
{
    if (m_doc->FSkImage.isNull())
        return;
    m_doc->FPreviewZoomFactor = std::clamp(zoom, 0.25f, 5.0f);
    DrawZoomedPreview();
    PreviewDebounceTimer->start();
    Label22->setText(PercentText(double(m_doc->FPreviewZoomFactor) * 100.0));
}

// Draws the unprocessed region the preview box covers, so zooming and panning show a picture
// immediately. It uses the source image when there is one, and the current image otherwise.
void TForm1::DrawZoomedPreview()
{
    const QImage &source = m_doc->FSkSourceImage.isNull() ? m_doc->FSkImage : m_doc->FSkSourceImage;
    if (m_doc->FSkImage.isNull() || source.isNull())
        return;
    const double Z = m_doc->FPreviewZoomFactor;
    const int W = source.width(), H = source.height();
    const double boxW = Image1->width(), boxH = Image1->height();
    // Source pixels covered by the box; a 400 px box at zoom 2 covers 200 source pixels each way.
    const double Cw = boxW / Z, Ch = boxH / Z;
    // Clamps a corner so the region stays inside the image. With size 1000 and span 400, a corner
    // of 800 becomes 600 and -5 becomes 0. When the span is wider than the image, the corner
    // becomes 0.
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
    // Stored back, so the next pan starts from a valid corner.
    m_doc->PreviewStart = start;
    // In device pixels, so that the box is sharp on a high-density screen.
    const double dpr = Image1->devicePixelRatioF();
    QImage bitmap(RoundHalfEven(boxW * dpr), RoundHalfEven(boxH * dpr), kPixelFormat);
    // The white fill shows wherever the image is smaller than the covered span.
    bitmap.fill(0xFFFFFFFF);
    DrawImageRectHighQuality(bitmap, source, QRectF(start.x(), start.y(), Cw, Ch), QRectF(bitmap.rect()));
    m_doc->PreviewBitmap = bitmap;
    Image1->update();
}

// Receives each intermediate picture of a run. The percent label shows only for 1 to 100 and is
// hidden for 0 or anything outside that range.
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

// Paints the preview box: a dark background, the preview bitmap scaled to the box, a fading inner
// shadow, rounded corners and, during a run, a progress ring around the percent label.
void TForm1::paintPreview(QPainter &p)
{
    const QRectF box(Image1->rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(box, QColor(0x1F, 0x29, 0x37));
    // Finished previews are made at the box's size in device pixels; the intermediate pictures of a run are the
    // region at source resolution: both fill the box.
    if (!m_doc->PreviewBitmap.isNull()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, m_doc->PreviewBitmap);
        p.restore();
    }
    // Inner shadow along the top and left edges.
    for (int i = 0; i < 7; ++i) {
        // Alpha falls with distance from the edge, using integer division: i = 0 gives 229·7/7/4 =
        // 57, and i = 6 gives 229/7/4 = 8.
        const int alpha = 0xE5 * (7 - i) / 7 / 4;
        p.setPen(QPen(QColor(0, 0, 0, alpha), 1));
        p.drawLine(QPointF(0, i + 4.5), QPointF(box.width(), i + 4.5));
        p.drawLine(QPointF(i + 4.5, 0), QPointF(i + 4.5, box.height()));
    }
    // Rounded corners: the outside painted in the panel colour.
    QPainterPath outside;
    // The rectangle minus its rounded version leaves only the four corner slivers, which are
    // painted in the panel colour.
    outside.addRect(box);
    QPainterPath inside;
    inside.addRoundedRect(box, 16, 16);
    p.fillPath(outside.subtracted(inside), QColor(0x11, 0x18, 0x27));
    const int percent = ProgressPercent.load();
    // The ring is drawn only from 1 to 99 percent and while the label shows, so it is gone at
    // completion.
    if (percent > 0 && percent < 100 && PreviewPC->isVisible()) {
        const QRectF label = PreviewPC->geometry();
        const double r = label.height() / 2 + 10;
        p.setBrush(QColor(17, 24, 39, 170));
        p.setPen(Qt::NoPen);
        p.drawEllipse(label.center(), r, r);
        p.setPen(QPen(QColor(0x3B, 0x82, 0xF6), 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt angles are in sixteenths of a degree. The arc starts at 12 o'clock (90·16), and a
        // negative span runs clockwise, so 25 percent gives −1440, a quarter turn.
        p.drawArc(QRectF(label.center() - QPointF(r, r), QSizeF(2 * r, 2 * r)), 90 * 16, -RoundHalfEven(percent / 100.0 * 360 * 16));
    }
}

void TForm1::previewMouse(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Re-aiming the preview supersedes the preview under way; a full run goes on.
        FPreviewGeneration.fetch_add(1);
        // Stopping the timer keeps a preview from starting mid-drag; the release starts it again.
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
        // Screen movement is divided by the zoom to get source pixels. Dragging 40 px right at
        // zoom 2 moves the start 20 px left, so the picture follows the pointer.
        const QPointF D = QPointF(e->position().toPoint() - PreviewLastPos) / Z;
        // The start can reach the image size minus the covered span, and never goes below 0, even
        // when the image is smaller than the box.
        const double maxX = std::max(0.0, source.width() - Image1->width() / Z);
        const double maxY = std::max(0.0, source.height() - Image1->height() / Z);
        m_doc->PreviewStart = QPoint(int(std::clamp<double>(RoundHalfEven(m_doc->PreviewStart.x() - D.x()), 0.0, maxX)),
                                     int(std::clamp<double>(RoundHalfEven(m_doc->PreviewStart.y() - D.y()), 0.0, maxY)));
        PreviewLastPos = e->position().toPoint();
        DrawZoomedPreview();
        const uint32_t now = EffectTickNow();
        // Unsigned subtraction stays correct when the tick counter wraps. During a drag, at most
        // one preview request is made per 200 ms.
        if (uint32_t(now - FLastPanTime) > 200) {
            FLastPanTime = now;
            FPreviewGeneration.fetch_add(1);
            PreviewDebounceTimer->start();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        Image1->setCursor(Qt::OpenHandCursor);
        // With no timer pending, the release asks for a preview at once; otherwise a pending timer
        // already leads to one.
        if (!PreviewDebounceTimer->isActive() && !UpdatePreviewTimer->isActive())
            UpdatePreviewTimer->start();
        break;
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        if (!m_doc->FSkImage.isNull()) {
            const float Z = FPreviewZoomFactor();
            // A positive wheel step zooms in by 1.1; any other step zooms out by 1.1. The event is
            // accepted even without a picture, so it does not reach the parent widgets.
            SetPreviewZoom(e->angleDelta().y() > 0 ? Z * 1.1f : Z / 1.1f);
        }
        e->accept();
        break;
    }
    case QEvent::Leave:
        // Leaving the box hides the zoom bar; previewEvent passes Leave on after this.
        PreviewZoomOpacity->setOpacity(0.0);
        break;
    default:
        break;
    }
}

// Animates the progress bar and its percent label towards Percent. Any value outside 0 to 100
// resets the bar and marks no effect as running. Calls from other threads are queued to the form's
// thread, because Qt widgets may only be used there.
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
    // A repeated value is ignored, so the animations are not restarted.
    if (Percent == m_progressValue)
        return;
    m_progressValue = Percent;
    if (ProgressBarRect->isHidden()) {
        ProgressBarRect->resize(0, ProgressBarRect->height());
        ProgressBarRect->show();
    }
    // The bar width is the given percent of the parent's width minus 140 px; a 1140 px parent at
    // 50 percent gives 500 px.
    const int target = std::max(0, (ProgressBarParent->width() - 140) * Percent / 100);
    m_lastProgressTarget = target;
    const int barX = ProgressBarRect->x();
    // The label shows only once the bar is at least 50 px wide, and sits 6 px inside its right
    // end. It fades in the first time it shows, and after that glides from where it is.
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
    // Animates from the current geometry, so an update arriving mid-animation carries on instead
    // of jumping.
    m_barWidth->stop();
    m_barWidth->setStartValue(ProgressBarRect->geometry());
    m_barWidth->setEndValue(QRect(barX, ProgressBarRect->y(), target, ProgressBarRect->height()));
    m_barWidth->start();
}

// Periodic upkeep. When no effect runs, the manual brush is closed and the bar still holds a
// value, calling UpdateProgressBar with 101 clears the bar. The icon countdown set by
// showParameterIcons also runs down here.
void TForm1::cleanUpTimerTimer()
{
    if (FCurrentEffectNumber.load() == -1 && !m_doc->ManualBrushOpen && m_progressValue != -1)
        UpdateProgressBar(101);
    // Counts down only while positive. Starting from 2, the pause-and-fade restarts on the second
    // tick; at 0 nothing happens until the next hover.
    if (m_paramIconTicks > 0 && --m_paramIconTicks == 0)
        for (QSequentialAnimationGroup *fade : m_iconFade) {
            fade->stop();
            fade->start();
        }
}

void TForm1::showParameterIcons()
{
    // Each hover resets the countdown to 2 and stops any fade in progress, so the icons stay fully
    // visible while the pointer keeps coming back.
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
    // Resets the parameters of every effect, not just the selected one. The sliders then take the
    // selected effect's values, which also schedules a preview.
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
    case ParameterFileLoad::Loaded: {
        // Values a slider cannot take are brought into its range; the message says which.
        const QStringList clamped = ClampParameterValues(m_doc->Params);
        if (const TParameters *record = FindParams(m_doc->Params, SelectedEffectNumber))
            setSliderValues(*record);
        if (!clamped.isEmpty())
            showMessage(clamped.join(QLatin1Char('\n')));
        break;
    }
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
    // Appended when the typed name has no extension.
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

// Returns how many brushes were loaded. Zero or less shows the error text and leaves the preview
// alone; anything more refreshes the preview.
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

// Paint, pan, wheel and hover of the preview box and its zoom bar.
bool TForm1::previewEvent(QObject *watched, QEvent *event)
{
    // Returns true when the event is fully handled here. Paint and the preview box's mouse and
    // wheel events are used up. Leave runs previewMouse but still passes on. Every zoom bar event
    // passes on after handling.
    const QEvent::Type type = event->type();
    if (watched == Image1) {
        if (type == QEvent::Paint) {
            QPainter p(Image1);
            paintPreview(p);
            return true;
        }
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease ||
            type == QEvent::Wheel || type == QEvent::Leave) {
            previewMouse(event);
            return type != QEvent::Leave;
        }
    }
    // The zoom bar shows while the pointer is over it, its icons or its label.
    if (watched == PreviewZoomRect) {
        if (type == QEvent::Enter) {
            PreviewZoomOpacity->setOpacity(0.8);
            Label22->setText(PercentText(FPreviewZoomFactor() * 100.0));
        } else if (type == QEvent::Leave) {
            PreviewZoomOpacity->setOpacity(0.0);
        } else if (type == QEvent::MouseButtonRelease)
            SetPreviewZoom(1.0f);
    }
    return false;
}
