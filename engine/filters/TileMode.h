#pragma once
// How a filter sees the pixels beyond an image's border.

// Clamp repeats the nearest border pixel; Decal sees transparent black.
enum class TileMode { Clamp, Decal };
