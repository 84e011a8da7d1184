// Crop, resize and rotate in the real window, driven headless: the crop selection and its grips on the canvas,
// the resize dialog's boxes and keys, quarter turns; source and result change together, one history entry each.

#include "app/core/FinishingTools.h"
#include "app/ui/FinishingToolsUi.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "engine/SharedOps.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/CropTool.h"
#include "tools/GalleryStrip.h"
#include "tools/Resize.h"
#include "tools/ToolOverlay.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A picture whose every pixel tells where it came from.
QImage Coordinates(int w, int h)
{
    QImage image(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF, 255));
    return image;
}

std::unique_ptr<TForm1> WindowWith(const QImage &picture, QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    if (!picture.save(path))
        return nullptr;
    auto form = MakeWindow({path});
    if (form)
        form->doc().waitUntilIdle(20000);
    return form;
}

// Drags a grip widget by pressing at its centre and moving to a canvas point.
void DragTo(QWidget *widget, QPoint pressLocal, QWidget *canvas, QPointF canvasTarget)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pressLocal);
    const QPoint local = widget->mapFrom(canvas, canvasTarget.toPoint());
    QTest::mouseMove(widget, local);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, local);
}

} // namespace

class TestGeometryTools : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        Cancel.store(false);
        FCurrentEffectNumber.store(-1);
    }

    void cropRectangleArithmetic_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QPointF>("pan");
        QTest::addColumn<QRect>("expected");
        const QSize source(300, 200);
        Q_UNUSED(source);
        // left = trunc((x − pan x) / Z), right = left + trunc(w / Z), cut to the 300 × 200 source.
        QTest::newRow("zoom 2, panned") << QRectF(-15.5, 40, 101, 61) << 2.0f << QPointF(-37.5, 12) << QRect(11, 14, 50, 30);
        QTest::newRow("zoom 1, whole picture less a pixel") << QRectF(11, 21, 298, 198) << 1.0f << QPointF(10, 20) << QRect(1, 1, 298, 198);
        QTest::newRow("partly left of and above the picture") << QRectF(0, 0, 100, 100) << 0.5f << QPointF(20, 30) << QRect(0, 0, 160, 140);
        QTest::newRow("partly beyond the right and bottom") << QRectF(200, 150, 400, 400) << 1.0f << QPointF(0, 0) << QRect(200, 150, 100, 50);
        QTest::newRow("wholly outside") << QRectF(400, 0, 50, 50) << 1.0f << QPointF(0, 0) << QRect();
    }
    void cropRectangleArithmetic()
    {
        QFETCH(QRectF, selection);
        QFETCH(float, zoom);
        QFETCH(QPointF, pan);
        QFETCH(QRect, expected);
        QCOMPARE(CropRectangleInImage(selection, zoom, pan, QSize(300, 200)), expected);
    }

    void cropAtZoomTwoCropsSourceAndResultAlike()
    {
        QTemporaryDir dir;
        auto form = WindowWith(Coordinates(120, 80), dir);
        QVERIFY(form);
        Document &doc = form->doc();
        // A result that differs from the source, so that both are seen to be cropped.
        doc.FSkImage = Coordinates(120, 80).mirrored(true, false);
        const QImage source = doc.FSkSourceImage, result = doc.FSkImage;
        const int entries = doc.FHistory.Count();
        form->FZoomFactor = 2.0f;
        form->CenterImageInPaintBox();
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("CropRowLabel")), Qt::LeftButton);
        TCropTool *crop = form->ToolsUi->cropTool();
        QVERIFY(form->ToolsUi->cropOpen());
        QCOMPARE(form->FZoomFactor, 2.0f); // it fits: centred at its zoom, not fitted
        QVERIFY(!form->HistoryUi->strip()->isVisible());
        // The selection starts one screen pixel inside the picture.
        const QPointF pan = form->FPanOffset;
        QCOMPARE(crop->selection(), QRectF(std::nearbyint(pan.x() + 1), std::nearbyint(pan.y() + 1), 238, 158));
        QTest::qWait(30);
        form->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-crop.png")));

        crop->setSelection(QRectF(pan.x() + 21, pan.y() + 11, 101, 61));
        QTest::keyClick(form.get(), Qt::Key_Return);
        QVERIFY(!form->ToolsUi->cropOpen());
        const QRect expected(10, 5, 50, 30);
        QCOMPARE(doc.FSkSourceImage, source.copy(expected));
        QCOMPARE(doc.FSkImage, result.copy(expected));
        QCOMPARE(doc.FHistory.Count(), entries + 1);
        QVERIFY(form->HistoryUi->strip()->isVisible());
        // Centred at the same zoom.
        QCOMPARE(form->FZoomFactor, 2.0f);
        const QSizeF view(form->PresentedScrollBox1->viewport()->size());
        QCOMPARE(form->FPanOffset, QPointF((view.width() - 100) / 2, (view.height() - 60) / 2));
        form->Undo();
        QCOMPARE(doc.FSkImage.size(), QSize(120, 80));
    }

    void cropGripsStopAtTheMinimumAndCancelChangesNothing()
    {
        QTemporaryDir dir;
        auto form = WindowWith(Coordinates(400, 300), dir);
        QVERIFY(form);
        Document &doc = form->doc();
        const QImage before = doc.FSkImage;
        const int entries = doc.FHistory.Count();
        form->ToolsUi->Label5Click();
        TCropTool *crop = form->ToolsUi->cropTool();
        QWidget *canvas = form->SkPaintBox1;
        crop->setSelection(QRectF(100, 100, 200, 150));

        // An edge grip: the edge follows the pointer, but a width under 20 is not taken.
        QWidget *right = crop->RightPoint;
        DragTo(right, QPoint(3, 3), canvas, QPointF(250, 170));
        QCOMPARE(crop->selection(), QRectF(100, 100, 150, 150));
        DragTo(right, QPoint(3, 3), canvas, QPointF(110, 170));
        QCOMPARE(crop->selection().width(), 150.0);
        DragTo(crop->TopPoint, QPoint(3, 3), canvas, QPointF(160, 60));
        QCOMPARE(crop->selection(), QRectF(100, 60, 150, 190));
        // A corner: it follows the pointer and stops at 20 × 20.
        QWidget *frame = crop->Selection1;
        const QPoint bottomRight = frame->mapFrom(canvas, QPoint(250, 250));
        DragTo(frame, bottomRight, canvas, QPointF(50, 40));
        QCOMPARE(crop->selection(), QRectF(100, 60, 20, 20));
        DragTo(frame, frame->mapFrom(canvas, QPoint(120, 80)), canvas, QPointF(230, 190));
        QCOMPARE(crop->selection(), QRectF(100, 60, 130, 130));
        // A drag inside moves it whole.
        DragTo(frame, frame->mapFrom(canvas, QPoint(150, 120)), canvas, QPointF(170, 100));
        QCOMPARE(crop->selection(), QRectF(120, 40, 130, 130));
        // The veil covers the selection; the toolbar sits above it, centred.
        QCOMPARE(crop->Overlay->geometry(), QRect(120, 40, 130, 130));
        // Above would be at −2, too near the top: it goes inside, at 40 + 6 − |40 − 6|.
        QCOMPARE(crop->CropToolbar->pos(), QPoint(120 + 15, 12));

        // Cursors: diagonal at the corners, the move shape inside, the default outside.
        QCOMPARE(crop->CursorAt(QPointF(121, 41)), Qt::SizeFDiagCursor);
        QCOMPARE(crop->CursorAt(QPointF(245, 45)), Qt::SizeBDiagCursor);
        QCOMPARE(crop->CursorAt(QPointF(125, 168)), Qt::SizeBDiagCursor);
        QCOMPARE(crop->CursorAt(QPointF(250, 170)), Qt::SizeFDiagCursor);
        QCOMPARE(crop->CursorAt(QPointF(180, 100)), Qt::SizeAllCursor);
        QCOMPARE(crop->CursorAt(QPointF(10, 10)), Qt::ArrowCursor);

        // Escape cancels: nothing changes.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(!form->ToolsUi->cropOpen());
        QCOMPARE(doc.FSkImage.cacheKey(), before.cacheKey());
        QCOMPARE(doc.FHistory.Count(), entries);
        // The cancel icon and "Crop" again close it too; the confirm icon applies.
        form->ToolsUi->Label5Click();
        QTest::mouseClick(crop->Cancel1, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !form->ToolsUi->cropOpen(); }, 2000));
        form->ToolsUi->Label5Click();
        form->ToolsUi->Label5Click();
        QVERIFY(!form->ToolsUi->cropOpen());
        form->ToolsUi->Label5Click();
        QTest::mouseClick(crop->Check1, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !form->ToolsUi->cropOpen(); }, 2000));
        QCOMPARE(doc.FHistory.Count(), entries + 1);
        // While an effect runs, "Crop" does nothing.
        FCurrentEffectNumber = 402;
        form->ToolsUi->Label5Click();
        QVERIFY(!form->ToolsUi->cropOpen());
    }

    void resizeWithAndWithoutTheLock()
    {
        QTemporaryDir dir;
        auto form = WindowWith(Coordinates(300, 200), dir);
        QVERIFY(form);
        Document &doc = form->doc();
        const int entries = doc.FHistory.Count();

        // Lock on: 50 % of the width halves both sides.
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("ResizeRowLabel")), Qt::LeftButton);
        TFrame2 *dialog = form->ToolsUi->resizeFrame();
        QVERIFY(dialog);
        QVERIFY(form->HistoryUi->panelShowing());
        QCOMPARE(dialog->NumberBox1->value(), 300.0);
        QCOMPARE(dialog->NumberBox3->value(), 100.0);
        QTest::qWait(30);
        dialog->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-resize.png")));
        dialog->NumberBox3->setFocus();
        dialog->NumberBox3->selectAll();
        QTest::keyClicks(dialog->NumberBox3, QStringLiteral("50"));
        QCOMPARE(dialog->NumberBox1->value(), 150.0);
        QCOMPARE(dialog->NumberBox2->value(), 100.0);
        QCOMPARE(dialog->NumberBox4->value(), 50.0);
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !form->HistoryUi->overlayShowing(); }, 5000));
        QCOMPARE(doc.FSkSourceImage.size(), QSize(150, 100));
        QCOMPARE(doc.FSkImage.size(), QSize(150, 100));
        QCOMPARE(doc.FHistory.Count(), entries + 1);

        // Lock off: only the width changes. Opened with Ctrl+R; Enter confirms.
        QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
        dialog = form->ToolsUi->resizeFrame();
        QVERIFY(dialog);
        dialog->chkLockAspectRatio->setChecked(false);
        dialog->NumberBox3->setFocus();
        dialog->NumberBox3->selectAll();
        QTest::keyClicks(dialog->NumberBox3, QStringLiteral("200"));
        QCOMPARE(dialog->NumberBox1->value(), 300.0);
        QCOMPARE(dialog->NumberBox2->value(), 100.0);
        QCOMPARE(dialog->NumberBox4->value(), 100.0);
        QTest::keyClick(dialog->NumberBox3, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !form->HistoryUi->overlayShowing(); }, 5000));
        QCOMPARE(doc.FSkImage.size(), QSize(300, 100));
        QCOMPARE(doc.FSkSourceImage.size(), QSize(300, 100));
        QCOMPARE(doc.FHistory.Count(), entries + 2);

        // A size of 0 closes without change; so does Escape.
        form->ToolsUi->ShowResizeFrame();
        dialog = form->ToolsUi->resizeFrame();
        dialog->NumberBox1->setFocus();
        dialog->NumberBox1->selectAll();
        QTest::keyClicks(dialog->NumberBox1, QStringLiteral("0"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !form->HistoryUi->overlayShowing(); }, 5000));
        QCOMPARE(doc.FSkImage.size(), QSize(300, 100));
        form->ToolsUi->ShowResizeFrame();
        QTest::keyClick(form->ToolsUi->resizeFrame()->NumberBox2, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !form->HistoryUi->overlayShowing(); }, 5000));
        QCOMPARE(doc.FHistory.Count(), entries + 2);

        // Undo returns the earlier sizes; while an effect runs Ctrl+R does nothing.
        form->Undo();
        QCOMPARE(doc.FSkImage.size(), QSize(150, 100));
        form->Undo();
        QCOMPARE(doc.FSkImage.size(), QSize(300, 200));
        FCurrentEffectNumber = 402;
        QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!form->HistoryUi->overlayShowing());
    }

    void fourQuarterTurnsReturnTheOriginal()
    {
        QTemporaryDir dir;
        const QImage picture = Coordinates(90, 60);
        auto form = WindowWith(picture, dir);
        QVERIFY(form);
        Document &doc = form->doc();
        const int entries = doc.FHistory.Count();
        form->FZoomFactor = 1.5f;
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("RotateRightRowLabel")), Qt::LeftButton);
        QCOMPARE(doc.FSkImage.size(), QSize(60, 90));
        QCOMPARE(doc.FSkSourceImage.size(), QSize(60, 90));
        // Centred at the zoom it had.
        QCOMPARE(form->FZoomFactor, 1.5f);
        const QSizeF view(form->PresentedScrollBox1->viewport()->size());
        QCOMPARE(form->FPanOffset, QPointF((view.width() - 60 * 1.5) / 2, (view.height() - 90 * 1.5) / 2));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(form.get(), Qt::Key_R);
        QCOMPARE(doc.FSkImage, picture);
        QCOMPARE(doc.FSkSourceImage, picture);
        QCOMPARE(doc.FHistory.Count(), entries + 4);
        QTest::keyClick(form.get(), Qt::Key_L);
        QCOMPARE(doc.FSkImage, RotateImage90(picture, false));
    }
};

QTEST_MAIN(TestGeometryTools)
#include "tst_geometry_tools.moc"
