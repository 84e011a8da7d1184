#pragma once
// The undo history: a ring of the last 100 document states, each stored compressed (JPEG 92, or PNG when the
// picture has transparency), the source picture only when it changed.
//
// Saving returns at once: the compression runs on a background thread, and the entry's bytes are waited for
// only when an undo or redo needs them. So a large picture never freezes the window while it is stored.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

enum class TSnapshotType { stEffectChange = 0, stSourceChange = 1 };

// A compressed picture, possibly still being produced. Should neither codec manage the picture (a JPEG side
// beyond 65500 pixels falls back to PNG; both failing means memory ran out), the raw picture is kept instead,
// so a stored state is never lost.
class TEncodedImage {
public:
    TEncodedImage() = default;
    static TEncodedImage Encode(const QImage &image, int quality, QThreadPool &pool);

    bool isEmpty() const { return !m_state; }
    // Waits for the compression when it is still running; empty when the picture had to be kept raw.
    QByteArray bytes() const;
    // The picture back: decoded, or the raw picture; null when there is none.
    QImage decode() const;
    // Bytes held: the compressed size, or the raw picture's size.
    qint64 sizeInBytes() const;
    // Without waiting: the bytes held so far (the picture's size while it is still being compressed).
    qint64 sizeInBytesIfReady() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

struct TSnapshot {
    TEncodedImage DisplayData;
    TEncodedImage SourceData;
    TSnapshotType SnapshotType = TSnapshotType::stEffectChange;
    QDateTime Timestamp;
};

class TImageHistory {
public:
    static constexpr int kCapacity = 100;
    using TImageSavedEvent = std::function<void(const QImage &DisplayImg, const QImage &SourceImg, bool IsSourceChange)>;

    TImageHistory();
    ~TImageHistory();
    TImageHistory(const TImageHistory &) = delete;
    TImageHistory &operator=(const TImageHistory &) = delete;

    // Stores a new newest state. SourceImg may be null; it is stored only when it is another picture object
    // than the source stored last.
    void Save(const QImage &DisplayImg, const QImage &SourceImg);
    // Step back or forward; at either end the cursor stays and the state there is given again.
    bool Undo(QImage &DisplayImg, QImage &SourceImg);
    bool Redo(QImage &DisplayImg, QImage &SourceImg);
    qint64 MemoryUsedBytes();
    void Clear();
    int Count() const;

    TImageSavedEvent OnImageSaved;

    // How a picture is stored: true when at least 0.1 % of its pixels are not fully opaque.
    static bool ImageHasTransparency(const QImage &image);

private:
    bool step(bool back, QImage &DisplayImg, QImage &SourceImg);
    int OldestIndex() const;
    void handSourceOnFromOldest(int slot);

    mutable std::mutex FCritical;
    std::array<TSnapshot, kCapacity> FBuffer;
    int FSaveIndex = -1;
    int FCursor = -1;
    int FCount = 0;
    qint64 FLastSourceHash = 0;
    QImage FCachedSourceImg;
    int FCachedSourceIndex = -1;
    std::unique_ptr<QThreadPool> m_encoder;
};
