#pragma once
// Effect 300, Watercolor: thousands of soft star-shaped washes grown from random centres until the colour
// changes, large ones first; then smoothed, colour-lifted, edged with dark strokes and sharpened.

#include "engine/EffectTypes.h"

#include <QtGlobal>
#include <span>

void CentralSpokeEffect(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition WatercolorEffect;

// The values Watercolor derives from the picture size and its sliders.
struct WatercolorSettings {
    int ShapeCount = 0;          // painting rounds (already scaled for big pictures)
    double Scale = 1.0;          // up to 5 for pictures larger than 2048 × 2048
    int N = 3;                   // spokes per wash (3 … 360)
    float A = 0.0f;              // angle between spokes, radians
    double K = 0.0;              // complexity 0 … 1
    int T = 0;                   // colour distance that stops a spoke
    float S = 0.0f;              // width of the spoke-length smoothing
    bool SmoothLengths = false;  // spoke lengths are smoothed (5 spokes or more)
    float O = 0.0f;              // wash opacity 0 … 1
    float Z = 0.0f;              // wash size
};
WatercolorSettings WatercolorSettingsFor(int W, int H, int P1, int P2, int P3, int P4, bool Preview);

// Perceptual ("redmean") colour distance of two premultiplied pixels 0xAARRGGBB, grown by up to half for an
// alpha difference. Pixels with alpha below 10 count as empty: 0 between two empty ones, 255 against a filled one.
int RedmeanDistance(quint32 P, quint32 Q);

// Replaces each spoke length by the Gaussian-weighted mean (width Sigma) of itself and its three neighbours on
// each side, around the circle, rounded. Every new length comes from the old ones.
void SmoothSpokeLengths(std::span<int> L, float Sigma);
