// The resource repository: every built-in picture at its size, the brush sheets' cell facts the brush effects
// rely on, seamless textures, frames with a window the frame tool can find, the language table, the working
// state, and the generator that makes the pictures giving the same pixels every time.

#include "engine/Raster.h"
#include "resources/U_repository.h"
#include "resources/generator/Pictures.h"
#include "resources/generator/Plane.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace {

int AlphaAt(const QImage &image, int x, int y)
{
    return qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]);
}

QImage Cell(const QImage &sheet, int index, int side, int columns)
{
    return sheet.copy((index % columns) * side, (index / columns) * side, side, side);
}

// The cell test of the brush cutting: some alpha above 10 at x = 128 on one of five rows.
bool HitsTestPoints(const QImage &cell)
{
    for (int y : {64, 96, 128, 160, 192})
        if (AlphaAt(cell, 128, y) > 10)
            return true;
    return false;
}

bool IsEmpty(const QImage &cell)
{
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (AlphaAt(cell, x, y) != 0)
                return false;
    return true;
}

struct Box {
    int x0, y0, x1, y1;
};
Box AlphaBox(const QImage &cell, int above)
{
    Box b{cell.width(), cell.height(), -1, -1};
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (AlphaAt(cell, x, y) > above) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

int Grey(QRgb p)
{
    return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114 + 500) / 1000;
}

} // namespace

TEST(Repository, EveryPictureHasItsSize)
{
    struct Expected {
        const char *name;
        int width, height;
    };
    const Expected expected[] = {
        {"DefaultImage", 960, 1440},          {"Brushes", 2048, 1536},           {"DefaultBrushes", 2048, 1536},
        {"PastelBrushes", 2048, 512},         {"WatercolorBrushes", 2048, 768},  {"TemplateMatchingBrushes", 1250, 2000},
        {"PencilTexture", 512, 166},          {"OldFilmTexture", 2904, 2064},    {"PaperTexture", 829, 829},
        {"WatercolorTexture", 1024, 1024},    {"Frame", 2244, 2424},             {"FrameList/1", 2225, 2196},
        {"FrameList/2", 2244, 2424},          {"FrameList/3", 1122, 1212},       {"FrameList/4", 816, 1456},
        {"FrameList/5", 2260, 3000},          {"FrameList/6", 1100, 1100},       {"FrameList/7", 2024, 2416},
        {"TextureList/Canvas", 1024, 1024},   {"TextureList/Paper", 1024, 1024}, {"TextureList/Impasto", 1024, 1024},
        {"TextureList/watercolor", 1024, 1024}, {"TextureList/cardboard", 1024, 1024}, {"TextureList/fabric", 1024, 1024},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        const QImage picture = RepositoryPicture(QString::fromLatin1(e.name));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(e.width, e.height));
        EXPECT_EQ(picture.format(), kPixelFormat);
    }
    EXPECT_TRUE(RepositoryPicture(QStringLiteral("NoSuchPicture")).isNull());

    // The lists in their order, with the names shown under the thumbnails.
    QStringList textures, frames;
    for (const RepositoryItem &item : BuiltinTextureList())
        textures << item.name;
    for (const RepositoryItem &item : BuiltinFrameList())
        frames << item.name;
    EXPECT_EQ(textures, (QStringList{"Canvas", "Paper", "Impasto", "watercolor", "cardboard", "fabric"}));
    EXPECT_EQ(frames, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));

    // Every picture the generator makes is embedded.
    for (const gen::PictureInfo &info : gen::GeneratedPictures())
        EXPECT_FALSE(RepositoryPicture(info.name).isNull()) << info.name.toStdString();
}

