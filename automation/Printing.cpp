/*
 * Puts one picture on one page, both as an on-screen preview and on a QPrinter. PlacePrintedImage
 * is the shared geometry: it takes a page in any unit plus units per millimetre, removes the
 * margin and sizes the picture by the scale mode. The preview passes it the scaled paper in
 * pixels; printing passes it device dots. PrintPageSizeMm and PrintImage both set orientation and
 * 300 dpi on the printer before reading its geometry, and PrintPageSizeMm falls back to A4 when
 * that geometry is unusable.
 */
#include "automation/Printing.h"

#include "engine/Numbers.h"

#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <algorithm>

namespace {

constexpr double kMmPerInch = 25.4;
// Only requested; the printer's actual resolution is read back afterwards instead of assuming this
// value.
constexpr int kPrintDpi = 300;

QSizeF A4Mm(bool landscape)
{
    return landscape ? QSizeF(297, 210) : QSizeF(210, 297);
}

// A rectangle of size whose corner is centre − round(size / 2).
QRectF CentredOn(QPointF centre, QSizeF size)
{
    return QRectF(QPointF(centre.x() - RoundHalfEven(size.width() / 2), centre.y() - RoundHalfEven(size.height() / 2)), size);
}

} // namespace

TPrintPlacement PlacePrintedImage(QSizeF pageSize, QSizeF unitsPerMm, QSize imageSize, const TPrintSettings &settings)
{
    // The margin is converted separately on each axis; at 300 dpi there are about 11.81 dots per
    // mm, so a 10 mm margin takes about 118 dots from each side.
    const double marginX = settings.MarginMm * unitsPerMm.width(), marginY = settings.MarginMm * unitsPerMm.height();
    const QRectF printable = QRectF(QPointF(0, 0), pageSize).adjusted(marginX, marginY, -marginX, -marginY);
    // A margin of half the page or more leaves no room: nothing is drawn (a negative fit would mirror the picture).
    if (!(printable.width() > 0 && printable.height() > 0))
        return {};
    // An empty picture still gets the printable area but no image rectangle, so callers draw
    // nothing.
    if (imageSize.isEmpty())
        return {printable, {}};
    const double w = imageSize.width(), h = imageSize.height();
    QRectF image;
    switch (settings.ScaleMode) {
    // Fills the printable area exactly, ignoring the picture's aspect ratio.
    case TPrintScaleMode::StretchToFill:
        image = printable;
        break;
    case TPrintScaleMode::OriginalSize: {
        const double dpi = settings.ImageDPI < 1 ? 96.0 : double(settings.ImageDPI);
        // Pixels become inches at the chosen dpi, then millimetres, then units: 3000 px at 300 dpi
        // is 10 in, or 254 mm. A result larger than the printable area is trimmed later by the
        // clip.
        image = CentredOn(printable.center(), QSizeF(w * kMmPerInch / dpi * unitsPerMm.width(), h * kMmPerInch / dpi * unitsPerMm.height()));
        break;
    }
    case TPrintScaleMode::BestFit: {
        // The smaller ratio keeps the aspect and fits both sides: printable 190 × 277 mm and a
        // 4000 × 3000 picture give s = min(0.0475, 0.0923) = 0.0475, so 190 × 142.5 mm centred
        // vertically.
        const double s = std::min(printable.width() / w, printable.height() / h);
        image = CentredOn(printable.center(), QSizeF(w * s, h * s));
        break;
    }
    }
    return {printable, image};
}

