#include "history/ImageHistory.h"

#include "engine/Raster.h"
#include "engine/ThreadHandOff.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>
#include <condition_variable>

struct TEncodedImage::State {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    QByteArray bytes;
    QImage raw; // only when no codec could store the picture
    qint64 pendingBytes = 0; // the picture's size until it is compressed
};

namespace {

QByteArray EncodeAs(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

// JPEG at quality for opaque pictures, PNG for transparent ones and for those JPEG cannot hold (a side
// beyond 65500 pixels). Empty when neither codec managed, or there was no memory for the conversions.
QByteArray EncodeSnapshotImage(const QImage &image, int quality)
{
    if (!TImageHistory::ImageHasTransparency(image)) {
        const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
        if (opaque.isNull())
            return {};
        QByteArray jpeg = EncodeAs(opaque, "jpeg", quality);
        if (!jpeg.isEmpty())
            return jpeg;
    }
    const QImage lossless = InWriterFormat(image);
    if (lossless.isNull())
        return {};
    return EncodeAs(lossless, "png", 1);
}

QImage DecodeSnapshotImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    return DecodeImageData(bytes).image;
}

bool IsUsable(const QImage &image)
{
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

} // namespace

TEncodedImage TEncodedImage::Encode(const QImage &image, int quality, QThreadPool &pool)
{
    TEncodedImage encoded;
    encoded.m_state = std::make_shared<State>();
    encoded.m_state->pendingBytes = image.sizeInBytes();
    StartOnPool(pool, [state = encoded.m_state, image, quality] {
        // A pool thread must not let an exception out (it ends the process): short of memory, the picture is kept
        // as it is.
        QByteArray bytes;
        try {
            bytes = EncodeSnapshotImage(image, quality);
        } catch (...) {
            bytes.clear();
        }
        std::lock_guard guard(state->lock);
        if (bytes.isEmpty())
            state->raw = image;
        state->bytes = std::move(bytes);
        state->done = true;
        state->ready.notify_all();
    });
    return encoded;
}

QByteArray TEncodedImage::bytes() const
{
    if (!m_state)
        return {};
    std::unique_lock guard(m_state->lock);
    m_state->ready.wait(guard, [this] { return m_state->done; });
    return m_state->bytes;
}

QImage TEncodedImage::decode() const
{
    if (!m_state)
        return {};
    QImage raw;
    {
        std::unique_lock guard(m_state->lock);
        m_state->ready.wait(guard, [this] { return m_state->done; });
        raw = m_state->raw;
    }
    if (!raw.isNull())
        return raw.format() == kPixelFormat ? raw : MakeRasterCopy(raw);
    return DecodeSnapshotImage(bytes());
}

qint64 TEncodedImage::sizeInBytes() const
{
    if (!m_state)
        return 0;
    std::unique_lock guard(m_state->lock);
    m_state->ready.wait(guard, [this] { return m_state->done; });
    return m_state->raw.isNull() ? m_state->bytes.size() : m_state->raw.sizeInBytes();
}

qint64 TEncodedImage::sizeInBytesIfReady() const
{
    if (!m_state)
        return 0;
    std::lock_guard guard(m_state->lock);
    if (!m_state->done)
        return m_state->pendingBytes;
    return m_state->raw.isNull() ? m_state->bytes.size() : m_state->raw.sizeInBytes();
}

TImageHistory::TImageHistory() : m_encoder(std::make_unique<QThreadPool>())
{
    // One encoder thread: states are compressed in the order stored, and at most a few raw pictures wait.
    m_encoder->setMaxThreadCount(1);
}

TImageHistory::~TImageHistory()
{
    Clear();
    m_encoder->waitForDone();
}

bool TImageHistory::ImageHasTransparency(const QImage &image)
{
    if (!IsUsable(image) || !image.hasAlphaChannel())
        return false;
    const QImage raster = image.format() == kPixelFormat ? image : image.convertToFormat(kPixelFormat);
    const ConstPixelView view = PeekPixels(raster);
    if (!view)
        return false;
    const qint64 threshold = std::max<qint64>(1, qint64(view.width) * view.height / 1000);
    qint64 count = 0;
    for (int y = 0; y < view.height; ++y) {
        const quint32 *row = view.row32(y);
        for (int x = 0; x < view.width; ++x)
            count += (row[x] >> 24) < 255;
        if (count >= threshold)
            return true;
    }
    return false;
}

void TImageHistory::Save(const QImage &DisplayImg, const QImage &SourceImg)
{
    if (!IsUsable(DisplayImg) || (!SourceImg.isNull() && !IsUsable(SourceImg)))
        return;
    const qint64 id = SourceImg.isNull() ? 0 : SourceImg.cacheKey();
    bool isSourceChange;
    {
        std::lock_guard guard(FCritical);
        isSourceChange = id != FLastSourceHash || FCount == 0;
    }

    // Pictures waiting for the encoder are held whole: when saves come faster than the encoder (a batch over
    // large photos), the caller waits for the state before last, so at most two states' pictures are pending.
    TEncodedImage pendingDisplay, pendingSource;
    {
        std::lock_guard guard(FCritical);
        if (FCount >= 2) {
            const TSnapshot &older = FBuffer[size_t((FSaveIndex + kCapacity - 1) % kCapacity)];
            pendingDisplay = older.DisplayData;
            pendingSource = older.SourceData;
        }
    }
    pendingDisplay.sizeInBytes();
    pendingSource.sizeInBytes();

    TSnapshot entry;
    entry.DisplayData = TEncodedImage::Encode(DisplayImg, 92, *m_encoder);
    if (isSourceChange && !SourceImg.isNull()) {
        entry.SourceData = TEncodedImage::Encode(SourceImg, 92, *m_encoder);
        entry.SnapshotType = TSnapshotType::stSourceChange;
    } else {
        isSourceChange = false;
    }

    {
        std::lock_guard guard(FCritical);
        if (isSourceChange)
            FLastSourceHash = id;
        entry.Timestamp = QDateTime::currentDateTime();
        const int slot = (FSaveIndex + 1) % kCapacity;
        if (FCount == kCapacity)
            handSourceOnFromOldest(slot);
        FBuffer[size_t(slot)] = std::move(entry);
        if (FCachedSourceIndex == slot) { // the cached source belonged to the state just overwritten
            FCachedSourceImg = QImage();
            FCachedSourceIndex = -1;
        }
        FSaveIndex = slot;
        FCursor = slot;
        if (FCount < kCapacity)
            ++FCount;
    }
    if (OnImageSaved)
        OnImageSaved(DisplayImg, SourceImg, isSourceChange);
}

// The oldest state is about to be overwritten. If it carries the source the states after it start from, that
// source moves to the next state, so undo never hands back an effect result as the picture effects start from.
// Only the stored bytes move: nothing is encoded again.
void TImageHistory::handSourceOnFromOldest(int slot)
{
    TSnapshot &oldest = FBuffer[size_t(slot)];
    TSnapshot &next = FBuffer[size_t((slot + 1) % kCapacity)];
    if (oldest.SnapshotType != TSnapshotType::stSourceChange || next.SnapshotType == TSnapshotType::stSourceChange)
        return;
    next.SourceData = std::move(oldest.SourceData);
    next.SnapshotType = TSnapshotType::stSourceChange;
    oldest.SnapshotType = TSnapshotType::stEffectChange;
    if (FCachedSourceIndex == slot)
        FCachedSourceIndex = (slot + 1) % kCapacity;
}

int TImageHistory::OldestIndex() const
{
    return (FSaveIndex - FCount + kCapacity + 1) % kCapacity;
}

bool TImageHistory::step(bool back, QImage &DisplayImg, QImage &SourceImg)
{
    std::lock_guard guard(FCritical);
    DisplayImg = QImage();
    SourceImg = QImage();
    if (FCount < 2)
        return false;
    if (back) {
        if (FCursor != OldestIndex())
            FCursor = (FCursor + kCapacity - 1) % kCapacity;
    } else if (FCursor != FSaveIndex) {
        FCursor = (FCursor + 1) % kCapacity;
    }

    DisplayImg = FBuffer[size_t(FCursor)].DisplayData.decode();

    // The source of a state is the newest source stored at or before it; the search stops at the oldest
    // entry, so a full ring never hands back the source of a later state.
    int found = -1;
    const int oldest = OldestIndex();
    for (int i = FCursor, looked = 0; looked < FCount; i = (i + kCapacity - 1) % kCapacity, ++looked) {
        if (FBuffer[size_t(i)].SnapshotType == TSnapshotType::stSourceChange) {
            found = i;
            break;
        }
        if (i == oldest)
            break;
    }
    if (found < 0) {
        SourceImg = DisplayImg.isNull() ? QImage() : MakeRasterCopy(DisplayImg);
        FCachedSourceImg = SourceImg;
        FCachedSourceIndex = -1;
    } else if (FCachedSourceIndex == found && !FCachedSourceImg.isNull()) {
        SourceImg = FCachedSourceImg;
    } else {
        SourceImg = FBuffer[size_t(found)].SourceData.decode();
        FCachedSourceImg = SourceImg;
        FCachedSourceIndex = found;
    }
    return !DisplayImg.isNull();
}

bool TImageHistory::Undo(QImage &DisplayImg, QImage &SourceImg)
{
    return step(true, DisplayImg, SourceImg);
}

bool TImageHistory::Redo(QImage &DisplayImg, QImage &SourceImg)
{
    return step(false, DisplayImg, SourceImg);
}

qint64 TImageHistory::MemoryUsedBytes()
{
    std::lock_guard guard(FCritical);
    qint64 total = 0;
    for (int i = 0; i < FCount; ++i)
        total += FBuffer[size_t(i)].DisplayData.sizeInBytes() + FBuffer[size_t(i)].SourceData.sizeInBytes();
    return total;
}

void TImageHistory::Clear()
{
    std::lock_guard guard(FCritical);
    for (TSnapshot &slot : FBuffer)
        slot = TSnapshot();
    FSaveIndex = -1;
    FCursor = -1;
    FCount = 0;
    FLastSourceHash = 0;
    FCachedSourceImg = QImage();
    FCachedSourceIndex = -1;
}

int TImageHistory::Count() const
{
    std::lock_guard guard(FCritical);
    return FCount;
}
