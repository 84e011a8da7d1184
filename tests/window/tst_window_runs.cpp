// Where previews meet a full run in the real window: a superseded preview, or a slider moved after Escape,
// must leave the full run's claim and its cancel request alone. The runs are held open by gated bodies, so
// every state is reached on purpose, never by timing.

#include "app/ui/Unit1.h"
#include "effects/EffectRegistry.h"
#include "engine/EffectCatalog.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "tests/ui/WindowTestSupport.h"

#include <QFrame>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kFullRunColour = 0xFFFF0000;
constexpr int kGatedEffect = 402;

std::atomic<bool> g_releaseFullRun{false};
std::atomic<bool> g_fullRunStarted{false};
std::atomic<bool> g_previewRan{false};
std::atomic<bool> g_holdPreviews{false};

// Full run: waits until released (or until a preview has run, then until cancelled), giving up after 10 s so
// that a lost cancel request shows as a finished run instead of a hung test. Preview: held until superseded
// while g_holdPreviews is set.
void GatedBody(const QImage &, Surface &Dest, int, int, int, int, int, bool Preview)
{
    if (Preview) {
        g_previewRan = true;
        while (g_holdPreviews.load()) {
            CheckCancellation();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Dest.clear(0xFF00FF00);
        return;
    }
    g_fullRunStarted = true;
    for (int waited = 0; waited < 10000 && !g_releaseFullRun.load(); ++waited) {
        if (g_previewRan.load())
            CheckCancellation();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Dest.clear(kFullRunColour);
}

// The real catalogue with Sepia's body replaced by the gated one.
class GatedCatalogue {
public:
    GatedCatalogue()
    {
        for (const EffectDefinition *effect : RegisteredEffects()) {
            m_copies.push_back(*effect);
            if (effect->number == kGatedEffect)
                m_copies.back().body = &GatedBody;
        }
        for (const EffectDefinition &copy : m_copies)
            m_pointers.push_back(&copy);
        RegisterEffects(m_pointers);
    }
    ~GatedCatalogue() { InstallEffects(); }

private:
    std::vector<EffectDefinition> m_copies;
    std::vector<const EffectDefinition *> m_pointers;
};

} // namespace

class TestWindowRuns : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        g_releaseFullRun = false;
        g_fullRunStarted = false;
        g_previewRan = false;
        g_holdPreviews = false;
        Cancel = false;
    }

    void cleanup() { g_releaseFullRun = true; }

    void supersededPreviewLeavesTheFullRunsClaim()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        GatedCatalogue gated;
        form->doc().AddTextureOn = false;
        form->SelectEffect(kGatedEffect);
        form->UpdatePreviewTimer->stop();
        QVERIFY(form->doc().waitUntilIdle(10000));

        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(g_fullRunStarted.load(), 10000);
        QCOMPARE(FCurrentEffectNumber.load(), kGatedEffect);

        // A preview held until a newer one supersedes it: it aborts through CheckCancellation.
        g_holdPreviews = true;
        ProcessEffect(kGatedEffect, 0, 0, 0, 0, 0, true);
        QTRY_VERIFY_WITH_TIMEOUT(g_previewRan.load(), 10000);
        g_previewRan = false; // the full run keeps waiting for its release, not for a cancel
        const int workers = ActiveEffectWorkers();
        FPreviewGeneration.fetch_add(1);
        QTRY_COMPARE_WITH_TIMEOUT(ActiveEffectWorkers(), workers - 1, 10000);
        QCoreApplication::processEvents(); // what the aborted preview posted is delivered

        QCOMPARE(FCurrentEffectNumber.load(), kGatedEffect);
        QVERIFY(form->ProgressBarParent->isVisible());
        form->Messages.clear();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->Messages, QStringList{QStringLiteral("Please wait for \"Sepia\" to finish processing.")});

        g_holdPreviews = false;
        g_releaseFullRun = true;
        QVERIFY(form->doc().waitUntilIdle(10000));
        QCOMPARE(FCurrentEffectNumber.load(), -1);
        QCOMPARE(form->doc().FSkImage.pixel(0, 0), kFullRunColour);
    }

    void escapeStopsTheRunEvenWhenASliderMovesRightAfter()
    {
        auto form = MakeWindow({TestPicture()});
        QVERIFY(form);
        GatedCatalogue gated;
        form->doc().AddTextureOn = false;
        form->SelectEffect(kGatedEffect);
        form->UpdatePreviewTimer->stop();
        QVERIFY(form->doc().waitUntilIdle(10000));
        const QImage before = form->doc().FSkImage;
        const int states = form->doc().FHistory.Count();

        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(g_fullRunStarted.load(), 10000);
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(Cancel.load());
        // The slider moves and its preview starts at once; the full run looks at its cancel request only after
        // that preview's body has run.
        form->TrackBars[1]->setValue(form->TrackBars[1]->value() == 50 ? 60 : 50);
        form->UpdatePreviewTimerTimer();

        QTRY_COMPARE_WITH_TIMEOUT(FCurrentEffectNumber.load(), -1, 5000);
        QVERIFY(form->doc().waitUntilIdle(10000));
        QCOMPARE(form->doc().FSkImage, before); // stopped: the full run's colour never became the document
        QCOMPARE(form->doc().FHistory.Count(), states + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->ProgressBarRect->isVisible(), 5000);
        // The dropped preview is asked for again once the run has ended, and it shows.
        QTRY_VERIFY_WITH_TIMEOUT(!form->doc().PreviewBitmap.isNull() && qGreen(form->doc().PreviewBitmap.pixel(100, 100)) > 250 &&
                                     qRed(form->doc().PreviewBitmap.pixel(100, 100)) < 5, 10000);
    }
};

QTEST_MAIN(TestWindowRuns)
#include "tst_window_runs.moc"
