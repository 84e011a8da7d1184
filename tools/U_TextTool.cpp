/*
 * Provides a text tool: a dark floating panel on the host widget where the user types a string and
 * picks its font family, size, bold and italic, colour and drop shadow, with a dashed overlay box
 * on the canvas that can be dragged or resized from its corners. Label9Click opens the panel, and
 * the first non-blank text activates the tool, which centres the text in the view. Each control
 * writes into the F* fields and calls redraw, and the canvas repaints through PaintOverlay and
 * routes mouse events through CanvasMouse. FTextPos and FTextFontSize are kept in image units, and
 * the zoom and pan callbacks map them to canvas pixels. CommitText renders the text into the
 * document image and saves history.
 */
#include "tools/U_TextTool.h"

#include "app/core/Document.h"
#include "engine/Raster.h"
#include "i18n/U_dictionary.h"

#include <QCheckBox>
#include <QColor>
#include <QPalette>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace {

// The overlay box is in canvas pixels, so this reach is too. For example, a press 8 px right and 8
// px down from a corner lies about 11.3 px away, which is under 12, so it starts a resize.
constexpr double kCornerReach = 12.0; // a press this close to a corner of the box resizes
// An ARGB value shared by the dashed outline and the four corner dots.
constexpr QRgb kBoxColour = 0xFF4A90E2;

// The colour pop-up's panel: a grid of swatches; a click picks one.
class SwatchPanel : public QWidget {
public:
    // The panel's fixed size follows from the grid constants: 6 × 26 = 156 px wide and 5 × 26 =
    // 130 px tall.
    SwatchPanel(std::function<void(QRgb)> onPick, QWidget *parent) : QWidget(parent), m_onPick(std::move(onPick))
    {
        setObjectName(QStringLiteral("ColorPanel1"));
        setFixedSize(kColumns * kCell, kRows * kCell);
        setCursor(Qt::PointingHandCursor);
    }
    // Clamping maps any index, including one from a click on the far edge, into 0..29, so the
    // table is never read out of range.
    static QRgb ColourAt(int index)
    {
        static const QRgb colours[kColumns * kRows] = {
            0xBFFFFFFF, 0xFFFFFFFF, 0xFFD1D5DB, 0xFF9CA3AF, 0xFF4B5563, 0xFF000000,
            0xFFFECACA, 0xFFF87171, 0xFFEF4444, 0xFFB91C1C, 0xFF7F1D1D, 0xFFFB923C,
            0xFFFDE68A, 0xFFFACC15, 0xFFCA8A04, 0xFF86EFAC, 0xFF22C55E, 0xFF15803D,
            0xFFA5F3FC, 0xFF06B6D4, 0xFF0E7490, 0xFF93C5FD, 0xFF3B82F6, 0xFF1D4ED8,
            0xFFC4B5FD, 0xFF8B5CF6, 0xFF6D28D9, 0xFFF9A8D4, 0xFFEC4899, 0xFF9D174D};
        return colours[std::clamp(index, 0, kColumns * kRows - 1)];
    }
    // Both the painted grid and the click hit test derive from these three constants, so changing
    // one keeps them in step.
    static constexpr int kColumns = 6, kRows = 5, kCell = 26;

protected:
    // Swatch i sits in column i % 6 and row i / 6, inset 3 px on each side, giving 20 × 20
    // swatches with 6 px gaps. For example, i = 7 is drawn at (29, 29).
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < kColumns * kRows; ++i) {
            const QRectF cell((i % kColumns) * kCell + 3, (i / kColumns) * kCell + 3, kCell - 6, kCell - 6);
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            p.setBrush(QColor::fromRgba(ColourAt(i)));
            p.drawRoundedRect(cell, 4, 4);
        }
    }
    // A swatch is picked on release, and a release outside the panel is ignored. The index is row
    // × 6 + column, so a release at (60, 30) gives row 1, column 2, which is index 8.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const QPoint at = e->position().toPoint();
        if (!rect().contains(at))
            return;
        const int index = (at.y() / kCell) * kColumns + at.x() / kCell;
        if (m_onPick)
            m_onPick(ColourAt(index));
    }

private:
    std::function<void(QRgb)> m_onPick;
};

// The highlight around the edit that pulses while the window is open.
class PulseFrame : public QWidget {
public:
    // The frame is raised above the edit, so it has to let clicks pass through to the edit
    // beneath.
    explicit PulseFrame(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Rectangle4"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // This only stores the value and schedules a repaint; the value is clamped to 0..1 when
    // painting.
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }
    double opacity() const { return m_opacity; }

protected:
    // The 2 px outline is inset by 1 px so the stroke stays inside the widget, and its alpha
    // follows the pulse opacity.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c(0x3B, 0x82, 0xF6);
        c.setAlphaF(float(std::clamp(m_opacity, 0.0, 1.0)));
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }

