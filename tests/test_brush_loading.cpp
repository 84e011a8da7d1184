// The user's own brush sets: sheets built from PNG files and ZIP archives, hostile archives, and the custom-set
// state with the driver's brush step.

#include "TestSupport.h"
#include "app/core/Document.h"
#include "effects/brushes/BrushLibrary.h"
#include "effects/brushes/BrushLoader.h"
#include "resources/U_repository.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

namespace {

QByteArray PngBytes(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class BrushFiles : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString png(const QString &name, int w, int h, QRgb colour) { return write(name, PngBytes(w, h, colour)); }

    // A ZIP archive of (name, bytes) entries in this order, stored without compression.
    QString zip(const QString &name, const QList<QPair<QString, QByteArray>> &entries)
    {
        const QString path = dir.filePath(name);
        int code = 0;
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_NE(archive, nullptr);
        for (const auto &entry : entries) {
            zip_source_t *source = zip_source_buffer(archive, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
            const zip_int64_t index = zip_file_add(archive, entry.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            EXPECT_GE(index, 0);
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        EXPECT_EQ(zip_close(archive), 0); // reads the buffers, which live in entries until here
        return path;
    }

    static QRgb At(const QImage &sheet, int x, int y) { return sheet.pixel(x, y); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(BrushFiles, SheetLayoutFollowsTheFileOrder)
{
    QStringList three{png("a.png", 100, 100, 0xFFFF0000u), png("b.png", 50, 200, 0xFF00FF00u), png("c.png", 300, 30, 0xFF0000FFu)};
    BrushSheetResult r = MakeBrushSheet(three);
    EXPECT_EQ(r.count, 3);
    ASSERT_EQ(r.sheet.size(), QSize(2048, 256));
    EXPECT_EQ(At(r.sheet, 128, 128), 0xFFFF0000u);
    EXPECT_EQ(At(r.sheet, 256 + 128, 128), 0xFF00FF00u);
    EXPECT_EQ(At(r.sheet, 512 + 128, 128), 0xFF0000FFu);
    EXPECT_EQ(At(r.sheet, 768 + 128, 128), 0u);
    // A tall brush is scaled to the cell's height and centred: 64 wide at x 96 … 159.
    EXPECT_EQ(At(r.sheet, 256 + 100, 10), 0xFF00FF00u);
    EXPECT_EQ(At(r.sheet, 256 + 90, 10), 0u);
    // The cut of such a sheet keeps at most its three brushes.
    EXPECT_LE(CutBrushCells(r.sheet).size(), 3u);

    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << png(QStringLiteral("n%1.png").arg(i), 16, 16, i == 8 ? 0xFF123456u : 0xFF000000u);
    r = MakeBrushSheet(nine);
    EXPECT_EQ(r.count, 9);
    ASSERT_EQ(r.sheet.size(), QSize(2048, 512));
    EXPECT_EQ(At(r.sheet, 128, 256 + 128), 0xFF123456u); // the ninth: row 1, column 0
    EXPECT_EQ(At(r.sheet, 256 + 128, 256 + 128), 0u);
}

TEST_F(BrushFiles, SmallAndLargeBrushesFillTheirCell)
{
    for (QSize size : {QSize(64, 32), QSize(1024, 512)}) {
        SCOPED_TRACE(size.width());
        const BrushSheetResult r = MakeBrushSheet({png(QStringLiteral("w%1.png").arg(size.width()), size.width(), size.height(), 0xFF804020u)});
        ASSERT_EQ(r.count, 1);
        // 256 × 128 at y = 64.
        EXPECT_EQ(At(r.sheet, 0, 64), 0xFF804020u);
        EXPECT_EQ(At(r.sheet, 255, 191), 0xFF804020u);
        EXPECT_EQ(At(r.sheet, 128, 63), 0u);
        EXPECT_EQ(At(r.sheet, 128, 192), 0u);
    }
}

TEST_F(BrushFiles, ZipEntriesInArchiveOrder)
{
    const QString archive = zip("set.ZIP", {{"first.PNG", PngBytes(20, 20, 0xFFAA0000u)},
                                           {"readme.txt", "not a picture"},
                                           {"folder/", QByteArray()},
                                           {"folder/second.png", PngBytes(20, 20, 0xFF00AA00u)}});
    const BrushSheetResult r = MakeBrushSheet({archive, write("notes.txt", "ignored")});
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(At(r.sheet, 128, 128), 0xFFAA0000u);
    EXPECT_EQ(At(r.sheet, 256 + 128, 128), 0xFF00AA00u);
}

TEST_F(BrushFiles, HostileInputIsSkippedOrRefused)
{
    const QByteArray good = PngBytes(8, 8, 0xFF000000u);
    // Not PNG data behind a .png name, a truncated PNG, an empty file, a missing file.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        FlatImage(8, 8, 0xFF00FF00u).save(&buffer, "JPG");
    }
    BrushSheetResult r = MakeBrushSheet({write("fake.png", jpeg), write("cut.png", good.left(good.size() / 2)),
                                         write("empty.png", QByteArray()), dir.filePath("missing.png")});
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.skipped, 4);
    EXPECT_TRUE(r.sheet.isNull());

    // An entry whose headers claim about 4 GB: refused before anything is allocated for it.
    const QString liar = zip("liar.zip", {{"big.png", good}, {"ok.png", good}});
    {
        QFile file(liar);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        for (const char *signature : {"PK\x03\x04", "PK\x01\x02"}) {
            const qsizetype at = bytes.indexOf(QByteArray(signature, 4));
            ASSERT_GE(at, 0);
            const qsizetype field = at + (signature[2] == 3 ? 22 : 24); // uncompressed size
            bytes[field] = '\xF0', bytes[field + 1] = '\xFF', bytes[field + 2] = '\xFF', bytes[field + 3] = '\xFF';
        }
        file.seek(0);
        file.write(bytes);
    }
    r = MakeBrushSheet({liar});
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.skipped, 1);

    // A damaged entry (a flipped byte inside stored PNG data) fails its checksum and is skipped.
    const QString damaged = zip("damaged.zip", {{"a.png", good}});
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf(good.mid(40, 8));
        ASSERT_GE(at, 0);
        bytes[at] = char(bytes[at] ^ 0x55);
        file.seek(0);
        file.write(bytes);
    }
    r = MakeBrushSheet({damaged});
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.skipped, 1);

    // Thousands of entries: at most kMaxCustomBrushes are placed, the rest skipped.
    QList<QPair<QString, QByteArray>> many;
    for (int i = 0; i < 2000; ++i)
        many.append({QStringLiteral("e%1.%2").arg(i).arg(i % 5 == 0 ? "png" : "txt"), i % 5 == 0 ? good : QByteArray("x")});
    r = MakeBrushSheet({zip("many.zip", many)});
    EXPECT_EQ(r.count, kMaxCustomBrushes);
    EXPECT_EQ(r.skipped, 400 - kMaxCustomBrushes);
    EXPECT_EQ(r.sheet.size(), QSize(2048, kMaxCustomBrushes / 8 * 256));

    // Archives that cannot be opened: truncated, not a ZIP, missing. A clear error and no sheet.
    const QString whole = zip("whole.zip", {{"a.png", good}});
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    for (const QString &path : {write("truncated.zip", wholeFile.readAll().left(30)), write("text.zip", "hello"), dir.filePath("none.zip")}) {
        r = MakeBrushSheet({png("before.png", 8, 8, 0xFF000000u), path});
        EXPECT_FALSE(r.error.isEmpty()) << path.toStdString();
        EXPECT_TRUE(r.error.contains(QFileInfo(path).fileName()));
        EXPECT_EQ(r.count, 0);
        EXPECT_TRUE(r.sheet.isNull());
    }
}

TEST_F(BrushFiles, CustomSetsAndTheBrushStep)
{
    Document document;
    const QImage defaults = RepositoryPicture(QStringLiteral("DefaultBrushes"));
    QStringList three{png("a.png", 30, 30, 0xFF000000u), png("b.png", 30, 30, 0xFF000000u), png("c.png", 30, 30, 0xFF000000u)};

    // For 303: the count is kept and the run uses exactly three cells.
    QString error;
    EXPECT_EQ(document.loadCustomBrushes(three, 303, &error), 3);
    EXPECT_EQ(document.GlobalBrushCount, 3);
    EXPECT_TRUE(document.CustomBrushesOn303);
    EXPECT_EQ(document.CustomBrushCount303, 3);
    EXPECT_EQ(document.Repository.brushes().size(), QSize(2048, 256));
    document.GlobalBrushCount = 99;
    document.prepareBrushes(303);
    EXPECT_EQ(document.globalBrushCount(), 3);
    EXPECT_EQ(document.resourcePicture(QStringLiteral("Brushes")).size(), QSize(2048, 256));

    // For 301: only its flag is set; Impasto's own set stays, and 302 uses its built-in sheet.
    EXPECT_EQ(document.loadCustomBrushes({png("d.png", 40, 40, 0xFF000000u)}, 301, &error), 1);
    EXPECT_TRUE(document.CustomBrushesOn301);
    EXPECT_FALSE(document.CustomBrushesOn302);
    document.prepareBrushes(301);
    EXPECT_EQ(document.Repository.brushes().size(), QSize(2048, 256));
    document.prepareBrushes(302);
    EXPECT_EQ(document.Repository.brushes().size(), QSize(2048, 768));

    // Reset while 302 is selected leaves 301 and 303 active; reset of 303 brings the 40 default cells back.
    document.resetCustomBrushes(302);
    EXPECT_TRUE(document.CustomBrushesOn301);
    EXPECT_TRUE(document.CustomBrushesOn303);
    document.resetCustomBrushes(303);
    document.prepareBrushes(303);
    EXPECT_EQ(document.GlobalBrushCount, 40);
    EXPECT_EQ(document.Repository.brushes().cacheKey(), defaults.cacheKey());
    EXPECT_FALSE(document.CustomBrushBitmap303.isNull()) << "the sheet stays, unused";

    // Only unreadable files: the message, GlobalBrushCount 0, the active sets unchanged.
    document.prepareBrushes(301);
    const qint64 before = document.Repository.brushes().cacheKey();
    EXPECT_EQ(document.loadCustomBrushes({write("bad.png", "nope")}, 302, &error), 0);
    EXPECT_EQ(error, QStringLiteral("Error loading custom brushes"));
    EXPECT_EQ(document.GlobalBrushCount, 0);
    EXPECT_FALSE(document.CustomBrushesOn302);
    EXPECT_TRUE(document.CustomBrushesOn301);
    EXPECT_EQ(document.Repository.brushes().cacheKey(), before);

    // An archive that cannot be opened changes nothing at all.
    document.GlobalBrushCount = 7;
    EXPECT_EQ(document.loadCustomBrushes({write("broken.zip", "garbage")}, 303, &error), -1);
    EXPECT_TRUE(error.contains(QStringLiteral("broken.zip")));
    EXPECT_EQ(document.GlobalBrushCount, 7);
    EXPECT_FALSE(document.CustomBrushesOn303);

    // 305 leaves a custom Impasto set in place.
    EXPECT_EQ(document.loadCustomBrushes(three, 303, &error), 3);
    document.prepareBrushes(305);
    EXPECT_EQ(document.Repository.brushes().size(), QSize(2048, 256));
    document.resetCustomBrushes(303);
    document.prepareBrushes(305);
    EXPECT_EQ(document.Repository.brushes().cacheKey(), defaults.cacheKey());
}
