/*
 * Maps effect numbers to records of the fixed parameter table, fills those records with the
 * registered effects' slider names and defaults, and turns slider positions into integer
 * parameters. Each lookup goes through FindParams, so out-of-range numbers are skipped rather than
 * indexed.
 */
#include "engine/Parameters.h"

#include "engine/EffectCatalog.h"
#include "engine/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

TParameters *FindParams(TParamsTable &Params, int EffectNumber)
{
    if (EffectNumber < 0)
        return nullptr;
    // Negative numbers are rejected above, so neither part is negative: 315 gives [3][15], while
    // 1207 gives category 12 and is refused.
    const int category = EffectNumber / 100, index = EffectNumber % 100;
    if (category >= kParamCategories || index >= kParamIndices)
        return nullptr;
    return &Params[category][index];
}

const TParameters *FindParams(const TParamsTable &Params, int EffectNumber)
{
    // Lookup only: the cast lets the mutable overload do the arithmetic, and nothing is written.
    return FindParams(const_cast<TParamsTable &>(Params), EffectNumber);
}

void InitializeParameters(TParamsTable &Params)
{
    for (const EffectDefinition *effect : RegisteredEffects()) {
        TParameters *record = FindParams(Params, effect->number);
        if (!record)
            continue;
        // Slots count from 1, as Value(n) and Name(n) expect, while parameterSlots counts from 0.
        for (int n = 1; n <= 5; ++n) {
            const ParameterSlot &slot = effect->parameterSlots[n - 1];
            record->Name(n) = QString::fromUtf8(slot.name);
            record->Value(n) = slot.defaultValue;
        }
    }
}

int SliderToParameter(double SliderValue)
{
    // Sliders stay within 0 … 100; the guard only keeps a stray value from overflowing the conversion.
    if (std::isnan(SliderValue))
        return 0;
    // Clamping first keeps the int conversion in range; 50.5 gives 50 and 51.5 gives 52.
    return RoundHalfEven(std::clamp(SliderValue, double(INT32_MIN), double(INT32_MAX)));
}
