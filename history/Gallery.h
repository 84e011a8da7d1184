#pragma once
// The gallery's pictures: the displayed picture of every stored state, each new source picture, and pictures
// the user adds, newest first. Thumbnails are drawn from these at paint time; the list is never shortened.

#include <QImage>
#include <QList>
#include <functional>

class TGallery {
public:
    // The history's OnImageSaved: a new source is added, then the display picture when it differs from it
    // (so opening a picture adds one item and every applied change adds its result).
    void HistoryImageSaved(const QImage &DisplayImg, const QImage &SourceImg, bool IsSourceChange);
    // Inserts a picture first; nothing without one.
    void AddThumbnailToGallery(const QImage &AImage);

    int count() const { return int(FGalleryItems.size()); }
    // The item at index (0 = newest), or a null image outside the list.
    QImage item(int index) const;
    const QList<QImage> &items() const { return FGalleryItems; }

    // Called after each insertion at index 0, with the new item.
    std::function<void(const QImage &item)> onItemAdded;

    // True when the pictures differ, judged on `samples` pixels at pseudo-random places seeded by both
    // pictures' identities and the size (so the same pair is always judged on the same pixels).
    static bool ImagesDiffer(const QImage &A, const QImage &B, int samples);

private:
    QList<QImage> FGalleryItems;
};
