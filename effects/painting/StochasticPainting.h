#pragma once
// Effect 305, Stochastic painting: tens of thousands of luminance brush marks dropped at random places, large
// ones first. Each takes the photograph's colour at its centre, turns along the local edge (or at random on flat
// areas) and is laid only when a prediction, sampling the brush directly, says it brings the painting closer to
// the photograph; a few brush and angle variations are tried until one helps.

#include "engine/EffectTypes.h"

#include <QImage>
#include <cstdint>

void StochasticPainting(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition StochasticPaintingEffect;

// What the sliders and the picture size give.
struct StochasticSettings {
    int MinSize = 5, MaxSize = 10; // mark sizes in pixels, MinSize ≤ MaxSize
    int Precision = 1;             // 1 … 100
    int Alpha = 20;                // mark opacity 20 … 255
    double Density = 0.0;
    int64_t Total = 0;             // stroke attempts
    int SampleStep = 1;            // prediction sampling step for marks wider than 20 pixels
    int Trials = 1;                // brush and angle variations per attempt
};
StochasticSettings StochasticSettingsFor(int W, int H, int P1, int P2, int P3, int P4, int P5);

// Pictures of at least this many pixels have their accepted marks laid by a second thread (1,000,000 by default;
// tests lower it so that small pictures take that path too). The bytes are the same either way.
void SetStochasticLayerThreadPixels(int64_t pixels);
int64_t StochasticLayerThreadPixels();
