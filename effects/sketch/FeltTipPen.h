#pragma once
// Effect 202, Felt-tip pen: short translucent marker strokes in the source's colours, multiplied over white
// paper (or the current picture), along edges where the picture has structure and as diagonal hatching
// elsewhere; thin dark curved contour lines along strong edges; the result cut to the source's transparency.

#include "engine/EffectTypes.h"

#include <QRgb>

void MarkerRenderingEffect(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition FeltTipPenEffect;

// Stretches the saturation of a coloured pixel: the largest channels gain f = min(40, 2 × (max − min − 35)), the
// smallest lose f div 2; pixels whose channels differ by less than 35 are returned unchanged.
QRgb BoostMarkerColor(QRgb c);

// The grid spacing of the marker strokes for "stroke density" P1 (13 at 0, 5 at 65, 1 at 100).
int MarkerGridSpacing(int P1);
