#pragma once
// The seed each input is rendered with when a run is given --seed. It depends on nothing but the run's seed
// and the input's file name without its folder, so a photo gives the same bytes alone or in a list, in any
// position, in any shard, on any machine, wherever its folder is mounted.
//
// The rule: the 32-bit FNV-1a hash (offset basis 2166136261, prime 16777619) of the run's seed as four bytes,
// least significant first, followed by the bytes of the file name (UTF-8).

#include <QString>
#include <cstdint>

uint32_t InputSeed(uint32_t runSeed, const QString &inputPath);
