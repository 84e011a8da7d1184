#pragma once
// A layer of short dark strokes along the edges of a picture, laid over a painting like pencil lines under a wash.

#include <QImage>

class Surface;

// Draws the stroke layer of Source (see DrawEdgeStrokes) over Dest with a blend mode (1 darken, 2 overlay, any
// other value multiply) at an opacity of Amount percent (clamped to 0 … 100). Nothing happens for a null or empty
// Source.
void EdgeLayerOverlay(const QImage &Source, Surface &Dest, int Threshold, int Darkness, int Length, int Mode, int Amount);

// Replaces Target by the stroke layer of Source: opaque white (transparent when Source has any non-opaque pixel)
// with strokes darkened along the edges whose gradient reaches Threshold (< 1: 24). Darkness (0 … 255) and Length
// (< 1: 60) set how dark and how long they are. Sources of 2 pixels or less across leave Target transparent.
void DrawEdgeStrokes(const QImage &Source, Surface &Target, int Threshold, int Darkness, int Length);
