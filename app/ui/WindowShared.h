#pragma once
// Small helpers shared by the main window's files (not part of its interface).

#include <QString>

// The preview box's side in logical pixels.
constexpr int kPreviewBox = 225;

// A ratio as a whole percentage, "125%".
QString PercentText(double value);
