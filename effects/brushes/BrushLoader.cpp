/*
 * Builds one brush sheet from the user's PNG files and from the PNG entries of ZIP archives. Each
 * picture is checked against size bounds, decoded and drawn straight into its own 256-pixel cell,
 * so only cells are kept. Archive entries are first read whole into memory under a per-entry and
 * per-archive byte budget. The cells, capped in number, are packed row by row into an eight-column
 * sheet, and an archive that cannot be opened ends the whole build with an error.
 */
#include "effects/brushes/BrushLoader.h"

#include "effects/brushes/BrushLibrary.h"
#include "engine/Raster.h"
#include "resources/U_repository.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cstring>
#include <memory>
#include <vector>
#include <zip.h>

namespace {

// One brush decoded from PNG bytes and drawn into its own 256 × 256 cell (positions within a cell do not depend
// on the cell's place on the sheet, so the cell can be made at once and the large decoded picture dropped).
// Null when the bytes are not a PNG picture within the bounds.
QImage DecodeBrushCell(QIODevice &device)
{
    QImageReader reader(&device, "png");
    reader.setAutoTransform(false);
    // Only the header is read here, so a picture over the pixel bound is refused before any
    // decoded buffer is allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxBrushImagePixels)
        return {};
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        return {};
    decoded = decoded.convertToFormat(kPixelFormat);
    const double w = decoded.width(), h = decoded.height();
    // The scale fits the longer side to the cell and keeps the aspect ratio. A 512 × 256 picture
    // gets s = 0.5 and lands as 256 × 128 at (0, 64), and a 64 × 32 one is enlarged with s = 4 to
    // the same rectangle.
    const double s = std::min(kBrushCell / w, kBrushCell / h);
    const QRectF target((kBrushCell - w * s) / 2.0, (kBrushCell - h * s) / 2.0, w * s, h * s);
    QImage cell(kBrushCell, kBrushCell, kPixelFormat);
    cell.fill(0u);
    QPainter painter(&cell);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false); // nearest neighbour, the fast draw
    painter.drawImage(target, decoded, QRectF(decoded.rect()));
    painter.end();
    return cell;
}

QString Suffix(const QString &name)
{
    return QFileInfo(name).suffix().toLower();
}

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// The whole entry, or nothing when it is larger than its bound, cannot be read, or fails its checksum.
bool ReadEntry(zip_t *archive, zip_uint64_t index, qint64 &budget, QByteArray &out)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    // Empty entries are refused. The size is charged to the archive budget before reading, so an
    // entry that later fails still uses up its share.
    if (st.size == 0 || st.size > zip_uint64_t(kMaxBrushFileBytes) || qint64(st.size) > budget)
        return false;
    budget -= qint64(st.size);
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        return false;
    out.resize(qsizetype(st.size));
    zip_uint64_t done = 0;
    // zip_fread may return fewer bytes than asked, so reading repeats until the declared size is
    // filled, and a zero or negative return ends in failure.
    while (done < st.size) {
        const zip_int64_t n = zip_fread(file.get(), out.data() + done, st.size - done);
        if (n <= 0)
            return false;
        done += zip_uint64_t(n);
    }
    // libzip checks the checksum only when a read reaches the end of the entry: one more read must give 0.
    char extra;
    return zip_fread(file.get(), &extra, 1) == 0;
}

} // namespace

BrushSheetResult MakeBrushSheet(const QStringList &FileNames)
{
    BrushSheetResult result;
    std::vector<QImage> cells;
    // Null cells and cells beyond the cap are counted as skipped rather than placed.
    auto take = [&](QImage cell) {
        if (cell.isNull() || int(cells.size()) >= kMaxCustomBrushes) {
            ++result.skipped;
            return;
        }
        cells.push_back(std::move(cell));
    };

    for (const QString &name : FileNames) {
        const QString suffix = Suffix(name);
        if (suffix == QLatin1String("png")) {
            QFile file(name);
            // For a plain file the bound applies to its size on disk, checked before decoding.
            if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBrushFileBytes) {
                ++result.skipped;
                continue;
            }
            take(DecodeBrushCell(file));
        } else if (suffix == QLatin1String("zip")) {
            int code = 0;
            std::unique_ptr<zip_t, ZipCloser> archive(zip_open(QFile::encodeName(name).constData(), ZIP_RDONLY, &code));
            if (!archive) {
                zip_error_t error;
                zip_error_init_with_code(&error, code);
                // This early return drops the cells gathered from earlier files; only skipped
                // keeps its count.
                result.error = QStringLiteral("Cannot open the archive \"%1\": %2")
                                   .arg(QFileInfo(name).fileName(), QString::fromLocal8Bit(zip_error_strerror(&error)));
                zip_error_fini(&error);
                result.sheet = QImage();
                result.count = 0;
                return result;
            }
            const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
            qint64 budget = kMaxBrushArchiveBytes;
            for (zip_int64_t i = 0; i < entries; ++i) {
                const char *entryName = zip_get_name(archive.get(), zip_uint64_t(i), 0);
                if (!entryName)
                    continue;
                const QString entry = QString::fromUtf8(entryName);
                // Directory entries end in a slash, and they are passed over, as are non-PNG
                // entries, without counting as skipped.
                if (entry.endsWith(QLatin1Char('/')) || Suffix(entry) != QLatin1String("png"))
                    continue;
                // Once the cap is reached, later PNG entries are counted as skipped without being
                // read, which spares both the budget and the decoding.
                if (int(cells.size()) >= kMaxCustomBrushes) {
                    ++result.skipped;
                    continue;
                }
                QByteArray bytes;
                if (!ReadEntry(archive.get(), zip_uint64_t(i), budget, bytes)) {
                    ++result.skipped;
                    continue;
                }
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                take(DecodeBrushCell(buffer));
            }
        }
    }

    result.count = int(cells.size());
    if (result.count == 0)
        return result;
    // Rows round up: ten brushes give two rows and a 2048 × 512 sheet, with brush 9 at column 1,
    // row 1, and the rest of that row left transparent by the fill.
    const int rows = (result.count + kBrushSheetColumns - 1) / kBrushSheetColumns;
    QImage sheet(kBrushSheetColumns * kBrushCell, rows * kBrushCell, kPixelFormat);
    sheet.fill(0u);
    for (int i = 0; i < result.count; ++i) {
        const int c = i % kBrushSheetColumns, r = i / kBrushSheetColumns;
        const QImage &cell = cells[size_t(i)];
        // Each cell row is copied as 256 four-byte pixels to byte offset c × 256 × 4 of the sheet
        // row, which works because cells and sheet share one pixel format.
        for (int y = 0; y < kBrushCell; ++y)
            std::memcpy(sheet.scanLine(r * kBrushCell + y) + size_t(c) * kBrushCell * 4, cell.constScanLine(y), size_t(kBrushCell) * 4);
    }
    result.sheet = std::move(sheet);
    return result;
}

int LoadBrushesToRepository(ResourceRepository &Repository, const QStringList &FileNames, QString *error)
{
    BrushSheetResult result = MakeBrushSheet(FileNames);
    // The error text is written even when it is empty, so a string the caller passes is always
    // overwritten.
    if (error)
        *error = result.error;
    if (!result.error.isEmpty())
        return -1;
    // Zero brushes leave the repository's current sheet unchanged.
    if (result.count > 0)
        Repository.setBrushes(result.sheet);
    return result.count;
}
