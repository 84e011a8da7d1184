/*
 * Renders a pencil sketch of Source into Dest. The source is turned by 30 degrees onto a larger
 * transparent canvas. Each interior pixel of that canvas then becomes either hatching taken from a
 * grey tone texture, where its colour differences to its neighbours stay below the edge threshold,
 * or a darkened line value. The result is turned back into Dest. The texture is fetched from the
 * host on the UI thread. A fixed seed and strictly row-ordered random draws make every run give
 * the same picture, and cancellation is tested between the stages and at every row.
 */
#include "effects/sketch/PencilSketch.h"

#include "effects/sketch/SketchSupport.h"
#include "engine/Graphics.h"

#include <cmath>
#include <vector>

const EffectDefinition PencilSketch1Effect{
    100, "Pencil Sketch 1", "Pencil Sketch 1",
    {{{"edge threshold", 20}, {"edge darkness", 50}, {"brightness", 65}, {"contrast", 5}, {"color intensity", 80}}},
    &PencilSketch};

using namespace sketch;

namespace {

// Both turns use this angle, once with each sign, so the canvas size and the hatching direction
// follow from it together.
const float kAngle = float(30.0 * M_PI / 180.0);

// The pencil tone texture as grey levels, one byte per texel.
struct ToneTexture {
    int width = 100, height = 100;
    // With no usable host picture the texture stays 100 × 100 texels of grey 128, so every hatched
    // pixel reads Tex = 128.
    std::vector<uint8_t> texels = std::vector<uint8_t>(100 * 100, 128);
    const uint8_t *row(int y) const { return texels.data() + size_t(y) * size_t(width); }
};

ToneTexture LoadToneTexture()
{
    ToneTexture tone;
    QImage picture;
    RunOnUiThread([&picture] {
        if (EffectHost *host = CurrentEffectHost())
            picture = host->resourcePicture(QStringLiteral("PencilTexture"));
    });
    // The row arithmetic needs at least four texel rows; anything smaller counts as no texture.
    if (picture.isNull() || picture.width() < 1 || picture.height() < 4)
        return tone;
    const QImage raster = WorkingRaster(picture);
    const ConstPixelView view = PeekPixels(raster);
    tone.width = view.width;
    tone.height = view.height;
    tone.texels.assign(size_t(view.width) * size_t(view.height), 0);
    for (int y = 0; y < view.height; ++y) {
        const quint32 *row = view.row32(y);
        uint8_t *out = tone.texels.data() + size_t(y) * size_t(view.width);
        for (int x = 0; x < view.width; ++x)
            out[x] = uint8_t((Red(row[x]) + Green(row[x]) + Blue(row[x])) / 3);
    }
    return tone;
}

inline int ChannelDistance(quint32 a, quint32 b)
{
    // Ranges 0 … 765, summing the three absolute channel differences.
    return std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
}

} // namespace

QSize PencilSketchRotatedSize(int W, int H)
{
    // The absolute values keep both extents positive whatever the sign of the angle; ceil rounds
    // up so no turned corner is cut off.
    const float c = std::fabs(std::cos(kAngle)), s = std::fabs(std::sin(kAngle));
    return {int(std::ceil(double(W) * double(c) + double(H) * double(s))),
            int(std::ceil(double(W) * double(s) + double(H) * double(c)))};
}

