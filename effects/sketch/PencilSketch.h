#pragma once
// Effect 100, Pencil Sketch 1: a coloured pencil drawing. Flat areas take hatching from the pencil tone texture
// chosen by brightness, sharp colour changes become dark lines; the work is done on the picture turned by 30
// degrees so that the hatching runs diagonally. Deterministic: the generator is seeded with 1969.

#include "engine/EffectTypes.h"

#include <QSize>

void PencilSketch(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition PencilSketch1Effect;

// The size of the canvas that holds a W × H picture turned by 30 degrees (137 × 137 for 100 × 100).
QSize PencilSketchRotatedSize(int W, int H);
