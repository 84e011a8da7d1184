/*
 * Gives the application its dark look in one call: ApplyDrawvistaTheme sets the Fusion style, then
 * a palette of dark backgrounds and light text, then a 9.5-point font, then the style sheet. The
 * style sheet refines the palette widget by widget, matching object names such as #DropZoneRect
 * and dynamic properties such as role and hot that the window code sets on its widgets. A widget
 * whose property changes after it is shown must be unpolished and polished again before a property
 * rule applies, as the drop hint's hover handling does.
 */
#include "app/ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace {

// Rules match either an object name (#Name) or a dynamic property ([role="..."], [hot="true"]), so
// a widget gets a look only if its code sets that exact name or property value; renaming a widget
// silently drops its rule.
const char *const kStyleSheet = R"(
QMainWindow, #Central { background: #0B1220; }
QWidget { color: #E5E7EB; }
#TopBar { background: #111827; border-bottom: 1px solid #1F2937; }
#ToolsPanel, #PresentedScrollBox3 { background: #111827; border-radius: 14px; }
#CanvasArea, #PresentedScrollBox1, #SkPaintBox1 { background: #0B1220; }
QToolTip { background: #1F2937; color: #E5E7EB; border: 1px solid #314158; padding: 4px 6px; }
QLabel[role="header"] { color: #8A94A6; font-size: 8pt; font-weight: 600; letter-spacing: 1px; padding: 6px 2px 4px 2px; }
QLabel[role="value"] { color: #93C5FD; font-weight: 600; }
QLabel[role="secondary"] { color: #9CA3AF; }
QLabel[role="shortcut"] { color: #6B7280; font-size: 8pt; }
QLabel[role="menuentry"]:hover { color: #FFFFFF; }
QLabel:disabled { color: #4B5563; }
QFrame[role="toolrow"] { border-radius: 7px; }
QFrame[role="toolrow"]:hover { background: #1F2A3C; }
QPushButton[role="groupheader"] { text-align: left; background: transparent; border: none; color: #E5E7EB;
    font-weight: 600; padding-left: 4px; }
QPushButton[role="groupheader"]:hover { color: #FFFFFF; background: #1A2333; border-radius: 6px; }
QListWidget { background: transparent; border: none; outline: 0; padding-left: 6px; }
QListWidget::item { color: #CBD5E1; padding-left: 8px; border-radius: 6px; }
QListWidget::item:selected { background: #314158; color: #FFFFFF; }
QListWidget::item:disabled { color: #4B5563; }
QPushButton { background: #1F2937; border: 1px solid #314158; border-radius: 8px; padding: 7px 12px; color: #E5E7EB; }
QPushButton:hover { background: #27354A; }
QPushButton:disabled { color: #4B5563; border-color: #1F2937; }
QPushButton[role="primary"] { background: #3B82F6; border: none; color: #FFFFFF; font-weight: 600; font-size: 11pt; }
QPushButton[role="primary"]:hover { background: #2F6FDB; }
QPushButton[role="small"] { padding: 5px 6px; font-size: 8pt; }
QToolButton { border: none; border-radius: 8px; background: transparent; }
QToolButton:hover { background: #1F2937; }
QToolButton:pressed { background: #314158; }
#ZoomLabel { color: #CBD5E1; font-weight: 600; }
QSlider::groove:horizontal { height: 4px; background: #314158; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #3B82F6; border-radius: 2px; }
QSlider::handle:horizontal { background: #FFFFFF; width: 14px; height: 14px; margin: -5px 0; border-radius: 7px; }
QSlider::handle:horizontal:hover { background: #DBEAFE; }
#MenuContainer { background: #1A2333; border: 1px solid #314158; border-radius: 14px; }
#DropZoneRect { border: 2px dashed #4B5563; border-radius: 18px; background: transparent; }
#DropZoneRect[hot="true"] { border-color: #999999; }
QLabel[role="droptext"] { color: #9CA3AF; font-size: 12pt; }
#ProgressBarRect { background: rgba(255, 255, 255, 128); border-radius: 8px; }
#ProgressLabel { color: #111827; font-weight: 600; font-size: 8pt; }
#PreviewPC { color: #FFFFFF; font-weight: 600; }
#FLanguagePopup { background: #314158; border: 2px solid #545F72; border-radius: 10px; }
#FLanguagePopup QLabel { color: #D5D5D5; font-size: 12pt; }
#PreviewZoomRect { background: rgba(17, 24, 39, 220); border-radius: 14px; }
#Label22 { color: #FFFFFF; font-size: 8pt; }
QDialog { background: #111827; }
)";

} // namespace

// Order matters: Qt sets the palette back to defaults when the application style changes, so the
// style must come before the palette.
void ApplyDrawvistaTheme(QApplication &app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Each two-argument setColor sets that role for every colour group; the three Disabled calls
    // further down override only the disabled group, so they must stay after the general ones.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x11, 0x18, 0x27));
    palette.setColor(QPalette::WindowText, QColor(0xE5, 0xE7, 0xEB));
    palette.setColor(QPalette::Base, QColor(0x0B, 0x12, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x1F, 0x29, 0x37));
    palette.setColor(QPalette::Text, QColor(0xE5, 0xE7, 0xEB));
    palette.setColor(QPalette::Button, QColor(0x1F, 0x29, 0x37));
    palette.setColor(QPalette::ButtonText, QColor(0xE5, 0xE7, 0xEB));
    palette.setColor(QPalette::Highlight, QColor(0x3B, 0x82, 0xF6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x1F, 0x29, 0x37));
    palette.setColor(QPalette::ToolTipText, QColor(0xE5, 0xE7, 0xEB));
    palette.setColor(QPalette::Link, QColor(0x60, 0xA5, 0xFA));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x4B, 0x55, 0x63));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x4B, 0x55, 0x63));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x4B, 0x55, 0x63));
    app.setPalette(palette);

    // If no font of this family is installed, Qt's font matching substitutes another family, and
    // the size and hinting settings still apply.
    QFont font(QStringLiteral("Inter"));
    font.setPointSizeF(9.5);
    font.setHintingPreference(QFont::PreferNoHinting);
    app.setFont(font);
    // The style sheet goes last; for the widgets its rules match, its colours take precedence over
    // the palette set above.
    app.setStyleSheet(QString::fromLatin1(kStyleSheet));
}
