#include "history/Gallery.h"

#include "engine/Raster.h"

#include <QTemporaryFile>
#include <QThreadPool>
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

constexpr qint64 kMB = 1024 * 1024;
constexpr int kPackQuality = 92; // as the history stores its states

} // namespace

TGallery::TGallery() : m_rawBudget(512 * kMB), m_packedBudget(256 * kMB), m_encoder(std::make_unique<QThreadPool>())
{
    m_encoder->setMaxThreadCount(1);
}

TGallery::~TGallery()
{
    m_encoder->waitForDone();
}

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
    Item entry;
    entry.id = m_nextId++;
    entry.picture = AImage;
    entry.thumb = std::max(AImage.width(), AImage.height()) <= kThumbnailSide
                      ? AImage
                      : AImage.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FGalleryItems.insert(0, std::move(entry));
    enforceBudgets();
    if (onItemAdded)
        onItemAdded(AImage);
}

void TGallery::setBudgets(qint64 rawBytes, qint64 packedBytes)
{
    m_rawBudget = rawBytes;
    m_packedBudget = packedBytes;
    enforceBudgets();
}

void TGallery::enforceBudgets()
{
    // The newest pictures stay as they are; the first one past the budget and all older ones are compressed.
    // A picture waiting for the encoder is held whole, so beyond two pending compressions the oldest is waited
    // for: memory stays bounded when pictures come faster than the encoder.
    qint64 raw = 0;
    int pending = 0;
    for (qsizetype i = 0; i < FGalleryItems.size(); ++i) {
        Item &entry = FGalleryItems[i];
        if (!entry.packed.isEmpty() && ++pending > 2)
            entry.packed.sizeInBytes();
        if (entry.picture.isNull())
            continue;
        raw += entry.picture.sizeInBytes();
        if (i == 0 || raw <= m_rawBudget)
            continue;
        entry.packed = TEncodedImage::Encode(entry.picture, kPackQuality, *m_encoder);
        entry.picture = QImage();
    }
    // Compressed pictures beyond their budget go to the spill file, oldest first (those have long finished
    // compressing; a newer one may still be waited for).
    qint64 packed = 0;
    for (const Item &entry : FGalleryItems)
        if (!entry.packed.isEmpty())
            packed += entry.packed.sizeInBytesIfReady();
    for (qsizetype i = FGalleryItems.size() - 1; i >= 0 && packed > m_packedBudget; --i) {
        Item &entry = FGalleryItems[i];
        if (entry.packed.isEmpty())
            continue;
        const QByteArray bytes = entry.packed.bytes();
        if (bytes.isEmpty())
            continue; // kept raw by the codec's failure: stays in memory
        if (!m_spill) {
            m_spill = std::make_unique<QTemporaryFile>();
            if (!m_spill->open()) {
                m_spill.reset();
                return; // no disk to spill to: the pictures stay compressed in memory
            }
        }
        const qint64 offset = m_spill->size();
        if (!m_spill->seek(offset) || m_spill->write(bytes) != bytes.size() || !m_spill->flush())
            return;
        entry.fileOffset = offset;
        entry.fileLength = bytes.size();
        entry.packed = TEncodedImage();
        packed -= bytes.size();
    }
}

QImage TGallery::unpack(const Item &entry) const
{
    if (!entry.picture.isNull())
        return entry.picture;
    if (!entry.packed.isEmpty())
        return entry.packed.decode();
    if (entry.fileOffset >= 0 && m_spill && m_spill->seek(entry.fileOffset)) {
        const QByteArray bytes = m_spill->read(entry.fileLength);
        if (bytes.size() == entry.fileLength)
            return DecodeImageData(bytes).image;
    }
    return {};
}

QImage TGallery::item(int index) const
{
    if (index < 0 || index >= FGalleryItems.size())
        return {};
    const Item &entry = FGalleryItems[index];
    if (!entry.picture.isNull())
        return entry.picture;
    if (m_cachedId != entry.id) {
        m_cached = unpack(entry);
        m_cachedId = entry.id;
    }
    return m_cached;
}

QImage TGallery::thumbnail(int index) const
{
    if (index < 0 || index >= FGalleryItems.size())
        return {};
    return FGalleryItems[index].thumb;
}

qint64 TGallery::memoryUsedBytes() const
{
    qint64 bytes = 0;
    for (const Item &entry : FGalleryItems) {
        bytes += entry.picture.sizeInBytes() + entry.thumb.sizeInBytes();
        if (!entry.packed.isEmpty())
            bytes += entry.packed.sizeInBytesIfReady();
    }
    return bytes;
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
