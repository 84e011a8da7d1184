/*
 * Pixel operations shared by effects: a per-pixel colour pop, a sharpen through a matrix
 * convolution, a sampled difference, the principal axis of alpha, quarter turns and resizing. Each
 * converts its input with InPixelFormat and reads it through PeekPixels. The per-pixel loops split
 * rows over ParallelFor, with each thread writing only its own rows. VibrancePop hands its
 * finished result to the user-interface thread.
 */
#include "engine/SharedOps.h"

#include "engine/EffectDriver.h"
#include "engine/Numbers.h"
#include "engine/ParallelFor.h"
#include "engine/Raster.h"
#include "engine/Resample.h"
#include "engine/filters/MatrixConvolution.h"

#include <algorithm>
#include <cmath>

namespace {

inline float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The clamped settings as fractions: Vib, Sat and Con −1 … 1, Skin and Mix 0 … 1.
struct VibranceSettings {
    float Vib, Sat, Con, Skin, Mix;
};

// One pixel of VibrancePop; all intermediate values in single precision.
inline quint32 VibrancePixel(quint32 p, const VibranceSettings &s)
{
    const int A = int(p >> 24);
    const int R = int((p >> 16) & 255), G = int((p >> 8) & 255), B = int(p & 255);
    float r, g, b;
    // Partly transparent pixels are unpremultiplied (R = 64 at A = 128 gives 0.5); opaque and
    // fully transparent ones are read as stored.
    if (A > 0 && A < 255) {
        r = float(R * 255) / float(A) / 255.0f;
        g = float(G * 255) / float(A) / 255.0f;
        b = float(B * 255) / float(A) / 255.0f;
    } else {
        r = float(R) / 255.0f;
        g = float(G) / 255.0f;
        b = float(B) / 255.0f;
    }
    const float L = 0.299f * r + 0.587f * g + 0.114f * b;
    const float maxC = std::max({r, g, b}), minC = std::min({r, g, b});
    const float C = maxC - minC;

    // Vibrance weighs dull colours most: chroma 0 gives M = 1, full chroma gives M = 0. With Vib =
    // 0.5 and Sat = 0, a grey gets F = 2 and a pure red F = 1. Sat = −1 makes F = 0 for every
    // pixel.
    const float t = std::max(0.0f, 1.0f - C);
    const float M = t * std::sqrt(t); // t^1.5
    float F = (s.Vib * 2.0f * M + 1.0f) * std::max(0.0f, s.Sat + 1.0f);

    // Con = 1 stretches luma around 0.5 by 1.8, so L = 0.6 becomes 0.68.
    const float Lc = s.Con != 0.0f ? (L - 0.5f) * (s.Con * 0.8f + 1.0f) + 0.5f : L;

    if (s.Skin > 0.0f) {
        float H = 0.0f;
        if (C != 0.0f) {
            if (maxC == r)
                H = 60.0f * (g - b) / C;
            else if (maxC == g)
                H = 60.0f * ((b - r) / C + 2.0f);
            else
                H = 60.0f * ((r - g) / C + 4.0f);
            if (H < 0.0f)
                H += 360.0f;
        }
        // Hue distance from 35°, wrapped around the circle. The weight falls linearly to 0 at 30°
        // away and is then squared. Greys keep H = 0, which is 35° away, so they are not
        // protected. At H = 35 with Skin = 1, F − 1 shrinks to 0.3 of itself.
        float D = std::fabs(H - 35.0f);
        if (D > 180.0f)
            D = 360.0f - D;
        const float w = std::max(0.0f, 1.0f - D / 30.0f);
        const float Wt = w * w;
        F = (F - 1.0f) * (1.0f - s.Skin * 0.7f * Wt) + 1.0f;
    }

    auto channel = [&](float c) {
        // The channel's offset from luma is scaled by F and placed on the contrast-adjusted luma,
        // then mixed with the original by Mix.
        const float popped = Clamp01(Lc + F * (c - L));
        const float mixed = Clamp01((1.0f - s.Mix) * c + s.Mix * popped);
        int v = RoundHalfEven(mixed * 255.0f);
        // Premultiplied again with integer truncation; at A = 255 the rounded byte is kept.
        if (A < 255)
            v = v * A / 255;
        return quint32(ClampByte(v));
    };
    return quint32(A) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

} // namespace

void VibrancePop(const QImage &Source, Surface &Dest, int Vibrance, int Saturation, int Contrast, int SkinProtect,
                 int Amount, bool Preview)
{
    Q_UNUSED(Preview);
    const VibranceSettings settings{
        float(std::clamp(Vibrance, -100, 100)) / 100.0f, float(std::clamp(Saturation, -100, 100)) / 100.0f,
        float(std::clamp(Contrast, -100, 100)) / 100.0f, float(std::clamp(SkinProtect, 0, 100)) / 100.0f,
        float(std::clamp(Amount, 0, 100)) / 100.0f};

    const QImage source = InPixelFormat(Source);
    const ConstPixelView in = PeekPixels(source);
    // An empty or unreadable source leaves Dest unchanged.
    if (!in || in.width < 1 || in.height < 1)
        return;
    std::unique_ptr<Surface> OutSurf = Surface::MakeRaster(in.width, in.height);
    if (!OutSurf)
        return;
    const PixelView out = OutSurf->peekPixels();
    if (!out)
        return;

    // Every pixel depends on itself only, so rows may go to any thread.
    ParallelFor(0, in.height, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const quint32 *src = in.row32(y);
            quint32 *dst = out.row32(y);
            for (int x = 0; x < in.width; ++x)
                dst[x] = VibrancePixel(src[x], settings);
        }
    });

    // Dest is written only once the whole result exists. The lambda captures result by reference,
    // which holds because the call waits for the user-interface thread.
    const QImage result = OutSurf->makeImageSnapshot();
    RunOnUiThread([&] { Dest.clearAndDraw(result); });
}