private:
    double m_opacity = 0;
};

// The parent takes ownership, so callers only set the label's geometry.
QLabel *SectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The window is dark: the theme's secondary grey is meant for light panels.
    label->setStyleSheet(QStringLiteral("color: #9CA3AF; background: transparent;"));
    return label;
}

// This builds a fixed 30 × 30 button with its own checked look; the parent takes ownership.
QToolButton *SmallButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedSize(30, 30);
    b->setStyleSheet(QStringLiteral("QToolButton { background: #1F2937; border: 1px solid #314158; border-radius: 7px; color: #E5E7EB; }"
                                    "QToolButton:checked { background: #3B82F6; border-color: #3B82F6; color: white; }"));
    return b;
}

} // namespace

// With host as QObject parent, the tool is deleted along with the host. The window is built at
// once, so every widget pointer is valid after construction.
TTextTool::TTextTool(Document &doc, QWidget *host, QWidget *canvas) : QObject(host), m_doc(doc), m_host(host), m_canvas(canvas)
{
    buildWindow(host);
}

// Everything is placed with fixed geometry rather than layouts. TextWindow and FontColorRect are
// both children of host, so they float over it, and both start hidden.
void TTextTool::buildWindow(QWidget *host)
{
    TextWindow = new QFrame(host);
    TextWindow->setObjectName(QStringLiteral("TextWindow"));
    TextWindow->setStyleSheet(QStringLiteral("#TextWindow { background: #111827; border: 1px solid #314158; border-radius: 14px; }"));
    TextWindow->resize(300, 468);
    // The filter lets a press on the window's own background, or on the mouse-transparent title,
    // drag the window; see eventFilter.
    TextWindow->installEventFilter(this);
    m_windowOpacity = new QGraphicsOpacityEffect(TextWindow);
    m_windowOpacity->setOpacity(1.0);
    m_windowOpacity->setEnabled(false); // only while dragging: an effect re-renders the whole window
    TextWindow->setGraphicsEffect(m_windowOpacity);

    auto *title = new QLabel(QStringLiteral("Add text"), TextWindow);
    title->setObjectName(QStringLiteral("TextWindowTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-weight: 600; background: transparent;"));
    title->setGeometry(16, 10, 268, 22);
    title->setAttribute(Qt::WA_TransparentForMouseEvents); // the title bar drags the window

    // The pulse frame extends 4 px beyond the edit on every side. It is raised above the edit
    // later so that its outline is not covered.
    Rectangle4 = new PulseFrame(TextWindow);
    Rectangle4->setGeometry(12, 38, 276, 52);
    TextToolEdit = new QLineEdit(TextWindow);
    TextToolEdit->setObjectName(QStringLiteral("TextToolEdit"));
    TextToolEdit->setPlaceholderText(QStringLiteral("Enter your text here"));
    TextToolEdit->setGeometry(16, 42, 268, 44);
    QFont editFont = TextToolEdit->font();
    editFont.setPixelSize(24);
    TextToolEdit->setFont(editFont);
    TextToolEdit->setStyleSheet(QStringLiteral("QLineEdit { background: #0B1220; border: 1px solid #314158; border-radius: 8px; "
                                               "color: rgba(255, 255, 255, 191); padding: 0 8px; }"));
    // The same filter catches Return, Enter and Escape typed in the edit.
    TextToolEdit->installEventFilter(this);
    Rectangle4->raise();

    SectionLabel(QStringLiteral("Font family"), TextWindow)->setGeometry(16, 96, 268, 20);
    FontListBox = new QListWidget(TextWindow);
    FontListBox->setObjectName(QStringLiteral("FontListBox"));
    FontListBox->setGeometry(16, 118, 268, 150);
    FontListBox->setStyleSheet(QStringLiteral("QListWidget { background: #0B1220; border: 1px solid #314158; border-radius: 8px; padding: 2px; }"
                                              "QListWidget::item { color: white; padding-left: 6px; }"));

    SectionLabel(QStringLiteral("Font size"), TextWindow)->setGeometry(16, 276, 120, 20);
    smallerlabel = SmallButton(QStringLiteral("smallerlabel"), QStringLiteral("A−"), TextWindow);
    smallerlabel->move(16, 298);
    // The spin box starts at 24, the same size used as the fallback elsewhere. Its 4..400 range is
    // narrower than the 8..500 that a corner resize allows.
    NumberBox1 = new QDoubleSpinBox(TextWindow);
    NumberBox1->setObjectName(QStringLiteral("NumberBox1"));
    NumberBox1->setRange(4, 400);
    NumberBox1->setDecimals(1);
    NumberBox1->setSingleStep(2);
    NumberBox1->setValue(24);
    NumberBox1->setButtonSymbols(QAbstractSpinBox::NoButtons);
    NumberBox1->setGeometry(52, 298, 80, 30);
    Largerlabel = SmallButton(QStringLiteral("Largerlabel"), QStringLiteral("A+"), TextWindow);
    Largerlabel->move(138, 298);

    SectionLabel(QStringLiteral("Font style"), TextWindow)->setGeometry(16, 336, 120, 20);
    Bold = SmallButton(QStringLiteral("Bold"), QStringLiteral("B"), TextWindow);
    Bold->setCheckable(true);
    QFont boldFont = Bold->font();
    boldFont.setBold(true);
    Bold->setFont(boldFont);
    Bold->move(16, 358);
    Italic = SmallButton(QStringLiteral("Italic"), QStringLiteral("I"), TextWindow);
    Italic->setCheckable(true);
    QFont italicFont = Italic->font();
    italicFont.setItalic(true);
    Italic->setFont(italicFont);
    Italic->move(52, 358);
    // This button has no text: applyColour paints its background with the current colour.
    FontColor = SmallButton(QStringLiteral("FontColor"), QString(), TextWindow);
    FontColor->move(88, 358);
    // Shadow is on by default. Toggling it only redraws, because the check box itself is read at
    // paint and commit time.
    ShadowCheckBox = new QCheckBox(QStringLiteral("Drop shadow"), TextWindow);
    ShadowCheckBox->setObjectName(QStringLiteral("ShadowCheckBox"));
    ShadowCheckBox->setChecked(true);
    { // light text on the dark panel, the style's own box kept
        QPalette palette = ShadowCheckBox->palette();
        palette.setColor(QPalette::WindowText, QColor(QStringLiteral("#E5E7EB")));
        palette.setColor(QPalette::Text, QColor(QStringLiteral("#E5E7EB")));
        ShadowCheckBox->setPalette(palette);
    }
    ShadowCheckBox->setGeometry(140, 360, 144, 26);

    CancelTextButton = new QPushButton(QStringLiteral("Cancel"), TextWindow);
    CancelTextButton->setObjectName(QStringLiteral("CancelTextButton"));
    CancelTextButton->setGeometry(16, 410, 110, 40);
    ApplyTextButton = new QPushButton(QStringLiteral("Apply text"), TextWindow);
    ApplyTextButton->setObjectName(QStringLiteral("ApplyTextButton"));
    ApplyTextButton->setProperty("role", QStringLiteral("primary"));
    ApplyTextButton->setGeometry(136, 406, 148, 46);

    // The pop-up is parented to host, not to TextWindow, so it can reach past the window's edge.
    // FontColorClick positions it in host coordinates.
    FontColorRect = new QFrame(host);
    FontColorRect->setObjectName(QStringLiteral("FontColorRect"));
    FontColorRect->setStyleSheet(QStringLiteral("#FontColorRect { background: #1A2333; border: 1px solid #314158; border-radius: 10px; }"));
    ColorPanel1 = new SwatchPanel([this](QRgb c) { ColorPanel1Change(c); }, FontColorRect);
    ColorPanel1->move(8, 8);
    FontColorRect->resize(ColorPanel1->width() + 16, ColorPanel1->height() + 16);
    FontColorRect->hide();
    // The first tick comes after 3 s. FontColorTimerTimer then drops the interval to 300 ms for
    // polling.
    FontColorTimer = new QTimer(this);
    FontColorTimer->setObjectName(QStringLiteral("FontColorTimer"));
    FontColorTimer->setInterval(3000);
    connect(FontColorTimer, &QTimer::timeout, this, &TTextTool::FontColorTimerTimer);

    // With steps of 0.02, one fade up or down takes 50 ticks, which is 2.5 s at this interval.
    FTextBoxPulseTimer = new QTimer(this);
    FTextBoxPulseTimer->setObjectName(QStringLiteral("FTextBoxPulseTimer"));
    FTextBoxPulseTimer->setInterval(50);
    connect(FTextBoxPulseTimer, &QTimer::timeout, this, &TTextTool::PulseTick);

    connect(TextToolEdit, &QLineEdit::textChanged, this, &TTextTool::TextToolEditChangeTracking);
    connect(FontListBox, &QListWidget::currentRowChanged, this, &TTextTool::FontListBoxChange);
    connect(NumberBox1, &QDoubleSpinBox::valueChanged, this, &TTextTool::NumberBox1Change);
    // The buttons are connected to pressed, so each press steps the size once by the spin box's
    // step of 2, and the change reaches the tool through NumberBox1Change.
    connect(smallerlabel, &QToolButton::pressed, NumberBox1, &QDoubleSpinBox::stepDown);
    connect(Largerlabel, &QToolButton::pressed, NumberBox1, &QDoubleSpinBox::stepUp);
    connect(Bold, &QToolButton::clicked, this, &TTextTool::BoldClick);
    connect(Italic, &QToolButton::clicked, this, &TTextTool::ItalicClick);
    connect(FontColor, &QToolButton::clicked, this, &TTextTool::FontColorClick);
    connect(ShadowCheckBox, &QCheckBox::toggled, this, [this] { redraw(); });
    // The commit runs before hiding. hideWindow leaves FTextToolActive alone, so only CommitText
    // clears it here.
    connect(ApplyTextButton, &QPushButton::clicked, this, [this] {
        CommitText();
        hideWindow();
    });
    // Cancel drops the overlay and leaves the image untouched.
    connect(CancelTextButton, &QPushButton::clicked, this, &TTextTool::Leave);
    // This makes the edit's text and the colour button show FTextColor from the start.
    applyColour(FTextColor);
    TextWindow->hide();
}

