#pragma once
#include "engine/EffectTypes.h"

// Effect 402: an old brown-toned print with optional blur, film grain and vignette.
void ApplySepia(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition SepiaEffect;
