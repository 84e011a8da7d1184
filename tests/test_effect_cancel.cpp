// Cancelling a full run of the long effects once it is under way: the run ends within a fraction of a second
// and hands nothing back: no finished result goes into the document's history (the driver keeps at most the
// picture the run last showed), and the source stays as it was.

#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Document.h"
#include "engine/EffectDriver.h"
#include "engine/Graphics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

struct CancelCase {
    int effect;
    std::array<int, 5> p;
    int width = 1600; // 4:3; large enough that the run takes well over a second
};

void PrintTo(const CancelCase &c, std::ostream *os)
{
    *os << "effect " << c.effect;
}

class EffectCancel : public ::testing::TestWithParam<CancelCase> {
protected:
    void TearDown() override
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(document.waitUntilIdle(60000));
        Cancel = false;
        SetRandomizeSeedOverride(std::nullopt);
    }
    Document document;
};

TEST_P(EffectCancel, EndsPromptlyAndHandsBackNothing)
{
    const CancelCase &c = GetParam();
    const DecodeResult decoded = DecodeImageFile(TestDataPath("orientation_1.jpg"));
    ASSERT_TRUE(decoded);
    const QImage photo = ScaleImageHighQuality(decoded.image, c.width, c.width * 3 / 4);
    document.openImage(photo);
    const int historyBefore = document.FHistory.Count();

    SeedEveryDraw(5);
    ProcessEffect(c.effect, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], false);
    // Under way: a little after the run has started.
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    ASSERT_GE(FCurrentEffectNumber.load(), 0) << "the run ended before it could be cancelled";
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    Cancel = true;
    ASSERT_TRUE(document.waitUntilIdle(20000));
    const qint64 latency = sinceCancel.elapsed();
    QCoreApplication::processEvents();

    // Generous against a loaded machine; the bench measures the real figure.
    EXPECT_LT(latency, 1500) << "effect " << c.effect;
    EXPECT_EQ(FCurrentEffectNumber.load(), -1);
    // A cancelled run keeps at most the picture it last showed; it never adds its finished result.
    EXPECT_LE(document.FHistory.Count(), historyBefore + 1);
    EXPECT_EQ(document.FSkSourceImage, photo);
}

INSTANTIATE_TEST_SUITE_P(LongEffects, EffectCancel,
                         ::testing::Values(CancelCase{100, {20, 50, 65, 5, 80}, 3200}, CancelCase{101, {10, 40, 30, 0, 30}, 2400}, CancelCase{102, {20, 80, 30, 25, 0}, 2400},
                                           CancelCase{202, {65, 70, 30, 5, 40}, 3200}, CancelCase{304, {35, 0, 0, 0, 0}},
                                           CancelCase{305, {10, 50, 20, 50, 90}}),
                         [](const ::testing::TestParamInfo<CancelCase> &info) {
                             return "Effect" + std::to_string(info.param.effect);
                         });

} // namespace
