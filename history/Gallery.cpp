#include "history/Gallery.h"

#include "engine/Raster.h"

#include <algorithm>

namespace {

// A picture's identity in 32 bits. Qt's cache key carries the picture's serial number in its upper half and
// a change count in the lower one; both take part.
quint32 Identity32(const QImage &image)
{
    const quint64 key = quint64(image.cacheKey());
    return quint32(key) ^ quint32(key >> 32);
}

quint32 XorShift(quint32 &s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

bool IsRaw32(QImage::Format format)
{
    switch (format) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        return true;
    default:
        return false;
    }
}

} // namespace

void TGallery::HistoryImageSaved(const QImage &DisplayImg, const QImage &SourceImg, bool IsSourceChange)
{
    if (IsSourceChange) {
        AddThumbnailToGallery(SourceImg);
        if (!DisplayImg.isNull() && ImagesDiffer(DisplayImg, SourceImg, 1000))
            AddThumbnailToGallery(DisplayImg);
    } else {
        AddThumbnailToGallery(DisplayImg);
    }
}

void TGallery::AddThumbnailToGallery(const QImage &AImage)
{
    if (AImage.isNull())
        return;
    FGalleryItems.insert(0, AImage);
    if (onItemAdded)
        onItemAdded(AImage);
}

QImage TGallery::item(int index) const
{
    if (index < 0 || index >= FGalleryItems.size())
        return {};
    return FGalleryItems[index];
}

bool TGallery::ImagesDiffer(const QImage &A, const QImage &B, int samples)
{
    if (A.isNull() && B.isNull())
        return false;
    if (A.isNull() || B.isNull())
        return true;
    if (A.cacheKey() == B.cacheKey())
        return false;
    if (A.size() != B.size())
        return true;
    const int W = A.width(), H = A.height();
    if (W <= 0 || H <= 0)
        return false;

    quint32 s = Identity32(A) ^ Identity32(B) ^ (quint32(W) * 73856093u) ^ (quint32(H) * 19349663u);
    if (s == 0)
        s = 0x9E3779B9u; // xorshift never leaves 0: every sample would land on (0, 0)
    const qint64 n = std::min<qint64>(std::max(1, samples), qint64(W) * H);

    // Raw words when both share one 32-bit layout; otherwise both as premultiplied ARGB.
    const bool raw = A.format() == B.format() && IsRaw32(A.format());
    const QImage a = raw || A.format() == kPixelFormat ? A : A.convertToFormat(kPixelFormat);
    const QImage b = raw || B.format() == kPixelFormat ? B : B.convertToFormat(kPixelFormat);
    if (a.isNull() || b.isNull())
        return true; // a failed read counts as a difference
    for (qint64 i = 0; i < n; ++i) {
        const int x = int(XorShift(s) % quint32(W));
        const int y = int(XorShift(s) % quint32(H));
        const auto *rowA = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        if (rowA[x] != rowB[x])
            return true;
    }
    return false;
}
