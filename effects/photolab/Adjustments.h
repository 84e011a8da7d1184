#pragma once
// Effect 401, "Adjustments": a local-contrast ("structure") boost computed on the pixels, then one colour
// matrix for brightness, contrast and saturation, and a blur or a sharpening, applied while the result is drawn.

#include "engine/EffectTypes.h"
#include "engine/filters/ColourFilter.h"

void ApplyAdjustments(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition AdjustmentsEffect;

// The values Adjustments derives from its sliders (each clamped to 0 … 100 first).
struct AdjustmentSettings {
    float Lum = 0;          // added to every colour channel, 0 … 1 scale
    float Con = 1;          // contrast factor, 1 neutral
    float Sat = 1;          // saturation factor, 1 neutral
    bool Structure = false; // the local-contrast step runs
    float Str = 0;          // its strength 0 … 1
    int Radius = 0;         // its box radius
    float Boost = 1;        // its boost k
    float BlurSigma = 0;    // > 0: blur with transparent edges
    float Sharpen = 0;      // > 0: sharpening amount
};
AdjustmentSettings AdjustmentSettingsFor(int P1, int P2, int P3, int P4, int P5);

// Contrast and brightness first, saturation second; the identity for neutral values.
ColourMatrix AdjustmentMatrix(const AdjustmentSettings &settings);

// The structure step on its own: local contrast of the luminance boosted by an overlay against its box blur,
// each pixel's colour scaled by the luminance ratio. Reports progress 5 … 90 in a full run. A null image when
// the source cannot be read.
QImage StructureImage(const QImage &Source, const AdjustmentSettings &settings, bool Preview);
