#pragma once
// Effect 301, Oil pastel: 1001 passes of pastel-stick stamps, large first and small last. Each stroke goes where
// the painting differs most from the photograph among random probes, and of a few random brushes and angles the
// one that brings the painting closest to the photograph is laid, if its gain passes a size-dependent threshold.

#include "engine/EffectTypes.h"

#include <cstdint>

void NewRandomStrokes_BestOfN(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition OilPastelEffect;

// The sizes and counts the sliders give, before the picture is known. DoClear false (painting over the current
// picture) shrinks the largest stroke to two thirds.
struct OilPastelSettings {
    int MinSize = 0, MaxSize = 0; // stroke sides in pixels
    int Iter = 1;                 // repetitions per pass
    int P4 = 1;                   // quality, at least 1
    int TrialBudget = 25;         // candidate points
    float Opacity = 1.0f;         // stroke alpha, at least 0.1
};
OilPastelSettings OilPastelSettingsFor(int P1, int P2, int P3, int P4, int P5, bool DoClear);

// Extra stroke attempts per repetition for a stroke of side S (small strokes get more).
int OilPastelExtra(int S);
