#include "app/core/TextureOverlay.h"

#include "engine/Numbers.h"
#include "engine/ParallelFor.h"
#include "engine/Random.h"
#include "engine/Raster.h"

#include <array>
#include <cmath>

TextureGrey TextureGreyMap(const QImage &Texture)
{
    TextureGrey map;
    if (Texture.isNull() || Texture.width() <= 0 || Texture.height() <= 0)
        return map;
    const QImage texture = Texture.format() == kPixelFormat ? Texture : Texture.convertToFormat(kPixelFormat);
    map.width = texture.width();
    map.height = texture.height();
    map.grey.resize(size_t(map.width) * size_t(map.height));
    int64_t sum = 0;
    for (int y = 0; y < map.height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(texture.constScanLine(y));
        int32_t *out = map.grey.data() + size_t(y) * size_t(map.width);
        for (int x = 0; x < map.width; ++x) {
            const QRgb c = row[x];
            out[x] = RoundHalfEven(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
            sum += out[x];
        }
    }
    map.mean = int32_t(sum / (int64_t(map.width) * int64_t(map.height)));
    return map;
}

void ApplyCustomTexture(QImage &Image, const QImage &Texture, int Strength, float Scale)
{
    if (Image.isNull() || Texture.isNull() || Texture.width() <= 0 || Texture.height() <= 0)
        return;
    const int offset = RandomInt(uint32_t(std::min(Texture.width(), Texture.height())));
    ApplyCustomTextureAt(Image, Texture, Strength, Scale, offset);
}

void ApplyCustomTextureAt(QImage &Image, const QImage &Texture, int Strength, float Scale, int Offset)
{
    if (Image.isNull() || Texture.isNull())
        return;
    const TextureGrey map = TextureGreyMap(Texture);
    const int TW = map.width, TH = map.height;
    if (TW == 0 || TH == 0 || !(Scale > 0.0f))
        return;
    const float c = float(Strength) / 100.0f;
    int PX = RoundHalfEven(float(TW) * Scale);
    if (PX <= 0)
        PX = 1;
    int PY = RoundHalfEven(float(TH) * Scale);
    if (PY <= 0)
        PY = 1;

    auto surface = Surface::MakeRaster(Image.width(), Image.height());
    if (!surface)
        return;
    surface->clearAndDraw(Image);
    const PixelView view = surface->peekPixels();

    // Texture coordinates depend on x alone or y alone: worked out once per column and per row.
    struct Tap {
        int t0, t1;
        float f;
    };
    auto taps = [Scale, Offset](int count, int period, int size) {
        std::vector<Tap> out;
        out.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            const float u = float(int((int64_t(i) + Offset) % period)) / Scale;
            const int t = int(int64_t(std::trunc(u)) % size);
            out[size_t(i)] = {t, (t + 1) % size, u - std::trunc(u)};
        }
        return out;
    };
    const std::vector<Tap> columns = taps(view.width, PX, TW);
    const std::vector<Tap> rows = taps(view.height, PY, TH);

    // The new value of a channel for each texture grey: clamp(round(channel + c·(mean − g))).
    std::vector<uint8_t> lut(256 * 256);
    for (int g = 0; g < 256; ++g) {
        const float d = c * float(map.mean - g);
        for (int ch = 0; ch < 256; ++ch)
            lut[size_t(g) * 256 + size_t(ch)] = uint8_t(ClampByte(RoundHalfEven(float(ch) + d)));
    }

    ParallelFor(0, view.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Tap ty = rows[size_t(y)];
            const int32_t *g0 = map.grey.data() + size_t(ty.t0) * size_t(TW);
            const int32_t *g1 = map.grey.data() + size_t(ty.t1) * size_t(TW);
            quint32 *px = view.row32(y);
            for (int x = 0; x < view.width; ++x) {
                const quint32 p = px[x];
                const int a = int(p >> 24);
                if (a == 0)
                    continue;
                const Tap tx = columns[size_t(x)];
                const float top = float(g0[tx.t0]) * (1.0f - tx.f) + float(g0[tx.t1]) * tx.f;
                const float bottom = float(g1[tx.t0]) * (1.0f - tx.f) + float(g1[tx.t1]) * tx.f;
                const int g = std::clamp(RoundHalfEven(top * (1.0f - ty.f) + bottom * ty.f), 0, 255);
                const uint8_t *shift = lut.data() + size_t(g) * 256;
                // Premultiplied colour never exceeds alpha: partly transparent pixels stay valid.
                const int r = std::min<int>(shift[(p >> 16) & 0xFF], a);
                const int gr = std::min<int>(shift[(p >> 8) & 0xFF], a);
                const int b = std::min<int>(shift[p & 0xFF], a);
                px[x] = (quint32(a) << 24) | (quint32(r) << 16) | (quint32(gr) << 8) | quint32(b);
            }
        }
    });
    Image = surface->makeImageSnapshot();
}
