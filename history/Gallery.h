#pragma once
// The gallery's pictures: the displayed picture of every stored state, each new source picture, and pictures
// the user adds, newest first. The list is never shortened.
//
// Memory stays bounded however many pictures a session produces: the newest pictures are kept as they are up to
// a byte budget, older ones compressed (JPEG 92, PNG with transparency) and, beyond a second budget, moved to a
// temporary file. Asking for such an item decodes it; every item keeps a small thumbnail for the strip.

#include "history/ImageHistory.h"

#include <QImage>
#include <QList>
#include <functional>
#include <memory>

class QTemporaryFile;
class QThreadPool;

class TGallery {
public:
    TGallery();
    ~TGallery();
    TGallery(const TGallery &) = delete;
    TGallery &operator=(const TGallery &) = delete;

    // The history's OnImageSaved: a new source is added, then the display picture when it differs from it
    // (so opening a picture adds one item and every applied change adds its result).
    void HistoryImageSaved(const QImage &DisplayImg, const QImage &SourceImg, bool IsSourceChange);
    // Inserts a picture first; nothing without one.
    void AddThumbnailToGallery(const QImage &AImage);

    int count() const { return int(FGalleryItems.size()); }
    // The item at index (0 = newest), or a null image outside the list. Older items are decoded on demand (the
    // last one decoded is kept, so repeated paints of it decode once).
    QImage item(int index) const;
    // A reduced copy of the item, at most kThumbnailSide pixels on its longer side, for drawing thumbnails.
    QImage thumbnail(int index) const;
    static constexpr int kThumbnailSide = 220;

    // Bytes held in memory by the items (pictures, compressed pictures and thumbnails), compressions still
    // running counted at their picture's size.
    qint64 memoryUsedBytes() const;
    // Items kept as pictures up to rawBytes; compressed ones in memory up to packedBytes, the rest on disk.
    void setBudgets(qint64 rawBytes, qint64 packedBytes);

    // Called after each insertion at index 0, with the new item.
    std::function<void(const QImage &item)> onItemAdded;

    // True when the pictures differ, judged on `samples` pixels at pseudo-random places seeded by both
    // pictures' identities and the size (so the same pair is always judged on the same pixels).
    static bool ImagesDiffer(const QImage &A, const QImage &B, int samples);

private:
    struct Item {
        quint64 id = 0;
        QImage picture;       // kept as it is
        TEncodedImage packed; // compressed in memory
        qint64 fileOffset = -1, fileLength = 0; // compressed in the spill file
        QImage thumb;
    };
    void enforceBudgets();
    QImage unpack(const Item &entry) const;

    QList<Item> FGalleryItems;
    quint64 m_nextId = 1;
    qint64 m_rawBudget;
    qint64 m_packedBudget;
    std::unique_ptr<QThreadPool> m_encoder;
    std::unique_ptr<QTemporaryFile> m_spill;
    mutable quint64 m_cachedId = 0;
    mutable QImage m_cached;
};
