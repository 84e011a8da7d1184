#include "effects/painting/Impasto.h"
#include "effects/painting/SimilaritySmooth.h"
#include "engine/EffectDriver.h"
#include "engine/Random.h"
#include "i18n/U_dictionary.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// The driver's run state, the random generator's override, the pool size and the language are process-wide: a
// test that leaves one of them set (a Document's destruction leaves Cancel set, for one) must not change what
// the next test sees. Every test starts from the state a fresh process has, so the suite gives the same results
// as one process and as one process per test.
class ResetProcessState : public ::testing::EmptyTestEventListener {
public:
    ResetProcessState() : m_poolSize(QThreadPool::globalInstance()->maxThreadCount()) {}

    void OnTestStart(const ::testing::TestInfo &) override
    {
        Cancel.store(false);
        FCurrentEffectNumber.store(-1);
        ProgressPercent.store(0);
        LastUiUpdateTick.store(0);
        {
            std::lock_guard lock(EffectLock);
            EffectsShuttingDown = false;
        }
        ThreadIsPreview = false;
        ThreadPreviewGeneration = 0;
        SetEffectTickSourceForTesting(nullptr);
        SetRandomizeSeedOverride(std::nullopt);
        SetSmoothKernel(SmoothKernel::Auto);
        SetImpastoThreadCountForTesting(0);
        QThreadPool::globalInstance()->setMaxThreadCount(m_poolSize);
        ClearTranslations();
        SetCurrentLanguage(QStringLiteral("en"));
    }

    // A worker still alive after its test would report into the next one.
    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        if (!WaitForEffectWorkers(10000))
            ADD_FAILURE() << info.test_suite_name() << "." << info.name() << " left an effect worker running";
    }

private:
    const int m_poolSize;
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs without the test environment: default to the headless platform here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetProcessState);
    return RUN_ALL_TESTS();
}
