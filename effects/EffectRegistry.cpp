/*
 * Hands the engine catalogue every effect definition in one call. The definitions are listed by
 * address in a fixed-size array grouped as sketch, painting and photo-lab effects. The array's
 * declared size has to match its entries, because a larger size would leave null pointers in the
 * unfilled slots.
 */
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
#include "effects/sketch/FeltTipPen.h"
#include "effects/sketch/PencilSketch.h"
#include "effects/sketch/PencilSketch2.h"
#include "effects/sketch/PencilSketch3.h"
#include "effects/sketch/Stippling.h"
#include "engine/EffectCatalog.h"

#include <array>

namespace {

// Catalogue order: the four groups, each in its list's order.
const std::array<const EffectDefinition *, 16> kAllEffects{
    &PencilSketch1Effect, &PencilSketch2Effect, &PencilSketch3Effect,
    &BlackAndWhiteEffect, &StipplingEffect, &FeltTipPenEffect,
    &WatercolorEffect, &OilPastelEffect, &WatercolorSplashesEffect, &ImpastoEffect, &SmoothPaintingEffect, &StochasticPaintingEffect,
    &OrtonEffect, &AdjustmentsEffect, &SepiaEffect, &VintageSepiaEffect,
};

} // namespace

// The same static array is forwarded on every call, and it outlives the call because it has static
// storage.
void InstallEffects()
{
    RegisterEffects(kAllEffects);
}
