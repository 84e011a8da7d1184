#include "app/core/TextureOverlay.h"

#include "engine/Numbers.h"
#include "engine/ParallelFor.h"
#include "engine/Random.h"
#include "engine/Raster.h"

#include <array>
#include <cmath>
#include <memory>
#include <mutex>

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

namespace {

// The overlay's texture coordinates depend on the picture position only through (x + Offset) mod PX and
// (y + Offset) mod PY, so the bilinear grey of every picture pixel is one entry of a PX × PY tile that depends
// on the texture and the scale alone. The tile is made once and kept for the next calls (the switch applies
// the same texture to every effect result, the selector's preview redraws at every keystroke); applying is
// then a plain streaming pass with table look-ups.
struct GreyTile {
    qint64 textureKey = 0;
    QSize textureSize;
    float scale = 0;
    int PX = 1, PY = 1;
    int32_t mean = 128;
    std::vector<uint8_t> grey; // PY rows of PX bilinear greys; empty when the tile would be too large
    TextureGrey map;           // kept for the row-by-row path of very large tiles
};

// Above this many entries the tile is not stored and each picture row works out its own greys.
constexpr qint64 kMaxTileEntries = 32LL * 1024 * 1024;

struct Tap {
    int t0, t1;
    float f;
};

// Texture coordinates of tile index i along an axis of period `period` over `size` texels.
inline Tap TapAt(int i, float Scale, int size)
{
    const float u = float(i) / Scale;
    const int t = int(int64_t(std::trunc(u)) % size);
    return {t, (t + 1) % size, u - std::trunc(u)};
}

std::vector<Tap> Taps(int count, float Scale, int size)
{
    std::vector<Tap> out(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out[size_t(i)] = TapAt(i, Scale, size);
    return out;
}

// The bilinear greys of tile row j, columns [0, count), into out.
void GreyRow(const TextureGrey &map, const std::vector<Tap> &columns, const Tap &ty, int count, uint8_t *out)
{
    const int32_t *g0 = map.grey.data() + size_t(ty.t0) * size_t(map.width);
    const int32_t *g1 = map.grey.data() + size_t(ty.t1) * size_t(map.width);
    for (int i = 0; i < count; ++i) {
        const Tap tx = columns[size_t(i)];
        const float top = float(g0[tx.t0]) * (1.0f - tx.f) + float(g0[tx.t1]) * tx.f;
        const float bottom = float(g1[tx.t0]) * (1.0f - tx.f) + float(g1[tx.t1]) * tx.f;
        out[i] = uint8_t(std::clamp(RoundHalfEven(top * (1.0f - ty.f) + bottom * ty.f), 0, 255));
    }
}

std::shared_ptr<const GreyTile> MakeGreyTile(const QImage &Texture, float Scale)
{
    auto tile = std::make_shared<GreyTile>();
    tile->textureKey = Texture.cacheKey();
    tile->textureSize = Texture.size();
    tile->scale = Scale;
    tile->map = TextureGreyMap(Texture);
    const int TW = tile->map.width, TH = tile->map.height;
    if (TW == 0 || TH == 0)
        return nullptr;
    tile->mean = tile->map.mean;
    tile->PX = std::max(RoundHalfEven(float(TW) * Scale), 1);
    tile->PY = std::max(RoundHalfEven(float(TH) * Scale), 1);
    if (qint64(tile->PX) * tile->PY > kMaxTileEntries)
        return tile;
    tile->grey.resize(size_t(tile->PX) * size_t(tile->PY));
    const std::vector<Tap> columns = Taps(tile->PX, Scale, TW);
    const GreyTile &t = *tile;
    ParallelFor(0, t.PY, [&](int begin, int end) {
        for (int j = begin; j < end; ++j)
            GreyRow(t.map, columns, TapAt(j, Scale, TH), t.PX, tile->grey.data() + size_t(j) * size_t(t.PX));
    });
    return tile;
}

// A few recent tiles (the switch's texture and the one the selector shows).
std::shared_ptr<const GreyTile> CachedGreyTile(const QImage &Texture, float Scale)
{
    static std::mutex lock;
    static std::array<std::shared_ptr<const GreyTile>, 3> recent;
    const qint64 key = Texture.cacheKey();
    {
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = 0; i < recent.size(); ++i) {
            const auto &tile = recent[i];
            if (tile && tile->textureKey == key && tile->textureSize == Texture.size() && tile->scale == Scale) {
                auto found = tile;
                std::rotate(recent.begin(), recent.begin() + long(i), recent.begin() + long(i) + 1);
                return found;
            }
        }
    }
    auto made = MakeGreyTile(Texture, Scale);
    if (made && !made->grey.empty()) {
        std::lock_guard<std::mutex> guard(lock);
        std::move_backward(recent.begin(), recent.end() - 1, recent.end());
        recent[0] = made;
    }
    return made;
}

} // namespace