// isHidden checks the window's own hidden flag, so the result does not depend on whether the host
// is showing.
bool TTextTool::windowVisible() const
{
    return !TextWindow->isHidden();
}

// Redraw is optional. Every state change goes through here so that the canvas repaints its
// overlay.
void TTextTool::redraw()
{
    if (Redraw)
        Redraw();
}

// This acts as a toggle. It does nothing while an effect runs or when there is no image, and a
// second call closes the panel through Leave. If no font families exist, it reports the problem
// and leaves the panel closed.
void TTextTool::Label9Click()
{
    if (Document::IsEffectRunning() || m_doc.FSkImage.isNull())
        return;
    if (windowVisible()) {
        Leave();
        return;
    }
    if (QFontDatabase::families().isEmpty()) {
        if (OnMessage)
            OnMessage(Translate(QStringLiteral("Critical: No system fonts available. Text features disabled.")));
        return;
    }
    // Reopening keeps the edit's old text, so the overlay is recreated, centred in the current
    // view.
    if (!TextToolEdit->text().isEmpty() && !FTextToolActive)
        ActivateTextTool();
    PopulateFontListBox();
    // Arial becomes the default family. It is selected with signals blocked, so FontListBoxChange
    // does not run.
    if (FTextFontName.trimmed().isEmpty()) {
        FTextFontName = QStringLiteral("Arial");
        QFont f = TextToolEdit->font();
        f.setFamily(ResolveTextFamily(FTextFontName));
        TextToolEdit->setFont(f);
        const auto found = FontListBox->findItems(FTextFontName, Qt::MatchExactly);
        if (!found.isEmpty()) {
            const QSignalBlocker block(FontListBox);
            FontListBox->setCurrentItem(found.first());
        }
    }
    // Over the right-hand side of the window, clear of the canvas, unless the user has moved it before.
    if (TextWindow->pos() == QPoint(0, 0))
        TextWindow->move(std::max(0, m_host->width() - TextWindow->width() - 20), 70);
    // The panel is placed at 20 px from the host's right edge and 70 px down, clamped at 0 for a
    // narrow host; for example, a 1200 px host gives x = 1200 − 300 − 20 = 880.
    TextWindow->show();
    TextWindow->raise();
    TextToolEdit->setFocus(Qt::OtherFocusReason);
    // Each opening restarts the pulse from invisible, rising.
    FOpacityTarget = 1;
    m_pulseOpacity = 0;
    static_cast<PulseFrame *>(Rectangle4)->setOpacity(0);
    FTextBoxPulseTimer->start(50);
}

