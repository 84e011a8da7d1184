// Undo and redo, the gallery and combining images in the real window, driven headless.

#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "tests/ui/WindowTestSupport.h"
#include "app/ui/Widgets.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "tools/GalleryStrip.h"
#include "tools/ToolOverlay.h"
#include "tools/U_CombineImages.h"

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// Applies Sepia to the whole picture and waits for the hand-back.
bool ApplySepia(TForm1 &form)
{
    // Effect 402 is chosen first because Button1Click runs whatever effect is selected. The bool
    // from waitUntilIdle, with a 20 s limit, is handed back so callers can QVERIFY it before they
    // read the document.
    form.SelectEffect(402);
    form.Button1Click();
    return form.doc().waitUntilIdle(20000);
}

// Imitates dragging gallery thumbnail number index onto the window. The payload is the index as
// decimal text under the strip's own MIME type. The target is the paint box when it is visible,
// otherwise the drop zone shown over an empty window, and both events aim at its centre.
void DropThumbnail(TForm1 &form, int index)
{
    QMimeData mime;
    mime.setData(QLatin1String(TGalleryStrip::kMimeType), QByteArray::number(index));
    QWidget *target = form.SkPaintBox1->isVisible() ? form.SkPaintBox1 : form.DropZoneRect;
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The drag-enter must be accepted, or the drop that follows would not be taken by the widget.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Mean absolute difference per channel of two pictures of one size.
double MeanDifference(const QImage &a, const QImage &b)
{
    // Pictures of different sizes get a huge value, so every "< 3" check fails instead of reading
    // pixels outside the smaller picture.
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    // Samples every third pixel both ways. The divisor counts the samples: for a width of 10, x
    // takes 0, 3, 6 and 9, and (10 + 2) / 3 = 4. Multiplying by three channels gives a mean per
    // channel on the 0–255 scale.
    for (int y = 0; y < a.height(); y += 3)
        for (int x = 0; x < a.width(); x += 3) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * ((a.height() + 2) / 3) * ((a.width() + 2) / 3));
}

} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT

