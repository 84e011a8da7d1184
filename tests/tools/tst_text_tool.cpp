// The text tool in the real window, driven headless: the font list's names, the live box's corner resizing
// and dragging at a zoom, and the committed text's place and shadow in the picture.

#include "app/core/TextRendering.h"
#include "app/ui/FinishingToolsUi.h"
#include "app/ui/HistoryUi.h"
#include "app/ui/Unit1.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/U_TextTool.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Saves a single-colour w by h picture as flat.png in dir and opens a window on it; dir must
// outlive the window. Returns null if either the save or the window fails. Otherwise it waits up
// to 20 seconds for the document to go idle, so later checks see the loaded image rather than a
// load still in progress.
std::unique_ptr<TForm1> WindowWithFlat(int w, int h, QRgb colour, QTemporaryDir &dir)
{
    QImage flat(w, h, kPixelFormat);
    flat.fill(colour);
    const QString path = dir.filePath(QStringLiteral("flat.png"));
    if (!flat.save(path))
        return nullptr;
    auto form = MakeWindow({path});
    if (form)
        form->doc().waitUntilIdle(20000);
    return form;
}

// Clicks the row label found by its object name, then types text into the tool's edit box. Returns
// null when the click did not show the tool window, so callers can QVERIFY the pointer to catch a
// refused opening.
TTextTool *OpenWithText(TForm1 &form, const QString &text)
{
    QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("AddTextRowLabel")), Qt::LeftButton);
    TTextTool *tool = form.ToolsUi->textTool();
    if (!tool->windowVisible())
        return nullptr;
    QTest::keyClicks(tool->TextToolEdit, text);
    return tool;
}

