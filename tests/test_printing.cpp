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
#include <vector>

namespace {

// 300 dots per inch over 25.4 mm per inch gives about 11.81 dots per millimetre, the device
// resolution handed to PlacePrintedImage.
constexpr double kDotsPerMm300 = 300 / 25.4;
// A4 is 210 × 297 mm, and at 11.81 dots per mm that is about 2480 × 3508 dots. The placement cases
// are measured on this page, and pdftoppm's render is expected to be this size.
const QSizeF kA4At300(2480, 3508);

// Only mode, margin and image resolution are set here; the other fields keep TPrintSettings'
// defaults. The resolution defaults to 300 so that it matches the page.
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
        // The printer lives in this inner block, so it is destroyed before pdftoppm opens the file
        // it wrote.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QString error;
        // On failure the error text goes into the test's message and a null image is returned,
        // which each caller stops on with ASSERT_FALSE(page.isNull()).
        if (!PrintImage(printer, image, settings, &error)) {
            ADD_FAILURE() << error.toStdString();
            return {};
        }
    }
    if (pdfPath)
        *pdfPath = pdf;
    // A missing tool fails the test instead of skipping it, so a rendering check cannot pass
    // unnoticed.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        ADD_FAILURE() << "pdftoppm is missing: run scripts/install-deps.sh (poppler-utils)";
        return {};
    }
    const QString stem = dir.filePath(QStringLiteral("page"));
    // -gray, -r 300 and -singlefile render the one page in grey at 300 dpi and write stem plus
    // ".pgm" with no page-number suffix, which is the name read back below.
    if (QProcess::execute(pdftoppm, {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-singlefile"), pdf, stem}) != 0) {
        ADD_FAILURE() << "pdftoppm failed";
        return {};
    }
    return QImage(stem + QStringLiteral(".pgm"));
}

// The pictures a PDF holds, one `pdfimages -list` row each: width, height, encoding, x-ppi, y-ppi.
struct EmbeddedImage {
    int width = 0, height = 0;
    QString encoding;
    int xPpi = 0, yPpi = 0;
};
std::vector<EmbeddedImage> EmbeddedImages(const QString &pdf)
{
    std::vector<EmbeddedImage> images;
    QProcess process;
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // The wait is at most 60 seconds; a timeout or a non-zero exit both yield an empty list.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdfimages failed";
        return images;
    }
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(2)) { // after the header and its rule
        // simplified() collapses runs of spaces, so each column becomes one field. In pdfimages
        // -list order, fields 3 and 4 are width and height, field 8 the encoding, and fields 12
        // and 13 the x and y ppi; lines with fewer than 14 fields are skipped.
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() >= 14)
            images.push_back({f[3].toInt(), f[4].toInt(), f[8], f[12].toInt(), f[13].toInt()});
    }
    return images;
}

// The bounding box of the pixels darker than mid-grey.
QRect DarkBox(const QImage &page)
{
    // The box starts null and each 1 × 1 rectangle OR-ed in grows it, so a page without a dark
    // pixel yields an empty box.
    QRect box;
    // Grayscale8 gives one byte per pixel whatever format the .pgm loads as, so row[x] is the grey
    // level.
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
    // Worked numbers: a 10 mm margin is 118.1 dots. A 300 × 200 original at 300 dpi centres at
    // (2480 − 300) / 2 = 1090 and (3508 − 200) / 2 = 1654. At 150 dpi each pixel takes two dots,
    // giving 600 × 400 at 940, 1554. A 96-pixel square at 96 dpi is one inch, or 300 dots. Margins
    // of 150 mm total 300 mm, which is more than the 210 mm width.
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
        // A tolerance of 0.6 dots absorbs the one-decimal rounding of the expected rectangles.
        EXPECT_NEAR(place.Image.x(), c.expected.x(), 0.6) << c.name;
        EXPECT_NEAR(place.Image.y(), c.expected.y(), 0.6) << c.name;
        EXPECT_NEAR(place.Image.width(), c.expected.width(), 0.6) << c.name;
        EXPECT_NEAR(place.Image.height(), c.expected.height(), 0.6) << c.name;
        // The placed picture's centre must also lie inside the printable area the function
        // reports.
        EXPECT_TRUE(place.Printable.contains(place.Image.center())) << c.name;
    }
}