void ApplyCustomTextureAt(QImage &Image, const QImage &Texture, int Strength, float Scale, int Offset)
{
    if (Image.isNull() || Texture.isNull() || Texture.width() <= 0 || Texture.height() <= 0 || !(Scale > 0.0f))
        return;
    const std::shared_ptr<const GreyTile> tile = CachedGreyTile(Texture, Scale);
    if (!tile)
        return;
    const int PX = tile->PX, PY = tile->PY;

    // The result is written straight from the picture's rows: no clearing and no drawing first.
    const QImage source = InPixelFormat(Image);
    const ConstPixelView in = PeekPixels(source);
    if (!in || !IsUsableRasterSize(in.width, in.height))
        return;
    QImage result(in.width, in.height, kPixelFormat);
    if (result.isNull())
        return;
    uchar *outBase = result.bits();
    const qsizetype outStride = result.bytesPerLine();

    // The new value of a channel for each texture grey: clamp(round(channel + c·(mean − g))).
    const float c = float(Strength) / 100.0f;
    std::vector<uint8_t> lut(256 * 256);
    for (int g = 0; g < 256; ++g) {
        const float d = c * float(tile->mean - g);
        for (int ch = 0; ch < 256; ++ch)
            lut[size_t(g) * 256 + size_t(ch)] = uint8_t(ClampByte(RoundHalfEven(float(ch) + d)));
    }

    const int64_t offset = Offset;
    const int startColumn = int(((offset % PX) + PX) % PX);
    const bool tiled = !tile->grey.empty();
    // Without a stored tile, each row works out the greys of the columns it uses (at most one period).
    const int rowGreys = std::min(PX, in.width);
    const std::vector<Tap> columns = tiled ? std::vector<Tap>() : Taps(rowGreys, Scale, tile->map.width);

    ParallelFor(0, in.height, [&](int begin, int end) {
        std::vector<uint8_t> own(tiled ? size_t(0) : static_cast<size_t>(rowGreys));
        for (int y = begin; y < end; ++y) {
            const int j = int((int64_t(y) + offset) % PY);
            const uint8_t *greys;
            int column = startColumn;
            if (tiled) {
                greys = tile->grey.data() + size_t(j) * size_t(PX);
            } else {
                greys = own.data();
                if (rowGreys == PX) {
                    GreyRow(tile->map, columns, TapAt(j, Scale, tile->map.height), PX, own.data());
                } else {
                    // The picture is narrower than a period: its columns are startColumn … startColumn + width − 1.
                    std::vector<Tap> shifted(static_cast<size_t>(rowGreys));
                    for (int x = 0; x < rowGreys; ++x)
                        shifted[size_t(x)] = TapAt(int((int64_t(x) + startColumn) % PX), Scale, tile->map.width);
                    GreyRow(tile->map, shifted, TapAt(j, Scale, tile->map.height), rowGreys, own.data());
                    column = 0;
                }
            }
            const quint32 *src = in.row32(y);
            auto *dst = reinterpret_cast<quint32 *>(outBase + qsizetype(y) * outStride);
            const int period = tiled || rowGreys == PX ? PX : in.width + 1; // no wrap in the narrow case
            for (int x = 0; x < in.width; ++x) {
                const quint32 p = src[x];
                const quint32 a = p >> 24;
                if (a != 0) {
                    const uint8_t *shift = lut.data() + size_t(greys[column]) * 256;
                    // Premultiplied colour never exceeds alpha: partly transparent pixels stay valid.
                    const quint32 r = std::min<quint32>(shift[(p >> 16) & 0xFF], a);
                    const quint32 gr = std::min<quint32>(shift[(p >> 8) & 0xFF], a);
                    const quint32 b = std::min<quint32>(shift[p & 0xFF], a);
                    dst[x] = (a << 24) | (r << 16) | (gr << 8) | b;
                } else {
                    dst[x] = p;
                }
                if (++column == period)
                    column = 0;
            }
        }
    });
    Image = result;
}