// The pulse is a triangle wave between 0 and 1 in steps of 0.02: FOpacityTarget flips at each end,
// so the value climbs to 1 and then falls back to 0. The timer stops itself once the window is
// hidden.
void TTextTool::PulseTick()
{
    auto *pulse = static_cast<PulseFrame *>(Rectangle4);
    if (!windowVisible()) {
        FTextBoxPulseTimer->stop();
        pulse->setOpacity(0);
        return;
    }
    m_pulseOpacity += FOpacityTarget > m_pulseOpacity ? 0.02 : -0.02;
    if (m_pulseOpacity >= 1.0) {
        m_pulseOpacity = 1.0;
        FOpacityTarget = 0;
    } else if (m_pulseOpacity <= 0.0) {
        m_pulseOpacity = 0.0;
        FOpacityTarget = 1;
    }
    pulse->setOpacity(m_pulseOpacity);
}

// An empty or blank family falls back to Arial, matching CommitText and PaintOverlay.
QFont TTextTool::imageFont(double size) const
{
    const QString name = FTextFontName.trimmed().isEmpty() ? QStringLiteral("Arial") : FTextFontName;
    return TextToolFont(name, FTextFontStyle, size);
}

// The box spans x to x + width and y + top to y + bottom, so FTextPos is the text origin, and top
// and bottom are measured from it.
TextMeasure TTextTool::measureAt(double size) const
{
    return MeasureToolText(imageFont(size), FTextString);
}

