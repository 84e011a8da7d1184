/*
 * Applies the finishing tools to the document. Each function checks its inputs, builds the new
 * picture or pictures and, if all succeed, assigns them and saves one history state. Texture
 * changes only the displayed picture, while crop, resize and rotate replace the source and the
 * displayed picture with the same rectangle, size or turn.
 */
#include "app/core/FinishingTools.h"

#include "app/core/Document.h"
#include "app/core/TextureOverlay.h"
#include "engine/Raster.h"
#include "engine/SharedOps.h"

#include <cmath>

bool ApplyTextureToDocument(Document &doc, const QImage &texture, int strength, float scale)
{
    if (doc.FSkSourceImage.isNull() || doc.FSkImage.isNull() || texture.isNull())
        return false;
    QImage textured = doc.FSkImage;
    ApplyCustomTexture(textured, texture, strength, scale);
    doc.FSkImage = textured;
    doc.saveHistory();
    return true;
}

QRect CropRectangleInImage(const QRectF &selection, float zoom, QPointF pan, QSize source)
{
    // This also rejects NaN, because every comparison with NaN is false.
    if (!(zoom > 0.0f))
        return {};
    const double Z = zoom;
    // Truncation toward zero, as the selection may lie left of or above the image.
    const long long left = (long long)std::trunc((selection.x() - pan.x()) / Z);
    const long long top = (long long)std::trunc((selection.y() - pan.y()) / Z);
    const long long right = left + (long long)std::trunc(selection.width() / Z);
    const long long bottom = top + (long long)std::trunc(selection.height() / Z);
    // For example, selection (50, 30, 200, 100), pan (10, 10) and zoom 2 give left 20, top 10,
    // right 120 and bottom 60, and so (20, 10, 100, 50) inside a large enough source.
    const long long l = std::max(left, 0LL), t = std::max(top, 0LL);
    const long long r = std::min(right, (long long)source.width()), b = std::min(bottom, (long long)source.height());
    if (r <= l || b <= t)
        return {};
    return QRect(int(l), int(t), int(r - l), int(b - t));
}

bool CropDocument(Document &doc, const QRect &rect)
{
    if (doc.FSkSourceImage.isNull() || doc.FSkImage.isNull())
        return false;
    // Each picture is cut to its own bounds, since the source and the result may differ in size.
    const QRect inSource = rect.intersected(doc.FSkSourceImage.rect());
    const QRect inResult = rect.intersected(doc.FSkImage.rect());
    if (inSource.isEmpty() || inResult.isEmpty())
        return false;
    const QImage source = MakeSubset(doc.FSkSourceImage, inSource);
    const QImage result = MakeSubset(doc.FSkImage, inResult);
    // Both pictures are checked before either is assigned, so a failure leaves the document
    // unchanged.
    if (source.isNull() || result.isNull())
        return false;
    doc.FSkSourceImage = source;
    doc.FSkImage = result;
    doc.saveHistory();
    return true;
}

bool ResizeDocument(Document &doc, int NewWidth, int NewHeight)
{
    if (NewWidth <= 0 || NewHeight <= 0 || doc.FSkSourceImage.isNull() || doc.FSkImage.isNull())
        return false;
    // Sizes the raster cannot hold are refused before any resampling.
    if (!IsUsableRasterSize(NewWidth, NewHeight))
        return false;
    const QImage source = ResizeImage(doc.FSkSourceImage, NewWidth, NewHeight);
    const QImage result = ResizeImage(doc.FSkImage, NewWidth, NewHeight);
    if (source.isNull() || result.isNull())
        return false;
    doc.FSkSourceImage = source;
    doc.FSkImage = result;
    doc.saveHistory();
    return true;
}

bool RotateDocument(Document &doc, bool clockwise)
{
    if (doc.FSkSourceImage.isNull() || doc.FSkImage.isNull())
        return false;
    // Both pictures turn the same way, so they stay matched.
    doc.FSkSourceImage = RotateImage90(doc.FSkSourceImage, clockwise);
    doc.FSkImage = RotateImage90(doc.FSkImage, clockwise);
    doc.saveHistory();
    return true;
}
