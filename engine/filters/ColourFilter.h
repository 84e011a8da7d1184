#pragma once
// Colour filters: per-pixel colour changes applied to an image before it is drawn (a paint's colour filter).
//
// Colours given to filters are written as everywhere in the program: unpremultiplied 0xAARRGGBB (a QRgb).

#include <QImage>
#include <QRgb>
#include <array>

// A 4 × 5 colour matrix on unpremultiplied channels on the 0 … 1 scale. Rows give R', G', B', A'; columns are
// the factors of R, G, B, A and a constant. Results are limited to 0 … 1 and premultiplied again.
struct ColourMatrix {
    std::array<float, 20> m{1, 0, 0, 0, 0, //
                            0, 1, 0, 0, 0, //
                            0, 0, 1, 0, 0, //
                            0, 0, 0, 1, 0};

    // The standard saturation matrix (luminance weights 0.213, 0.715, 0.072): 1 keeps, 0 gives grey.
    static ColourMatrix Saturation(float s);

    // The matrix that applies this one, then next (without limiting in between).
    ColourMatrix then(const ColourMatrix &next) const;
};

class ColourFilter {
public:
    enum class Kind { Matrix, BlendSourceIn, BlendModulate };

    // The colour matrix.
    static ColourFilter Matrix(const ColourMatrix &matrix);
    // Blending a colour in source-in mode: every pixel becomes the colour with its alpha scaled by the pixel's
    // alpha (a silhouette in that colour; the pixel's own colour is dropped).
    static ColourFilter BlendSourceIn(QRgb colour);
    // Blending a colour in modulate mode: every premultiplied channel, alpha included, is multiplied by the
    // colour's premultiplied channel (a tint that keeps the pixel's shading).
    static ColourFilter BlendModulate(QRgb colour);

    Kind kind() const { return m_kind; }
    const ColourMatrix &matrix() const { return m_matrix; }
    QRgb colour() const { return m_colour; }

    // One premultiplied pixel through the filter.
    QRgb apply(QRgb premultiplied) const;

private:
    ColourFilter() = default;
    Kind m_kind = Kind::Matrix;
    ColourMatrix m_matrix;
    QRgb m_colour = 0;
};

// A new premultiplied ARGB32 image of image's size with every pixel filtered (any format is read; a null image
// gives a null image).
QImage ApplyColourFilter(const QImage &image, const ColourFilter &filter);

// The same in place; the image is converted to premultiplied ARGB32 first when it is in another format.
void ApplyColourFilterInPlace(QImage &image, const ColourFilter &filter);
