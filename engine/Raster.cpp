#include "engine/Raster.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <vector>
#include <mutex>
#include <new>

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
    if (!bits && !m_image.isNull())
        throw std::bad_alloc(); // no memory for the copy: the run ends as out of memory, never writes through null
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

QImage InWriterFormat(const QImage &image)
{
    if (image.isNull())
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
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

// The image readers' warnings (libjpeg's among them) while this thread decodes; other messages pass on.
thread_local QStringList *t_readerWarnings = nullptr;
QtMessageHandler g_nextHandler = nullptr;

void ReaderWarningHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_readerWarnings && type == QtWarningMsg && context.category && std::strncmp(context.category, "qt.gui.imageio", 14) == 0) {
        t_readerWarnings->append(message);
        return;
    }
    if (g_nextHandler)
        g_nextHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Collects the readers' warnings on this thread for its lifetime.
class ReaderWarnings {
public:
    ReaderWarnings()
    {
        static std::once_flag once;
        std::call_once(once, [] { g_nextHandler = qInstallMessageHandler(ReaderWarningHandler); });
        m_outer = t_readerWarnings;
        t_readerWarnings = &m_list;
    }
    ~ReaderWarnings() { t_readerWarnings = m_outer; }
    const QStringList &list() const { return m_list; }

private:
    QStringList m_list;
    QStringList *m_outer = nullptr;
};

// The first warning that means pixels are missing or wrong; empty when there is none.
QString DamageWarning(const QStringList &warnings)
{
    for (const QString &warning : warnings) {
        if (warning.contains(QLatin1String("extraneous bytes before marker")))
            continue; // stray bytes between segments: the picture is whole
        if (warning.contains(QLatin1String("Corrupt JPEG data")) || warning.contains(QLatin1String("Premature end")) ||
            warning.contains(QLatin1String("Huffman")) || warning.contains(QLatin1String("CRC error")) ||
            warning.contains(QLatin1String("Read Error")) || warning.contains(QLatin1String("IDAT")))
            return warning;
    }
    return {};
}

// What the markers of a JPEG file say about it before any pixel is decoded.
struct JpegLayout {
    bool isJpeg = false;
    bool complete = false;    // an end-of-image marker follows the first scan
    QString lyingHeader;      // set when the header claims more pixels than the bytes can hold
};

JpegLayout InspectJpeg(const QByteArray &bytes)
{
    JpegLayout layout;
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return layout;
    layout.isJpeg = true;
    int frameType = -1, width = 0, height = 0;
    struct Component {
        int h, v;
    };
    std::vector<Component> components;
    qsizetype pos = 2, scanStart = -1;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) {
            ++pos; // stray bytes between segments, skipped as the decoder skips them
            continue;
        }
        const int marker = d[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        const int length = (d[pos + 2] << 8) | d[pos + 3];
        if (length < 2)
            return layout;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && frameType < 0 && pos + 10 <= n) {
            frameType = marker;
            height = (d[pos + 5] << 8) | d[pos + 6];
            width = (d[pos + 7] << 8) | d[pos + 8];
            const int count = d[pos + 9];
            for (int c = 0; c < count && pos + 12 + 3 * c <= n; ++c) {
                const int sampling = d[pos + 11 + 3 * c];
                components.push_back({std::max(sampling >> 4, 1), std::max(sampling & 15, 1)});
            }
        }
        if (marker == 0xDA) {
            scanStart = pos;
            break;
        }
        pos += 2 + length;
    }
    if (scanStart < 0 || frameType < 0 || width <= 0 || height <= 0 || components.empty()) {
        layout.complete = true; // nothing to go by here: the decoder has its say
        return layout;
    }
    layout.complete = bytes.indexOf("\xFF\xD9", scanStart) >= 0;

    // Every 8 × 8 block costs at least one Huffman code in the first scan (two in a sequential one: its DC
    // difference and its end of block). Arithmetic coding can go below a bit a block, so a file using it is
    // only held to a generous ratio when it is cut short.
    int hMax = 1, vMax = 1;
    for (const Component &c : components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    qint64 blocks = 0;
    for (const Component &c : components) {
        const qint64 w = (qint64(width) * c.h + hMax - 1) / hMax, h = (qint64(height) * c.v + vMax - 1) / vMax;
        blocks += ((w + 7) / 8) * ((h + 7) / 8);
    }
    const qint64 scanBytes = n - scanStart;
    const bool sequentialHuffman = frameType == 0xC0 || frameType == 0xC1;
    const bool progressiveHuffman = frameType == 0xC2;
    qint64 leastBytes = 0;
    if (sequentialHuffman)
        leastBytes = blocks * 2 / 8;
    else if (progressiveHuffman)
        leastBytes = blocks / 8 / qint64(components.size());
    else if (!layout.complete)
        leastBytes = qint64(width) * height / 4096;
    if (scanBytes < leastBytes)
        layout.lyingHeader = QStringLiteral("its header gives %1 × %2 pixels, far more than its %3 bytes can hold")
                                 .arg(width)
                                 .arg(height)
                                 .arg(n);
    return layout;
}