TEST(Printing, PageSizeFallsBackToA4WithoutAPrinter)
{
    TPrintSettings settings;
    // Without a printer the page size is A4 in millimetres, and Landscape swaps its sides.
    EXPECT_EQ(PrintPageSizeMm(nullptr, settings), QSizeF(210, 297));
    settings.Landscape = true;
    EXPECT_EQ(PrintPageSizeMm(nullptr, settings), QSizeF(297, 210));
}

TEST(Printing, BestFitPdfHoldsTheCentredPicture)
{
    QTemporaryDir temp;
    QString pdf;
    // The flat colour 0xFF203040 has a grey level well under 128, so the whole printed picture
    // shows up in DarkBox on white paper.
    const QImage page = PrintAndRender(FlatImage(3000, 2000, 0xFF203040), Settings(TPrintScaleMode::BestFit, 10), QDir(temp.path()), &pdf);
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), kA4At300.width(), 1);
    EXPECT_NEAR(page.height(), kA4At300.height(), 1);
    const std::vector<EmbeddedImage> images = EmbeddedImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    // A width of 3000 means the PDF holds the full-resolution picture rather than a copy scaled to
    // the printed size.
    EXPECT_EQ(images[0].width, 3000); // the whole picture, stored without loss
    EXPECT_NE(images[0].encoding, QStringLiteral("jpeg"));
    const QRect box = DarkBox(page);
    // 2244 × 1496 are the best-fit case's 2243.8 × 1495.9 rounded to whole dots, allowing 2 dots
    // for rendering edges.
    EXPECT_NEAR(box.width(), 2244, 2);
    EXPECT_NEAR(box.height(), 1496, 2);
    EXPECT_NEAR(box.center().x(), page.width() / 2.0, 2);
    EXPECT_NEAR(box.center().y(), page.height() / 2.0, 2);
}

// At 300 dpi on a 300-dot page each picture pixel is one dot: the PDF holds the picture at 300 pixels per inch,
// stored without loss, and it covers 300 × 200 dots of the rendered page.
TEST(Printing, OriginalSizePrintsOnePixelPerDot)
{
    // Columns alternate between grey 64 and black, both below 128, so DarkBox covers exactly the
    // picture's 300 × 200 extent while neighbouring pixels still differ.
    QImage stripes(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? 0xFF404040 : 0xFF000000);
    QTemporaryDir temp;
    QString pdf;
    const QImage page = PrintAndRender(stripes, Settings(TPrintScaleMode::OriginalSize, 10), QDir(temp.path()), &pdf);
    ASSERT_FALSE(page.isNull());
    const std::vector<EmbeddedImage> images = EmbeddedImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 300);
    EXPECT_EQ(images[0].height, 200);
    EXPECT_EQ(images[0].xPpi, 300);
    EXPECT_EQ(images[0].yPpi, 300);
    EXPECT_NE(images[0].encoding, QStringLiteral("jpeg"));
    const QRect box = DarkBox(page);
    EXPECT_NEAR(box.width(), 300, 1);
    EXPECT_NEAR(box.height(), 200, 1);
}

TEST(Printing, MarginWiderThanHalfThePageDrawsNothing)
{
    QTemporaryDir temp;
    // Margins of 150 mm leave no printable width on a 210 mm page, so the rendered page must
    // contain no dark pixel at all.
    const QImage page = PrintAndRender(FlatImage(3000, 2000, 0xFF203040), Settings(TPrintScaleMode::BestFit, 150), QDir(temp.path()));
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(DarkBox(page).isEmpty());
}
