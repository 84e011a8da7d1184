// The manual brush in the real window, driven headless: strokes on the panel's input surface, applying through
// the driver, cancelling, undo, and what the panel remembers.

#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "app/ui/Widgets.h"
#include "engine/EffectDriver.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/ToolOverlay.h"
#include "tools/U_ManualBrush.h"

#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// Left half flat orange (every pixel changes alike under an effect), right half a colour ramp.
QImage Fixture(int W, int H)
{
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            image.setPixel(x, y, x < W / 2 ? qRgb(220, 110, 40) : qRgb(x * 255 / W, 255 - y * 255 / H, 90));
    return image;
}

bool Changed(QRgb a, QRgb b)
{
    // A pixel counts as changed only when some channel moves by more than 2, so rounding from
    // blending or compression is ignored.
    return std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 || std::abs(qBlue(a) - qBlue(b)) > 2;
}

double MeanDifference(const QImage &a, const QImage &b)
{
    // Samples every second pixel; the divisor counts the samples, so 360 rows give 180. The loop
    // bounds come from a alone, so callers pass pictures of one size.
    double sum = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * ((a.height() + 1) / 2) * ((a.width() + 1) / 2));
}

void SendLeave(QWidget *widget)
{
    // The panel treats a leave event as the end of a stroke that is kept but not applied, as the
    // tests below check.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

} // namespace