// This inverts canvas = image × zoom + pan, treating a zoom of 0 or less as 1. For example, zoom
// 2, pan (10, 20) and canvas point (50, 60) give image point (20, 20).
QPointF TTextTool::toImage(QPointF canvas) const
{
    const double z = zoom ? zoom() : 1.0;
    const QPointF p = pan ? pan() : QPointF();
    return (canvas - p) / (z > 0 ? z : 1.0);
}

// The colour is taken from m_panelColour, the last swatch picked. Blank or whitespace-only text
// leaves the tool inactive, so the next edit change tries again.
void TTextTool::ActivateTextTool()
{
    FTextFontName = FTextFontName.trimmed().isEmpty() ? QStringLiteral("Arial") : FTextFontName;
    FTextFontSize = NumberBox1->value();
    FTextColor = m_panelColour;
    FTextString = TextToolEdit->text();
    if (FTextString.trimmed().isEmpty())
        return;
    FTextToolActive = true;
    const TextMeasure m = measureAt(FTextFontSize);
    // A missing zoom callback gives 0 here rather than 1, which falls through to the fixed
    // position (100, 100).
    const double z = zoom ? zoom() : 0.0;
    if (!m_doc.FSkImage.isNull() && z > 0) {
        const QSizeF view = viewSize ? viewSize() : QSizeF(m_canvas->size());
        const QPointF p = pan ? pan() : QPointF();
        // The view centre is mapped into image units, then the text is shifted by half its width
        // and by the midpoint of top and bottom. For example, a view of 800 × 600 at zoom 2 with
        // pan 0 gives centre (200, 150); width 100, top −20 and bottom 5 give a position of (150,
        // 157.5).
        const QPointF centre((view.width() / 2 - p.x()) / z, (view.height() / 2 - p.y()) / z);
        FTextPos = centre - QPointF(m.width / 2, (m.top + m.bottom) / 2);
    } else {
        FTextPos = QPointF(100, 100);
    }
    redraw();
}

// The text is rendered at FTextPos in image units. A null result returns early, leaving both the
// image and the tool state as they were.
void TTextTool::CommitText()
{
    if (!FTextToolActive || m_doc.FSkImage.isNull() || FTextString.isEmpty())
        return;
    const QString name = FTextFontName.trimmed().isEmpty() ? QStringLiteral("Arial") : FTextFontName;
    const double size = FTextFontSize > 0 ? FTextFontSize : 24.0;
    const QImage result = RenderTextOnto(m_doc.FSkImage, FTextPos, name, FTextFontStyle, size, FTextString, FTextColor,
                                         ShadowCheckBox->isChecked());
    if (result.isNull())
        return;
    // The new image replaces the old one before history is saved, so the saved step includes the
    // text. The drag flags are cleared so the canvas gets its mouse back.
    m_doc.FSkImage = result;
    m_doc.saveHistory();
    FTextToolActive = false;
    FTextDragging = FTextResizing = false;
    redraw();
    if (OnCommitted)
        OnCommitted();
}

// This hides the panel and the colour pop-up and stops both timers, but leaves FTextToolActive as
// it is.
void TTextTool::hideWindow()
{
    TextWindow->hide();
    FontColorRect->hide();
    FontColorTimer->stop();
    FTextBoxPulseTimer->stop();
    static_cast<PulseFrame *>(Rectangle4)->setOpacity(0);
    if (m_canvas)
        m_canvas->unsetCursor();
}

// Leave discards the text without committing it, then hides the panel.
void TTextTool::Leave()
{
    FTextToolActive = false;
    FTextDragging = FTextResizing = false;
    redraw();
    hideWindow();
}

