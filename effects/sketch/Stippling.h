#pragma once
// Effect 201, Stippling: pure black and white dots by Atkinson error diffusion; "darkening" moves the threshold.

#include "engine/EffectTypes.h"

void ApplyStippling(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition StipplingEffect;
