#pragma once
// Effect 300, Watercolor: thousands of soft star-shaped washes grown from random centres until the colour
// changes, large ones first; then smoothed, colour-lifted, edged with dark strokes and sharpened.

#include "engine/EffectTypes.h"

#include <QtGlobal>
#include <span>

void CentralSpokeEffect(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition WatercolorEffect;

// Perceptual ("redmean") colour distance of two premultiplied pixels 0xAARRGGBB, grown by up to half for an
// alpha difference. Pixels with alpha below 10 count as empty: 0 between two empty ones, 255 against a filled one.
int RedmeanDistance(quint32 P, quint32 Q);

// Replaces each spoke length by the Gaussian-weighted mean (width Sigma) of itself and its three neighbours on
// each side, around the circle, rounded. Needs at least 4 spokes.
void SmoothSpokeLengths(std::span<int> L, float Sigma);
