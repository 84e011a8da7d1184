/*
 * Keeps the list of effect declarations handed over at start-up and answers lookups by effect
 * number over it. RegisterEffects replaces the whole list, and RegisteredEffects, FindEffect and
 * GetEffectName read it, so registration must come before any lookup. Names fall back to fixed
 * strings for 900, 901 and unknown numbers.
 */
#include "engine/EffectCatalog.h"

#include "i18n/U_dictionary.h"

#include <vector>

namespace {
// Written once at start-up, before any run; read from every thread afterwards.
std::vector<const EffectDefinition *> &Registry()
{
    static std::vector<const EffectDefinition *> registry;
    return registry;
}
} // namespace

void RegisterEffects(std::span<const EffectDefinition *const> effects)
{
    // A second call replaces the earlier list instead of adding to it.
    Registry().assign(effects.begin(), effects.end());
}

std::span<const EffectDefinition *const> RegisteredEffects()
{
    return Registry();
}

const EffectDefinition *FindEffect(int EffectNumber)
{
    // A linear search: when two declarations share a number, the first in catalogue order wins.
    for (const EffectDefinition *effect : Registry())
        if (effect->number == EffectNumber)
            return effect;
    return nullptr;
}

bool UsesBrushStep(int EffectNumber)
{
    return EffectNumber == 301 || EffectNumber == 302 || EffectNumber == 303 || EffectNumber == 305;
}

QString GetEffectName(int EffectNumber)
{
    // Registered declarations come first, so a registered 900 or 901 would show its own name.
    if (const EffectDefinition *effect = FindEffect(EffectNumber))
        return Translate(QString::fromUtf8(effect->messageName));
    if (EffectNumber == 900)
        return Translate(QStringLiteral("Brushstrokes Frame"));
    if (EffectNumber == 901) // a picture frame being laid around the picture
        return Translate(QStringLiteral("Add a frame"));
    return Translate(QStringLiteral("Unknown Effect"));
}
