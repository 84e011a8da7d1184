/*
 * Hashes the run seed, then the input's bare file name, through one running hash to give each
 * input its own seed.
 */
#include "cli/InputSeed.h"

#include <QFile>
#include <QFileInfo>

uint32_t InputSeed(uint32_t runSeed, const QString &inputPath)
{
    uint32_t hash = 2166136261u;
    auto mix = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    // Shifts take the bytes low to high, so a seed of 0x01020304 is mixed as 04, 03, 02, 01.
    for (int shift = 0; shift < 32; shift += 8)
        mix(uint8_t(runSeed >> shift));
    for (const char byte : QFile::encodeName(QFileInfo(inputPath).fileName()))
        mix(uint8_t(byte));
    return hash;
}
