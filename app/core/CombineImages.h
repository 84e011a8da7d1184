#pragma once
// Combining the document picture with a second picture: the blend picture is laid over the base at (0, 0),
// unscaled, in one of four blend modes and at an amount (its opacity). The result always has the base's size:
// a larger blend picture is cut at the base's right and bottom edges, a smaller one covers the top-left part.

#include <QImage>
#include <QPainter>
#include <QStringList>

// The drop-down's choices in order: "Normal", "Multiply", "Darken", "Lighten".
QStringList CombineBlendModeNames();
// Drop-down index → composition mode (source-over for anything outside 0 … 3).
QPainter::CompositionMode CombineBlendModeForIndex(int index);

// The composite; null when the base is missing or the surface cannot be made. amount is clamped to 0 … 1.
QImage ComposeCombinedImage(const QImage &base, const QImage &blend, QPainter::CompositionMode mode, float amount);
