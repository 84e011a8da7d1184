#pragma once
// Effect 101, Pencil Sketch 2: a grey pencil drawing of many short straight strokes laid across the brightness
// gradient; of several random candidates per stroke the one that brings the drawing closest to the source's grey
// is kept. Many strokes over the whole picture first, fewer and better chosen ones later; then strong edges are
// darkened and the source's colours may be laid over the drawing.

#include "engine/EffectTypes.h"

#include <cstdint>

void Pencil6(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition PencilSketch2Effect;

// The number of the last drawing step: 20 × P3 + 100 in a preview; scaled by the area (per 40000 pixels) in a
// full run, plus one.
int Pencil6StepCount(int W, int H, int P3, bool Preview);

// The candidate budget of a step at percentage w with quality level l = Round(2.5 × P5).
int Pencil6Budget(int w, int l);
