// The texture selector in the real window, driven headless: thumbnails, remembered choices, Apply and Cancel,
// the live preview's gestures and the textures the "Add texture" switch lays over effect results.

#include "app/core/TextureOverlay.h"
#include "app/ui/FinishingToolsUi.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "app/ui/Widgets.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/ToolOverlay.h"
#include "tools/U_TextureSelector.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

namespace {

// Returns a w by h image in the app's pixel format, filled with one colour. The tests use it both
// as the picture and as a uniform texture.
QImage Flat(int w, int h, QRgb colour)
{
    QImage image(w, h, kPixelFormat);
    image.fill(colour);
    return image;
}

// A texture whose left half is 40 darker and right half 40 lighter than its mean grey (100).
QImage TwoToneTexture(int size)
{
    QImage t(size, size, kPixelFormat);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Columns below size / 2 are 60 and the rest are 140. For size 32 that gives 16
            // columns of each, so the mean is exactly 100.
            const int g = x < size / 2 ? 60 : 140;
            t.setPixel(x, y, qRgba(g, g, g, 255));
        }
    return t;
}

// Returns whatever textureSelector holds after the show request. The refusal tests expect null
// there.
TFrameTextureSelector *OpenSelector(TForm1 &form)
{
    form.ToolsUi->ShowTextureSelectorFrame();
    return form.ToolsUi->textureSelector();
}