void SharpenSurface(const QImage &Image, Surface *surface, int Amount)
{
    if (!surface)
        return;
    // The filtered image is complete before clearAndDraw replaces the surface's pixels, so a
    // snapshot of the surface can serve as its own source.
    const QImage picture = Image.isNull() ? surface->makeImageSnapshot() : Image;
    const float k = float(std::clamp(Amount, 0, 100)) / 100.0f;
    // Alpha is not convolved: the colours are sharpened and the coverage stays as it was.
    const QImage sharpened = ApplyMatrixConvolution(picture, MatrixConvolution::Sharpen(k, TileMode::Clamp, false));
    surface->clearAndDraw(sharpened);
}

double ImageDifference(const QImage &A, const QImage &B)
{
    if (A.isNull() || B.isNull() || A.size() != B.size())
        return 0.0;
    const QImage a = InPixelFormat(A), b = InPixelFormat(B);
    const ConstPixelView va = PeekPixels(a), vb = PeekPixels(b);
    if (!va || !vb)
        return 0.0;
    // Integer sums are exact: at most 3 × 255² per sample.
    qint64 sum = 0;
    // Every tenth row and column from 0, so a 25 × 25 pair gives 3 × 3 = 9 samples. Alpha is
    // ignored.
    for (int y = 0; y < va.height; y += 10) {
        const quint32 *ra = va.row32(y), *rb = vb.row32(y);
        for (int x = 0; x < va.width; x += 10) {
            const quint32 pa = ra[x], pb = rb[x];
            const int dr = int((pa >> 16) & 255) - int((pb >> 16) & 255);
            const int dg = int((pa >> 8) & 255) - int((pb >> 8) & 255);
            const int db = int(pa & 255) - int(pb & 255);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    return double(sum);
}

float AlphaOrientation(const QImage &Image, int AlphaFloor, double MinMass)
{
    const QImage image = InPixelFormat(Image);
    const ConstPixelView view = PeekPixels(image);
    if (!view)
        return 0.0f;
    double sumA = 0, sumAX = 0, sumAY = 0;
    for (int y = 0; y < view.height; ++y) {
        const quint32 *row = view.row32(y);
        for (int x = 0; x < view.width; ++x) {
            const int a = int(row[x] >> 24);
            if (a < AlphaFloor)
                continue;
            sumA += a;
            sumAX += double(a) * x;
            sumAY += double(a) * y;
        }
    }
    // The sumA check keeps the division from zero when MinMass is 0 or negative.
    if (sumA < MinMass || sumA <= 0.0)
        return 0.0f;
    const double cx = sumAX / sumA, cy = sumAY / sumA;
    // A second pass gathers the alpha-weighted second moments about the centroid.
    double Mxx = 0, Myy = 0, Mxy = 0;
    for (int y = 0; y < view.height; ++y) {
        const quint32 *row = view.row32(y);
        const double dy = y - cy;
        for (int x = 0; x < view.width; ++x) {
            const int a = int(row[x] >> 24);
            if (a < AlphaFloor)
                continue;
            const double dx = x - cx;
            Mxx += a * dx * dx;
            Myy += a * dy * dy;
            Mxy += a * dx * dy;
        }
    }
    // Half the covariance angle. A horizontal line has Mxy = 0 and Mxx > Myy, giving 0. A line
    // along y = x has Mxx = Myy = Mxy, giving ½ · π/2 = π/4.
    return float(0.5 * std::atan2(2.0 * Mxy, Mxx - Myy));
}

QImage RotateImage90(const QImage &Image, bool Clockwise)
{
    const QImage image = InPixelFormat(Image);
    const ConstPixelView in = PeekPixels(image);
    // The sides are passed swapped, since the output is H wide and W high.
    if (!in || !IsUsableRasterSize(in.height, in.width))
        return {};
    const int W = in.width, H = in.height;
    QImage rotated(H, W, kPixelFormat);
    if (rotated.isNull())
        return {};
    uchar *const outBase = rotated.bits();
    const qsizetype outStride = rotated.bytesPerLine();

    // Output row Y holds source column Y. A band of output rows is filled walking the source rows, so each
    // source row is read as one contiguous run.
    constexpr int kBand = 16;
    const int bands = (W + kBand - 1) / kBand;
    // Bands split the output rows, so threads write disjoint rows. For W = 3, H = 2 clockwise,
    // source (0, 0) lands at output (1, 0), the top-right.
    ParallelFor(0, bands, [&](int firstBand, int lastBand) {
        for (int band = firstBand; band < lastBand; ++band) {
            const int Y0 = band * kBand, Y1 = std::min(W, Y0 + kBand);
            for (int X = 0; X < H; ++X) {
                // Clockwise: source (x, y) → (H − 1 − y, x); otherwise (x, y) → (y, W − 1 − x).
                const quint32 *src = in.row32(Clockwise ? H - 1 - X : X);
                for (int Y = Y0; Y < Y1; ++Y) {
                    const int x = Clockwise ? Y : W - 1 - Y;
                    reinterpret_cast<quint32 *>(outBase + Y * outStride)[X] = src[x];
                }
            }
        }
    });
    return rotated;
}

QImage ResizeImage(const QImage &Image, int NewWidth, int NewHeight)
{
    return ScaleImageHighQuality(Image, NewWidth, NewHeight);
}
