#pragma once
// Putting the document picture on one printed page: where it goes for a margin and a scaling, the page preview,
// and the printing itself (a system printer or a PDF file through QPrinter).

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QPrinter;

enum class TPrintScaleMode { BestFit = 0, StretchToFill = 1, OriginalSize = 2 };

struct TPrintSettings {
    double MarginMm = 10;
    TPrintScaleMode ScaleMode = TPrintScaleMode::BestFit;
    int ImageDPI = 300; // "Original Size" only; below 1 counts as 96
    bool Landscape = false;
};

struct TPrintPlacement {
    QRectF Printable; // the page less the margin on every side; empty when the margin leaves nothing
    QRectF Image;     // where the picture is drawn, clipped to Printable; empty when nothing is drawn
};

// The picture's place on a page of pageSize units with unitsPerMm units per millimetre on each axis (device
// pixels on a printer, screen pixels in the preview).
TPrintPlacement PlacePrintedImage(QSizeF pageSize, QSizeF unitsPerMm, QSize imageSize, const TPrintSettings &settings);

// The page of the printer in millimetres, oriented as settings say; A4 when there is no printer or it gives no
// usable resolution.
QSizeF PrintPageSizeMm(QPrinter *printer, const TPrintSettings &settings);

// The preview: the paper centred in area (20 pixels clear on every side), white with a black outline, and the
// picture inside its printable part.
void DrawPrintPreview(QPainter &painter, QSizeF area, const QImage &image, QSizeF pageMm, const TPrintSettings &settings);

// Prints image on one page at 300 dots per inch when the printer offers it; transparent parts print white and
// the picture is stored losslessly in PDF output. False with a reason when the printer cannot start.
bool PrintImage(QPrinter &printer, const QImage &image, const TPrintSettings &settings, QString *error);
