#pragma once
// The graphics engine in one include: rasters, high-quality sampling, the effect run driver, the catalogue, the
// parameter table, the random generator, the shared image operations, the parallel row loop and the filters
// beyond QPainter.

#include "engine/EffectCatalog.h"
#include "engine/EffectDriver.h"
#include "engine/EffectHost.h"
#include "engine/EffectTypes.h"
#include "engine/Numbers.h"
#include "engine/ParallelFor.h"
#include "engine/Parameters.h"
#include "engine/Random.h"
#include "engine/Raster.h"
#include "engine/Resample.h"
#include "engine/SharedOps.h"
#include "engine/filters/GaussianBlur.h"
#include "engine/filters/MatrixConvolution.h"
#include "engine/filters/TileMode.h"
