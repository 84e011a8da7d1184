#pragma once
// Effect 400, "Orton filter": a dreamy glow. A blurred, brightened copy is screened over the sharp picture and
// mixed back in by a strength, with an optional darkening or lightening and a saturation boost.

#include "engine/EffectTypes.h"

void ApplyOrton(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition OrtonEffect;
