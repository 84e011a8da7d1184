#pragma once
// Effect 304, Smooth painting: for every pixel the best-fitting of seven rotations of a scanned brush mark is
// found by template matching; on a grid the best stroke of each neighbourhood is laid, tinted with the mean
// colour under it, worst fits first. Each pass paints four layers over a white silhouette of the picture, fills
// gaps that stayed bright and removes bright specks; later passes repaint the previous one.

#include "engine/EffectTypes.h"

#include <QImage>
#include <cstdint>
#include <vector>

void TemplateMatching(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview);
extern const EffectDefinition SmoothPaintingEffect;

// Template side S (even, 8 … 50) and pass count (1 … 5) for the sliders.
struct SmoothPaintingSettings {
    int S = 8;
    int HalfSize = 4;
    int Passes = 1;
};
SmoothPaintingSettings SmoothPaintingSettingsFor(int P1, int P2);

// How many of n sorted strokes are drawn: Round(n × 0.95), 0.95 held in single precision.
int64_t KeptStrokeCount(int64_t n);

// The best brush found for one pixel. Scores are matching errors, lower is better; 999999999 means "none"
// (transparent pixel, or an entry already taken by a stroke). Every score the matching produces stays far below
// 2^31, so 32 bits hold it.
struct TMatch {
    int32_t Score = 999999999;
    int8_t BrushAngle = -1;
    uint8_t R = 255, G = 255, B = 255;
    uint8_t A = 255;
};

// A stroke chosen by the grid: the pixel whose match it is (row-major index) and that match's score.
struct TScoredStroke {
    uint32_t Pixel = 0;
    int32_t Score = 0;
};

// Stroke selection on a w × h match table with grid step G and half template size HalfSize: one stroke per grid
// cell, the smallest score in the cell's window (first in row-major order among equals), only matches with
// A > 4; a taken entry's score becomes 999999999. Strokes come in grid order (rows, then columns).
std::vector<TScoredStroke> SelectGridStrokes(std::vector<TMatch> &MatchTable, int w, int h, int G, int HalfSize);

// Wall time of the last run's phases in milliseconds, summed over its passes and sub-passes (for the bench).
struct SmoothPaintingPhaseTimes {
    double contrast = 0, matching = 0, selection = 0, sorting = 0, drawing = 0, filling = 0, despeckle = 0;
};
SmoothPaintingPhaseTimes LastSmoothPaintingPhaseTimes();

// The seven rotated templates of one atlas cell for side S (white marks, alpha = darkness of the cell).
std::vector<QImage> MakeBrushTemplates(const QImage &atlasCell, int S);
