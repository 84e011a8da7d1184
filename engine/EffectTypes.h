#pragma once
// What every effect body is and how each effect declares itself.

#include <array>

class QImage;
class Surface;

// An effect body: reads Source, writes its result into Dest (same size, not cleared by the driver).
// P1 … P5 are the rounded slider values, always 0 … 100 (the driver keeps them so); Preview tells a preview
// region from a full run.
using TEffectProc = void (*)(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);

// The abort raised by CheckCancellation and the progress services; the driver catches it quietly.
struct EEffectAborted {};

// Raised by a body that cannot work on a picture this small (PictureTooSmall); the driver leaves the picture as
// it was and says why.
struct EEffectTooSmall {
    int minimumSide;
};

struct ParameterSlot {
    const char *name;  // English slider name, also the translation key
    int defaultValue;
};

// One effect's declaration: number, texts, its five parameter slots with their defaults, and its body.
// Every effect states this once, beside its body; the catalogue, the panel, parameter files, the command line
// and the tests all read it from there.
struct EffectDefinition {
    int number;               // hundreds digit = group, remainder = position in the group's list
    const char *listText;     // the item's text in its group's list, without the marker
    const char *messageName;  // the name in messages (GetEffectName), also the list's translation key
    std::array<ParameterSlot, 5> parameterSlots;
    TEffectProc body;         // nullptr while the effect has no body
};
