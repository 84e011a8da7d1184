#pragma once
// A full run through the driver, as the window's Apply does, against the same run worked directly: the effect's
// body on this thread from the same seed, then the texture overlay the document lays over every result. A body
// that hands back its source, a copy of the input, or a picture the driver did not finish fails the comparison.

#include "app/core/Document.h"
#include "engine/EffectDriver.h"
#include "engine/Random.h"
#include "engine/Raster.h"

#include <array>
#include <cstdint>

// Seeds both the generator and RandomizeSeed, so bodies that reseed from the clock and bodies that draw from the
// generator as they find it both repeat.
inline void SeedEveryDraw(uint32_t seed)
{
    SetRandomizeSeedOverride(seed);
    RandomSeed.store(seed);
}

// Starts the full run and waits for it; the document image it leaves (null when it did not end in time).
inline QImage FullRunThroughTheDriver(Document &document, int effectNumber, std::array<int, 5> p, uint32_t seed, int timeoutMs = 60000)
{
    SeedEveryDraw(seed);
    ProcessEffect(effectNumber, p[0], p[1], p[2], p[3], p[4], false);
    if (!document.waitUntilIdle(timeoutMs))
        return QImage();
    return document.FSkImage;
}

// The same run worked directly from the document's source.
inline QImage DirectFullRun(Document &document, int effectNumber, std::array<int, 5> p, uint32_t seed)
{
    const QImage source = document.FSkSourceImage;
    auto dest = Surface::MakeRaster(source.width(), source.height());
    SeedEveryDraw(seed);
    ProcessEffectOnSurface(source, *dest, effectNumber, p[0], p[1], p[2], p[3], p[4]);
    return document.applyTextureOverlay(dest->makeImageSnapshot());
}
