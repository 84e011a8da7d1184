// The canvas view, the preview box, the tools panel, the splash and the coffee prompt of the real window.

#include "app/ui/CoffeePrompt.h"
#include "app/ui/Form2.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "app/ui/Widgets.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/ToolOverlay.h"

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

namespace {

// Filled in the engine's pixel format, so the document holds the picture in the format it works
// in.
QImage FlatImage(int width, int height, QRgb colour)
{
    QImage image(width, height, kPixelFormat);
    image.fill(colour);
    return image;
}

// Opens a picture as the document, shown at 100 %.
void OpenPicture(TForm1 &form, const QImage &image)
{
    // Source and working picture are set to the same image before the view is reset to 100 % and
    // centred.
    form.doc().FSkSourceImage = image;
    form.doc().FSkImage = image;
    form.FullSizeAndCenter();
}

// The picture's centre in view coordinates: pan offset plus half the scaled size; a 600 × 450
// picture at zoom 1 with offset (450, 275) gives (750, 500).
QPointF ImageCentreOnScreen(TForm1 &form)
{
    const QImage &image = form.doc().FSkImage;
    return form.FPanOffset + QPointF(image.width(), image.height()) * double(form.FZoomFactor) / 2.0;
}

// Uses the scroll box's viewport, not the window, so the frame and any scroll bars are excluded; a
// 1400 × 900 viewport gives (700, 450).
QPointF ViewCentre(TForm1 &form)
{
    const QSize view = form.PresentedScrollBox1->viewport()->size();
    return QPointF(view.width() / 2.0, view.height() / 2.0);
}

// The coffee prompt's opener is pointed at RememberUrl, so the test reads the requested address
// instead of opening a browser.
QUrl g_openedUrl;
void RememberUrl(const QUrl &url)
{
    g_openedUrl = url;
}

} // namespace

class TestWindowView : public QObject {
    Q_OBJECT

private slots:
    // Clears any cancel request left by an earlier test, so this test's runs are not stopped at
    // once.
    void init() { Cancel = false; }

    void zoomAndCentringFollowTheVisibleView()
    {
        auto form = MakeWindow({}, QSize(1500, 1000));
        QVERIFY(form);
        OpenPicture(*form, FlatImage(600, 450, 0xFF808080));
        // Wheel zoom to 300 % about a corner of the picture: the paint box grows past the view.
        form->FZoomFactor = 3.0f;
        form->FPanOffset = QPointF(-300, -200);
        form->UpdatePaintBoxSize();
        QVERIFY(form->SkPaintBox1->width() > form->PresentedScrollBox1->viewport()->width());

        // Zoom buttons keep the image point under the view's centre in place.
        const QPointF centre = ViewCentre(*form);
        // The picture point under the view's centre; with a centre of (700, 450), offset (-300,
        // -200) and zoom 3 it is (333.3, 216.7), and after each zoom step that point must map back
        // to the centre.
        const QPointF imagePoint = (centre - form->FPanOffset) / double(form->FZoomFactor);
        form->ZoomIn();
        QCOMPARE(form->FPanOffset + imagePoint * double(form->FZoomFactor), centre);
        form->ZoomOut();
        QCOMPARE(form->FPanOffset + imagePoint * double(form->FZoomFactor), centre);

        // Ctrl+0: 100 %, the picture's centre on the view's centre.
        QTest::keyClick(form->SkPaintBox1, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(form->FZoomFactor, 1.0f);
        QCOMPARE(ImageCentreOnScreen(*form), ViewCentre(*form));
    }

    void intermediatePreviewFillsTheBoxAtAnyZoom()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        OpenPicture(*form, FlatImage(800, 600, 0xFF808080));
        form->doc().FPreviewZoomFactor = 2.0f;
        // At zoom 2 a run works on the 112 × 112 region under the box; its intermediate pictures have that size.
        form->doc().showIntermediatePreview(FlatImage(112, 112, 0xFFFF0000), 40);
        const QImage shown = form->Image1->grab().toImage();
        // The grab is in device pixels, so logical points are scaled by the ratio before reading.
        const qreal dpr = shown.devicePixelRatio();
        for (const QPoint at : {QPoint(30, 112), QPoint(112, 30), QPoint(190, 112), QPoint(112, 190)}) {
            const QRgb pixel = shown.pixel(at * dpr);
            QVERIFY2(qRed(pixel) > 200 && qGreen(pixel) < 60, qPrintable(QStringLiteral("(%1, %2)").arg(at.x()).arg(at.y())));
        }
    }

