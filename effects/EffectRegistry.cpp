#include "effects/EffectRegistry.h"

#include "effects/painting/Watercolor.h"
#include "effects/photolab/Adjustments.h"
#include "effects/photolab/Orton.h"
#include "effects/photolab/Sepia.h"
#include "effects/photolab/VintageSepia.h"
#include "engine/EffectCatalog.h"

#include <array>

namespace {

// Effects whose bodies are still to come are declared here until their own file takes the declaration over.
const EffectDefinition PencilSketch1Effect{100, "Pencil Sketch 1", "Pencil Sketch 1",
    {{{"edge threshold", 20}, {"edge darkness", 50}, {"brightness", 65}, {"contrast", 5}, {"color intensity", 80}}}, nullptr};
const EffectDefinition PencilSketch2Effect{101, "Pencil Sketch 2", "Pencil Sketch 2",
    {{{"min stroke size", 10}, {"max stroke size", 40}, {"number of strokes", 30}, {"color intensity", 0}, {"quality", 30}}}, nullptr};
const EffectDefinition PencilSketch3Effect{102, "Pencil Sketch 3", "Pencil Sketch 3",
    {{{"iterations", 20}, {"stroke length", 80}, {"blending", 30}, {"contrast", 25}, {"color intensity", 0}}}, nullptr};
const EffectDefinition BlackAndWhiteEffect{200, "Black & white", "Black & White",
    {{{"level of details", 50}, {"lighten/darken", 50}, {"simplification", 0}, {"unused", 0}, {"unused", 0}}}, nullptr};
const EffectDefinition StipplingEffect{201, "Stippling", "Stippling",
    {{{"darkening", 50}, {"unused", 0}, {"unused", 0}, {"unused", 0}, {"unused", 0}}}, nullptr};
const EffectDefinition FeltTipPenEffect{202, "Felt-tip pen", "Felt-tip pen",
    {{{"stroke density", 65}, {"stroke opacity", 70}, {"stroke length", 30}, {"stroke width", 5}, {"edge intensity", 40}}}, nullptr};
const EffectDefinition OilPastelEffect{301, "Oil pastel", "Oil Pastel",
    {{{"min brush size", 10}, {"max brush size", 70}, {"iterations", 30}, {"quality", 30}, {"opacity", 100}}}, nullptr};
const EffectDefinition WatercolorSplashesEffect{302, "Watercolor splashes", "Watercolor splashes",
    {{{"min brush size", 10}, {"max brush size", 70}, {"iterations", 50}, {"quality", 50}, {"opacity", 80}}}, nullptr};
const EffectDefinition ImpastoEffect{303, "Impasto brushstrokes", "Impasto brushstrokes",
    {{{"min brush size", 10}, {"max brush size", 50}, {"iterations", 50}, {"quality", 50}, {"opacity", 100}}}, nullptr};
const EffectDefinition SmoothPaintingEffect{304, "Smooth painting", "Smooth painting",
    {{{"max brush size", 35}, {"iterations", 0}, {"unused", 0}, {"unused", 0}, {"unused", 0}}}, nullptr};
const EffectDefinition StochasticPaintingEffect{305, "Stochastic painting", "Stochastic Painting",
    {{{"min brush size", 10}, {"max brush size", 50}, {"iterations", 20}, {"precision", 50}, {"opacity", 90}}}, nullptr};

// Catalogue order: the four groups, each in its list's order.
const std::array<const EffectDefinition *, 16> kAllEffects{
    &PencilSketch1Effect, &PencilSketch2Effect, &PencilSketch3Effect,
    &BlackAndWhiteEffect, &StipplingEffect, &FeltTipPenEffect,
    &WatercolorEffect, &OilPastelEffect, &WatercolorSplashesEffect, &ImpastoEffect, &SmoothPaintingEffect, &StochasticPaintingEffect,
    &OrtonEffect, &AdjustmentsEffect, &SepiaEffect, &VintageSepiaEffect,
};

} // namespace

void InstallEffects()
{
    RegisterEffects(kAllEffects);
}
