#pragma once
// The stroke toolkit shared by the brush effects (Oil pastel, Watercolor splashes, Impasto, Stochastic
// painting): preparing the canvas, rendering one tinted, rotated, scaled brush stamp into a scratch square,
// laying a stamp pixel over a canvas pixel, the distances that score a stroke, and the relief light of large
// strokes.
//
// Pixels are the raster's words 0xAARRGGBB, premultiplied (engine/Raster.h). The per-pixel helpers are inline
// integer code for the effects' scoring loops.

#include "engine/Raster.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

class Surface;

// ---------------------------------------------------------------------------------------------------------------
// Per-pixel helpers

// Stamp pixel S laid over canvas pixel D (source-over on premultiplied bytes, the 255-division approximated by
// (t + t >> 7) >> 8 as the effects' scores expect).
inline quint32 CompositeOver(quint32 S, quint32 D)
{
    const quint32 a = S >> 24;
    if (a == 0)
        return D;
    if (a == 255)
        return S;
    const quint32 k = 255 - a;
    quint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const quint32 t = ((D >> shift) & 255) * k;
        out |= ((((S >> shift) & 255) + ((t + (t >> 7)) >> 8)) & 255) << shift;
    }
    return out;
}

// 2·|ΔA| + |ΔR| + |ΔG| + |ΔB| of the stored (premultiplied) bytes.
inline int ColourDistance(quint32 P, quint32 Q)
{
    return 2 * std::abs(int(P >> 24) - int(Q >> 24)) + std::abs(int((P >> 16) & 255) - int((Q >> 16) & 255)) +
           std::abs(int((P >> 8) & 255) - int((Q >> 8) & 255)) + std::abs(int(P & 255) - int(Q & 255));
}

// |ΔR| + |ΔG| + |ΔB| of the stored bytes.
inline int RgbDistance(quint32 P, quint32 Q)
{
    return std::abs(int((P >> 16) & 255) - int((Q >> 16) & 255)) + std::abs(int((P >> 8) & 255) - int((Q >> 8) & 255)) +
           std::abs(int(P & 255) - int(Q & 255));
}

// ---------------------------------------------------------------------------------------------------------------
// Starting canvas

// A: Oil pastel, Watercolor splashes, Impasto (erased canvas white or transparent). B: Stochastic painting
// (erased canvas white where the source has paint).
enum class CanvasVariant { A, B };

// Prepares Dest before painting and returns DoClear: true when painting starts from an erased canvas, false when
// it paints over the current document image. A preview clears Dest (A: transparent, B: opaque white). A full run
// reads the host's erase-background switch, source and document images on the user-interface thread.
// HasTransparency is variant B's own scan of its source (not used by variant A).
bool StartCanvas(Surface &Dest, bool Preview, CanvasVariant Variant, bool HasTransparency = false);

// Queues ShowPreviewImage(Image, Progress) to the user-interface thread without waiting. A picture queued
// earlier and not shown yet is replaced by this one, so a busy user-interface thread never holds more than one
// full-size picture of a run. Without a host nothing happens.
void PostShowPreviewImage(const QImage &Image, int Progress);

// ---------------------------------------------------------------------------------------------------------------
// Stamps

// How a brush is resampled for a stamp: Mitchell cubic (B = C = 1/3; Oil pastel) or bilinear on the nearest
// mipmap level (Watercolor splashes, Impasto).
enum class StampSampling { Cubic, LinearNearestMipmap };

// How the bilinear sampler runs: four pixels at a time on processors with AVX2 (Auto), or one at a time, which is
// what other processors run. Both give the same bytes; tests compare them.
enum class StampKernel { Auto, Scalar };
void SetStampKernel(StampKernel kernel);

// A brush image made ready for stamping: its alpha plane and a chain of halved alpha planes (the mipmaps).
// Stamps use only the brush's alpha: the stroke colour replaces the brush's own. Cheap to copy (shared data).
class StampBrush {
public:
    StampBrush() = default;
    explicit StampBrush(const QImage &brush);

    // True for a null image or one without any alpha (a stamp of it leaves the scratch transparent).
    bool isEmpty() const { return !m_data || m_data->empty; }
    const QImage &image() const;
    int width() const { return m_data ? m_data->levels[0].width : 0; }
    int height() const { return m_data ? m_data->levels[0].height : 0; }

