// Where the picture goes on the printed page, and what a PDF print really holds (rendered back with poppler).

#include "automation/Printing.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr double kDotsPerMm300 = 300 / 25.4;
const QSizeF kA4At300(2480, 3508);

TPrintSettings Settings(TPrintScaleMode mode, double marginMm, int dpi = 300)
{
    TPrintSettings settings;
    settings.ScaleMode = mode;
    settings.MarginMm = marginMm;
    settings.ImageDPI = dpi;
    return settings;
}

// Prints image to a PDF on A4 at 300 dpi and renders its page back in grey at 300 dpi.
QImage PrintAndRender(const QImage &image, const TPrintSettings &settings, const QDir &dir, QString *pdfPath = nullptr)
{
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QString error;
        if (!PrintImage(printer, image, settings, &error)) {
            ADD_FAILURE() << error.toStdString();
            return {};
        }
    }
    if (pdfPath)
        *pdfPath = pdf;
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        ADD_FAILURE() << "pdftoppm is missing: run scripts/install-deps.sh (poppler-utils)";
        return {};
    }
    const QString stem = dir.filePath(QStringLiteral("page"));
    if (QProcess::execute(pdftoppm, {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-singlefile"), pdf, stem}) != 0) {
        ADD_FAILURE() << "pdftoppm failed";
        return {};
    }
    return QImage(stem + QStringLiteral(".pgm"));
}

// The bounding box of the pixels darker than mid-grey.
QRect DarkBox(const QImage &page)
{
    QRect box;
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (row[x] < 128)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

} // namespace

TEST(Printing, PlacementOnAnA4PageAt300Dpi)
{
    struct Case {
        const char *name;
        TPrintSettings settings;
        QSize image;
        QRectF expected; // device pixels; empty: nothing drawn
    } cases[] = {
        // The margin leaves 2243.8 × 3271.8; the fit is 0.7479 of 3000 × 2000, centred on the page.
        {"best fit", Settings(TPrintScaleMode::BestFit, 10), {3000, 2000}, QRectF(118.1, 1006.1, 2243.8, 1495.9)},
        {"stretch", Settings(TPrintScaleMode::StretchToFill, 10), {3000, 2000}, QRectF(118.1, 118.1, 2243.8, 3271.8)},
        {"original at 300 dpi: one pixel per dot", Settings(TPrintScaleMode::OriginalSize, 10), {300, 200}, QRectF(1090, 1654, 300, 200)},
        {"original at 150 dpi: two dots per pixel", Settings(TPrintScaleMode::OriginalSize, 10, 150), {300, 200}, QRectF(940, 1554, 600, 400)},
        {"original below 1 dpi counts as 96", Settings(TPrintScaleMode::OriginalSize, 10, 0), {96, 96}, QRectF(1090, 1604, 300, 300)},
        {"margin wider than half the page", Settings(TPrintScaleMode::BestFit, 150), {3000, 2000}, QRectF()},
        {"margin wider than half the page, original size", Settings(TPrintScaleMode::OriginalSize, 150), {300, 200}, QRectF()},
    };
    for (const Case &c : cases) {
        const TPrintPlacement place = PlacePrintedImage(kA4At300, QSizeF(kDotsPerMm300, kDotsPerMm300), c.image, c.settings);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(place.Image.isEmpty()) << c.name;
            continue;
        }
        EXPECT_NEAR(place.Image.x(), c.expected.x(), 0.6) << c.name;
        EXPECT_NEAR(place.Image.y(), c.expected.y(), 0.6) << c.name;
        EXPECT_NEAR(place.Image.width(), c.expected.width(), 0.6) << c.name;
        EXPECT_NEAR(place.Image.height(), c.expected.height(), 0.6) << c.name;
        EXPECT_TRUE(place.Printable.contains(place.Image.center())) << c.name;
    }
}

TEST(Printing, PageSizeFallsBackToA4WithoutAPrinter)
{
    TPrintSettings settings;
    EXPECT_EQ(PrintPageSizeMm(nullptr, settings), QSizeF(210, 297));
    settings.Landscape = true;
    EXPECT_EQ(PrintPageSizeMm(nullptr, settings), QSizeF(297, 210));
}

TEST(Printing, BestFitPdfHoldsTheCentredPicture)
{
    QTemporaryDir temp;
    const QImage page = PrintAndRender(FlatImage(3000, 2000, 0xFF203040), Settings(TPrintScaleMode::BestFit, 10), QDir(temp.path()));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), kA4At300.toSize());
    const QRect box = DarkBox(page);
    EXPECT_NEAR(box.width(), 2244, 2);
    EXPECT_NEAR(box.height(), 1496, 2);
    EXPECT_NEAR(box.center().x(), page.width() / 2.0, 2);
    EXPECT_NEAR(box.center().y(), page.height() / 2.0, 2);
}

// At 300 dpi on a 300-dot page each picture pixel is one dot, stored without loss: one-pixel stripes survive.
TEST(Printing, OriginalSizePrintsOnePixelPerDot)
{
    QImage stripes(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
    QTemporaryDir temp;
    const QImage page = PrintAndRender(stripes, Settings(TPrintScaleMode::OriginalSize, 10), QDir(temp.path()));
    ASSERT_FALSE(page.isNull());
    const QRect box = DarkBox(page);
    EXPECT_EQ(box.size(), QSize(299, 200)); // the last column is white
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    const uchar *row = grey.constScanLine(box.center().y());
    int crisp = 0;
    for (int x = box.left(); x < box.left() + 299; ++x)
        crisp += ((x - box.left()) % 2 ? row[x] > 200 : row[x] < 55);
    EXPECT_EQ(crisp, 299);
}

TEST(Printing, MarginWiderThanHalfThePageDrawsNothing)
{
    QTemporaryDir temp;
    const QImage page = PrintAndRender(FlatImage(3000, 2000, 0xFF203040), Settings(TPrintScaleMode::BestFit, 150), QDir(temp.path()));
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(DarkBox(page).isEmpty());
}