TEST(Repository, LoadsOnceAndSharesAcrossThreads)
{
    QElapsedTimer timer;
    timer.start();
    PreloadRepository();
    const qint64 ms = timer.elapsed();
    // Reported, not judged: machines differ.
    std::printf("[ info ] decoding all %d built-in pictures took %lld ms\n", int(RepositoryPictureNames().size()), static_cast<long long>(ms));

    const QStringList names = RepositoryPictureNames();
    std::vector<qint64> keys;
    for (const QString &name : names)
        keys.push_back(RepositoryPicture(name).cacheKey());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < names.size(); ++i)
                if (RepositoryPicture(names[i]).cacheKey() != keys[size_t(i)])
                    ++mismatches;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(Repository, BrushSheetCellFacts)
{
    struct Sheet {
        const char *name;
        int marks;     // cells 0 … marks − 1 hold a mark, the rest are empty
        int usable;    // cells that pass the cutting test (−1: the sheet is cut without it)
        int missing;   // the marked cell that misses the test points (−1: none)
    };
    for (const Sheet &s : {Sheet{"PastelBrushes", 13, 12, 9}, Sheet{"WatercolorBrushes", 21, 20, 3}, Sheet{"DefaultBrushes", 40, -1, -1}}) {
        SCOPED_TRACE(s.name);
        const QImage sheet = RepositoryPicture(QString::fromLatin1(s.name));
        ASSERT_FALSE(sheet.isNull());
        const int cells = (sheet.width() / 256) * (sheet.height() / 256);
        int usable = 0;
        for (int i = 0; i < cells; ++i) {
            SCOPED_TRACE(i);
            const QImage cell = Cell(sheet, i, 256, 8);
            if (i >= s.marks) {
                EXPECT_TRUE(IsEmpty(cell));
                continue;
            }
            const bool hits = HitsTestPoints(cell);
            usable += hits ? 1 : 0;
            if (s.missing >= 0) {
                EXPECT_EQ(hits, i != s.missing);
            }
            // Scaled to touch the cell's border in one direction, and centred.
            const Box any = AlphaBox(cell, 0);
            EXPECT_TRUE((any.x0 == 0 && any.x1 == 255) || (any.y0 == 0 && any.y1 == 255));
            const Box mark = AlphaBox(cell, 5); // the mark without its faintest fringe
            EXPECT_NEAR((mark.x0 + mark.x1) / 2.0, 127.5, 2.0);
            EXPECT_NEAR((mark.y0 + mark.y1) / 2.0, 127.5, 2.0);
            EXPECT_TRUE(mark.x1 - mark.x0 >= 250 || mark.y1 - mark.y0 >= 250);
        }
        if (s.usable >= 0) {
            EXPECT_EQ(usable, s.usable);
        }
    }
    // The sixth row of the default sheet is empty.
    const QImage sheet = RepositoryPicture(QStringLiteral("DefaultBrushes"));
    EXPECT_TRUE(IsEmpty(sheet.copy(0, 1280, 2048, 256)));
}

TEST(Repository, ScannedStrokesAreDarkMarksOnWhite)
{
    const QImage sheet = RepositoryPicture(QStringLiteral("TemplateMatchingBrushes"));
    ASSERT_EQ(sheet.size(), QSize(1250, 2000));
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const QImage cell = Cell(sheet, i, 250, 5);
        int darkest = 255;
        bool opaque = true, whiteRing = true;
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 250; ++x) {
                const QRgb p = reinterpret_cast<const QRgb *>(cell.constScanLine(y))[x];
                opaque = opaque && qAlpha(p) == 255;
                darkest = std::min(darkest, Grey(p));
                // The ground is pure white: luminance brushes made from the sheet must have no faint square.
                if (x < 3 || y < 3 || x >= 247 || y >= 247)
                    whiteRing = whiteRing && Grey(p) == 255;
            }
        EXPECT_TRUE(opaque);
        EXPECT_TRUE(whiteRing);
        if (i < 38)
            EXPECT_LT(darkest, 110); // dry-brush strokes are greyer than loaded ones
        else
            EXPECT_EQ(darkest, 255);
    }
}