// The bounding box of the pixels that pass.
template <typename Test>
QRect InkBox(const QImage &image, Test test)
{
    // Starts from an empty rectangle and unites the 1 by 1 square of each matching pixel. An image
    // with no match yields an empty QRect, which callers compare against QRect(). Every pixel is
    // visited, so the cost grows with the image area.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace

class TestTextTool : public QObject {
    Q_OBJECT

private slots:
    // Clears both shared atomics after every test, because a Cancel flag or effect number left set
    // would make later openings refuse or runs stop.
    void cleanup()
    {
        Cancel.store(false);
        FCurrentEffectNumber.store(-1);
    }

    // Each row pairs a raw family name with the name the list should show. Trailing weight and
    // width words are cut in either order, surrounding spaces are trimmed, and lower-case style
    // words are cut as well. A style word at the start of a name, as in Black Chancery, stays.
    void familyNamesAreCleanedUp_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("listed");
        QTest::newRow("bold, then narrow") << "Arial Narrow Bold" << "Arial";
        QTest::newRow("variable family") << "Segoe UI Variable Display Semibold" << "Segoe UI Variable";
        QTest::newRow("weight, then width") << "Bahnschrift SemiBold Condensed" << "Bahnschrift";
        QTest::newRow("case and spaces") << "  Noto Sans extrabold  " << "Noto Sans";
        QTest::newRow("nothing to cut") << "DejaVu Sans" << "DejaVu Sans";
        QTest::newRow("a word inside the name stays") << "Black Chancery" << "Black Chancery";
    }
    void familyNamesAreCleanedUp()
    {
        QFETCH(QString, family);
        QFETCH(QString, listed);
        QCOMPARE(NormalizeFontFamilyName(family), listed);
    }

    void fontListIsDistinctSortedAndSkipsVerticalVariants()
    {
        // Of these five raw names, Zeta Bold and Zeta collapse into one Zeta and Arial Black
        // collapses into Arial. The @ name, a vertical variant, is dropped, and the result comes
        // back sorted.
        const QStringList list = FontListFamilies({QStringLiteral("Zeta Bold"), QStringLiteral("@MS Gothic"), QStringLiteral("Arial"),
                                                    QStringLiteral("Arial Black"), QStringLiteral("Zeta")});
        QCOMPARE(list, QStringList({QStringLiteral("Arial"), QStringLiteral("Zeta")}));
        // The system's own list: cleaned names, once each; "Arial" answers with a real family.
        QTemporaryDir dir;
        auto form = WindowWithFlat(200, 150, 0xFF808080, dir);
        QVERIFY(form);
        // Label9Click opens the text tool directly, which fills FontListBox from the system's
        // fonts.
        form->ToolsUi->Label9Click();
        QListWidget *fonts = form->ToolsUi->textTool()->FontListBox;
        QVERIFY(fonts->count() > 0);
        QStringList shown;
        for (int i = 0; i < fonts->count(); ++i)
            shown << fonts->item(i)->text();
        // removeDuplicates returns how many names it removed, so 0 means every listed name appears
        // once.
        QCOMPARE(shown.removeDuplicates(), 0);
        QCOMPARE(form->ToolsUi->textTool()->FTextFontName, QStringLiteral("Arial"));
        // QFontInfo reports the family that was actually resolved, so a non-empty result shows
        // that TextToolFont yields a usable font for Arial.
        QVERIFY(!QFontInfo(TextToolFont(QStringLiteral("Arial"), {}, 20)).family().isEmpty());
    }

    void cornerResizeAtZoomTwoKeepsTheOppositeCorner()
    {
        QTemporaryDir dir;
        auto form = WindowWithFlat(300, 200, 0xFF336699, dir);
        QVERIFY(form);
        // After setting zoom 2, the picture must be recentred and the paint box resized, so that
        // overlayBox, which is in widget pixels, matches the drawn image.
        form->FZoomFactor = 2.0f;
        form->CenterImageInPaintBox();
        form->UpdatePaintBoxSize();
        TTextTool *tool = OpenWithText(*form, QStringLiteral("Hello"));
        QVERIFY(tool);
        QVERIFY(tool->active());
        // The tool opens at 24 points, and the resize arithmetic below starts from that size.
        QCOMPARE(tool->FTextFontSize, 24.0);
        QWidget *canvas = form->SkPaintBox1;
        // A short wait lets the overlay paint before the screenshot is taken.
        QTest::qWait(30);
        form->grab().save(QDir::temp().filePath(QStringLiteral("drawvista-text-tool.png")));

        // Bottom-right handle, 100 right and 100 down: 24 + 100 × 0.3 / 2 = 39; the top-left corner stays.
        auto topLeft = [&] {
            // FTextPos is the baseline origin in image pixels, and m.top is the ink's top measured
            // from it. The corner therefore moves whenever the size changes unless FTextPos is
            // adjusted.
            const TextMeasure m = MeasureToolText(TextToolFont(tool->FTextFontName, tool->FTextFontStyle, tool->FTextFontSize), tool->FTextString);
            return QPointF(tool->FTextPos.x(), tool->FTextPos.y() + m.top);
        };
        const QPointF cornerBefore = topLeft();
        QRectF box = tool->overlayBox();
        // Presses 2 pixels inside the bottom-right corner, so the press lands on the handle rather
        // than just outside the box.
        QPoint press = box.bottomRight().toPoint() - QPoint(2, 2);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(canvas, press + QPoint(100, 100));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, press + QPoint(100, 100));
        QCOMPARE(tool->FTextFontSize, 39.0);
        QVERIFY(std::abs(topLeft().x() - cornerBefore.x()) < 1e-9 && std::abs(topLeft().y() - cornerBefore.y()) < 1e-9);
        // The size box shows the dragged size, so the drag and the spin box stay in step.
        QCOMPARE(tool->NumberBox1->value(), 39.0);

        // Top-left handle, 4000 up and left: the size stops at 500 and the bottom-right corner stays.
        const TextMeasure before = MeasureToolText(TextToolFont(tool->FTextFontName, tool->FTextFontStyle, 39), tool->FTextString);
        // Records the bottom-right corner at size 39 before the drag: width to the right of the
        // origin, and bottom measured from the baseline.
        const QPointF bottomRight(tool->FTextPos.x() + before.width, tool->FTextPos.y() + before.bottom);
        box = tool->overlayBox();
        press = box.topLeft().toPoint() + QPoint(2, 2);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(canvas, press - QPoint(4000, 4000));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, press - QPoint(4000, 4000));
        QCOMPARE(tool->FTextFontSize, 500.0);
        const TextMeasure after = MeasureToolText(TextToolFont(tool->FTextFontName, tool->FTextFontStyle, 500), tool->FTextString);
        // After the size is clamped at 500, FTextPos must have moved so that the new width and
        // bottom still end on the recorded corner, to within 1e-9.
        QVERIFY(std::abs(tool->FTextPos.x() + after.width - bottomRight.x()) < 1e-9);
        QVERIFY(std::abs(tool->FTextPos.y() + after.bottom - bottomRight.y()) < 1e-9);

        // Typed size back to 30; dragging inside the box moves the text by the pointer's travel ÷ zoom.
        tool->NumberBox1->setValue(30);
        // Setting the spin box writes straight back to FTextFontSize.
        QCOMPARE(tool->FTextFontSize, 30.0);
        box = tool->overlayBox();
        const QPointF pos = tool->FTextPos;
        press = box.center().toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(canvas, press + QPoint(40, 20));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 20));
        // At zoom 2, the pointer's travel of 40 by 20 widget pixels becomes 20 by 10 image pixels.
        QCOMPARE(tool->FTextPos, pos + QPointF(20, 10));
        QVERIFY(!form->FIsPanning); // the canvas did not pan meanwhile
    }

    void committedTextLandsAtItsPlaceWithItsShadow()
    {
        QTemporaryDir dir;
        auto form = WindowWithFlat(420, 260, 0xFFFFFFFF, dir);
        QVERIFY(form);
        Document &doc = form->doc();
        // Remembers the history length, so the commit can be shown to add exactly one entry.
        const int entries = doc.FHistory.Count();
        TTextTool *tool = OpenWithText(*form, QStringLiteral("HI"));
        QVERIFY(tool);
        // Typing letters that are also window commands ("r" rotates, "s" splits) only writes them.
        QTest::keyClicks(tool->TextToolEdit, QStringLiteral("rs"));
        QCOMPARE(tool->FTextString, QStringLiteral("HIrs"));
        // The unchanged 420 by 260 size confirms that neither typed letter reached the window as a
        // command.
        QCOMPARE(doc.FSkImage.size(), QSize(420, 260));
        // Two backspaces remove the typed rs, leaving HI for the measurement below.
        QTest::keyClick(tool->TextToolEdit, Qt::Key_Backspace);
        QTest::keyClick(tool->TextToolEdit, Qt::Key_Backspace);
        QTest::mouseClick(tool->Bold, Qt::LeftButton);
        QCOMPARE(tool->FTextFontStyle, TextFontStyle::From(true, false));
        // Sets pure red, so the ink test below can tell the text from the grey shadow and the
        // white background.
        tool->ColorPanel1Change(0xFFFF0000);
        tool->NumberBox1->setValue(90);
        // Places the baseline origin in image pixels. The ink checks below add the font's measures
        // to this point.
        tool->FTextPos = QPointF(60.0, 170.0);
        // Return commits: the tool closes and the text is drawn into the picture as one history
        // entry.
        QTest::keyClick(tool->TextToolEdit, Qt::Key_Return);
        QVERIFY(!tool->active());
        QVERIFY(!tool->windowVisible());
        QCOMPARE(doc.FHistory.Count(), entries + 1);

        const QImage &out = doc.FSkImage;
        // Text ink is strong red with weak green and blue.
        const QRect text = InkBox(out, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90; });
        // Shadow ink is a grey whose channels differ by under 12 and whose red is under 150. That
        // excludes white background and bright red text, though edge pixels may blur the two.
        const QRect shadow = InkBox(out, [](QRgb p) {
            return qRed(p) < 150 && std::abs(qRed(p) - qGreen(p)) < 12 && std::abs(qGreen(p) - qBlue(p)) < 12;
        });
        QVERIFY(!text.isEmpty() && !shadow.isEmpty());
        const TextMeasure m = MeasureToolText(TextToolFont(QStringLiteral("Arial"), TextFontStyle::From(true, false), 90), QStringLiteral("HI"));
        // The ink starts where the font says it does from the baseline origin FTextPos.
        QVERIFY2(std::abs(text.left() - (60.0 + m.left)) <= 1.5, qPrintable(QString::number(text.left())));
        // QRect::bottom is one less than top plus height, so adding 1 gives the edge that compares
        // with the measured bottom. The tolerance of 1.5 absorbs antialiasing.
        QVERIFY2(std::abs(text.bottom() + 1 - (170.0 + m.bottom)) <= 1.5, qPrintable(QString::number(text.bottom())));
        QVERIFY2(std::abs(text.top() - (170.0 + m.top)) <= 1.5, qPrintable(QString::number(text.top())));
        // The shadow reaches 5 further right and down, at image scale.
        QVERIFY2(std::abs(shadow.right() - text.right() - 5) <= 2, qPrintable(QString::number(shadow.right() - text.right())));
        QVERIFY2(std::abs(shadow.bottom() - text.bottom() - 5) <= 2, qPrintable(QString::number(shadow.bottom() - text.bottom())));
        // Undo takes it away.
        form->Undo();
        // After the undo, no pixel differs from white, so InkBox returns the empty rectangle.
        QCOMPARE(InkBox(doc.FSkImage, [](QRgb p) { return p != 0xFFFFFFFF; }), QRect());
    }

    void cancelAndRefusals()
    {
        QTemporaryDir dir;
        // A window with no picture: asking for the text tool must leave its window hidden.
        auto form = MakeWindow();
        QVERIFY(form);
        form->ToolsUi->Label9Click();
        QVERIFY(!form->ToolsUi->textWindowVisible()); // no document
        // Assigning to form destroys the empty window and keeps the flat one.
        form = WindowWithFlat(200, 150, 0xFF808080, dir);
        QVERIFY(form);
        // A stored effect number makes the engine busy, so the tool must refuse again. The number
        // is reset before the remaining checks.
        FCurrentEffectNumber = 402;
        form->ToolsUi->Label9Click();
        QVERIFY(!form->ToolsUi->textWindowVisible());
        FCurrentEffectNumber = -1;
        Document &doc = form->doc();
        const QImage before = doc.FSkImage;
        const int entries = doc.FHistory.Count();
        TTextTool *tool = OpenWithText(*form, QStringLiteral("gone"));
        QVERIFY(tool);
        // Escape cancels both the editing state and the window.
        QTest::keyClick(tool->TextToolEdit, Qt::Key_Escape);
        QVERIFY(!tool->active() && !tool->windowVisible());
        // "Add text" again reopens with the text; a second click cancels; so does the cancel button.
        form->ToolsUi->Label9Click();
        QVERIFY(tool->windowVisible() && tool->active());
        form->ToolsUi->Label9Click();
        QVERIFY(!tool->windowVisible() && !tool->active());
        form->ToolsUi->Label9Click();
        QTest::mouseClick(tool->CancelTextButton, Qt::LeftButton);
        QVERIFY(!tool->windowVisible());
        // Equal cache keys show the picture's data was never replaced, not merely that it looks
        // the same, across all three cancels.
        QCOMPARE(doc.FSkImage.cacheKey(), before.cacheKey());
        QCOMPARE(doc.FHistory.Count(), entries);
        // "Apply text" commits.
        form->ToolsUi->Label9Click();
        // Apply commits the text kept since the first typing, adding exactly one entry.
        QTest::mouseClick(tool->ApplyTextButton, Qt::LeftButton);
        QCOMPARE(doc.FHistory.Count(), entries + 1);
        QVERIFY(doc.FSkImage != before);
    }
};

QTEST_MAIN(TestTextTool)
#include "tst_text_tool.moc"