    static constexpr uint8_t kUniformZero = 1, kUniformFull = 2;
    struct Level {
        int width = 0, height = 0;
        std::vector<uint8_t> alpha; // width × height, row-major
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // bounding box of the nonzero alpha (empty when x1 < x0)
        // For the filter taps of a sample whose base texel is (x, y) — cubic: x − 1 … x + 2, bilinear: x … x + 1,
        // the same in y — kUniformZero when all are 0, kUniformFull when all are 255, else 0.
        std::vector<uint8_t> cubicBlocks, linearBlocks;
    };
    const std::vector<Level> &levels() const;

private:
    struct Data {
        QImage image;
        std::vector<Level> levels;
        bool empty = true;
    };
    std::shared_ptr<const Data> m_data;
};

// StampBrush for each image, in order.
std::vector<StampBrush> MakeStampBrushes(const std::vector<QImage> &brushes);

// Which pixels of a stamp are rendered: with a step above 1 only those whose column and row are origin + k · step,
// so a trial stamp that is scored only at those pixels costs a step² share. A stamp that is laid is rendered whole.
struct StampLattice {
    int step = 1;
    int origin = 0;
};

// A square scratch raster of side N (centre C = N div 2) that stamps are rendered into. It remembers the part
// the last stamp touched so that clearing it for the next stamp costs only that part. One per thread.
class StrokeScratch {
public:
    explicit StrokeScratch(int N);

    int side() const { return m_side; }
    int centre() const { return m_side / 2; }
    const PixelView &pixels() const { return m_view; }
    quint32 *row(int y) const { return m_view.row32(y); }
    quint32 pixel(int x, int y) const { return m_view.row32(y)[x]; }
    // The rectangle the last stamp may have written (empty after clear()).
    QRect touched() const { return m_touched; }
    // Clears the whole scratch (or, cheaply, what the last stamp touched) to transparent.
    void clear();
    // A copy of the pixels, for looking at a stamp.
    QImage snapshot() const;

private:
    friend QRect StampStroke(StrokeScratch &, const StampBrush &, double, double, QRgb, float, StampSampling, const QRect &, StampLattice);
    int m_side = 0;
    QImage m_image;
    PixelView m_view;
    QRect m_touched;
};

// Renders one stamp: clears Scratch, then draws the brush's whole cell rotated by Angle (radians, about the
// centre) and scaled into the square of side Side centred on (C, C), each pixel becoming Colour (taken as an
// unpremultiplied 0xAARRGGBB, the way a colour filter takes it) × brush alpha × Opacity. The stamp's edge is
// anti-aliased. Returns the rectangle written (inside the scratch).
// Clip, when not null, limits the work to that part of the scratch: callers that read only the pixels over the
// picture pass that part (one pixel wider on each side where ShadeStroke follows, which reads neighbours).
// Lattice limits it to a grid of pixels (above).
QRect StampStroke(StrokeScratch &Scratch, const StampBrush &Brush, double Side, double Angle, QRgb Colour,
                  float Opacity, StampSampling Sampling, const QRect &Clip = QRect(), StampLattice Lattice = {});

// The stamp StampStroke renders into a scratch of side ScratchSide, laid source-over straight onto Canvas with the
// scratch centre on Centre: the same bytes as rendering it and compositing the scratch, without the scratch's
// clearing and its transparent pixels. Pixels off the canvas are skipped.
void LayStroke(const PixelView &Canvas, int ScratchSide, QPoint Centre, const StampBrush &Brush, double Side,
               double Angle, QRgb Colour, float Opacity, StampSampling Sampling);

// ---------------------------------------------------------------------------------------------------------------
// Row loops

// Calls row(y) for y = first … last − 1: on the calling thread for a small area, else spread over the pool
// (rowPixels is the work per row). For loops whose rows are independent, so the bytes do not depend on the split.
void ForStampRows(int first, int last, int rowPixels, const std::function<void(int)> &row);

// ---------------------------------------------------------------------------------------------------------------
// Relief light

// Lights a stamp in place as if from the upper left, strongest near the scratch centre (C, C): for the pixels
// of rows and columns First … Last (clipped to 1 … N − 2) with alpha above 5, R, G and B are lightened or darkened
// by the alpha slope; alpha is never written.
void ShadeStroke(const PixelView &Scratch, int Size, int Strength, int First, int Last);