TEST(Repository, TexturesTileWithoutSeams)
{
    // Across the wrap the picture changes no more than between neighbouring columns (rows) inside it.
    for (const QString &name : {QStringLiteral("TextureList/Canvas"), QStringLiteral("TextureList/Paper"), QStringLiteral("TextureList/Impasto"),
                                QStringLiteral("TextureList/watercolor"), QStringLiteral("TextureList/cardboard"),
                                QStringLiteral("TextureList/fabric"), QStringLiteral("PaperTexture"), QStringLiteral("WatercolorTexture")}) {
        SCOPED_TRACE(name.toStdString());
        const GreyMap &g = RepositoryGreyMap(name);
        ASSERT_GT(g.width, 2);
        auto columnStep = [&](int a, int b) {
            double sum = 0;
            for (int y = 0; y < g.height; ++y)
                sum += std::abs(int(g.at(a, y)) - int(g.at(b, y)));
            return sum / g.height;
        };
        auto rowStep = [&](int a, int b) {
            double sum = 0;
            for (int x = 0; x < g.width; ++x)
                sum += std::abs(int(g.at(x, a)) - int(g.at(x, b)));
            return sum / g.width;
        };
        double insideX = 0, insideY = 0;
        for (int x = 0; x + 1 < g.width; ++x)
            insideX = std::max(insideX, columnStep(x, x + 1));
        for (int y = 0; y + 1 < g.height; ++y)
            insideY = std::max(insideY, rowStep(y, y + 1));
        EXPECT_LE(columnStep(g.width - 1, 0), insideX);
        EXPECT_LE(rowStep(g.height - 1, 0), insideY);
        // And the texture has a texture: a flat grey would pass the test above trivially.
        double mean = 0, spread = 0;
        for (uint8_t v : g.values)
            mean += v;
        mean /= double(g.values.size());
        for (uint8_t v : g.values)
            spread += (v - mean) * (v - mean);
        EXPECT_GT(std::sqrt(spread / double(g.values.size())), 2.0);
    }
}

TEST(Repository, PencilToneRunsFromNearlyBlackToWhite)
{
    const QImage pencil = RepositoryPicture(QStringLiteral("PencilTexture"));
    ASSERT_EQ(pencil.size(), QSize(512, 166));
    // The sketch picks column 2 × brightness: each column must average about that brightness.
    for (int x = 0; x < 512; x += 17) {
        double sum = 0;
        for (int y = 0; y < 166; ++y) {
            const QRgb p = reinterpret_cast<const QRgb *>(pencil.constScanLine(y))[x];
            sum += (qRed(p) + qGreen(p) + qBlue(p)) / 3;
        }
        EXPECT_NEAR(sum / 166, x / 2.0, 14.0) << "column " << x;
    }
    // Rows are different samples of strokes.
    EXPECT_NE(pencil.copy(0, 10, 512, 1), pencil.copy(0, 11, 512, 1));
}

