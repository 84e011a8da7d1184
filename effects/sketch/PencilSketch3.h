#pragma once
// Effect 102, Pencil Sketch 3: thousands of short pencil walks on white paper. Each starts at a random pixel
// (dark ones far more likely), heads along the local edge or one of two hatching directions, darkens the paper
// toward the source's tone, bends toward darker neighbours and runs out of energy. An optional local-contrast
// pre-pass sharpens the source first; the drawing can be tinted with the source's colours.

#include "engine/EffectTypes.h"

void DynamicPencil(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition PencilSketch3Effect;

// The number of the last walk for a w × h picture and "iterations" P1 (the same for previews and full runs).
int DynamicPencilWalkCount(int w, int h, int P1);
