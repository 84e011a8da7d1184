#pragma once
// Effect 302, Watercolor splashes: 11 to 15 passes of stamped watercolour splash marks, large first. The first two
// passes lay marks on a jittered grid over the whole picture, the later ones at the most differing of a few
// random spots. Marks turn along the picture's edges (random where it is flat); of a few brushes and angles the
// one that brings the painting closest to the photograph is laid if its gain passes a size-dependent threshold.

#include "engine/EffectTypes.h"

void NewDirectionalStrokesgood(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition WatercolorSplashesEffect;

// What the sliders give. DoClear false (painting over the current picture) shrinks the largest mark.
struct SplashSettings {
    int MinSize = 3, MaxSize = 3; // mark sides in pixels
    int Iter = 1;                 // grid density
    int P4 = 0;
    int PassCount = 10;           // N: passes 0 … N run
    int TrialsBase = 1;
    int Samples = 10;             // random spots per scattered mark
    bool EarlyStop = true;
    float Opacity = 1.0f;
};
SplashSettings SplashSettingsFor(int P1, int P2, int P3, int P4, int P5, bool DoClear);

// The values of pass p (0 … N).
struct SplashPass {
    float t = 0;       // (N − p) / N
    int Size = 0;      // mark side
    int Step = 1;      // grid spacing
    int Trials = 1;
    int MinAvgDiff = 2;
    int Threshold = 0;
    bool Grid = false; // grid placement (else scattered)
};
SplashPass SplashPassFor(const SplashSettings &settings, int p, bool DoClear);

// Rows of the gradient map for a W × H picture: GradW = min(W, 256) columns and round(H · GradW / W) rows, at
// least one.
int SplashGradientRows(int W, int H);
