#pragma once
// The catalogue of effects: numbers, names and parameter slots, as declared by the effects themselves.

#include "engine/EffectTypes.h"

#include <QString>
#include <span>

// Installs the effect declarations (the effects library does this once through InstallEffects()).
void RegisterEffects(std::span<const EffectDefinition *const> effects);

// Every registered effect, in catalogue order.
std::span<const EffectDefinition *const> RegisteredEffects();

// The declaration of an effect number, or nullptr.
const EffectDefinition *FindEffect(int EffectNumber);

// True for the effects whose run starts with the brush step (301, 302, 303, 305).
bool UsesBrushStep(int EffectNumber);

// The message name of an effect, translated; "Brushstrokes Frame" for 900, "Add a frame" for 901 (the picture frame) and "Unknown Effect" otherwise.
QString GetEffectName(int EffectNumber);