QSizeF PrintPageSizeMm(QPrinter *printer, const TPrintSettings &settings)
{
    if (!printer)
        return A4Mm(settings.Landscape);
    // Orientation and resolution are set first because the full-page rectangle depends on both.
    printer->setPageOrientation(settings.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setResolution(kPrintDpi);
    const int resolution = printer->resolution();
    if (resolution < 11)
        return A4Mm(settings.Landscape);
    // fullRectPixels covers the whole sheet, margins included; 2480 px at 300 dpi is about 210 mm.
    const QRect page = printer->pageLayout().fullRectPixels(resolution);
    if (page.isEmpty())
        return A4Mm(settings.Landscape);
    return QSizeF(page.width() * kMmPerInch / resolution, page.height() * kMmPerInch / resolution);
}

void DrawPrintPreview(QPainter &painter, QSizeF area, const QImage &image, QSizeF pageMm, const TPrintSettings &settings)
{
    if (area.width() < 1 || area.height() < 1 || image.isNull() || pageMm.isEmpty())
        return;
    painter.fillRect(QRectF(QPointF(0, 0), area), QColor(0x31, 0x41, 0x58, 0x01));
    // S is preview pixels per millimetre, chosen to leave 20 px on each side: area 440 × 640 and
    // an A4 page give min(400/210, 600/297) ≈ 1.905, so the paper is about 400 × 566 px. An area
    // 40 px or less across makes S zero or negative.
    const double S = std::min((area.width() - 40) / pageMm.width(), (area.height() - 40) / pageMm.height());
    if (!(S > 0))
        return;
    const QSizeF paperSize = pageMm * S;
    const QRectF paper(QPointF((area.width() - paperSize.width()) / 2, (area.height() - paperSize.height()) / 2), paperSize);
    painter.save();
    painter.fillRect(paper, Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(paper);

    // Passing S as the units per mm on both axes makes the margin and Original Size millimetres
    // come out in preview pixels.
    const TPrintPlacement place = PlacePrintedImage(paperSize, QSizeF(S, S), image.size(), settings);
    if (!place.Image.isEmpty()) {
        // The placement is measured from the paper's corner, so the painter is moved there first.
        painter.translate(paper.topLeft());
        QPainterPath clip;
        clip.addRect(place.Printable);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A large picture is first reduced with a proper filter; a bilinear draw alone would alias.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The size the picture covers in device pixels, which accounts for high-density screens,
        // and is never below 1 × 1.
        const QSize shown = (place.Image.size() * dpr).toSize().expandedTo(QSize(1, 1));
        // For example, a 4000 × 3000 picture shown at 380 × 285 is less than half the size on both
        // axes, so it is reduced once before drawing.
        if (shown.width() < image.width() / 2 && shown.height() < image.height() / 2)
            painter.drawImage(place.Image, image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        else
            painter.drawImage(place.Image, image);
    }
    // Undoes the translation, clip, hints and pen set above.
    painter.restore();
}

bool PrintImage(QPrinter &printer, const QImage &image, const TPrintSettings &settings, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (image.isNull())
        return fail(QStringLiteral("There is no picture to print."));
    printer.setPageOrientation(settings.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setResolution(kPrintDpi);
    // The painter starts at the paper's corner; the margin is ours.
    printer.setFullPage(true);

    // Transparent parts print as white paper.
    QImage bitmap(image.size(), QImage::Format_RGB32);
    if (bitmap.isNull())
        return fail(QStringLiteral("Not enough memory to print the picture."));
    bitmap.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so the drawing is finished
    // before bitmap is used.
    QPainter(&bitmap).drawImage(0, 0, image);

    QPainter painter;
    if (!painter.begin(&printer))
        return fail(QStringLiteral("The printer could not be started."));
    // With full-page mode on, these are the whole sheet in device dots, and the logical dpi gives
    // dots per millimetre.
    const QSizeF page(printer.width(), printer.height());
    const QSizeF dotsPerMm(printer.logicalDpiX() / kMmPerInch, printer.logicalDpiY() / kMmPerInch);
    const TPrintPlacement place = PlacePrintedImage(page, dotsPerMm, bitmap.size(), settings);
    if (!place.Image.isEmpty()) {
        painter.setClipRect(place.Printable);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.drawImage(place.Image, bitmap, QRectF(bitmap.rect()));
    }
    painter.end();
    // True also when the placement is empty; in that case nothing is drawn on the page.
    return true;
}
