#pragma once
// Effect 200, Black & White: a pure black-and-white ink drawing from a local adaptive threshold, dark outlines
// from a high-pass edge test, and an optional simplification that removes specks and fills small holes.

#include "engine/EffectTypes.h"

void blackandwhiteInk(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition BlackAndWhiteEffect;

#include <cstdint>

// One simplification round over a W × H mask of 0 (black) and 255 (white): a white pixel of previous whose
// 7 × 7 weighted sum (weights 7 − |dx| − |dy|, coordinates clamped, times the red byte) is at most Lo turns black
// in output, a dark one whose sum is at least Hi turns white. output starts equal to previous. Returns how many
// pixels changed.
int64_t BlackAndWhiteSimplifyRound(const uint8_t *previous, uint8_t *output, int W, int H, int64_t Lo, int64_t Hi);