// Clicks the first thumbnail whose name matches. With no match, it fails the current test.
void ClickThumbnail(TFrameTextureSelector *panel, const QString &name)
{
    for (int i = 0; i < panel->thumbnailCount(); ++i)
        if (panel->thumbnailName(i) == name) {
            QTest::mouseClick(panel->thumbnail(i), Qt::LeftButton);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no thumbnail named ") + name));
}

// Replaces the box's text as a user would, by focusing, selecting all and typing, so the value
// passes through the spin box's own parsing.
void SetBox(QDoubleSpinBox *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Waits up to five seconds for the history UI overlay to disappear, which is how closing the panel
// is observed. Returns false on timeout.
bool WaitClosed(TForm1 &form)
{
    return QTest::qWaitFor([&] { return !form.HistoryUi->overlayShowing(); }, 5000);
}

} // namespace

class TestTextureSelector : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Clears both shared atomics after every test, because a leftover Cancel flag or effect
        // number would stop runs or make openings refuse.
        Cancel.store(false);
        FCurrentEffectNumber.store(-1);
    }

    void refusesWithoutAPictureOrWhileAnEffectRuns()
    {
        auto form = MakeWindow();
        QVERIFY(form);
        QVERIFY(!OpenSelector(*form)); // no document
        QVERIFY(form->LoadLargeImage(TestPicture()));
        form->doc().waitUntilIdle(20000);
        // Any stored effect number marks an effect as running, so opening must refuse and no
        // overlay may appear.
        FCurrentEffectNumber = 402;
        QVERIFY(!OpenSelector(*form));
        QVERIFY(!form->HistoryUi->overlayShowing());
        FCurrentEffectNumber = -1;
        TFrameTextureSelector *panel = OpenSelector(*form);
        QVERIFY(panel);
        QVERIFY(form->HistoryUi->panelShowing());
        // A second "Add texture" while it is open changes nothing.
        form->ToolsUi->ShowTextureSelectorFrame();
        QCOMPARE(form->ToolsUi->textureSelector(), panel);
        // The six built-in textures, "Paper" chosen at first, the boxes at their start values.
        QCOMPARE(panel->thumbnailCount(), 6);
        QCOMPARE(panel->thumbnailName(panel->selectedIndex()), QStringLiteral("Paper"));
        QCOMPARE(panel->NumberBoxStrength->value(), 50.0);
        QCOMPARE(panel->NumberBoxScale->value(), 1.0);
        QTest::qWait(50);
        panel->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-texture-selector.png")));
        form->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-texture-selector-window.png")));
        // Escape in a number box closes the panel without applying.
        QTest::keyClick(panel->NumberBoxStrength, Qt::Key_Escape);
        QVERIFY(WaitClosed(*form));
    }

    void applyLaysTheChosenTextureOnceAsAHistoryStep()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString picture = dir.filePath(QStringLiteral("flat.png"));
        // The picture's colour of 100, 150, 200 lets each channel's shift be read by subtracting
        // its start value.
        QVERIFY(Flat(64, 48, qRgba(100, 150, 200, 255)).save(picture));
        const QString greyFile = dir.filePath(QStringLiteral("uniform grey.png"));
        QVERIFY(Flat(32, 32, qRgba(90, 90, 90, 255)).save(greyFile));
        const QString twoToneFile = dir.filePath(QStringLiteral("two tone.png"));
        QVERIFY(TwoToneTexture(32).save(twoToneFile));

        auto form = MakeWindow({picture});
        QVERIFY(form);
        Document &doc = form->doc();
        doc.waitUntilIdle(20000);
        const QImage before = doc.FSkImage;
        const int entries = doc.FHistory.Count();

        struct Case {
            const char *what;
            QString file, name;
            int strength;
        };
        // At strength 100, the uniform grey has no spread about its own mean, so it leaves the
        // picture unchanged. The two-tone texture sits 40 from its mean of 100 everywhere, so each
        // pixel moves by exactly 40.
        const Case cases[] = {{"uniform grey changes nothing", greyFile, QStringLiteral("uniform grey"), 100},
                              {"40 below the mean lifts by 40", twoToneFile, QStringLiteral("two tone"), 100}};
        int step = 0;
        for (const Case &c : cases) {
            TFrameTextureSelector *panel = OpenSelector(*form);
            QVERIFY2(panel, c.what);
            const int count = panel->thumbnailCount();
            // Loading a file adds one thumbnail, named after the file without its extension, and
            // selects it.
            QVERIFY(panel->LoadCustomTexture(c.file));
            QCOMPARE(panel->thumbnailCount(), count + 1);
            QCOMPARE(panel->thumbnailName(panel->selectedIndex()), c.name);
            SetBox(panel->NumberBoxStrength, QString::number(c.strength));
            QTest::mouseClick(panel->ApplyButton, Qt::LeftButton);
            QVERIFY(WaitClosed(*form));
            ++step;
            // Each apply adds exactly one history entry, so the loop ends two entries above the
            // start.
            QCOMPARE(doc.FHistory.Count(), entries + step);
            if (step == 1) {
                // Step 1 is the uniform grey, so the image must equal the untextured one exactly.
                QCOMPARE(doc.FSkImage, before);
                continue;
            }
            // Every pixel moved by exactly 40 on each channel, up where the texel is darker, down where lighter.
            int up = 0, down = 0;
            for (int y = 0; y < doc.FSkImage.height(); ++y)
                for (int x = 0; x < doc.FSkImage.width(); ++x) {
                    const QRgb p = doc.FSkImage.pixel(x, y);
                    // d is the red shift from 100. Green and blue must shift by the same d, so one
                    // channel decides the pixel's direction.
                    const int d = qRed(p) - 100;
                    QVERIFY2(d == 40 || d == -40, c.what);
                    QCOMPARE(qGreen(p) - 150, d);
                    QCOMPARE(qBlue(p) - 200, d);
                    (d > 0 ? up : down)++;
                }
            // Both directions occurring shows that both halves of the texture reached the 64 by 48
            // picture.
            QVERIFY(up > 0 && down > 0);
        }
        // The source is untouched; undo returns the untextured picture (as the history keeps it, nearly exact).
        QCOMPARE(doc.FSkSourceImage, before);
        // Two undos, one for each apply.
        form->Undo();
        form->Undo();
        const QRgb p = doc.FSkImage.pixel(10, 10);
        // A tolerance of 3 per channel allows for the history's stored copy not being exact.
        QVERIFY(std::abs(qRed(p) - 100) <= 3 && std::abs(qGreen(p) - 150) <= 3 && std::abs(qBlue(p) - 200) <= 3);
    }

    void cancelRemembersTheChoiceForTheSwitchAndTheNextOpening()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        Document &doc = form->doc();
        QVERIFY(doc.waitUntilIdle(20000));
        const QImage before = doc.FSkImage;
        const int entries = doc.FHistory.Count();

        TFrameTextureSelector *panel = OpenSelector(*form);
        QVERIFY(panel);
        // Fabric at 80 is chosen and then cancelled. The choice is still stored in the document,
        // for the Add texture switch and the next opening.
        ClickThumbnail(panel, QStringLiteral("fabric"));
        SetBox(panel->NumberBoxStrength, QStringLiteral("80"));
        // Keeps the fabric bitmap, so the expected textured result can be rebuilt later.
        const QImage fabric = panel->selectedBitmap();
        QTest::mouseClick(panel->CancelButton, Qt::LeftButton);
        QVERIFY(WaitClosed(*form));
        QCOMPARE(doc.FSkImage.cacheKey(), before.cacheKey());
        QCOMPARE(doc.FHistory.Count(), entries);
        QVERIFY(doc.StoredTextureSettingsValid);
        QCOMPARE(doc.StoredTextureName, QStringLiteral("fabric"));
        QCOMPARE(doc.StoredTextureStrength, 80.0f);

        // Reopening shows it; Escape closes without change.
        panel = OpenSelector(*form);
        QVERIFY(panel);
        QCOMPARE(panel->thumbnailName(panel->selectedIndex()), QStringLiteral("fabric"));
        QCOMPARE(panel->NumberBoxStrength->value(), 80.0);
        // Escape sent to the Apply button also closes the panel without applying.
        QTest::keyClick(panel->ApplyButton, Qt::Key_Escape);
        QVERIFY(WaitClosed(*form));
        QCOMPARE(doc.FHistory.Count(), entries);

        // The next effect result is the plain result with fabric at 80 laid over it (at some offset).
        form->UpdatePreviewTimer->stop();
        QVERIFY(form->AddTextureSwitch->isOn());
        // The same effect runs twice, first with AddTextureOn false for the plain result, then
        // with it true for the textured one.
        doc.AddTextureOn = false;
        form->SelectEffect(402);
        form->Button1Click();
        QVERIFY(doc.waitUntilIdle(20000));
        const QImage plain = doc.FSkImage;
        doc.AddTextureOn = true;
        form->Button1Click();
        QVERIFY(doc.waitUntilIdle(20000));
        const QImage textured = doc.FSkImage;
        QVERIFY(textured != plain);
        bool found = false;
        // The texture's offset is not known to the test, so each offset from 0 to 1023 is tried on
        // a copy of the plain result until one reproduces the textured result exactly.
        for (int offset = 0; offset < 1024 && !found; ++offset) {
            QImage candidate = plain;
            ApplyCustomTextureAt(candidate, fabric, 80, 1.0f, offset);
            found = candidate == textured;
        }
        QVERIFY2(found, "the result is the plain result under fabric at 80");
    }

    void loadErrorsAndThePreviewGestures()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        TFrameTextureSelector *panel = OpenSelector(*form);
        QVERIFY(panel);
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes text bytes under a .png name, so loading the file must fail.
        file.write("not a picture at all");
        file.close();
        const int count = panel->thumbnailCount();
        QVERIFY(!panel->LoadCustomTexture(broken));
        QCOMPARE(panel->thumbnailCount(), count);
        QVERIFY(!form->Messages.isEmpty());
        // The failure is reported through Messages with an Error: prefix, and the thumbnail count
        // stays the same.
        QVERIFY(form->Messages.last().startsWith(QStringLiteral("Error: ")));

        // Wheel: zoom about the box centre; with Ctrl the scale grows by a tenth as well.
        QWidget *box = panel->previewBox();
        box->repaint(); // the first draw centres the picture
        const QPointF centre(box->width() / 2.0, box->height() / 2.0);
        // The image point under the box centre is the widget position minus the pan, divided by
        // the zoom.
        const QPointF imageAtCentre = (centre - panel->panOffset()) / double(panel->previewZoom());
        // A one-notch wheel step of 120 units, upward, with Ctrl held.
        QWheelEvent wheel(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        // One notch multiplies a zoom of 1 by 1.1, and with Ctrl the scale box follows to 1.1.
        QCOMPARE(panel->previewZoom(), 1.1f);
        QCOMPARE(panel->NumberBoxScale->value(), 1.1);
        const QPointF stillAtCentre = (centre - panel->panOffset()) / double(panel->previewZoom());
        // Zooming about the centre changes the pan so that the same image point stays under the
        // centre, to within 1e-3.
        QVERIFY(std::abs(stillAtCentre.x() - imageAtCentre.x()) < 1e-3 && std::abs(stillAtCentre.y() - imageAtCentre.y()) < 1e-3);
        // Dragging pans by the pointer's travel.
        const QPointF pan = panel->panOffset();
        QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(box, QPoint(130, 90));
        QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(130, 90));
        // The drag from 100,100 to 130,90 moves the pan by 30,-10, unscaled by the zoom.
        QCOMPARE(panel->panOffset(), pan + QPointF(30, -10));
        // A scale typed as nonsense falls back to the box's value.
        panel->NumberBoxScale->findChild<QLineEdit *>()->setText(QStringLiteral("abc"));
        // scaleValue falls back to the box's stored value when the typed text does not parse.
        QCOMPARE(panel->scaleValue(), float(panel->NumberBoxScale->value()));
        // Enter applies: one history entry.
        const int entries = form->doc().FHistory.Count();
        // Return in the strength box applies the texture, so exactly one entry is added.
        QTest::keyClick(panel->NumberBoxStrength, Qt::Key_Return);
        QVERIFY(WaitClosed(*form));
        QCOMPARE(form->doc().FHistory.Count(), entries + 1);
    }
};

QTEST_MAIN(TestTextureSelector)
#include "tst_texture_selector.moc"
