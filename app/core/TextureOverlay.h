#pragma once
// The texture overlay: every pixel's brightness shifted by the texture's local deviation from its mean grey,
// the texture tiled and scaled over the picture. Used by the texture tool, the effect hand-back (while the
// "Add texture" switch is on) and the manual brush.

#include <QImage>
#include <cstdint>
#include <vector>

struct TextureGrey {
    int width = 0;
    int height = 0;
    std::vector<int32_t> grey; // height rows of width values
    int32_t mean = 128;
};

// Grey levels round(0.299 R + 0.587 G + 0.114 B) of every texture pixel and their mean (64-bit sum div count).
// An empty texture gives a 0 × 0 array and mean 128.
TextureGrey TextureGreyMap(const QImage &Texture);

// Lays Texture over Image at Strength percent, tiled at Scale, starting at a random offset drawn from the
// program's generator (one draw per call). Image is replaced by the result; it stays as it was when either
// picture is empty. Fully transparent pixels are never changed.
void ApplyCustomTexture(QImage &Image, const QImage &Texture, int Strength, float Scale);

// The same overlay with a chosen offset (the texture selector's preview uses 0).
void ApplyCustomTextureAt(QImage &Image, const QImage &Texture, int Strength, float Scale, int Offset);
