// The gallery strip, the tool overlay and the combine panel, driven headless.

#include "app/core/CombineImages.h"
#include "engine/Raster.h"
#include "history/Gallery.h"
#include "tools/GalleryStrip.h"
#include "tools/ToolOverlay.h"
#include "tools/U_CombineImages.h"

#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

namespace {

// Fills an image of the engine's pixel format with one colour, so any pixel can be compared
// against that value.
QImage Flat(int w, int h, QRgb colour)
{
    QImage image(w, h, kPixelFormat);
    image.fill(colour);
    return image;
}

// Red rises from 0 to 255 left to right and green from 0 to 255 top to bottom, with blue fixed at
// 90. For example, with w = 300, x = 299 gives 299·255/299 = 255. Both w and h must be above 1,
// since each divides by one less than itself.
QImage Ramp(int w, int h)
{
    QImage image(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 90));
    return image;
}

// Builds a wheel event whose vertical angle delta is delta (120 is one notch) and sends it
// straight to the widget, so no real pointer is needed.
void Wheel(QWidget *target, QPointF at, int delta)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Sends an enter event at the widget's centre, since a headless run has no pointer that could
// enter it.
void Enter(QWidget *target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QEnterEvent event(at, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestHistoryWidgets : public QObject {
    Q_OBJECT

private slots:
    // Checks that the overlay catches input meant for the window behind it, and that it closes
    // only on a later turn of the event loop.
    void overlayBlocksTheWindowAndClosesThroughAQueuedCall()
    {
        QWidget host;
        host.resize(600, 400);
        auto *behind = new QPushButton(QStringLiteral("behind"), &host);
        behind->setGeometry(10, 10, 120, 30);
        int clicks = 0;
        connect(behind, &QPushButton::clicked, [&] { ++clicks; });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        TToolOverlay overlay(&host);
        auto *panel = new QFrame;
        panel->resize(200, 100);
        QPointer<QFrame> alive(panel);
        overlay.ShowOverlayFrame(panel);
        QVERIFY(overlay.isShowing());
        // The panel is moved into the overlay's container and centred on the host.
        QCOMPARE(panel->parentWidget(), overlay.layOverlayContainer());
        QCOMPARE(panel->geometry().center(), host.rect().center());
        QVERIFY(!overlay.blockingPicture().isNull());

        // A click where the button is lands on the blurred picture.
        QWidget *hit = host.childAt(QPoint(20, 20));
        QVERIFY(hit && hit != behind);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&host, QPoint(20, 20)));
        QCOMPARE(clicks, 0);

        // Right after the queued close the overlay is still showing; QTRY_VERIFY spins the event
        // loop until it has closed.
        overlay.QueueCloseOverlay();
        QVERIFY(overlay.isShowing()); // nothing is destroyed inside the caller's handler
        QTRY_VERIFY(!overlay.isShowing());
        QVERIFY(overlay.layOverlayContainer()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
        // The panel is handed to deferred deletion. Flushing DeferredDelete frees it, and the
        // QPointer turning null proves it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive.isNull());
        // Once the overlay is gone, clicks reach the button again.
        QTest::mouseClick(behind, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // A combine panel shown in a 700 × 500 host must fit inside it, with its Button1 still inside
    // the panel.
    void overlayPanelIsCutToASmallerWindow()
    {
        QWidget host;
        host.resize(700, 500);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        TToolOverlay overlay(&host);
        auto *panel = new TFrame4;
        overlay.ShowOverlayFrame(panel);
        QVERIFY(host.rect().contains(panel->geometry()));
        QVERIFY(panel->rect().contains(panel->findChild<QPushButton *>(QStringLiteral("Button1"))->geometry()));
        overlay.CloseOverlay();
    }

    // Blurring a flat white picture changes nothing, so only the darkening shows. White under
    // black at alpha 100 gives 255 − 100 = 155 red at the centre. The corner lies outside the
    // rounded shape and keeps only the darkening's partial alpha, and a null picture gives a null
    // backdrop.
    void backdropIsBlurredDarkenedAndRounded()
    {
        const QImage backdrop = TToolOverlay::BlurredBackdrop(Flat(120, 90, 0xFFFFFFFF), 1.0);
        QCOMPARE(backdrop.size(), QSize(120, 90));
        const QRgb centre = backdrop.pixel(60, 45);
        QVERIFY(std::abs(qRed(centre) - 155) <= 1); // white under black at alpha 100
        QCOMPARE(qAlpha(centre), 255);
        QVERIFY(qAlpha(backdrop.pixel(0, 0)) < 120); // outside the rounded corner only the darkening
        QVERIFY(TToolOverlay::BlurredBackdrop(QImage(), 1.0).isNull());
    }

    void combinePanelPreviewComparisonAndZoom()
    {
        TFrame4 frame;
        frame.resize(1200, 816);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QImage base = Ramp(300, 200);
        const QImage blend = Flat(400, 300, 0xFF0000FF);
        frame.SetImages(base, blend);
        auto *label = frame.findChild<QLabel *>(QStringLiteral("Label4"));
        auto *combo = frame.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        QWidget *box = frame.findChild<QWidget *>(QStringLiteral("SkPaintBox1"));
        QCOMPARE(label->text(), QStringLiteral("50%"));
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(3), QStringLiteral("Lighten"));
        // A 300 × 200 base centred in the 1138 × 600 box at zoom 1 gives a pan of ((1138 − 300)/2,
        // (600 − 200)/2) = (419, 200).
        QCOMPARE(box->size(), QSize(1138, 600));
        QCOMPARE(frame.panOffset(), QPointF(419, 200)); // centred at zoom 1

        const QPoint inside(419 + 10, 200 + 10);
        const QImage composite = frame.compositeImage();
        QCOMPARE(composite.size(), base.size());
        QCOMPARE(box->grab().toImage().pixel(inside), composite.pixel(10, 10));
        // Holding the right button shows the untouched base for comparison; releasing it shows the
        // composite again.
        QTest::mousePress(box, Qt::RightButton, {}, inside);
        QVERIFY(frame.showingSource());
        QCOMPARE(box->grab().toImage().pixel(inside), base.pixel(10, 10));
        QTest::mouseRelease(box, Qt::RightButton, {}, inside);
        QVERIFY(!frame.showingSource());

        // The wheel zooms about the mouse: the image point under it stays put.
        const QPointF mouse(500, 260);
        // The image point under the mouse is (mouse − pan) / zoom. At zoom 1 with pan (419, 200)
        // that is (81, 60). After one notch to 1.1, the pan must become (500 − 89.1, 260 − 66) =
        // (410.9, 194) to keep that point under the mouse.
        const QPointF before = (mouse - frame.panOffset()) / frame.zoomFactor();
        Wheel(box, mouse, 120);
        QVERIFY(std::abs(frame.zoomFactor() - 1.1f) < 1e-5f);
        const QPointF after = (mouse - frame.panOffset()) / frame.zoomFactor();
        QVERIFY(std::abs(before.x() - after.x()) < 1e-3 && std::abs(before.y() - after.y()) < 1e-3);
        // Sixty notches outward would go far below 0.1; the zoom stops at 0.1.
        for (int n = 0; n < 60; ++n)
            Wheel(box, mouse, -120);
        QCOMPARE(frame.zoomFactor(), 0.1f);

        // Left drag pans.
        const QPointF start = frame.panOffset();
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(box, QPoint(130, 90));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(130, 90));
        // The pan moves by exactly the mouse's movement, here (+30, −10).
        QCOMPARE(frame.panOffset(), start + QPointF(30, -10));

        // Picking the second mode switches to Multiply and drops the cached composite, so the next
        // paint recomputes it.
        combo->setCurrentIndex(1);
        QCOMPARE(frame.blendMode(), QPainter::CompositionMode_Multiply);
        QVERIFY(!frame.hasCachedComposite());
    }

    void combinePanelAmountIsTakenASecondAfterTheSliderStops()
    {
        TFrame4 frame;
        frame.SetImages(Ramp(60, 40), Flat(60, 40, 0xFF00FF00));
        auto *slider = frame.findChild<QSlider *>(QStringLiteral("TrackBar1"));
        auto *timer = frame.findChild<QTimer *>(QStringLiteral("Timer1"));
        // Each slider move restarts Timer1. The label follows at once, but the blend amount
        // changes only after the timer fires, up to 3 s later here.
        slider->setValue(80);
        slider->setValue(90);
        QVERIFY(timer->isActive());
        QCOMPARE(frame.blendAmount(), 0.5f); // not yet
        QCOMPARE(frame.findChild<QLabel *>(QStringLiteral("Label4"))->text(), QStringLiteral("90%"));
        QTRY_COMPARE_WITH_TIMEOUT(frame.blendAmount(), 0.9f, 3000);
        QVERIFY(!timer->isActive());
    }

    void combinePanelEnterAppliesAndEscapeCancels()
    {
        QWidget host;
        host.resize(1300, 900);
        auto *frame = new TFrame4(&host);
        const QImage base = Ramp(60, 40), blend = Flat(60, 40, 0xFF00FF00);
        frame->SetImages(base, blend);
        QImage applied;
        int applies = 0, closes = 0;
        frame->OnApply = [&](const QImage &composite) { applied = composite; ++applies; };
        frame->OnClose = [&] { ++closes; };
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        frame->setFocus();

        // The amount the slider shows counts even before its timer ran.
        frame->findChild<QSlider *>(QStringLiteral("TrackBar1"))->setValue(20);
        // Return takes the amount the slider shows, 20 % here, even though Timer1 has not run yet.
        // OnApply is called through a queued call, so it has not run yet straight after the key.
        QTest::keyClick(frame, Qt::Key_Return);
        QCOMPARE(applies, 0); // queued
        QTRY_COMPARE(closes, 1);
        QCOMPARE(applies, 1);
        QCOMPARE(applied, ComposeCombinedImage(base, blend, QPainter::CompositionMode_SourceOver, 0.2f));

        // Escape closes through OnClose without calling OnApply again.
        QTest::keyClick(frame, Qt::Key_Escape);
        QTRY_COMPARE(closes, 2);
        QCOMPARE(applies, 1);
    }

    void galleryStripCollapsesExpandsAndListsNewestFirst()
    {
        QWidget window;
        window.resize(900, 600);
        auto *area = new QWidget(&window);
        area->setGeometry(0, 0, 900, 600);
        TGallery gallery;
        gallery.AddThumbnailToGallery(Flat(40, 30, 0xFFFF0000));
        auto *strip = new TGalleryStrip(gallery, area, &window);
        int doubleClicked = -1;
        strip->onThumbnailDoubleClicked = [&](int index) { doubleClicked = index; };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Collapsed, the strip is a 20-pixel bar along the bottom of the 900 × 600 area (y = 580)
        // and its thumbnails are hidden.
        auto *toggleLabel = strip->findChild<QLabel *>(QStringLiteral("HistoryToggleLabel"));
        QCOMPARE(strip->geometry(), QRect(0, 580, 900, 20));
        QCOMPARE(toggleLabel->text(), QStringLiteral("Show gallery  ▲"));
        QCOMPARE(strip->thumbnailCount(), 1);
        QVERIFY(!strip->thumbnail(0)->isVisible());

        strip->HistoryToggleClick();
        // Expanding makes it 110 tall (y = 600 − 110 = 490). The toggle ends 2 pixels from the
        // right edge.
        QCOMPARE(strip->geometry(), QRect(0, 490, 900, 110));
        QCOMPARE(toggleLabel->text(), QStringLiteral("Hide gallery  ▼"));
        QVERIFY(strip->thumbnail(0)->isVisible());
        QWidget *toggle = strip->findChild<QWidget *>(QStringLiteral("HistoryToggle"));
        QCOMPARE(toggle->geometry().right(), 900 - 2);

        gallery.AddThumbnailToGallery(Flat(40, 30, 0xFF00FF00));
        gallery.AddThumbnailToGallery(Flat(30, 60, 0xFF0000FF));
        QCOMPARE(strip->thumbnailCount(), 3);
        // The newest item comes first: thumbnail(0) is the blue one added last. Each tile takes
        // 106 pixels of the flow width, so three make 318.
        QVERIFY(strip->thumbnail(0)->x() < strip->thumbnail(1)->x());
        QVERIFY(strip->thumbnail(1)->x() < strip->thumbnail(2)->x());
        QCOMPARE(strip->findChild<QWidget *>(QStringLiteral("FlowLayoutGallery"))->width(), 3 * 106);
        const QImage tile = strip->thumbnail(0)->grab().toImage();
        QCOMPARE(tile.pixel(51, 51), 0xFF0000FFu);
        // The 30 × 60 item is narrower than its tile and centred, so a pixel near the tile's left
        // edge shows the tile's background colour.
        QCOMPARE(tile.pixel(10, 51), 0xFF111827u); // the narrow item is centred on the tile's colour

        QTest::mouseDClick(strip->thumbnail(1), Qt::LeftButton);
        QCOMPARE(doubleClicked, 1);

        // Resizing the area moves the strip with it: 500 − 110 = 390.
        area->resize(700, 500);
        QCOMPARE(strip->geometry(), QRect(0, 390, 700, 110));

        strip->HistoryToggleClick();
        QCOMPARE(strip->height(), 20);
        QVERIFY(!strip->thumbnail(0)->isVisible());

        // The mouse entering the collapsed strip where the thumbnails scroll expands it; over the toggle not.
        const QPointF overToggle = QPointF(toggle->geometry().center());
        QEnterEvent onToggle(overToggle, overToggle, strip->mapToGlobal(overToggle));
        QApplication::sendEvent(strip, &onToggle);
        QCOMPARE(strip->height(), 20);
        const QPointF overThumbnails(200, 10);
        QEnterEvent onThumbnails(overThumbnails, overThumbnails, strip->mapToGlobal(overThumbnails));
        QApplication::sendEvent(strip, &onThumbnails);
        QCOMPARE(strip->height(), 110);
    }

    void galleryAddButtonAndItsErrors()
    {
        QWidget window;
        window.resize(600, 400);
        TGallery gallery;
        auto *strip = new TGalleryStrip(gallery, &window, &window);
        QStringList messages;
        strip->showMessage = [&](const QString &text) { messages << text; };
        // A path that cannot be loaded adds nothing and reports one message starting with "Error
        // loading image: ".
        strip->chooseFile = [] { return QStringLiteral("/nonexistent/picture.png"); };
        strip->BtnAddToGalleryClick();
        QCOMPARE(gallery.count(), 0);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("Error loading image: ")));

        strip->chooseFile = [] { return QStringLiteral(DRAWVISTA_TEST_DATA_DIR "/orientation_1.jpg"); };
        strip->BtnAddToGalleryClick();
        QCOMPARE(gallery.count(), 1);
        QCOMPARE(strip->thumbnailCount(), 1);
        // An empty path from the chooser counts as cancelled and leaves the gallery as it was.
        strip->chooseFile = [] { return QString(); }; // cancelled
        strip->BtnAddToGalleryClick();
        QCOMPARE(gallery.count(), 1);
    }

    void galleryPopupFollowsTheMouse()
    {
        const QSize popup(440, 440), screen(1920, 1080);
        const struct {
            QRect thumbnail;
            QPoint mouse, expected;
        } cases[] = {
            {{QPoint(500, 900), QSize(102, 102)}, {550, 950}, {500 + 51 - 220, 900 - 440 - 10}}, // above, centred
            {{QPoint(1800, 900), QSize(102, 102)}, {1850, 950}, {1850 - 440 - 20, 900 - 440 - 10}}, // right edge
        };
        for (const auto &c : cases)
            QCOMPARE(TGalleryStrip::PopupPosition(c.thumbnail, popup, c.mouse, screen), c.expected);

        QWidget window;
        window.resize(900, 600);
        TGallery gallery;
        gallery.AddThumbnailToGallery(Flat(40, 30, 0xFFFF0000));
        auto *strip = new TGalleryStrip(gallery, &window, &window);
        strip->HistoryToggleClick();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Entering the thumbnail shows the popup for item 0, with that red image at its centre; a
        // Leave event hides it again.
        Enter(strip->thumbnail(0));
        QVERIFY(strip->popup()->isVisible());
        QCOMPARE(strip->popupImageIndex(), 0);
        QCOMPARE(strip->popup()->grab().toImage().pixel(220, 220), 0xFFFF0000u);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(strip->thumbnail(0), &leave);
        QVERIFY(!strip->popup()->isVisible());
    }

    void thumbnailDragDataNamesTheItem()
    {
        QMimeData thumbnail;
        // DraggedIndex reads the item number from the strip's own MIME type. File URLs and a null
        // pointer both give -1.
        thumbnail.setData(QLatin1String(TGalleryStrip::kMimeType), QByteArray("2"));
        QCOMPARE(TGalleryStrip::DraggedIndex(&thumbnail), 2);
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
        QCOMPARE(TGalleryStrip::DraggedIndex(&file), -1);
        QCOMPARE(TGalleryStrip::DraggedIndex(nullptr), -1);
    }
};

// Builds the application and runs each private slot in turn.
QTEST_MAIN(TestHistoryWidgets)
#include "tst_history_widgets.moc"
