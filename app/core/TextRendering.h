#pragma once
// The text tool's typography without widgets: font family names cleaned up for the list, the tool's fonts at
// a size in pixels, the text's measurements and its drawing with the drop shadow. Sizes are pixels of the
// picture drawn into, whatever screen the window is on: text is always laid out on raster images.

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRgb>
#include <QString>
#include <QStringList>

// "Arial Narrow Bold" → "Arial", "Segoe UI Variable Display Semibold" → "Segoe UI Variable": style and width
// words are cut from the end of a family name, one at a time, until none is left.
QString NormalizeFontFamilyName(const QString &name);

// The system's families for the font list: vertical-writing variants ("@…") skipped, cleaned up, distinct,
// sorted.
QStringList FontListFamilies(const QStringList &systemFamilies);

// Weight and slant of the tool's four styles: normal (400, upright), bold (700), italic (400, italic) and bold
// italic (700, italic), all of normal width.
struct TextFontStyle {
    int weight = 400;
    bool italic = false;
    static TextFontStyle From(bool bold, bool italic) { return {bold ? 700 : 400, italic}; }
    bool operator==(const TextFontStyle &) const = default;
};

// The family to ask for: the name itself when the system has it, else "Arial" (fontconfig answers with a
// metric-compatible family when one is installed), else the default family.
QString ResolveTextFamily(const QString &name);

// A font of family and style at pixelSize pixels of a raster image. Bold on a family without a bold face is
// emboldened and italic without an italic face slanted, by the font engine.
QFont TextToolFont(const QString &family, TextFontStyle style, double pixelSize);

// The advance width and the ink's top and bottom relative to the baseline (top negative above it).
struct TextMeasure {
    double width = 0;
    double top = 0;
    double bottom = 0;
    double left = 0; // the ink's left edge relative to the origin
};
TextMeasure MeasureToolText(const QFont &font, const QString &text);

// The drop shadow of the tool's text at scale s (1 in the picture; the zoom on the canvas): offset (5 s, 5 s),
// blur 3 s, colour #BF000000.
struct TextShadow {
    bool on = true;
    double scale = 1.0;
};

// Draws text with its baseline origin at `origin` (target pixels) in colour, with its shadow, onto target
// (a kPixelFormat raster), touching only what lies inside clip (the whole target when clip is empty).
void DrawToolText(QImage &target, QPointF origin, const QFont &font, const QString &text, QRgb colour,
                  const TextShadow &shadow, const QRect &clip = QRect());

// The committed picture: image with the text drawn at `origin` (image pixels), shadow at image scale.
QImage RenderTextOnto(const QImage &image, QPointF origin, const QString &family, TextFontStyle style,
                      double pixelSize, const QString &text, QRgb colour, bool shadow);