    // Clicks three pixels in from the row's left edge, where no child lies, to check the bare
    // background also runs the command.
    void toolRowBackgroundRunsItsCommand()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        OpenPicture(*form, FlatImage(300, 200, 0xFF808080));
        auto *row = form->findChild<QWidget *>(QStringLiteral("RotateRightRow"));
        QVERIFY(row);
        QWidget *under = row->childAt(QPoint(3, row->height() / 2));
        QVERIFY(!under); // the row's own background, not its icon or label
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(3, row->height() / 2));
        // Rotating turns the 300 × 200 picture into 200 × 300.
        QCOMPARE(form->doc().FSkImage.size(), QSize(200, 300));
    }

    void splitHintFollowsANewPicture()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        form->SplitViewToggle();
        QCOMPARE(form->SpeedButtons[24]->toolTip(), QStringLiteral("Split view off"));
        // Loading another picture turns split view off, and the hint goes back to offering it.
        QVERIFY(form->LoadLargeImage(TestPicture()));
        QVERIFY(!form->CheckBox1->isChecked());
        QCOMPARE(form->SpeedButtons[24]->toolTip(), QStringLiteral("Split view on"));
        QVERIFY(form->doc().waitUntilIdle(20000));
    }

    void damagedFilesAndWildParameterFilesAreShownAndSaidSo()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        QTemporaryDir dir;
        // A JPEG cut short opens with what could be read, and the message says the file is damaged.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        // A patterned picture gives a JPEG whose first half still holds the header and part of the
        // scan data.
        QImage picture(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                picture.setPixel(x, y, qRgb(x * 7 & 255, y * 13 & 255, (x ^ y) & 255));
        QVERIFY(picture.save(&buffer, "JPEG", 90));
        const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg.left(jpeg.size() / 2));
        file.close();
        form->Messages.clear();
        QVERIFY(form->LoadLargeImage(cut));
        // The size comes from the intact header, so the picture keeps its full 200 × 150.
        QCOMPARE(form->doc().FSkImage.size(), QSize(200, 150));
        QCOMPARE(form->Messages.size(), 1);
        QVERIFY(form->Messages[0].contains(QStringLiteral("damaged or incomplete")));
        QVERIFY(form->doc().waitUntilIdle(20000));

        // A parameter file's value beyond a slider's end moves the slider to that end and says so.
        const QString wild = dir.filePath(QStringLiteral("wild.dvk"));
        QFile params(wild);
        QVERIFY(params.open(QIODevice::WriteOnly));
        // Value2 of this section feeds the slider at index 2, whose range ends at 100, so 1000 is
        // clamped.
        params.write("[Effect_3_0]\r\nValue2=1000\r\n");
        params.close();
        form->Messages.clear();
        form->LoadParameterFileFrom(wild);
        QCOMPARE(form->TrackBars[2]->value(), 100);
        QCOMPARE(form->Messages.size(), 1);
        QVERIFY(form->Messages[0].contains(QStringLiteral("1000 is outside 0 … 100; 100 is used.")));
    }

    void keyboardStaysInsideAToolPanel()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        QVERIFY(form->doc().waitUntilIdle(20000));
        form->HistoryUi->ShowCombineImagesFrame(FlatImage(64, 64, 0xFF2040FF));
        QWidget *panel = form->HistoryUi->overlay()->panel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        QWidget *start = QApplication::focusWidget();
        QVERIFY(start && panel->isAncestorOf(start));
        // Twelve Tab presses; after each, focus must be the panel or inside it, so Tab cycles
        // within the panel.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY2(focused && (focused == panel || panel->isAncestorOf(focused)),
                     focused ? qPrintable(focused->objectName()) : "no focus");
        }
        // Nothing behind the panel can take the keyboard; all of it comes back when the panel closes.
        QVERIFY(!form->SpeedButtons[1]->isEnabled());
        form->HistoryUi->overlay()->CloseOverlay();
        QVERIFY(form->SpeedButtons[1]->isEnabled());
    }

    void coffeePromptOpensThePageOnEnterAndDismissesOnEscape()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        TCoffeePrompt::OpenUrl = &RememberUrl;
        g_openedUrl = QUrl();

        QTest::keyClick(form.get(), Qt::Key_C);
        QTRY_VERIFY(form->CoffeePrompt && form->CoffeePrompt->isVisible());
        QTest::keyClick(form->CoffeePrompt, Qt::Key_Escape);
        // Waits for the prompt's pointer to be cleared, since closing may complete after the key
        // event.
        QTRY_VERIFY(!form->CoffeePrompt);
        QVERIFY(g_openedUrl.isEmpty());

        QTest::mouseClick(form->SpeedButtons[9], Qt::LeftButton);
        QTRY_VERIFY(form->CoffeePrompt && form->CoffeePrompt->isVisible());
        QTest::keyClick(form->CoffeePrompt, Qt::Key_Return);
        QTRY_VERIFY(!form->CoffeePrompt);
        // Return must request the project page through the replaced opener, while Escape requested
        // nothing.
        QCOMPARE(g_openedUrl, TCoffeePrompt::ProjectPage());

        // While the manual brush is open, C must not open the prompt; the flag is reset so the
        // window closes normally.
        form->doc().ManualBrushOpen = true;
        QTest::keyClick(form.get(), Qt::Key_C);
        QVERIFY(!form->CoffeePrompt);
        form->doc().ManualBrushOpen = false;
    }

    void splashHidesWhenTheWindowShowsAndReturnsAsAbout()
    {
        TForm2 splash;
        splash.showSplash();
        QVERIFY(splash.isVisible() && splash.isSplash());
        auto form = std::make_unique<TForm1>();
        form->setModalMessages(false);
        // The splash is handed over before the window is shown, so showing the window hides it.
        form->SetSplash(&splash);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(!splash.isVisible());
        // A click on the logo brings the same dialog back as an about box, with a close button and
        // the picture.
        QTest::mouseClick(form->DVLogo, Qt::LeftButton);
        QTRY_VERIFY(splash.isVisible());
        QVERIFY(!splash.isSplash());
        QVERIFY(splash.findChild<QWidget *>(QStringLiteral("AboutCloseButton"))->isVisible());
        QVERIFY(!splash.findChild<QLabel *>(QStringLiteral("SplashPicture"))->pixmap().isNull());
        splash.hide();
        // The window, which holds a pointer to the splash, is destroyed while the splash still
        // exists.
        form.reset();
    }
};

// Creates the application and runs each slot in order, calling init and cleanup around every test
// where defined.
QTEST_MAIN(TestWindowView)
#include "tst_window_view.moc"