// The size a BMP header states (an invalid size when the bytes are no BMP). Qt's BMP reader only finds it while
// decoding, which for a lying header means allocating the whole claimed picture first.
QSize BmpHeaderSize(const QByteArray &bytes)
{
    auto little = [&](int at, int count) {
        quint32 value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | quint8(bytes[at + i]);
        return value;
    };
    if (bytes.size() < 26 || !bytes.startsWith("BM"))
        return {};
    const quint32 infoSize = little(14, 4);
    if (infoSize == 12) // the oldest header: unsigned 16-bit sides
        return QSize(int(little(18, 2)), int(little(20, 2)));
    if (infoSize < 40)
        return {};
    // Signed 32-bit sides; a negative height means rows stored top-down.
    const qint64 width = qint32(little(18, 4)), height = std::abs(qint64(qint32(little(22, 4))));
    if (width <= 0 || height <= 0 || height > std::numeric_limits<qint32>::max())
        return {};
    return QSize(int(width), int(height));
}

// Set when size claims far more pixels than the file's bytes could hold in any real compression.
QString LyingSize(QSize size, qint64 fileBytes)
{
    const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
    if (pixels <= 16'000'000 || pixels / 65536 <= fileBytes)
        return {};
    return QStringLiteral("its header gives %1 × %2 pixels, far more than its %3 bytes can hold").arg(size.width()).arg(size.height()).arg(fileBytes);
}

DecodeResult DecodeFailure(const QString &why)
{
    DecodeResult result;
    result.error = why;
    return result;
}

QString DamagedMessage(const QString &why)
{
    return QStringLiteral("The file is damaged or incomplete: %1.").arg(why);
}

DecodeResult Decode(QImageReader &reader, const QByteArray &bytes)
{
    RaiseReaderAllocationLimit();
    reader.setAutoTransform(true);
    const JpegLayout jpeg = InspectJpeg(bytes);
    if (!jpeg.lyingHeader.isEmpty())
        return {QImage(), DamagedMessage(jpeg.lyingHeader), true, jpeg.lyingHeader};
    QImage decoded;
    QString damage;
    {
        ReaderWarnings warnings; // the header is read here already
        if (!reader.canRead())
            return DecodeFailure(QStringLiteral("The file is not a picture in a format Drawvista can read."));
        QSize stored = reader.size();
        // Rows stored top-down: Qt's BMP reader gives the height negative.
        if (stored.width() > 0 && stored.height() < 0 && stored.height() > std::numeric_limits<int>::min())
            stored.setHeight(-stored.height());
        if (!stored.isValid())
            stored = BmpHeaderSize(bytes);
        if (stored.isValid() && qint64(stored.width()) * stored.height() > kMaxDecodePixels)
            return DecodeFailure(QStringLiteral("The picture is too large (%1 × %2 pixels).").arg(stored.width()).arg(stored.height()));
        // No real compression comes near 65536 pixels a byte (a flat 1-bit PNG stays under 9000): a header
        // claiming more is lying, and decoding it would cost seconds and gigabytes for nothing. Readers that
        // cannot tell the size before decoding are held to the same rule afterwards.
        if (const QString why = LyingSize(stored, bytes.size()); !why.isEmpty())
            return {QImage(), DamagedMessage(why), true, why};
        const bool read = reader.read(&decoded);
        if (!read || decoded.isNull()) {
            if (const QString why = DamageWarning(warnings.list()); !why.isEmpty())
                return {QImage(), DamagedMessage(why), true, why};
            return DecodeFailure(QStringLiteral("The picture could not be decoded: %1.").arg(reader.errorString()));
        }
        damage = DamageWarning(warnings.list());
    }
    if (const QString why = LyingSize(decoded.size(), bytes.size()); !why.isEmpty())
        return {QImage(), DamagedMessage(why), true, why};
    if (damage.isEmpty() && jpeg.isJpeg && !jpeg.complete)
        damage = QStringLiteral("the file ends before the picture does");
    QImage image = NormaliseDecodedImage(decoded);
    if (image.isNull())
        return DecodeFailure(QStringLiteral("The picture has an unusable size."));
    return {image, {}, !damage.isEmpty(), damage};
}

} // namespace

DecodeResult DecodeImageFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return DecodeFailure(QStringLiteral("This is a folder, not a picture file."));
    if (!info.exists())
        return DecodeFailure(QStringLiteral("The file does not exist."));
    if (!info.isFile())
        return DecodeFailure(QStringLiteral("This is not a regular file (a pipe, a socket or a device), so it cannot be opened as a picture."));
    if (info.size() == 0)
        return DecodeFailure(QStringLiteral("The file is empty."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DecodeFailure(QStringLiteral("The file cannot be read: %1.").arg(file.errorString()));
    // Mapped rather than read, so the markers can be looked at without a copy of a large file.
    const qint64 size = file.size();
    uchar *mapped = file.map(0, size);
    QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size) : file.readAll();
    if (!mapped && file.error() != QFileDevice::NoError)
        return DecodeFailure(QStringLiteral("The file cannot be read: %1.").arg(file.errorString()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The extension is only a hint: the reader still goes by the content when it says otherwise.
    QImageReader reader(&buffer, info.suffix().toLower().toLatin1());
    return Decode(reader, bytes);
}

DecodeResult DecodeImageData(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return DecodeFailure(QStringLiteral("The picture data is empty."));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return Decode(reader, bytes);
}
