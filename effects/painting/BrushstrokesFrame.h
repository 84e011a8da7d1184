#pragma once
// The brushstroke frame (effect 900, "Brushstrokes Frame"): a plain border of a chosen width and colour around
// the picture whose seam with the picture is painted over with brush marks coloured from the picture and the
// border, so the picture frays out into the border.
//
// Each side is a band across the picture's edge, painted with round(3.5 (W + H)) + 1 trial strokes of the
// luminance brushes of the TemplateMatchingBrushes sheet; every even stroke is kept only when it brings the band
// closer to its target (ImageDifference), every odd stroke is kept as it is. The bands are then faded towards
// the picture and laid over the border.
//
// Cost: the strokes are scored incrementally (only the samples under a stroke are compared), so a stroke costs in
// proportion to its own size and the whole frame grows with the border's length, not with the picture's area.
// The four bands are worked in parallel from random draws taken beforehand in the single-threaded order
// (all of the top's, then the bottom's, left's, right's), so the bytes depend only on the generator's state.

#include <QImage>
#include <QRgb>
#include <functional>

struct BrushstrokesFrameResult {
    QImage Display; // the picture with the stroked border
    QImage Source;  // the source with the flat border (later effects start from it)
    explicit operator bool() const { return !Display.isNull() && !Source.isNull(); }
};

// progress(percent) is called from worker threads (any of them, never two at once); cancelled(), when given, is
// polled every few strokes and stops the work with an empty result. maxThreads ≤ 0: the pool's default.
// Draws from the process-wide generator (RandomSeed). Empty result for a missing picture, source or sheet.
BrushstrokesFrameResult MakeBrushstrokesFrame(const QImage &LocalSource, const QImage &LocalOriginalSource,
                                              const QImage &AtlasSkImage, QRgb ABorderColor, int ABorderWidth,
                                              int ABrushSize, const std::function<void(int)> &progress = {},
                                              const std::function<bool()> &cancelled = {}, int maxThreads = 0);