// The box is in canvas pixels: the origin is mapped through zoom and pan, and the text is measured
// at size × zoom, plus a 5 px margin. For example, zoom 2 and position (10, 20) give an origin of
// (20, 40), so the box runs from x = 15 to 25 + width.
QRectF TTextTool::overlayBox() const
{
    const double z = zoom ? zoom() : 1.0;
    const QPointF O = FTextPos * z + (pan ? pan() : QPointF());
    const TextMeasure m = measureAt((FTextFontSize > 0 ? FTextFontSize : 24.0) * z);
    return QRectF(QPointF(O.x() - 5, O.y() + m.top - 5), QPointF(O.x() + m.width + 5, O.y() + m.bottom + 5));
}

// This fills in default family and size values on the fields themselves, then draws the box, the
// handles and the text in the canvas painter's logical coordinates.
void TTextTool::PaintOverlay(QPainter &painter)
{
    if (!FTextToolActive || FTextString.isEmpty())
        return;
    if (FTextFontName.trimmed().isEmpty())
        FTextFontName = QStringLiteral("Arial");
    if (FTextFontSize <= 0)
        FTextFontSize = 24;
    const double z = zoom ? zoom() : 1.0;
    const QPointF O = FTextPos * z + (pan ? pan() : QPointF());
    const QRectF box = overlayBox();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(box, QColor::fromRgba(0x40FFFFFF));
    QPen dashed(QColor::fromRgba(kBoxColour), 2);
    dashed.setDashPattern({4.0, 2.0}); // 8 on, 4 off at a width of 2
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kBoxColour));
    // The dots mark the four corners that CanvasMouse hit-tests for resizing.
    for (const QPointF &c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        painter.drawEllipse(c, 4, 4);

    // The text in device pixels, drawn only where the canvas shows it.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The text is drawn into an offscreen layer covering the box, grown by a spread that scales
    // with zoom to leave room for the shadow, and clipped to the view so that a large zoom never
    // allocates more than the visible area. For example, zoom 3 gives a spread of 46 px.
    const QSizeF view = viewSize ? viewSize() : QSizeF(m_canvas->size());
    const double spread = 14.0 * z + 4.0;
    const QRectF around = box.adjusted(-spread, -spread, spread, spread).intersected(QRectF(QPointF(0, 0), view));
    const QRect area = around.toAlignedRect();
    if (!area.isEmpty()) {
        // The layer is sized in device pixels, rounded up; for example, a 100 × 40 area at ratio
        // 1.5 gives 150 × 60. It is cleared before drawing.
        QImage layer(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))), kPixelFormat);
        if (!layer.isNull()) {
            layer.fill(0);
            // The origin is shifted into layer coordinates, and both it and the font size are
            // scaled by zoom and the device ratio, so the glyphs are drawn at full resolution.
            // Setting the ratio on the layer makes drawImage place it at its logical size.
            DrawToolText(layer, (O - QPointF(area.topLeft())) * dpr, imageFont(FTextFontSize * z * dpr), FTextString, FTextColor,
                         TextShadow{ShadowCheckBox->isChecked(), z * dpr});
            layer.setDevicePixelRatio(dpr);
            painter.drawImage(QPointF(area.topLeft()), layer);
        }
    }
    painter.restore();
}

