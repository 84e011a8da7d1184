#pragma once
// Raster images, surfaces and pixel views.
//
// An image is a QImage in Format_ARGB32_Premultiplied: on little-endian machines the bytes are B, G, R, A,
// premultiplied, read as the word 0xAARRGGBB. Images are held const and shared by Qt's implicit sharing;
// a Surface owns the one writable QImage an effect draws into.

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

constexpr QImage::Format kPixelFormat = QImage::Format_ARGB32_Premultiplied;

// Rasters above this many pixels are refused before any allocation (about 1.2 GB of pixels).
constexpr qint64 kMaxRasterPixels = 300'000'000;

// True when a raster of this size may be made: both sides at least 1 and the area within kMaxRasterPixels.
bool IsUsableRasterSize(qint64 width, qint64 height);

// The address, row stride and size of a raster's pixels. Valid while the raster lives and is not detached.
struct PixelView {
    uchar *pixels = nullptr;
    qsizetype rowBytes = 0;
    int width = 0;
    int height = 0;

    explicit operator bool() const { return pixels != nullptr; }
    uchar *row(int y) const { return pixels + y * rowBytes; }
    quint32 *row32(int y) const { return reinterpret_cast<quint32 *>(pixels + y * rowBytes); }
};

// Read-only view of an image's pixels, without detaching it.
struct ConstPixelView {
    const uchar *pixels = nullptr;
    qsizetype rowBytes = 0;
    int width = 0;
    int height = 0;

    explicit operator bool() const { return pixels != nullptr; }
    const uchar *row(int y) const { return pixels + y * rowBytes; }
    const quint32 *row32(int y) const { return reinterpret_cast<const quint32 *>(pixels + y * rowBytes); }
};

// A read-only pixel view of an image already in kPixelFormat; empty for any other format or a null image.
ConstPixelView PeekPixels(const QImage &image);

// A writable raster. Drawing goes through QPainter on image(); pixel loops use peekPixels().
class Surface {
public:
    // A new surface of the given size, pixels uninitialised; nothing when the size is unusable.
    static std::unique_ptr<Surface> MakeRaster(int width, int height);
    // A surface drawing into caller memory, which must outlive it.
    static std::unique_ptr<Surface> MakeOver(uchar *pixels, int width, int height, qsizetype rowBytes);

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    QSize size() const { return m_image.size(); }

    // The canvas target. Open a QPainter on it for drawing; end the painter before reading pixels.
    QImage &image() { return m_image; }

    // The current pixels as an image. It shares memory until the next write to the surface, which then moves
    // the surface's pixels: take pixel views again after every snapshot.
    QImage makeImageSnapshot() const { return m_image; }

    // The surface's own pixels; writes through the view change the surface. Throws std::bad_alloc when they
    // cannot be made the surface's own (no memory for the copy a snapshot forces).
    PixelView peekPixels();

    void clear(QRgb premultipliedColour = 0) { m_image.fill(premultipliedColour); }
    // Replaces the pixels by image drawn at (0, 0) with source-over on a transparent surface.
    void clearAndDraw(const QImage &image);

private:
    explicit Surface(QImage image) : m_image(std::move(image)) {}
    QImage m_image;
};

// A deep copy of image in kPixelFormat (or a null image when image is null).
QImage MakeRasterCopy(const QImage &image);

// The image's pixels in kPixelFormat: the image itself (shared, no copy) when it already is, else a converted copy.
QImage InPixelFormat(const QImage &image);

// The picture as Qt's picture writers store it without a conversion of their own: RGB32, or ARGB32 (not
// premultiplied) when it has an alpha channel. Null when there was no memory for the copy: converted here because
// Qt's PNG writer, left to convert row by row, goes on to read a row that could not be made.
QImage InWriterFormat(const QImage &image);

// The rectangle of image, or a null image when the rectangle is empty or not inside the image.
QImage MakeSubset(const QImage &image, const QRect &rect);

// Copies the region of Image at (X, Y) of Bitmap's size, cut to what lies inside Image, into Bitmap's top-left
// corner. Bitmap pixels outside the copied rectangle keep their values.
void CopyImageRegionToBitmap(const QImage &Image, QImage &Bitmap, int X, int Y);

// Turns any decoded picture into a kPixelFormat raster (the pixels drawn onto a transparent surface).
QImage NormaliseDecodedImage(const QImage &decoded);

// Decoding of picture files and bytes: every format Qt's readers know, EXIF orientation applied, pictures of
// up to kMaxDecodePixels. On failure the image is null and error holds a sentence for the user.
constexpr qint64 kMaxDecodePixels = 200'000'000;
struct DecodeResult {
    QImage image;
    QString error;
    // The file is damaged or cut short, but image holds what could be decoded (the decoder fills the rest).
    // damage says what is wrong. Warnings that leave the picture whole (stray bytes between markers) are not
    // damage. A file whose header claims far more pixels than its bytes can hold is refused outright, before
    // any decoding: it would cost seconds and gigabytes for a grey picture.
    bool damaged = false;
    QString damage;
    explicit operator bool() const { return !image.isNull(); }
};
DecodeResult DecodeImageFile(const QString &path);
DecodeResult DecodeImageData(const QByteArray &bytes);
