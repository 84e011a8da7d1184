#pragma once
// Effect 303, Impasto brushstrokes: passes from large to small brushes. Early passes cover the canvas on a
// jittered grid, each stroke along the local edge; the last 30 % place strokes where the painting still differs
// most from the photograph. Each stroke is the best of a few brushes at several rotations, carries a relief
// light, and is chosen on a working copy (half size for big pictures) and painted there and at full size.
// A pass is split into horizontal bands worked on in parallel.

#include "engine/EffectTypes.h"

#include <QImage>
#include <cstdint>
#include <utility>
#include <vector>

void SystematicPainting(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition ImpastoEffect;

// What the sliders give.
struct ImpastoSettings {
    int MinSize = 3, MaxSize = 3; // stroke sides in pixels
    int P3 = 0, P4 = 0;           // iterations and quality, clamped to 0 … 100
    float GlobalOpacity = 1.0f;
    int RefineBase = 2;           // brushes tried per stroke in the big passes
    int Passes = 8;               // the last pass index; Passes + 1 passes run
    int SkipLimit = 20;           // colour distance already close enough
};
ImpastoSettings ImpastoSettingsFor(int P1, int P2, int P3, int P4, int P5);

// 2 when the picture is analysed at half size (more than 1 920 000 pixels and quality below 98), else 1.
int ImpastoScaleFactor(int w, int h, int P4);

// One pass's settings.
struct ImpastoPass {
    int64_t CurrentBrushSize = 0, WorkBrushSize = 0;
    bool IsStochastic = false;
    int64_t ScanLimit = 0;
    int64_t ScratchSize = 0;
    bool SkipCheck = false;
    int64_t Threshold = 0;
    int CheckStep = 1;
    int RefineCount = 1, SideSteps = 0;
    int GridStep = 1, DensityLayers = 1;
};
ImpastoPass ImpastoPassFor(const ImpastoSettings &s, int k, int ScaleFactor, int WorkW, int WorkH, bool DoClear);

// The rows [first, last) of each task's band.
std::vector<std::pair<int, int>> ImpastoBands(int WorkH, int ThreadCount);

// Tasks per pass: processor count − 1, at least 1; a value above 0 replaces it (tests), 0 restores it.
int ImpastoThreadCount();
void SetImpastoThreadCountForTesting(int count);