// This returns true when the tool consumed the event, and false to let the canvas handle it.
// Corners are numbered 1 top-left, 2 top-right, 3 bottom-left and 4 bottom-right, and a corner
// takes precedence over the box interior.
bool TTextTool::CanvasMouse(QMouseEvent *event)
{
    if (!FTextToolActive || FTextString.isEmpty())
        return false;
    const QPointF pos = event->position();
    const QRectF box = overlayBox();
    const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    auto cornerAt = [&](QPointF p) {
        for (int i = 0; i < 4; ++i)
            if (std::hypot(p.x() - corners[i].x(), p.y() - corners[i].y()) < kCornerReach)
                return i + 1;
        return 0;
    };
    const double z = zoom ? zoom() : 1.0;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            return false;
        // A resize records the start size and start mouse position, and anchors the opposite
        // corner of the unmargined text bounds in image units. For handle 1, that anchor is the
        // right and bottom edge.
        if (const int handle = cornerAt(pos)) {
            FTextResizing = true;
            FTextResizeHandle = handle;
            FTextStartSize = FTextFontSize;
            FTextStartMousePos = pos;
            const TextMeasure m = measureAt(FTextFontSize);
            const QPointF p = FTextPos;
            switch (handle) {
            case 1: FTextResizeAnchor = QPointF(p.x() + m.width, p.y() + m.bottom); break;
            case 2: FTextResizeAnchor = QPointF(p.x(), p.y() + m.bottom); break;
            case 3: FTextResizeAnchor = QPointF(p.x() + m.width, p.y() + m.top); break;
            default: FTextResizeAnchor = QPointF(p.x(), p.y() + m.top); break;
            }
            return true;
        }
        // The grab offset is kept in image units, so the text does not jump to the cursor.
        if (box.contains(pos)) {
            FTextDragging = true;
            FTextDragOffset = toImage(pos) - FTextPos;
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (FTextResizing) {
            // E is the movement along the handle's outward diagonal, with the signs chosen so that
            // moving away from the anchor grows the text. For example, handle 4 with dx 20 and dy
            // 10 gives E = 15, which at zoom 1 adds 4.5 to the size.
            const double dx = pos.x() - FTextStartMousePos.x(), dy = pos.y() - FTextStartMousePos.y();
            double E = 0;
            switch (FTextResizeHandle) {
            case 1: E = -(dx + dy) / 2; break;
            case 2: E = (dx - dy) / 2; break;
            case 3: E = (dy - dx) / 2; break;
            default: E = (dx + dy) / 2; break;
            }
            FTextFontSize = std::clamp(FTextStartSize + E * 0.3 / (z > 0 ? z : 1.0), 8.0, 500.0);
            const TextMeasure m = measureAt(FTextFontSize);
            const QPointF a = FTextResizeAnchor;
            // The position is recomputed so that the opposite corner stays on its anchor while the
            // size changes.
            switch (FTextResizeHandle) {
            case 1: FTextPos = QPointF(a.x() - m.width, a.y() - m.bottom); break;
            case 2: FTextPos = QPointF(a.x(), a.y() - m.bottom); break;
            case 3: FTextPos = QPointF(a.x() - m.width, a.y() - m.top); break;
            default: FTextPos = QPointF(a.x(), a.y() - m.top); break;
            }
            // The new size is mirrored into the spin box without feeding back into the tool.
            showSize(FTextFontSize);
            redraw();
            return true;
        }
        if (FTextDragging) {
            FTextPos = toImage(pos) - FTextDragOffset;
            redraw();
            return true;
        }
        // While the tool is active and no button is held, every move is consumed here, and the
        // cursor gives hover feedback.
        if (event->buttons() != Qt::NoButton)
            return false; // the canvas's own pan or compare
        switch (cornerAt(pos)) {
        case 1:
        case 4: m_canvas->setCursor(Qt::SizeFDiagCursor); break;
        case 2:
        case 3: m_canvas->setCursor(Qt::SizeBDiagCursor); break;
        default:
            if (box.contains(pos))
                m_canvas->setCursor(Qt::PointingHandCursor);
            else
                m_canvas->unsetCursor();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // A release ends whichever gesture is in progress.
        if (FTextResizing || FTextDragging) {
            FTextResizing = FTextDragging = false;
            m_canvas->unsetCursor();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The guard stops NumberBox1Change from writing the spin box's clamped value back. For example,
// resizing to 450 shows 400 in the box, while FTextFontSize stays 450.
void TTextTool::showSize(double size)
{
    m_settingSize = true;
    NumberBox1->setValue(size); // shown within the box's own range; the tool keeps the size itself
    m_settingSize = false;
}

// The first non-blank text activates the tool. After that, every change, including clearing the
// edit, updates FTextString, and PaintOverlay draws nothing for an empty string.
void TTextTool::TextToolEditChangeTracking()
{
    if (!TextToolEdit->text().isEmpty() && !FTextToolActive)
        ActivateTextTool();
    FTextString = TextToolEdit->text();
    redraw();
}

// The list is filled once for the tool's lifetime, with signals blocked so that selecting an item
// does not run FontListBoxChange. Each item is shown in its own family at 14 px and is 30 px tall.
// The current family is matched case-insensitively after normalising its name.
void TTextTool::PopulateFontListBox()
{
    if (m_fontListFilled)
        return;
    m_fontListFilled = true;
    const QSignalBlocker block(FontListBox);
    FontListBox->clear();
    for (const QString &family : FontListFamilies(QFontDatabase::families())) {
        auto *item = new QListWidgetItem(family, FontListBox);
        QFont f(family);
        f.setPixelSize(14);
        item->setFont(f);
        item->setSizeHint(QSize(0, 30));
    }
    const QString wanted = NormalizeFontFamilyName(FTextFontName);
    const auto found = FontListBox->findItems(wanted, Qt::MatchFixedString);
    if (!found.isEmpty())
        FontListBox->setCurrentItem(found.first());
}

// FTextFontName keeps the listed name, while the edit's font uses the resolved family.
void TTextTool::FontListBoxChange()
{
    QListWidgetItem *item = FontListBox->currentItem();
    if (!item)
        return;
    FTextFontName = item->text();
    QFont f = TextToolEdit->font();
    f.setFamily(ResolveTextFamily(FTextFontName));
    TextToolEdit->setFont(f);
    redraw();
}

// This skips updates that showSize makes, so a resize keeps its own size.
void TTextTool::NumberBox1Change()
{
    if (m_settingSize)
        return;
    FTextFontSize = NumberBox1->value();
    redraw();
}

// The style is rebuilt from both buttons, so either click yields the full bold and italic
// combination.
void TTextTool::BoldClick()
{
    QFont f = TextToolEdit->font();
    f.setBold(Bold->isChecked());
    TextToolEdit->setFont(f);
    FTextFontStyle = TextFontStyle::From(Bold->isChecked(), Italic->isChecked());
    redraw();
}

// This mirrors BoldClick, rebuilding the style from both buttons for italic.
void TTextTool::ItalicClick()
{
    QFont f = TextToolEdit->font();
    f.setItalic(Italic->isChecked());
    TextToolEdit->setFont(f);
    FTextFontStyle = TextFontStyle::From(Bold->isChecked(), Italic->isChecked());
    redraw();
}

// Each call replaces the whole style sheet, so the base look is repeated along with the new colour
// and alpha. This applies to both the edit's text and the swatch button.
void TTextTool::applyColour(QRgb colour)
{
    FTextColor = colour;
    const QColor c = QColor::fromRgba(colour);
    TextToolEdit->setStyleSheet(QStringLiteral("QLineEdit { background: #0B1220; border: 1px solid #314158; border-radius: 8px; "
                                               "color: rgba(%1, %2, %3, %4); padding: 0 8px; }")
                                    .arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()));
    FontColor->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1, %2, %3, %4); border: 2px solid #314158; border-radius: 7px; }")
                                 .arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()));
}

