#pragma once
// Painted marks for the brush sheets: a bristle brush dragged along a path, and the fitting of a finished mark
// into its sheet cell.

#include "resources/generator/Plane.h"

#include <vector>

namespace gen {

struct Pt {
    double x = 0, y = 0;
};

// A stroke of a bristle brush. The path is a smooth curve through the points (canvas pixels); the width is the
// nominal width of the brush across the path. Lengths given as fractions are fractions of the path's length.
struct BristleStroke {
    std::vector<Pt> path;
    double width = 60;
    int bristles = 60;
    double bristleSize = 1.0;  // thickness of one bristle's track relative to the spacing between bristles

    double startTaper = 0.1;   // how far the width takes to grow from startWidth to full
    double startWidth = 0.85;
    double endTaper = 0.2;     // how far before the end the width starts moving to endWidth
    double endWidth = 1.0;     // below 1 the brush lifts to a point, above 1 the bristles splay
    double roundStart = 0.3;   // 0: a square start (flat brush), 1: a rounded one (round brush)

    double load = 1.0;         // paint on the bristles at the start
    double reach = 0.95;       // where the average bristle runs dry
    double reachSpread = 0.15; // spread of the bristles' dry points: the ragged end
    double fade = 0.35;        // how long a bristle takes to run dry, as a fraction of its reach
    double fill = 0.6;         // solid paint between the bristles at the start
    double fillReach = 0.5;    // where that solid paint has thinned away
    double streak = 0.35;      // how much the bristles differ in the paint they leave
    double dryGrain = 1.0;     // how much a thinning bristle breaks up on the paper's tooth
    double wobble = 1.0;       // sideways wander of each bristle (pixels)
    double splay = 0.0;        // extra wander towards the end (pixels)
    int strays = 2;            // stray bristles outside the main body
    double opacity = 1.0;
    uint32_t seed = 1;
};

// Where each canvas pixel lies relative to a path of points one pixel apart: u is the distance along the
// path (−1 for pixels farther than half from it), v the signed distance across it.
struct StrokeCoordinates {
    Plane u;
    Plane v;
};
StrokeCoordinates MapAlongPath(const std::vector<Pt> &path, int half, int width, int height);

// Adds the stroke's paint to alpha (coverages combine as 1 − (1 − a)(1 − b)).
void PaintBristleStroke(Plane &alpha, const BristleStroke &stroke);

// Cuts the mark on canvas to the pixels above threshold, scales it to fit a side × side cell with the given
// margin, centred, and returns the cell. With margin 0 the mark touches two opposite borders of the cell.
Plane FitMarkToCell(const Plane &canvas, int side, int margin, float threshold);

// A smooth curve through the points, as points about one pixel apart.
std::vector<Pt> SmoothPath(const std::vector<Pt> &points);

} // namespace gen
