/*
 * Tests the effect catalogue: display names by effect number, the table of parameter records
 * indexed by the hundreds and the units of that number, the two ways to reach a record's fields,
 * restoring defaults, and rounding slider values to integer parameters. The fixture registers the
 * effects before each test, so every lookup below sees the full set.
 */
#include "effects/EffectRegistry.h"
#include "engine/EffectCatalog.h"
#include "engine/Parameters.h"

#include <gtest/gtest.h>

namespace {

class Catalog : public ::testing::Test {
protected:
    void SetUp() override { InstallEffects(); }
};

} // namespace

TEST_F(Catalog, EffectNamesForMessages)
{
    const struct {
        int number;
        const char *name;
    } cases[] = {
        {402, "Sepia"},                 // listed as "Vintage / Sepia"
        {403, "Vintage / Sepia"},       // listed as "Retro film"
        {200, "Black & White"},         // listed as "Black & white"
        {301, "Oil Pastel"},
        {900, "Brushstrokes Frame"},    // no list entry, no slot
        {500, "Unknown Effect"},
        {-1, "Unknown Effect"},
        {199, "Unknown Effect"},
    };
    // Numbers with no effect, whether negative or in an unused range, all fall back to the same
    // unknown name.
    for (const auto &c : cases)
        EXPECT_EQ(GetEffectName(c.number), QString::fromUtf8(c.name)) << c.number;
}

TEST_F(Catalog, EveryEffectHasASlotInTheTable)
{
    TParamsTable Params;
    ASSERT_EQ(RegisteredEffects().size(), 16u);
    for (const EffectDefinition *effect : RegisteredEffects()) {
        TParameters *record = FindParams(Params, effect->number);
        ASSERT_NE(record, nullptr) << effect->number;
        // The slot is the record at [number / 100][number % 100], so 402 lands in Params[4][2].
        EXPECT_EQ(record, &Params[effect->number / 100][effect->number % 100]);
    }
    // Numbers outside the table's slots give null rather than an index into it.
    for (int number : {-1, -100, 120, 1000, 999})
        EXPECT_EQ(FindParams(Params, number), nullptr) << number;
}

TEST_F(Catalog, FieldsReachableByNameAndBySlotNumber)
{
    TParameters record;
    record.Value(2) = 40;
    record.Name(5) = QStringLiteral("opacity");
    record.Value5 = -3;
    EXPECT_EQ(record.Value2, 40);
    EXPECT_EQ(record.Name5, QStringLiteral("opacity"));
    // Value(n) and ValueN name the same storage; untouched slots keep 0 and an empty name.
    EXPECT_EQ(record.Value(5), -3);
    EXPECT_EQ(record.Value(1), 0);
    EXPECT_TRUE(record.Name(1).isEmpty());
}

TEST_F(Catalog, InitializeParametersRestoresDefaultsAndLeavesOtherRecordsAlone)
{
    TParamsTable Params;
    InitializeParameters(Params);
    // The sliders of 402 moved and stored, another effect changed too, and a record no effect uses filled in.
    for (int n = 1; n <= 5; ++n)
        Params[4][2].Value(n) = 99;
    Params[3][0].Value1 = 7;
    Params[5][3].Name1 = QStringLiteral("mine");
    Params[5][3].Value1 = 12;
    const TParameters emptyRecord = Params[0][0];

    // The second call must rewrite only the records that belong to effects.
    InitializeParameters(Params);

    const TParameters &sepia = Params[4][2];
    EXPECT_EQ((std::array{sepia.Value1, sepia.Value2, sepia.Value3, sepia.Value4, sepia.Value5}),
              (std::array{0, 70, 50, 50, 25}));
    EXPECT_EQ(sepia.Name2, QStringLiteral("strength of effect"));
    // Record [3][0] is reset to 30 like 402's record, while [5][3] and the empty [0][0] keep what
    // was written into them.
    EXPECT_EQ(Params[3][0].Value1, 30);
    EXPECT_EQ(Params[5][3].Name1, QStringLiteral("mine"));
    EXPECT_EQ(Params[5][3].Value1, 12);
    EXPECT_EQ(Params[0][0], emptyRecord);
    EXPECT_TRUE(emptyRecord.Name1.isEmpty());

    // Stippling has one used slot; the other four are labelled "unused" and hold 0.
    const TParameters &stippling = Params[2][1];
    EXPECT_EQ(stippling.Name1, QStringLiteral("darkening"));
    EXPECT_EQ(stippling.Value1, 50);
    for (int n = 2; n <= 5; ++n) {
        EXPECT_EQ(stippling.Name(n), QStringLiteral("unused"));
        EXPECT_EQ(stippling.Value(n), 0);
    }
}

TEST(SliderToParameter, RoundsHalvesToEven)
{
    const struct {
        double slider;
        int expected;
    } cases[] = {
        {50.5, 50}, {51.5, 52}, {50 * 2.55, 127}, {0.5, 0}, {1.5, 2}, {99.5, 100}, {100.0, 100},
        {0.0, 0},   {49.49, 49}, {49.51, 50},     {-0.5, 0}, {-1.5, -2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SliderToParameter(c.slider), c.expected) << c.slider;
}