// The pop-up opens 4 px below the colour button in host coordinates. Resetting m_lastPanelColour
// lets the timer detect later picks.
void TTextTool::FontColorClick()
{
    const QPoint below = FontColor->mapTo(m_host, QPoint(0, FontColor->height() + 4));
    FontColorRect->move(below);
    FontColorRect->show();
    FontColorRect->raise();
    m_lastPanelColour = m_panelColour;
    FontColorTimer->start(3000);
}

// A pick takes effect at once, and syncing m_lastPanelColour keeps the timer from applying it a
// second time.
void TTextTool::ColorPanel1Change(QRgb colour)
{
    m_panelColour = colour;
    m_lastPanelColour = colour;
    applyColour(colour);
    redraw();
}

// After the first 3 s tick, this polls every 300 ms. The pop-up stays open while the cursor is
// over it and hides as soon as the cursor leaves.
void TTextTool::FontColorTimerTimer()
{
    FontColorTimer->setInterval(300);
    if (!FontColorRect->isVisible()) {
        FontColorTimer->stop();
        return;
    }
    if (FontColorRect->rect().contains(FontColorRect->mapFromGlobal(QCursor::pos()))) {
        if (m_panelColour != m_lastPanelColour) {
            m_lastPanelColour = m_panelColour;
            applyColour(m_panelColour);
            redraw();
        }
        return;
    }
    FontColorRect->hide();
    FontColorTimer->stop();
}

// Return or Enter commits only while the tool is active, but the key is consumed either way;
// Escape discards. A left press on the window starts a drag that moves the window by the global
// mouse delta at 0.75 opacity, and the release restores full opacity and turns the effect off.
bool TTextTool::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TextToolEdit && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (FTextToolActive) {
                CommitText();
                hideWindow();
            }
            return true;
        }
        if (e->key() == Qt::Key_Escape) {
            Leave();
            return true;
        }
    }
    const QEvent::Type type = event->type();
    if (watched == TextWindow &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        auto *e = static_cast<QMouseEvent *>(event);
        switch (type) {
        case QEvent::MouseButtonPress:
            if (e->button() == Qt::LeftButton) {
                FIsDraggingTextWindow = true;
                FTextWindowLastPos = e->globalPosition();
                m_windowOpacity->setOpacity(0.75);
                m_windowOpacity->setEnabled(true);
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (FIsDraggingTextWindow) {
                const QPointF d = e->globalPosition() - FTextWindowLastPos;
                FTextWindowLastPos = e->globalPosition();
                TextWindow->move(TextWindow->pos() + d.toPoint());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (FIsDraggingTextWindow) {
                FIsDraggingTextWindow = false;
                m_windowOpacity->setOpacity(1.0);
                m_windowOpacity->setEnabled(false);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
