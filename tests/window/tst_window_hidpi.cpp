// The window on a screen of twice the density: the preview box is computed and drawn in device pixels, over
// the same region of the picture as at normal density.

#include "app/ui/Unit1.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "tests/ui/WindowTestSupport.h"

#include <QApplication>
#include <QtTest>

namespace {

// Vertical stripes one picture pixel wide: any scaling of the preview's pixels blurs them.
QImage Stripes(int width, int height)
{
    QImage image(width, height, kPixelFormat);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = x % 2 ? 0xFFFFFFFF : 0xFF000000;
    }
    return image;
}

} // namespace

class TestWindowHiDpi : public QObject {
    Q_OBJECT

private slots:
    void previewBoxIsSharpAtTwiceTheDensity()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        QCOMPARE(form->Image1->devicePixelRatioF(), 2.0);
        const QImage picture = Stripes(900, 700);
        form->doc().FSkSourceImage = picture;
        form->doc().FSkImage = picture;
        form->doc().PreviewStart = QPoint(100, 100);
        form->doc().FPreviewZoomFactor = 2.0f;

        // The quick picture while panning: 450 × 450 device pixels, each picture pixel 4 device pixels wide.
        form->DrawZoomedPreview();
        const QImage quick = form->doc().PreviewBitmap;
        QCOMPARE(quick.size(), QSize(450, 450));
        QVERIFY(qRed(quick.pixel(201, 200)) < 40 || qRed(quick.pixel(201, 200)) > 215);

        // A preview run cuts the region of a 225-pixel box at zoom 2 and hands back device pixels.
        form->doc().AddTextureOn = false;
        form->SelectEffect(401); // Adjustments at its defaults
        form->UpdatePreviewTimerTimer();
        QVERIFY(form->doc().waitUntilIdle(20000));
        QTRY_COMPARE(form->doc().PreviewBitmap.size(), QSize(450, 450));
        QCOMPARE(form->doc().PreviewStart, QPoint(100, 100));
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestWindowHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_hidpi.moc"
