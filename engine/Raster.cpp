#include "engine/Raster.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cstring>
#include <mutex>

bool IsUsableRasterSize(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= kMaxRasterPixels && height <= kMaxRasterPixels &&
           width * height <= kMaxRasterPixels;
}

ConstPixelView PeekPixels(const QImage &image)
{
    if (image.isNull() || image.format() != kPixelFormat)
        return {};
    return {image.constBits(), image.bytesPerLine(), image.width(), image.height()};
}

std::unique_ptr<Surface> Surface::MakeRaster(int width, int height)
{
    if (!IsUsableRasterSize(width, height))
        return nullptr;
    QImage image(width, height, kPixelFormat);
    if (image.isNull())
        return nullptr;
    // A new surface starts transparent: a body that returns before drawing hands back nothing, not stale memory.
    image.fill(0);
    return std::unique_ptr<Surface>(new Surface(std::move(image)));
}

std::unique_ptr<Surface> Surface::MakeOver(uchar *pixels, int width, int height, qsizetype rowBytes)
{
    if (!pixels || !IsUsableRasterSize(width, height) || rowBytes < qsizetype(width) * 4)
        return nullptr;
    QImage image(pixels, width, height, rowBytes, kPixelFormat);
    if (image.isNull())
        return nullptr;
    return std::unique_ptr<Surface>(new Surface(std::move(image)));
}

PixelView Surface::peekPixels()
{
    uchar *bits = m_image.bits(); // detaches from any snapshot still sharing the pixels
    if (!bits)
        return {};
    return {bits, m_image.bytesPerLine(), m_image.width(), m_image.height()};
}

void Surface::clearAndDraw(const QImage &image)
{
    m_image.fill(0);
    QPainter painter(&m_image);
    painter.drawImage(0, 0, image);
}

QImage InPixelFormat(const QImage &image)
{
    if (image.isNull() || image.format() == kPixelFormat)
        return image;
    return image.convertToFormat(kPixelFormat);
}

QImage MakeRasterCopy(const QImage &image)
{
    if (image.isNull())
        return {};
    if (image.format() == kPixelFormat)
        return image.copy();
    return image.convertToFormat(kPixelFormat);
}

QImage MakeSubset(const QImage &image, const QRect &rect)
{
    if (image.isNull() || rect.isEmpty() || !image.rect().contains(rect))
        return {};
    return image.copy(rect);
}

void CopyImageRegionToBitmap(const QImage &Image, QImage &Bitmap, int X, int Y)
{
    if (Image.isNull() || Bitmap.isNull() || Bitmap.width() == 0 || Bitmap.height() == 0)
        return;
    if (X < 0 || Y < 0)
        return; // a read from before the image's origin fails as a whole
    const int w = std::min<qint64>(Bitmap.width(), qint64(Image.width()) - X);
    const int h = std::min<qint64>(Bitmap.height(), qint64(Image.height()) - Y);
    if (w < 1 || h < 1)
        return;
    const QImage source = Image.format() == kPixelFormat ? Image : Image.convertToFormat(kPixelFormat);
    if (Bitmap.format() != kPixelFormat)
        Bitmap = Bitmap.convertToFormat(kPixelFormat);
    for (int row = 0; row < h; ++row)
        std::memcpy(Bitmap.scanLine(row), source.constScanLine(Y + row) + qsizetype(X) * 4, size_t(w) * 4);
}

QImage NormaliseDecodedImage(const QImage &decoded)
{
    if (decoded.isNull() || !IsUsableRasterSize(decoded.width(), decoded.height()))
        return {};
    // Drawing at (0, 0) without scaling is a plain copy, so the conversion is the whole of it.
    QImage image = decoded.convertToFormat(kPixelFormat);
    image.setColorSpace(QColorSpace());
    image.setDotsPerMeterX(decoded.dotsPerMeterX());
    image.setDotsPerMeterY(decoded.dotsPerMeterY());
    return image;
}

namespace {

void RaiseReaderAllocationLimit()
{
    static std::once_flag once;
    // The default limit (128 MB) refuses photos above about 32 megapixels; our own size check comes first.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxDecodePixels * 4 / (1024 * 1024)) + 64); });
}

DecodeResult Decode(QImageReader &reader)
{
    RaiseReaderAllocationLimit();
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {{}, QStringLiteral("The file is not a picture in a format Drawvista can read.")};
    const QSize stored = reader.size();
    if (stored.isValid() && qint64(stored.width()) * stored.height() > kMaxDecodePixels)
        return {{}, QStringLiteral("The picture is too large (%1 × %2 pixels).").arg(stored.width()).arg(stored.height())};
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        return {{}, QStringLiteral("The picture could not be decoded: %1.").arg(reader.errorString())};
    QImage image = NormaliseDecodedImage(decoded);
    if (image.isNull())
        return {{}, QStringLiteral("The picture has an unusable size.")};
    return {image, {}};
}

} // namespace

DecodeResult DecodeImageFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {{}, QStringLiteral("The file does not exist.")};
    if (info.size() == 0)
        return {{}, QStringLiteral("The file is empty.")};
    QImageReader reader(path);
    return Decode(reader);
}

DecodeResult DecodeImageData(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {{}, QStringLiteral("The picture data is empty.")};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return Decode(reader);
}