TEST(Repository, FramesHaveAWindowTheFrameToolFinds)
{
    for (const RepositoryItem &item : BuiltinFrameList()) {
        SCOPED_TRACE(item.name.toStdString());
        const QImage &f = item.picture;
        const int cx = f.width() / 2, cy = f.height() / 2;
        // The frame tool's search from the middle outwards for the first opaque pixel (alpha ≥ 251).
        auto opaque = [&](int x, int y) { return AlphaAt(f, x, y) >= 251; };
        int left = -1, right = -1, top = -1, bottom = -1;
        for (int x = cx; x >= 0 && left < 0; --x)
            if (opaque(x, cy))
                left = x + 1;
        for (int x = cx; x < f.width() && right < 0; ++x)
            if (opaque(x, cy))
                right = x;
        for (int y = cy; y >= 0 && top < 0; --y)
            if (opaque(cx, y))
                top = y + 1;
        for (int y = cy; y < f.height() && bottom < 0; ++y)
            if (opaque(cx, y))
                bottom = y;
        ASSERT_GT(left, 0);
        ASSERT_GT(top, 0);
        ASSERT_GT(right, left);
        ASSERT_GT(bottom, top);
        // The window is fully transparent and the body around it fully opaque along the search lines.
        const Box inside = AlphaBox(f.copy(left, top, right - left, bottom - top), 0);
        EXPECT_LT(inside.x1, 0);
        for (int x = 50; x < left; ++x) // the outermost pixels may be cut away (chips, a moulding set in)
            ASSERT_EQ(AlphaAt(f, x, cy), 255) << x;
        EXPECT_EQ(AlphaAt(f, left - 1, cy), 255);
        EXPECT_EQ(AlphaAt(f, right, cy), 255);
        if (item.name == QLatin1String("2")) { // the frame-tool example's frame
            EXPECT_EQ(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), QRect(QPoint(300, 280), QPoint(1943, 2143)));
        }
    }
    // Outer corners: square on the carved walnut, cut away on the rounded silver and beside the gilded shells.
    const auto frames = BuiltinFrameList();
    EXPECT_EQ(AlphaAt(frames[0].picture, 0, 0), 255);
    EXPECT_EQ(AlphaAt(frames[5].picture, 0, 0), 0);
    EXPECT_EQ(AlphaAt(frames[1].picture, 2, 1200), 0);
    EXPECT_GT(AlphaAt(frames[1].picture, 20, 20), 200);
    // The frame applied last starts as frame "2".
    EXPECT_EQ(RepositoryPicture(QStringLiteral("Frame")).cacheKey(), frames[1].picture.cacheKey());
}

TEST(Repository, WorkingStateStartsFromTheBuiltInPictures)
{
    ResourceRepository repository;
    EXPECT_EQ(repository.brushes().cacheKey(), RepositoryPicture(QStringLiteral("DefaultBrushes")).cacheKey());
    EXPECT_EQ(repository.picture(QStringLiteral("Brushes")).size(), QSize(2048, 1536));

    QImage custom(2048, 256, QImage::Format_ARGB32);
    custom.fill(qRgba(10, 20, 30, 40));
    repository.setBrushes(custom);
    EXPECT_EQ(repository.picture(QStringLiteral("Brushes")).size(), QSize(2048, 256));
    EXPECT_EQ(repository.brushes().format(), kPixelFormat);
    // Another repository, and the built-in sheet itself, are untouched.
    EXPECT_EQ(ResourceRepository().brushes().size(), QSize(2048, 1536));
    EXPECT_EQ(RepositoryPicture(QStringLiteral("Brushes")).size(), QSize(2048, 1536));

    QImage frame(40, 30, kPixelFormat);
    frame.fill(0);
    repository.setFrame(frame);
    EXPECT_EQ(repository.picture(QStringLiteral("Frame")).size(), QSize(40, 30));

    repository.appendTexture(QStringLiteral("my linen"), frame);
    repository.appendFrame(QStringLiteral("oak"), frame);
    ASSERT_EQ(repository.textureList().size(), 7);
    EXPECT_EQ(repository.textureList().last().name, QStringLiteral("my linen"));
    EXPECT_EQ(repository.textureList()[1].name, QStringLiteral("Paper"));
    ASSERT_EQ(repository.frameList().size(), 8);
    EXPECT_EQ(repository.frameList().last().name, QStringLiteral("oak"));
    EXPECT_EQ(BuiltinFrameList().size(), 7);
}