class TestManualBrush : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_picture;
    // Built anew in init and destroyed in cleanup, so each test starts from a freshly loaded
    // fixture.
    std::unique_ptr<TForm1> m_form;

    TForm1 &form() { return *m_form; }
    Document &doc() { return m_form->doc(); }

    // The canvas point over an image point.
    QPoint Screen(QPointF image) const
    {
        // Image point times zoom plus pan. For example, zoom 1.5 and pan (100, 50) put image point
        // (40, 60) at canvas point (160, 140).
        return (image * double(m_form->FZoomFactor) + m_form->FPanOffset).toPoint();
    }

    // Returns null when the button is missing or disabled, or when clicking it made no panel.
    // Otherwise it sets all three sliders, so every test starts from known values.
    TFrameManualBrush *Open(int size, int softness, int opacity)
    {
        auto *button = form().findChild<QPushButton *>(QStringLiteral("ManualBrushButton"));
        if (!button || !button->isEnabled())
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        TFrameManualBrush *frame = form().FManualBrushFrame;
        if (!frame)
            return nullptr;
        frame->TrackBarSize->setValue(size);
        frame->TrackBarSoftness->setValue(softness);
        frame->TrackBarOpacity->setValue(opacity);
        return frame;
    }

    void Click(TFrameManualBrush *frame, QPointF image)
    {
        // pbCanvas is the input surface laid over the canvas. A click without a move paints one
        // tip-sized disc and starts applying it.
        QTest::mouseClick(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(image));
    }

    bool WaitApplied()
    {
        // Both the window and the panel are asked, and a closed panel counts as idle. The limit is
        // 30 s.
        return QTest::qWaitFor([&] {
            return !form().ManualBrushApplying() && (!form().FManualBrushFrame || !form().FManualBrushFrame->IsApplying());
        }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_picture = m_dir.filePath(QStringLiteral("fixture.png"));
        // The 480 × 360 fixture is written once and loaded from file by every test.
        QVERIFY(Fixture(480, 360).save(m_picture));
    }

    void init()
    {
        m_form = MakeWindow({}, QSize(1300, 900));
        QVERIFY(m_form);
        // Zoom and pan are set before any stroke, because Screen maps image points through them.
        QVERIFY(form().LoadLargeImage(m_picture));
        form().FullSizeAndCenter();
        form().SelectEffect(402); // Sepia: changes every pixel of the fixture
        // Texture is off, so the result depends on the effect alone; the data-driven test turns it
        // back on.
        doc().AddTextureOn = false;
        form().FManualBrushPanelPos = QPointF(1, 1); // keep the controls off the picture
        // Waits until no effect is running, so the first stroke does not meet a run that is still
        // going.
        QTRY_VERIFY(!Document::IsEffectRunning());
    }

    void cleanup()
    {
        // The window goes first, then the shared flags are reset for the next test.
        m_form.reset();
        Cancel.store(false);
        FCurrentEffectNumber.store(-1);
    }

    void buttonOpensThePanelOverTheCanvasAndTheWindowStaysUsable()
    {
        TFrameManualBrush *frame = Open(60, 50, 100);
        QVERIFY(frame);
        QVERIFY(doc().ManualBrushOpen);
        QWidget *container = form().HistoryUi->overlay()->layOverlayContainer();
        QVERIFY(container->isVisible());
        QVERIFY(!form().HistoryUi->panelShowing()); // not a blocking panel
        // The input surface sits exactly over the paint box: its top-left in the container equals
        // the paint box's origin mapped through global coordinates.
        QCOMPARE(frame->pbCanvas->geometry().topLeft(),
                 container->mapFromGlobal(form().SkPaintBox1->mapToGlobal(QPoint(0, 0))));
        // A tool bar button behind the overlay still works, and the panel follows the new view.
        const float zoom = form().FZoomFactor;
        // The button at index 12 zooms in, as the next check asserts, and the stroke mask has to
        // take the new zoom and pan.
        QTest::mouseClick(form().SpeedButtons[12], Qt::LeftButton);
        QVERIFY(form().FZoomFactor > zoom);
        QCOMPARE(frame->StrokeMask().zoom(), double(form().FZoomFactor));
        QCOMPARE(frame->StrokeMask().pan(), form().FPanOffset);
        // Escape closes it when idle.
        QTest::keyClick(frame->TrackBarSize, Qt::Key_Escape);
        // The close may come later, so it is polled; afterwards the document flag is off and the
        // container hidden.
        QTRY_VERIFY(!form().FManualBrushFrame);
        QVERIFY(!doc().ManualBrushOpen);
        QVERIFY(!container->isVisible());
    }

    void clickWithoutMovingChangesOneDiscOfTheTipsSize_data()
    {
        QTest::addColumn<bool>("texture");
        QTest::newRow("plain") << false;
        QTest::newRow("textured") << true;
    }

    void clickWithoutMovingChangesOneDiscOfTheTipsSize()
    {
        QFETCH(bool, texture);
        doc().AddTextureOn = texture;
        // The textured row needs a stored texture bitmap to blend with.
        QVERIFY(!texture || !doc().StoredTextureBitmap.isNull());
        const QImage before = doc().FSkImage;
        const int entries = doc().FHistory.Count();
        TFrameManualBrush *frame = Open(60, 0, 100);
        QVERIFY(frame);
        const QPointF centre(120, 150);
        // A size of 60 with softness 0 is a hard disc of radius 30 around (120, 150), wholly
        // inside the fixture.
        Click(frame, centre);
        // Applying starts as soon as the click ends, before any waiting.
        QVERIFY(frame->IsApplying());
        QVERIFY(WaitApplied());
        QCOMPARE(doc().FHistory.Count(), entries + 1);
        const QImage after = doc().FSkImage;
        QCOMPARE(after.size(), before.size());
        int changed = 0, far = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (Changed(after.pixel(x, y), before.pixel(x, y))) {
                    ++changed;
                    // Distances are measured from pixel centres. Nothing further than 32 (radius
                    // 30 plus 2 of slack) may change.
                    if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > 32)
                        ++far;
                }
        // Expected area π · 30² ≈ 2827 pixels, within 8 % (about 226).
        const double disc = M_PI * 30 * 30;
        QVERIFY2(std::abs(changed - disc) < disc * 0.08, qPrintable(QString::number(changed)));
        QCOMPARE(far, 0);
        // The panel starts again with an empty mask.
        QVERIFY(frame == form().FManualBrushFrame);
        QVERIFY(frame->GetMaskBounds().isEmpty());
    }

    void strokeOutsideTheImageClosesThePanelAndChangesNothing()
    {
        const QImage before = doc().FSkImage;
        const int entries = doc().FHistory.Count();
        TFrameManualBrush *frame = Open(40, 50, 100);
        QVERIFY(frame);
        // Left of the picture, further than the tip's half size.
        QVERIFY(form().FPanOffset.x() > 60);
        QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(-40, 50)));
        QTest::mouseMove(frame->pbCanvas, Screen(QPointF(-30, 200)));
        QTest::mouseRelease(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(-30, 200)));
        // A stroke that never reaches the picture closes the panel. It adds no history entry, and
        // the picture compares equal.
        QTRY_VERIFY(!form().FManualBrushFrame);
        QCOMPARE(doc().FHistory.Count(), entries);
        QCOMPARE(doc().FSkImage, before);
    }

    void softnessZeroIsHardAndHundredFadesFromTheCentre()
    {
        TFrameManualBrush *frame = Open(80, 0, 100);
        QVERIFY(frame);
        // Press then leave puts the disc into the mask without applying, so the mask can be read
        // pixel by pixel.
        auto strokeAndCommit = [&](QPointF at) {
            QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(at));
            SendLeave(frame->pbCanvas); // committed, not applied
            QVERIFY(!frame->IsApplying());
        };
        strokeAndCommit(QPointF(100, 100));
        const QImage &mask = frame->StrokeMask().mask();
        // Size 80 with softness 0 is radius 40. Along row 100 from the centre, the mask is 255 out
        // to 38 and 0 from 42; 39 to 41 are the edge and go unchecked.
        for (int d = 0; d <= 38; ++d)
            QCOMPARE(int(mask.constScanLine(100)[100 + d]), 255);
        for (int d = 42; d <= 50; ++d)
            QCOMPARE(int(mask.constScanLine(100)[100 + d]), 0);

        // The mask is cleared so the second disc is measured alone.
        frame->ResetMask();
        frame->TrackBarSoftness->setValue(100);
        strokeAndCommit(QPointF(300, 200));
        // The mask holds one byte per pixel, so the row is indexed by x from the centre (300,
        // 200).
        const uchar *row = frame->StrokeMask().mask().constScanLine(200) + 300;
        // At softness 100 the mask is near full at the centre, about half (128 ± 25) at 20, under
        // 30 at 38, and it falls at every 2-pixel step.
        QVERIFY(row[0] > 240);
        QVERIFY(std::abs(int(row[20]) - 128) < 25);
        QVERIFY(row[38] < 30);
        for (int d = 2; d < 40; d += 2)
            QVERIFY2(row[d] < row[d - 2], qPrintable(QString::number(d)));
    }

    void atZoomTwoAHundredPixelBrushPaintsAFiftyPixelDisc()
    {
        // Zoom is set to 2 and the view recentred and resized before the panel opens, so the panel
        // reads the new view.
        form().FZoomFactor = 2.0f;
        form().CenterImageInPaintBox();
        form().UpdatePaintBoxSize();
        TFrameManualBrush *frame = Open(100, 0, 100);
        QVERIFY(frame);
        QCOMPARE(frame->StrokeMask().zoom(), 2.0);
        const QPoint at = Screen(QPointF(240, 180));
        QTest::mouseMove(frame->pbCanvas, at);
        QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, at);
        SendLeave(frame->pbCanvas);
        // The size is in screen pixels: 100 at zoom 2 is 50 image pixels in the mask, within 2.
        const QRect bounds = frame->GetMaskBounds();
        QVERIFY2(std::abs(bounds.width() - 50) <= 2 && std::abs(bounds.height() - 50) <= 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
        // The outline on screen stays 100 pixels wide.
        frame->pbCanvasMouseEnter();
        frame->pbCanvasMouseMove(Qt::NoModifier, at);
        const QImage shown = frame->FLiveStrokeBox->grab().toImage();
        int left = -1, right = -1;
        for (int x = 0; x < shown.width(); ++x)
            if (const QRgb c = qUnpremultiply(shown.pixel(x, at.y())); qAlpha(c) > 100 && qRed(c) > 200) {
                if (left < 0)
                    left = x;
                right = x;
            }
        QVERIFY2(std::abs(right - left - 100) <= 3, qPrintable(QString::number(right - left)));
    }

    void fastDragLeavesNoGap()
    {
        TFrameManualBrush *frame = Open(30, 0, 100);
        QVERIFY(frame);
        QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(40, 60)));
        // A tip of 30 has radius 15. After one 400-pixel move, rows 60 and 50 of the live mask
        // must be full from x 40 to 440, so the segment is filled between events and not only
        // stamped at them.
        QTest::mouseMove(frame->pbCanvas, Screen(QPointF(440, 60))); // one move of 400 pixels
        QVERIFY(frame->IsDrawing());
        const QImage &live = frame->StrokeMask().live();
        for (int x = 40; x <= 440; ++x)
            QVERIFY2(live.constScanLine(60)[x] == 255 && live.constScanLine(50)[x] == 255, qPrintable(QString::number(x)));
        // The live stroke is shown in magenta over the canvas.
        const QImage shown = frame->FLiveStrokeBox->grab().toImage();
        // Sampled at the canvas point of the stroke's middle.
        const QRgb magenta = shown.pixel(Screen(QPointF(240, 60)));
        QVERIFY(qRed(magenta) > 150 && qGreen(magenta) < 30 && qBlue(magenta) > 150);
        QTest::mouseRelease(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(440, 60)));
        QVERIFY(WaitApplied());
        // Every tenth pixel of the row has changed against a freshly built fixture.
        for (int x = 40; x <= 440; x += 10)
            QVERIFY(Changed(doc().FSkImage.pixel(x, 60), Fixture(480, 360).pixel(x, 60)));
    }

    void opacityFiftyBlendsHalfTheEffectWhereTheMaskIsFull()
    {
        const QImage before = doc().FSkImage;
        TFrameManualBrush *frame = Open(40, 0, 100);
        QVERIFY(frame);
        // Full opacity at (80, 80) in the flat half gives the effect's complete colour there.
        Click(frame, QPointF(80, 80));
        QVERIFY(WaitApplied());
        frame->TrackBarOpacity->setValue(50);
        Click(frame, QPointF(80, 250)); // the same flat colour, a region of the same size
        QVERIFY(WaitApplied());
        // Both points lie in the flat left half, so the base colour is the same at each. The
        // half-opacity pixel should sit midway per channel within 2: a base red of 220 and a full
        // red of 180 would give 200.
        const QRgb base = before.pixel(80, 250), full = doc().FSkImage.pixel(80, 80), half = doc().FSkImage.pixel(80, 250);
        QVERIFY(Changed(full, base));
        QVERIFY(std::abs(qRed(half) - (qRed(base) + qRed(full)) / 2) <= 2);
        QVERIFY(std::abs(qGreen(half) - (qGreen(base) + qGreen(full)) / 2) <= 2);
        QVERIFY(std::abs(qBlue(half) - (qBlue(base) + qBlue(full)) / 2) <= 2);
    }

    void strokeAtTheBorderStaysInsideTheImage()
    {
        const QImage before = doc().FSkImage;
        const int entries = doc().FHistory.Count();
        // Radius 25 with softness 50.
        TFrameManualBrush *frame = Open(50, 50, 100);
        QVERIFY(frame);
        // The stroke starts left of the picture along row 5, then runs diagonally past the
        // bottom-right corner. Both corners change, the size is kept, and (100, 200), far from the
        // path, stays as it was.
        QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(-10, 5)));
        QTest::mouseMove(frame->pbCanvas, Screen(QPointF(200, 5)));
        QTest::mouseMove(frame->pbCanvas, Screen(QPointF(490, 365)));
        QTest::mouseRelease(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(490, 365)));
        QVERIFY(WaitApplied());
        QCOMPARE(doc().FHistory.Count(), entries + 1);
        QCOMPARE(doc().FSkImage.size(), before.size());
        QVERIFY(Changed(doc().FSkImage.pixel(0, 0), before.pixel(0, 0)));
        QVERIFY(Changed(doc().FSkImage.pixel(479, 359), before.pixel(479, 359)));
        QVERIFY(!Changed(doc().FSkImage.pixel(100, 200), before.pixel(100, 200)));
    }

    void leavingMidStrokeCommitsWithoutApplyingAndTheNextStrokeAppliesBoth()
    {
        const QImage before = doc().FSkImage;
        const int entries = doc().FHistory.Count();
        TFrameManualBrush *frame = Open(40, 0, 100);
        QVERIFY(frame);
        QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(60, 60)));
        QTest::mouseMove(frame->pbCanvas, Screen(QPointF(100, 60)));
        // Leaving mid-stroke ends the stroke: the mask keeps it, but nothing applies.
        SendLeave(frame->pbCanvas);
        QVERIFY(!frame->IsDrawing());
        QVERIFY(!frame->IsApplying());
        // The 50 ms wait shows no apply starts later either.
        QTest::qWait(50);
        QCOMPARE(doc().FHistory.Count(), entries);
        QCOMPARE(doc().FSkImage, before);
        QVERIFY(!frame->GetMaskBounds().isEmpty());
        // Letting the button go outside does not apply either.
        QTest::mouseRelease(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(100, 60)));
        QVERIFY(!frame->IsApplying());

        // This click applies the kept stroke and the new disc together, as one history entry
        // covering (80, 60) and (180, 250).
        Click(frame, QPointF(180, 250));
        QVERIFY(WaitApplied());
        QCOMPARE(doc().FHistory.Count(), entries + 1);
        QVERIFY(Changed(doc().FSkImage.pixel(80, 60), before.pixel(80, 60)));
        QVERIFY(Changed(doc().FSkImage.pixel(180, 250), before.pixel(180, 250)));
    }

    void closingOrEscapeDuringAnApplyLeavesTheHistoryUnchanged_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close") << false;
        QTest::newRow("escape") << true;
    }

    void closingOrEscapeDuringAnApplyLeavesTheHistoryUnchanged()
    {
        QFETCH(bool, escape);
        // Watercolor over a picture of 1.5 MP takes most of a second: the close or the Escape below comes while it
        // runs (over the small fixture it could end first on a quick machine, and then it rightly counts).
        const QString large = m_dir.filePath(QStringLiteral("large.png"));
        QVERIFY(Fixture(1440, 1080).save(large));
        QVERIFY(form().LoadLargeImage(large));
        form().FullSizeAndCenter();
        QTRY_VERIFY(!Document::IsEffectRunning());
        // Effect 300 is selected after loading the larger picture.
        form().SelectEffect(300);
        const QImage before = doc().FSkImage;
        const int entries = doc().FHistory.Count();
        TFrameManualBrush *frame = Open(300, 50, 100);
        QVERIFY(frame);
        QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(100, 100)));
        QTest::mouseMove(frame->pbCanvas, Screen(QPointF(380, 260)));
        QTest::mouseRelease(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(380, 260)));
        // Applying begins on release, so the Escape or click below arrives while it runs.
        QVERIFY(frame->IsApplying());
        if (escape) {
            // Escape during an apply cancels it but keeps the panel; clicking bnApply instead
            // closes the panel.
            QTest::keyClick(frame->TrackBarSize, Qt::Key_Escape);
            QVERIFY(form().FManualBrushFrame); // stays open while applying
        } else {
            QTest::mouseClick(frame->bnApply, Qt::LeftButton);
            QTRY_VERIFY(!form().FManualBrushFrame);
        }
        QVERIFY(WaitApplied());
        QVERIFY(doc().waitUntilIdle(30000));
        // Either way there is no new entry, the picture compares equal, and ManualBrushBaseImage
        // is released.
        QCOMPARE(doc().FHistory.Count(), entries);
        QCOMPARE(doc().FSkImage, before);
        QVERIFY(doc().ManualBrushBaseImage.isNull());
        if (escape) {
            // The panel takes strokes again.
            QVERIFY(form().FManualBrushFrame == frame);
            QVERIFY(!frame->IsApplying());
            // Switching to Sepia and clicking shows the same panel applies again, adding exactly
            // one entry.
            form().SelectEffect(402);
            Click(frame, QPointF(60, 60));
            QVERIFY(WaitApplied());
            QCOMPARE(doc().FHistory.Count(), entries + 1);
        }
    }

    void undoWithThePanelOpenResetsIt()
    {
        const QImage before = doc().FSkImage;
        TFrameManualBrush *frame = Open(40, 0, 100);
        QVERIFY(frame);
        Click(frame, QPointF(100, 100));
        QVERIFY(WaitApplied());
        QVERIFY(Changed(doc().FSkImage.pixel(100, 100), before.pixel(100, 100)));
        // A committed stroke not yet applied.
        QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(300, 200)));
        SendLeave(frame->pbCanvas);
        QVERIFY(!frame->GetMaskBounds().isEmpty());
        // The button at index 5 is undo, pressed while the panel is open.
        QTest::mouseClick(form().SpeedButtons[5], Qt::LeftButton);
        // Snapshots are kept as high-quality JPEG: back to the picture up to the codec's rounding.
        QVERIFY(MeanDifference(doc().FSkImage, before) < 2);
        QVERIFY(!Changed(doc().FSkImage.pixel(100, 100), before.pixel(100, 100)));
        // The panel survives the undo with an empty mask, not applying, and with its picture size
        // and pan matching the restored document.
        QVERIFY(form().FManualBrushFrame == frame);
        QVERIFY(frame->GetMaskBounds().isEmpty());
        QVERIFY(!frame->IsApplying());
        QCOMPARE(frame->ImageSize(), doc().FSkImage.size());
        QCOMPARE(frame->StrokeMask().pan(), form().FPanOffset);
    }

    void slidersAndPanelPositionAreRememberedBetweenOpenings()
    {
        TFrameManualBrush *frame = Open(80, 20, 70);
        QVERIFY(frame);
        const QPoint start = frame->LayoutControls->pos();
        // Dragging Rectangle1 by (100, 50) moves LayoutControls by the same amount.
        QTest::mousePress(frame->Rectangle1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseMove(frame->Rectangle1, QPoint(105, 55));
        QTest::mouseRelease(frame->Rectangle1, Qt::LeftButton, Qt::NoModifier, QPoint(105, 55));
        QCOMPARE(frame->LayoutControls->pos(), start + QPoint(100, 50));
        // With nothing in the mask, bnApply just closes the panel.
        QTest::mouseClick(frame->bnApply, Qt::LeftButton);
        QTRY_VERIFY(!form().FManualBrushFrame);

        auto *button = form().findChild<QPushButton *>(QStringLiteral("ManualBrushButton"));
        // Reopened with the button directly rather than Open, which would overwrite the slider
        // values under test.
        QTest::mouseClick(button, Qt::LeftButton);
        frame = form().FManualBrushFrame;
        QVERIFY(frame);
        QCOMPARE(frame->TrackBarSize->value(), 80);
        QCOMPARE(frame->TrackBarSoftness->value(), 20);
        QCOMPARE(frame->TrackBarOpacity->value(), 70);
        QCOMPARE(frame->BrushSize(), 80.0f);
        QCOMPARE(frame->LayoutControls->pos(), start + QPoint(100, 50));
    }

    // Pencil Sketch 1 painted over the left half of the default picture: the seam is a soft brush edge. With
    // DRAWVISTA_SHOTS set, the result is written there as a PNG to look at.
    void pencilSketchOverHalfThePictureHasASoftSeam()
    {
        form().DefaultImageButtonClick();
        // Effect 100 on the default picture.
        form().SelectEffect(100);
        const QImage before = doc().FSkImage;
        TFrameManualBrush *frame = Open(160, 60, 100);
        QVERIFY(frame);
        const double W = before.width(), H = before.height();
        const double z = form().FZoomFactor;
        // A tip of 160 has radius 80 screen pixels, so rows 60 apart overlap and cover the left
        // half without gaps.
        const double step = 60 / z; // rows 60 screen pixels apart
        // Rows run until one lies at or past the bottom edge. Each starts at x = -20, left of the
        // picture, and passes W/4 on the way to W/2.
        for (double y = 0; y < H + step; y += step) {
            QTest::mousePress(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(-20, y)));
            QTest::mouseMove(frame->pbCanvas, Screen(QPointF(W / 4, y)));
            QTest::mouseMove(frame->pbCanvas, Screen(QPointF(W / 2, y)));
            // Every row but the last ends with leave then release, so it is kept without applying.
            // The last row stays pressed, and its release below applies all rows at once.
            if (y + step < H + step) {
                SendLeave(frame->pbCanvas);
                QTest::mouseRelease(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(W / 2, y)));
            }
        }
        QTest::mouseRelease(frame->pbCanvas, Qt::LeftButton, Qt::NoModifier, Screen(QPointF(W / 2, H)));
        QVERIFY(WaitApplied());
        const QImage after = doc().FSkImage;
        if (const QByteArray dir = qgetenv("DRAWVISTA_SHOTS"); !dir.isEmpty())
            after.save(QString::fromLocal8Bit(dir) + QStringLiteral("/manual_brush_pencil_half.png"));
        // Mean change per column over the middle rows: full on the left, none on the right, and a ramp between
        // as wide as the tip's soft rim (a rectangle would step within a pixel or two).
        std::vector<double> change(size_t(after.width()), 0.0);
        // Change is summed per column over the middle half of the rows, taking every second row.
        for (int x = 0; x < after.width(); ++x) {
            for (int y = after.height() / 4; y < after.height() * 3 / 4; y += 2) {
                const QRgb p = after.pixel(x, y), q = before.pixel(x, y);
                change[size_t(x)] += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        }
        // Means over the first and last quarters of the columns; the painted side must exceed the
        // other by more than 20 times.
        double left = 0, right = 0;
        for (int x = 0; x < after.width() / 4; ++x)
            left += change[size_t(x)] / (after.width() / 4);
        for (int x = after.width() * 3 / 4; x < after.width(); ++x)
            right += change[size_t(x)] / (after.width() - after.width() * 3 / 4);
        QVERIFY(left > 20 * right);
        // Counts middle columns whose change lies between 20 % and 80 % of the left mean.
        int ramp = 0;
        for (int x = after.width() / 4; x < after.width() * 3 / 4; ++x)
            if (change[size_t(x)] > 0.2 * left && change[size_t(x)] < 0.8 * left)
                ++ramp;
        // Softness 60 % of an 80-pixel radius, in image pixels: at zoom 1 that is 48, so the ramp
        // needs more than 16 columns.
        const double rim = 0.6 * 80 / z; // softness × radius, in image pixels
        QVERIFY2(ramp > rim / 3, qPrintable(QStringLiteral("ramp %1, rim %2").arg(ramp).arg(rim)));
    }
};

QTEST_MAIN(TestManualBrush)
#include "tst_manual_brush.moc"
