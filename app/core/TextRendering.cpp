/*
 * Converts system font names into plain family names, resolves a family to an installed one or a
 * fallback, and builds fonts sized in image pixels. Text is measured against a 1 × 1 raster, so
 * results do not depend on a screen. Drawing renders the text onto a layer just big enough for its
 * ink and optional shadow, then composites that layer onto the target. RenderTextOnto combines
 * these steps on a copy of an image.
 */
#include "app/core/TextRendering.h"

#include "engine/Raster.h"
#include "engine/filters/DropShadow.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

QString NormalizeFontFamilyName(const QString &name)
{
    // Multi-word suffixes come before their shorter tails, such as " Extra Bold" before " Bold",
    // so the longer style is cut whole. A name that is only a suffix with no leading space, such
    // as "Bold", is kept.
    static const char *const kSuffixes[] = {
        " Extra Condensed", " Semi Condensed", " Ultra Condensed", " Ultra Expanded", " Extra Expanded",
        " Semi Expanded", " Ultra Compressed", " Medium Cond", " Demi Cond", " Bold Cond", " Light Cond",
        " Black Cond", " ExtraBold", " SemiBold", " DemiBold", " UltraBold", " Extra Bold", " SuperBold",
        " ExtraLight", " UltraLight", " SemiLight", " Extra Light", " Condensed", " Expanded", " Compressed",
        " Narrow", " Wide", " Medium", " Black", " Heavy", " Thin", " Regular", " Normal", " Book", " Ret",
        " Bold", " Italic", " Oblique"};
    QString s = name.trimmed();
    static const QString variable = QStringLiteral("Segoe UI Variable");
    if (s.startsWith(variable, Qt::CaseInsensitive))
        return variable;
    // Stacked styles are removed one by one. For example, "Arial Bold Italic" loses " Italic",
    // then " Bold", and becomes "Arial".
    bool cut = true;
    while (cut) {
        cut = false;
        for (const char *suffix : kSuffixes) {
            const QString ending = QString::fromLatin1(suffix);
            if (s.endsWith(ending, Qt::CaseInsensitive)) {
                s = s.left(s.size() - ending.size()).trimmed();
                cut = true;
                break; // from the first suffix again
            }
        }
    }
    return s;
}

QStringList FontListFamilies(const QStringList &systemFamilies)
{
    QStringList out;
    for (const QString &family : systemFamilies) {
        // Names beginning with '@' are skipped outright rather than normalised.
        if (family.startsWith(QLatin1Char('@')))
            continue;
        const QString clean = NormalizeFontFamilyName(family);
        if (!clean.isEmpty())
            out.append(clean);
    }
    // The sort is case-insensitive, but removeDuplicates is not, so "arial" and "Arial" both stay.
    out.sort(Qt::CaseInsensitive);
    out.removeDuplicates();
    return out;
}

QString ResolveTextFamily(const QString &name)
{
    const QString trimmed = name.trimmed();
    // An empty or blank name skips the lookup and goes straight to the fallback.
    if (!trimmed.isEmpty() && QFontDatabase::hasFamily(trimmed))
        return trimmed;
    // Not installed under that name: "Arial", which fontconfig maps to a metric-compatible family (Liberation
    // Sans) when there is one and to the default family otherwise.
    return QStringLiteral("Arial");
}

namespace {

// Text is measured against a raster image (96 dots per inch), never against a screen.
const QImage &MeasuringDevice()
{
    static const QImage device(1, 1, kPixelFormat);
    return device;
}

} // namespace

QFont TextToolFont(const QString &family, TextFontStyle style, double pixelSize)
{
    QFont font(ResolveTextFamily(family));
    // Point sizes keep fractions; on a raster image one point is 96 / 72 pixels.
    font.setPointSizeF(std::max(pixelSize, 0.1) * 72.0 / 96.0);
    font.setWeight(QFont::Weight(std::clamp(style.weight, 100, 900)));
    font.setItalic(style.italic);
    font.setStretch(QFont::Unstretched);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferOutline));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

TextMeasure MeasureToolText(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font, &MeasuringDevice());
    TextMeasure m;
    m.width = metrics.horizontalAdvance(text);
    const QRectF ink = metrics.tightBoundingRect(text);
    // Text with no ink, such as empty or blank text, gets a null tight rectangle. Then the font's
    // ascent and descent and a left of 0 are used instead.
    m.top = ink.isNull() ? -metrics.ascent() : ink.top();
    m.bottom = ink.isNull() ? metrics.descent() : ink.bottom();
    m.left = ink.isNull() ? 0 : ink.left();
    return m;
}

void DrawToolText(QImage &target, QPointF origin, const QFont &font, const QString &text, QRgb colour,
                  const TextShadow &shadow, const QRect &clip)
{
    if (target.isNull() || text.isEmpty())
        return;
    const QFontMetricsF metrics(font, &MeasuringDevice());
    // Joining the advance box and the ink box covers glyphs that reach past either one.
    const QRectF ink = metrics.boundingRect(text).united(metrics.tightBoundingRect(text)).translated(origin);
    const double s = shadow.on ? shadow.scale : 0.0;
    const QPointF offset(5.0 * s, 5.0 * s);
    // With shadow scale 1, the offset is (5, 5), sigma 3 and spread 11. With the shadow off, s is
    // 0, so only the 2-pixel antialiasing margin remains.
    const double spread = 9.0 * s + 2.0; // three sigmas of the shadow's blur, and anti-aliasing
    QRectF wanted = ink.adjusted(-2, -2, 2, 2);
    if (shadow.on)
        wanted = wanted.united(ink.translated(offset).adjusted(-spread, -spread, spread, spread));
    QRect area = wanted.toAlignedRect().intersected(target.rect());
    if (!clip.isEmpty())
        area = area.intersected(clip.adjusted(-int(spread) - 8, -int(spread) - 8, int(spread) + 8, int(spread) + 8));
    if (area.isEmpty() || !IsUsableRasterSize(area.width(), area.height()))
        return;

    // The text alone on a transparent layer, then the layer (with its shadow) over the target.
    QImage layer(area.size(), kPixelFormat);
    layer.fill(0);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(QColor::fromRgba(colour));
        // Moving the origin into layer coordinates lines the layer up with area when it is drawn
        // back at area's top-left.
        p.drawText(origin - QPointF(area.topLeft()), text);
    }
    QPainter painter(&target);
    if (!clip.isEmpty())
        painter.setClipRect(clip);
    if (shadow.on) {
        DropShadow drop;
        drop.offset = offset;
        drop.sigmaX = drop.sigmaY = float(3.0 * s);
        drop.colour = 0xBF000000;
        DrawImageWithDropShadow(painter, QPointF(area.topLeft()), layer, drop);
    } else {
        painter.drawImage(area.topLeft(), layer);
    }
}

QImage RenderTextOnto(const QImage &image, QPointF origin, const QString &family, TextFontStyle style,
                      double pixelSize, const QString &text, QRgb colour, bool shadow)
{
    // A null image, or a copy that cannot be made, returns the input itself unchanged.
    if (image.isNull())
        return image;
    QImage out = MakeRasterCopy(image);
    if (out.isNull())
        return image;
    DrawToolText(out, origin, TextToolFont(family, style, pixelSize), text, colour, TextShadow{shadow, 1.0});
    return out;
}