TEST(Repository, EnglishLanguageTable)
{
    const QStringList lines = LanguageTable(QStringLiteral("MEMOENGLISH"));
    ASSERT_EQ(lines.size(), 196);
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), 196);
    for (const QString &line : lines)
        EXPECT_FALSE(line.isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral("Open image"));
    EXPECT_EQ(lines[42], QStringLiteral("      Pen && Ink"));
    EXPECT_EQ(lines[45], QStringLiteral("      Sketch && Drawing"));
    EXPECT_EQ(lines[138], QStringLiteral("         Buy me a coffee"));
    for (int k : {151, 152, 154, 155, 156, 158})
        EXPECT_TRUE(lines[k].endsWith(QLatin1Char(' ')) && !lines[k].endsWith(QLatin1String("  "))) << k;
    EXPECT_EQ(lines[152], QStringLiteral("Failed to load image: "));
    EXPECT_EQ(lines[192], QStringLiteral("Processing image %d of %d..."));
    EXPECT_EQ(lines[193], QStringLiteral("Error saving image \"%s\": %s"));
    EXPECT_EQ(lines[195], QStringLiteral("Batch mode"));
    EXPECT_TRUE(LanguageTable(QStringLiteral("MEMOKLINGON")).isEmpty());
    EXPECT_TRUE(DefaultImageCredit().contains(QStringLiteral("Aitzol Berasategi")));
}

TEST(PictureGenerator, SamePixelsOnEveryRunAndThreadCount)
{
    // The embedded pictures came from the build's run of the generator on every core; making them again here
    // on one thread must give the same pixels, and the embedded files must decode to exactly those pixels.
    QFile manifestFile(QStringLiteral(":/builtin/pictures/manifest.txt"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QString manifest = QString::fromUtf8(manifestFile.readAll());
    gen::SetGeneratorThreads(1);
    for (const QString &name : {QStringLiteral("PastelBrushes"), QStringLiteral("TextureList/Paper"), QStringLiteral("PencilTexture")}) {
        SCOPED_TRACE(name.toStdString());
        const QString digest = gen::PixelDigest(gen::GeneratePicture(name));
        QString built;
        for (const QString &line : manifest.split(QLatin1Char('\n')))
            if (line.startsWith(name + QLatin1Char(' ')))
                built = line.section(QLatin1Char(' '), -1);
        EXPECT_EQ(built.toStdString(), digest.toStdString());
        EXPECT_EQ(gen::PixelDigest(RepositoryPicture(name)), digest);
    }
    gen::SetGeneratorThreads(0);
}

TEST(PictureGenerator, MatchesTheCommittedDigests)
{
    // tests/data/picture-digests.txt records the pixels the generator made when it was last changed
    // (`drawvista-make-pictures --digests > tests/data/picture-digests.txt`). A difference on another machine
    // or compiler means the generator is not as deterministic as it must be.
    QFile committed(QStringLiteral(DRAWVISTA_TEST_DATA_DIR "/picture-digests.txt"));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    QFile built(QStringLiteral(":/builtin/pictures/manifest.txt"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QStringList expected = QString::fromUtf8(committed.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList actual = QString::fromUtf8(built.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString());
}

TEST(PictureGenerator, DeterministicArithmetic)
{
    // The generator's own elementary functions against known values (they must not depend on the C library).
    EXPECT_NEAR(gen::Exp(1.0), 2.718281828459045, 1e-14);
    EXPECT_NEAR(gen::Exp(-3.5), 0.0301973834223185, 1e-15);
    EXPECT_NEAR(gen::Log(10.0), 2.302585092994046, 1e-14);
    EXPECT_NEAR(gen::Pow(2.0, 0.5), 1.4142135623730951, 1e-14);
    EXPECT_NEAR(gen::Sin(1.0), 0.8414709848078965, 1e-14);
    EXPECT_NEAR(gen::Cos(4.0), -0.6536436208636119, 1e-14);
    EXPECT_NEAR(gen::Sin(-100.0), 0.5063656411097588, 1e-12);
    EXPECT_NEAR(gen::Atan2(1.0, -1.0), 2.356194490192345, 1e-14);
    EXPECT_NEAR(gen::Atan2(-2.0, 0.5), -1.3258176636680326, 1e-14);
    gen::Rng a(42), b(42);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.next(), b.next());
    EXPECT_NE(gen::Rng(7).next(), gen::Rng(8).next());
}
