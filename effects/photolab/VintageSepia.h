#pragma once
// Effect 403, listed as "Retro film": an old colour print from a fixed warm colour matrix with adjustable warmth,
// saturation and contrast, hashed film grain and a darkened vignette.

#include "engine/EffectTypes.h"

void ApplyVintageSepia(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition VintageSepiaEffect;

// The values the look derives from its sliders (each clamped to 0 … 100 first).
struct VintageSepiaSettings {
    float Sat = 1;      // saturation factor 0.5 … 2
    float Warm = 0;     // warmth offset −0.04 … 0.06
    float Con = 1;      // contrast factor 0.8 … 1.6
    int GrainAmp = 0;   // grain amplitude 0 … 41; 0 = no grain
    int Vignette = 0;   // vignette amount 0 … 100; 0 = none
};
VintageSepiaSettings VintageSepiaSettingsFor(int P1, int P2, int P3, int P4, int P5);