private slots:
    // Clears the shared flags after every test, so a test that fails while it pretends an effect
    // is running cannot block the tests after it.
    void cleanup()
    {
        Cancel.store(false);
        FCurrentEffectNumber.store(-1);
    }

    void undoAndRedoFromButtonsAndKeys()
    {
        auto form = MakeWindow({TestPicture()}, QSize(1300, 900));
        QVERIFY(form);
        Document &doc = form->doc();
        const QImage opened = doc.FSkImage;
        QVERIFY(ApplySepia(*form));
        const QImage sepia = doc.FSkImage;
        // One history entry for the opened picture and one for the sepia result, each with its own
        // thumbnail in the strip.
        QCOMPARE(doc.FHistory.Count(), 2);
        QCOMPARE(form->HistoryUi->strip()->thumbnailCount(), 2);

        // The button at index 5 acts as undo. A mean below 3 allows for the snapshot's
        // compression, and above 10 shows the sepia is really gone.
        QTest::mouseClick(form->SpeedButtons[5], Qt::LeftButton);
        QVERIFY(MeanDifference(doc.FSkImage, opened) < 3); // a JPEG copy of the opened state
        QVERIFY(MeanDifference(doc.FSkImage, sepia) > 10);
        // Ctrl+Shift+Z redoes and Ctrl+Z undoes again, so the keyboard reaches the same history as
        // the buttons.
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(MeanDifference(doc.FSkImage, sepia) < 3);
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(MeanDifference(doc.FSkImage, opened) < 3);

        FCurrentEffectNumber = 402; // a full run is under way: nothing happens
        // cacheKey identifies the image's data, so an equal key shows the document's picture was
        // not replaced at all, which a pixel comparison could not prove.
        const qint64 shown = doc.FSkImage.cacheKey();
        QTest::mouseClick(form->SpeedButtons[6], Qt::LeftButton);
        QCOMPARE(doc.FSkImage.cacheKey(), shown);
        FCurrentEffectNumber = -1;
        // With the flag cleared, the button at index 6 redoes to the sepia state.
        QTest::mouseClick(form->SpeedButtons[6], Qt::LeftButton);
        QVERIFY(MeanDifference(doc.FSkImage, sepia) < 3);

        // Button2 writes the history's memory use into DebugLabel. The test only needs the
        // expected prefix and a figure other than zero.
        form->HistoryUi->Button2->click();
        QVERIFY(form->HistoryUi->DebugLabel->text().startsWith(QStringLiteral("History uses ")));
        QVERIFY(form->HistoryUi->DebugLabel->text() != QStringLiteral("History uses 0.00 MB"));
    }

    void galleryDoubleClickShowsAnEarlierResult()
    {
        auto form = MakeWindow({TestPicture()}, QSize(1300, 900));
        QVERIFY(form);
        Document &doc = form->doc();
        QVERIFY(ApplySepia(*form));
        TGalleryStrip *strip = form->HistoryUi->strip();
        // The strip is expanded first so its thumbnails can take the double-click.
        strip->HistoryToggleClick();
        QVERIFY(strip->isExpanded());
        // Double-clicking thumbnail 1 makes that gallery image the current picture (same cacheKey)
        // without adding a history entry, so the count stays at 2.
        QTest::mouseDClick(strip->thumbnail(1), Qt::LeftButton);
        QCOMPARE(doc.FSkImage.cacheKey(), doc.FGallery.item(1).cacheKey());
        QCOMPARE(doc.FHistory.Count(), 2);
        // A screenshot for inspection by hand; nothing checks it.
        form->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-gallery.png")));
    }

    void thumbnailDroppedOnADocumentCombinesAndUndoReturns()
    {
        auto form = MakeWindow({TestPicture()}, QSize(1300, 900));
        QVERIFY(form);
        Document &doc = form->doc();
        QVERIFY(ApplySepia(*form));
        const QImage before = doc.FSkImage;
        const QImage source = doc.FSkSourceImage;

        DropThumbnail(*form, 1); // the opened picture over the sepia result
        // Polled, since the overlay may appear only after the drop has been handled.
        QTRY_VERIFY(form->HistoryUi->overlayShowing());
        TFrame4 *panel = form->HistoryUi->combinePanel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        // The combine panel lives inside the overlay's container, not directly in the window.
        QCOMPARE(panel->parentWidget(), form->HistoryUi->overlay()->layOverlayContainer());
        const QWidget *box = panel->findChild<QWidget *>(QStringLiteral("SkPaintBox1"));
        // The pan offset centres the base picture in the panel's own paint box. For example, a
        // 1000-wide box and an 800-wide picture give x = 100.
        QCOMPARE(panel->panOffset(), QPointF((box->width() - before.width()) / 2.0, (box->height() - before.height()) / 2.0));

        // While the panel is open the window's commands wait: undo, Ctrl+Z, rotating with L.
        QTest::mouseClick(form->SpeedButtons[5], Qt::LeftButton);
        // Keys go to whichever widget has focus, falling back to the panel, as a user's key
        // presses would.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel, Qt::Key_L);
        // Both the working and the source picture are untouched, so the button, Ctrl+Z and L were
        // all ignored.
        QCOMPARE(doc.FSkImage.cacheKey(), before.cacheKey());
        QCOMPARE(doc.FSkSourceImage.cacheKey(), source.cacheKey());
        form->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-combine.png")));

        // The composite is taken before accepting, so the document can be compared with exactly
        // what the panel showed.
        const QImage composite = panel->compositeImage();
        panel->Button1Click();
        QTRY_VERIFY(!form->HistoryUi->overlayShowing());
        // Accepting replaces only the working picture: the source keeps its data, and one history
        // entry and one gallery item are added.
        QCOMPARE(doc.FSkImage, composite);
        QCOMPARE(doc.FSkSourceImage.cacheKey(), source.cacheKey());
        QCOMPARE(doc.FHistory.Count(), 3);
        QCOMPARE(doc.FGallery.count(), 3);

        // Undo after combining goes back to the sepia result, again within the compression
        // tolerance.
        QTest::mouseClick(form->SpeedButtons[5], Qt::LeftButton);
        QVERIFY(MeanDifference(doc.FSkImage, before) < 3);
    }

    void cancelLeavesDocumentAndHistoryAlone()
    {
        auto form = MakeWindow({TestPicture()}, QSize(1300, 900));
        QVERIFY(form);
        Document &doc = form->doc();
        const QImage before = doc.FSkImage;
        FCurrentEffectNumber = 402; // not over a full run
        // With an effect marked as running, ShowCombineImagesFrame opens nothing.
        form->HistoryUi->ShowCombineImagesFrame(before);
        QVERIFY(!form->HistoryUi->overlayShowing());
        FCurrentEffectNumber = -1;
        form->HistoryUi->ShowCombineImagesFrame(before);
        QVERIFY(form->HistoryUi->overlayShowing());
        form->HistoryUi->ShowCombineImagesFrame(before); // already open: nothing
        // A single TFrame4 in the container shows the repeated call built no second panel.
        QCOMPARE(form->HistoryUi->overlay()->layOverlayContainer()->findChildren<TFrame4 *>().size(), 1);
        // QPointer clears itself when the panel is deleted. The final isNull check therefore shows
        // Button2Click destroyed the panel rather than only hiding it.
        QPointer<TFrame4> panel = form->HistoryUi->combinePanel();
        panel->Button2Click();
        QTRY_VERIFY(!form->HistoryUi->overlayShowing());
        QCOMPARE(doc.FSkImage.cacheKey(), before.cacheKey());
        // Cancelling keeps the single entry for the opened picture.
        QCOMPARE(doc.FHistory.Count(), 1);
        QTRY_VERIFY(panel.isNull());
    }

    void thumbnailDroppedOnAnEmptyCanvasOpens()
    {
        auto form = MakeWindow({}, QSize(1300, 900));
        QVERIFY(form);
        Document &doc = form->doc();
        QVERIFY(doc.FSkImage.isNull());
        // With no base picture, combining is refused and the first recorded message says so.
        form->HistoryUi->ShowCombineImagesFrame(QImage(10, 10, kPixelFormat));
        QCOMPARE(form->Messages.value(0), QStringLiteral("No base image loaded."));

        QImage added(64, 48, kPixelFormat);
        added.fill(0xFF3366AAu);
        // The thumbnail is added straight to the gallery, so index 0 exists although no document
        // is open.
        doc.FGallery.AddThumbnailToGallery(added);
        // A drop on the empty canvas opens the thumbnail as the document. The same data becomes
        // both working and source picture, with one history entry, no drop zone and no overlay.
        DropThumbnail(*form, 0);
        QTRY_VERIFY(!doc.FSkImage.isNull());
        QCOMPARE(doc.FSkImage.cacheKey(), added.cacheKey());
        QCOMPARE(doc.FSkSourceImage.cacheKey(), added.cacheKey());
        QCOMPARE(doc.FHistory.Count(), 1);
        QVERIFY(!form->DropZoneRect->isVisible());
        QVERIFY(!form->HistoryUi->overlayShowing());
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