void PencilSketch(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    // The fixed seed and F starting false make the hatching row and shade choices repeat from run
    // to run.
    RandomSeed = 1969;
    bool F = false;
    const int W = Source.width(), H = Source.height();
    if (W == 0 || H == 0)
        return;
    P1 = SaneParameter(P1), P2 = SaneParameter(P2), P3 = SaneParameter(P3), P4 = SaneParameter(P4);
    P5 = std::clamp(P5, 0, 100);
    // With the defaults, Bright = Round(65 × 2.55) = 166 and Contr = Round(5 × 1.28) = 6.
    const int Bright = RoundHalfEven(double(P3) * 2.55);
    const int Contr = RoundHalfEven(double(P4) * 1.28);

    const ToneTexture tone = LoadToneTexture();
    const int TexW = tone.width, TexH = tone.height;
    // The progress services may show the destination before anything is drawn into it.
    Dest.clear(0);
    if (!Preview)
        SafeUpdateProgress(5);

    // The source turned by +30 degrees (clockwise on screen) into the middle of a larger canvas.
    const QSize rotated = PencilSketchRotatedSize(W, H);
    const int Wr = rotated.width(), Hr = rotated.height();
    if (!IsUsableRasterSize(Wr, Hr))
        return;
    QImage working(Wr, Hr, kPixelFormat);
    if (working.isNull())
        return;
    working.fill(0);
    // The turns take a large share of a run: they stop between rows once cancelled, and the run then ends.
    const std::function<bool()> stop = CancellationProbe();
    {
        QTransform turn;
        turn.translate(Wr / 2.0, Hr / 2.0);
        turn.rotateRadians(kAngle);
        turn.translate(-W / 2.0, -H / 2.0);
        DrawImageTransformedHighQuality(working, WorkingRaster(Source), turn, 1.0f, stop);
    }
    CheckCancellation();
    working.convertTo(QImage::Format_ARGB32); // read back unpremultiplied, in place
    if (working.isNull())
        return;
    CheckCancellation();

    QImage output(Wr, Hr, QImage::Format_ARGB32);
    if (output.isNull())
        return;
    output.fill(0);
    const uint8_t *const texRows = tone.texels.data();
    auto texel = [&](int row, int column) { return int(texRows[size_t(row) * size_t(TexW) + size_t(column)]); };
    const quint32 kWhite = 0xFFFFFFFFu;

    // The rows are the only draws while they run: the generator's sequence stepped here, without its atomic.
    LocalRandom random;
    {
        // Every pixel's draws follow the previous pixel's: the rows run in order.
        const SerialSection inOrder;
        for (int y = 1; y <= Hr - 2; ++y) {
            // Cancel is tested at every row, not only at the progress reports every 200 rows.
            CheckCancellation();
            // The hatching row cycles through texture rows 1 … TexH − 2; with the default 100-row
            // texture, y = 1 gives T = 2.
            int T = (y % (TexH - 2)) + 1;
            if (y % 200 == 0) {
                // Reports run from 5 at the top to just under 95 at the bottom.
                const int value = RoundHalfEven(double(y * 90) / double(Hr) + 5.0);
                if (Preview)
                    SafeUpdatePreview(&Dest, value);
                else
                    SafeUpdateProgress(value);
            }
            const quint32 *up = reinterpret_cast<const quint32 *>(working.constScanLine(y - 1));
            const quint32 *mid = reinterpret_cast<const quint32 *>(working.constScanLine(y));
            const quint32 *down = reinterpret_cast<const quint32 *>(working.constScanLine(y + 1));
            // Output row y − 1, column x − 1: the result sits one pixel up and left of the canvas
            // position it was computed at.
            quint32 *out = reinterpret_cast<quint32 *>(output.scanLine(y - 1));
            // A nearly transparent neighbour counts as white, so an opaque pixel beside
            // transparency reads as an edge against white paper.
            auto neighbour = [&](quint32 p) { return Alpha(p) < 10 ? kWhite : p; };
            for (int x = 1; x <= Wr - 2; ++x) {
                const quint32 C = mid[x];
                if (Alpha(C) < 10) {
                    out[x - 1] = 0;
                    continue;
                }
                const quint32 L = neighbour(mid[x - 1]), TL = neighbour(up[x - 1]), U = neighbour(up[x]),
                              BL = neighbour(down[x - 1]);
                const int Lum = (3 * Red(C) + 6 * Green(C) + Blue(C)) / 10;
                // Now and then a pixel restarts the hatching on a random texture row and flips the
                // extra-brightness flag F.
                if (random.Int(100) >= 92) {
                    T = random.Int(uint32_t(TexH - 3)) + 1;
                    F = random.Int(100) > 50;
                }
                // Each gradient averages two neighbour distances and halves them: distances 40 and
                // 40 give 20, which is not below the default threshold of 20, so the pixel is
                // drawn as a line.
                const int G1 = (ChannelDistance(C, L) + ChannelDistance(C, TL)) / 4;
                const int G2 = (ChannelDistance(C, U) + ChannelDistance(C, BL)) / 4;
                int r, g, b;
                if (G1 < P1 && G2 < P1) {
                    // The texture column follows luminance, so a 100-wide texture saturates at its
                    // last column for any Lum of 50 or more.
                    int K = 2 * Lum + random.Int(2);
                    if (K >= TexW)
                        K = TexW - 1;
                    const int Tex = texel(T, K);
                    // The left neighbour's channels are cut to multiples of 10, e.g. 157 becomes
                    // 150.
                    const int Rb = Red(L) / 10 * 10, Gb = Green(L) / 10 * 10, Bb = Blue(L) / 10 * 10;
                    const int Grey = (Rb + Gb + Bb) / 3;
                    // Example: Lum 100, Tex 128 and Bright 166 give D = 100 − 128 + 78 = 50.
                    int D = Lum - Tex + 2 * (Bright - 127);
                    if (F)
                        D += Lum / 2;
                    // With Contr 6 and Lum 100 this adds 600 / 64 − 6 = 3.
                    D = D + (Lum * Contr) / 64 - Contr;
                    const int R1 = ClampByte(Rb + D), G1c = ClampByte(Gb + D), B1 = ClampByte(Bb + D), Y1 = ClampByte(Grey + D);
                    // P5 mixes the tinted colour with its grey: 0 gives pure grey, 100 gives full
                    // colour.
                    r = ClampByte((R1 * P5 + Y1 * (100 - P5)) / 100);
                    g = ClampByte((G1c * P5 + Y1 * (100 - P5)) / 100);
                    b = ClampByte((B1 * P5 + Y1 * (100 - P5)) / 100);
                } else {
                    // An edge pixel also re-picks the hatching row and F, so hatching after a line
                    // does not continue the row it had before.
                    F = random.Int(100) > 50;
                    T = random.Int(uint32_t(TexH - 3)) + 1;
                    // Line darkness: at the default P2 of 50, the left neighbour is lifted by 55
                    // before the gradients are subtracted, so only strong edges come out dark.
                    const int R1 = ClampByte(Red(L) - 4 * P2 - G1 - G2 + 255);
                    const int G1c = ClampByte(Green(L) - 4 * P2 - G1 - G2 + 255);
                    const int B1 = ClampByte(Blue(L) - 4 * P2 - G1 - G2 + 255);
                    const int Grey = (R1 + G1c + B1) / 3;
                    r = ClampByte((P5 * R1 + (100 - P5) * Grey) / 100);
                    g = ClampByte((P5 * G1c + (100 - P5) * Grey) / 100);
                    b = ClampByte((P5 * B1 + (100 - P5) * Grey) / 100);
                }
                // The source alpha is kept, so transparent parts stay transparent after the back
                // turn.
                out[x - 1] = Pack(Alpha(C), r, g, b);
            }
        }
    }
    random.commit();
    working = QImage();

    // Turned back by −30 degrees into the destination.
    CheckCancellation();
    output.convertTo(kPixelFormat);
    CheckCancellation();
    Dest.clear(0);
    {
        QTransform back;
        back.translate(W / 2.0, H / 2.0);
        back.rotateRadians(-kAngle);
        // This is the inverse of the first turn: the canvas centre lands on the picture centre,
        // and the corners added for the turn fall outside Dest.
        back.translate(-Wr / 2.0, -Hr / 2.0);
        DrawImageTransformedHighQuality(Dest.image(), output, back, 1.0f, stop);
    }
    CheckCancellation(); // a half-turned picture is no result

    if (Preview) {
        LastUiUpdateTick.store(0, std::memory_order_relaxed);
        SafeUpdatePreview(&Dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}
