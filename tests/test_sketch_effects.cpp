// Properties the six sketch and ink effects share: cancellation ends a full run, and spreading work over the
// pool never changes a byte.

#include "SketchTestSupport.h"
#include "effects/sketch/BlackAndWhite.h"
#include "effects/sketch/FeltTipPen.h"
#include "effects/sketch/PencilSketch.h"
#include "effects/sketch/PencilSketch2.h"
#include "effects/sketch/PencilSketch3.h"
#include "effects/sketch/Stippling.h"

#include <QThreadPool>

namespace {

using SketchEffects = SketchRun;

// Body holds the name shown in failure messages, the effect procedure and the five parameter
// values that Run passes to it.
struct Body {
    const char *name;
    TEffectProc proc;
    std::array<int, 5> p;
};
// Both tests below loop over this table, so each test runs all six effects with these fixed
// settings.
const Body kBodies[] = {
    {"Pencil Sketch 1", &PencilSketch, {20, 50, 65, 5, 80}},
    {"Pencil Sketch 2", &Pencil6, {10, 40, 30, 50, 30}},
    {"Pencil Sketch 3", &DynamicPencil, {20, 80, 30, 25, 60}},
    {"Black & White", &blackandwhiteInk, {50, 50, 20, 0, 0}},
    {"Stippling", &ApplyStippling, {50, 0, 0, 0, 0}},
    {"Felt-tip pen", &MarkerRenderingEffect, {65, 70, 30, 5, 40}},
};

} // namespace

TEST_F(SketchEffects, CancelledFullRunsStop)
{
    const QImage source = RampImage(40, 30);
    for (const Body &body : kBodies) {
        // The flag is raised before Run starts, so each effect finds it set from its first check.
        Cancel.store(true);
        if (body.proc == &MarkerRenderingEffect) {
            // Felt-tip tests the flag itself and returns quietly, before drawing anything.
            const QImage out = Run(body.proc, source, body.p, false);
            // The expected result is a 40 × 30 image filled with 0, meaning nothing was drawn.
            EXPECT_EQ(out, FlatImage(40, 30, 0)) << body.name;
        } else {
            EXPECT_THROW(Run(body.proc, source, body.p, false), EEffectAborted) << body.name;
        }
        // The cancel flag is cleared after every body, so no cancelled state lingers once the loop
        // ends.
        Cancel.store(false);
        ThreadIsPreview = false;
    }
    // Anything the runs posted is delivered here, before the fixture is torn down.
    QCoreApplication::processEvents();
}

TEST_F(SketchEffects, SameBytesOnOneThreadAsOnMany)
{
    QImage source = RampImage(83, 61);
    // This pixel has alpha 40 and colour channels no larger than 40, which keeps it valid
    // premultiplied data. It puts a partly transparent pixel into every run.
    source.setPixel(3, 3, qRgba(10, 20, 30, 40));
    for (const Body &body : kBodies)
        for (bool preview : {true, false}) {
            auto run = [&] {
                // The seed is reset inside the lambda, so the one-thread and seven-thread runs
                // start from the same value 99. Otherwise the second run would continue the first
                // run's sequence.
                RandomSeed = 99;
                return Run(body.proc, source, body.p, preview);
            };
            const QImage one = OnThreads(1, run);
            const QImage many = OnThreads(7, run);
            EXPECT_EQ(one, many) << body.name << (preview ? " preview" : " full");
            EXPECT_TRUE(IsValidPremultiplied(many)) << body.name;
        }
}
