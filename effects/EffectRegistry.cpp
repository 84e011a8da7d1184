#include "effects/EffectRegistry.h"

#include "effects/painting/Impasto.h"
#include "effects/painting/OilPastel.h"
#include "effects/painting/SmoothPainting.h"
#include "effects/painting/StochasticPainting.h"
#include "effects/painting/Watercolor.h"
#include "effects/painting/WatercolorSplashes.h"
#include "effects/photolab/Adjustments.h"
#include "effects/photolab/Orton.h"
#include "effects/photolab/Sepia.h"
#include "effects/photolab/VintageSepia.h"
#include "effects/sketch/BlackAndWhite.h"
#include "effects/sketch/PencilSketch.h"
#include "effects/sketch/PencilSketch2.h"
#include "effects/sketch/Stippling.h"
#include "engine/EffectCatalog.h"

#include <array>

namespace {

// Effects whose bodies are still to come are declared here until their own file takes the declaration over.
const EffectDefinition PencilSketch3Effect{102, "Pencil Sketch 3", "Pencil Sketch 3",
    {{{"iterations", 20}, {"stroke length", 80}, {"blending", 30}, {"contrast", 25}, {"color intensity", 0}}}, nullptr};
const EffectDefinition FeltTipPenEffect{202, "Felt-tip pen", "Felt-tip pen",
    {{{"stroke density", 65}, {"stroke opacity", 70}, {"stroke length", 30}, {"stroke width", 5}, {"edge intensity", 40}}}, nullptr};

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
