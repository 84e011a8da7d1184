#include "TestSupport.h"
#include "cli/InputSeed.h"
#include "cli/InputSelection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Runs drawvista-cli in folder with the arguments, feeding standardInput.
CliRun RunCli(const QStringList &arguments, const QString &folder = {}, const QByteArray &standardInput = {})
{
    QProcess cli;
    if (!folder.isEmpty())
        cli.setWorkingDirectory(folder);
    cli.start(QStringLiteral(DRAWVISTA_CLI_PATH), arguments);
    cli.write(standardInput);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(120000))
        return {};
    return {cli.exitCode(), QString::fromLocal8Bit(cli.readAllStandardOutput()), QString::fromLocal8Bit(cli.readAllStandardError())};
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Tabbed(const QStringList &fields)
{
    return fields.join(QLatin1Char('\t'));
}

} // namespace

TEST(CommandLine, ConvertsEachInputAndReportsFailuresAfterDoingTheRest)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("photo.JPG"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), good));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    QProcess cli;
    cli.start(QStringLiteral(DRAWVISTA_CLI_PATH), {QStringLiteral("--effect"), QStringLiteral("Sepia"), QStringLiteral("--params"),
                                                   QStringLiteral("0,70,50,0,0"), broken, good});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 1);
    const QString written = dir.filePath(QStringLiteral("photo_DV.jpg"));
    const QStringList lines = QString::fromLocal8Bit(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(Tabbed({QStringLiteral("failed"), broken, dir.filePath(QStringLiteral("broken_DV.png")), QString()})))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(Tabbed({QStringLiteral("done"), good, written, QString()}))) << lines[1].toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(cli.readAllStandardError()).contains(QStringLiteral("broken.png")));
    EXPECT_EQ(DecodeImageFile(written).image.size(), QSize(600, 450));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("broken_DV.png"))));
}

TEST(CommandLine, RejectsUnknownEffectsBadParametersListsAndShardsWithoutConverting)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), input));
    const QString twoLines = dir.filePath(QStringLiteral("two.txt"));
    QFile list(twoLines);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QFile::encodeName(input) + "\n" + QFile::encodeName(input) + "\n");
    list.close();
    const QString sepia[] = {QStringLiteral("--effect"), QStringLiteral("Sepia")};
    for (const QStringList &arguments : {QStringList{QStringLiteral("--effect"), QStringLiteral("Nonexistent")},
                                         QStringList{QStringLiteral("--effect"), QStringLiteral("402"), QStringLiteral("--params"), QStringLiteral("1,2,3")},
                                         QStringList{sepia[0], sepia[1], QStringLiteral("--shard"), QStringLiteral("2/2"), input},
                                         QStringList{sepia[0], sepia[1], QStringLiteral("--shard"), QStringLiteral("-1/2"), input},
                                         QStringList{sepia[0], sepia[1], QStringLiteral("--shard"), QStringLiteral("0/0"), input},
                                         QStringList{sepia[0], sepia[1], QStringLiteral("--shard"), QStringLiteral("1"), input},
                                         QStringList{sepia[0], sepia[1], QStringLiteral("--shard"), QStringLiteral("a/b"), input},
                                         QStringList{sepia[0], sepia[1], QStringLiteral("--from-list"), dir.filePath(QStringLiteral("missing.txt"))},
                                         QStringList{sepia[0], sepia[1], QStringLiteral("--from-list"), dir.path()},
                                         QStringList{sepia[0], sepia[1], QStringLiteral("--from-list"), twoLines, QStringLiteral("--shard"),
                                                     QStringLiteral("0/2"), QStringLiteral("-o"), dir.filePath(QStringLiteral("one.jpg"))}}) {
        const CliRun run = RunCli(arguments, dir.path());
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << arguments.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("two.txt")}));
}

TEST(CommandLine, TexturesTheResultLikeTheWindowAndStampsTheResolution)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), input));
    auto run = [&](const QStringList &extra, const QString &output) {
        QProcess cli;
        cli.start(QStringLiteral(DRAWVISTA_CLI_PATH), QStringList{QStringLiteral("--effect"), QStringLiteral("402"), QStringLiteral("--seed"),
                                                                  QStringLiteral("7"), QStringLiteral("-o"), output, input} + extra);
        return cli.waitForFinished(30000) && cli.exitCode() == 0;
    };
    const QString plain = dir.filePath(QStringLiteral("plain.png")), textured = dir.filePath(QStringLiteral("textured.png")),
                  fabric = dir.filePath(QStringLiteral("fabric.png"));
    ASSERT_TRUE(run({QStringLiteral("--no-texture")}, plain));
    ASSERT_TRUE(run({}, textured));
    ASSERT_TRUE(run({QStringLiteral("--texture"), QStringLiteral("fabric,80,0.5")}, fabric));
    const QImage a = DecodeImageFile(plain).image, b = DecodeImageFile(textured).image, c = DecodeImageFile(fabric).image;
    ASSERT_EQ(a.size(), QSize(600, 450));
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(b.dotsPerMeterX(), 11811);

    QProcess bad;
    bad.start(QStringLiteral(DRAWVISTA_CLI_PATH), {QStringLiteral("--texture"), QStringLiteral("velvet"), input});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 2);
}

TEST(CommandLine, AFileGivesTheSameBytesAloneThirdInAListAndInAShard)
{
    // Two pairs of identical photos under different names; x.jpg also in another folder.
    QTemporaryDir dir;
    const QDir photos(dir.path());
    ASSERT_TRUE(photos.mkpath(QStringLiteral("elsewhere")));
    for (const char *name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), photos.filePath(QString::fromLatin1(name))));
    for (const char *name : {"x.jpg", "c.jpg", "elsewhere/x.jpg"})
        ASSERT_TRUE(QFile::copy(TestDataPath("orientation_6.jpg"), photos.filePath(QString::fromLatin1(name))));
    const QString listPath = photos.filePath(QStringLiteral("list.txt"));
    QFile list(listPath);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("a.jpg\nb.jpg\nx.jpg\nc.jpg\n");
    list.close();

    const QStringList common{QStringLiteral("--effect"), QStringLiteral("Felt-tip pen"), QStringLiteral("--seed"), QStringLiteral("42")};
    const CliRun alone = RunCli(common + QStringList{QStringLiteral("--output-dir"), QStringLiteral("alone"), QStringLiteral("elsewhere/x.jpg")}, dir.path());
    const CliRun inList = RunCli(common + QStringList{QStringLiteral("--output-dir"), QStringLiteral("list"), QStringLiteral("--from-list"), listPath}, dir.path());
    const CliRun inShard = RunCli(common + QStringList{QStringLiteral("--output-dir"), QStringLiteral("shard"), QStringLiteral("--from-list"),
                                                       QStringLiteral("-"), QStringLiteral("--shard"), QStringLiteral("1/2")},
                                  dir.path(), "c.jpg\nx.jpg\nb.jpg\na.jpg\n");
    for (const CliRun &run : {alone, inList, inShard})
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    EXPECT_EQ(QDir(photos.filePath(QStringLiteral("shard"))).entryList(QDir::Files), (QStringList{QStringLiteral("a_DV.jpg"), QStringLiteral("x_DV.jpg")}));
    const QByteArray x = FileBytes(photos.filePath(QStringLiteral("alone/x_DV.jpg")));
    ASSERT_FALSE(x.isEmpty());
    EXPECT_EQ(FileBytes(photos.filePath(QStringLiteral("list/x_DV.jpg"))), x);
    EXPECT_EQ(FileBytes(photos.filePath(QStringLiteral("shard/x_DV.jpg"))), x);
    EXPECT_EQ(FileBytes(photos.filePath(QStringLiteral("shard/a_DV.jpg"))), FileBytes(photos.filePath(QStringLiteral("list/a_DV.jpg"))));
    // The name picks the seed: the same photo under another name is drawn differently.
    EXPECT_NE(FileBytes(photos.filePath(QStringLiteral("list/c_DV.jpg"))), x);
    EXPECT_NE(FileBytes(photos.filePath(QStringLiteral("list/a_DV.jpg"))), FileBytes(photos.filePath(QStringLiteral("list/b_DV.jpg"))));
}

TEST(CommandLine, SkipExistingLeavesOutputsThatExistAndSaysSo)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.jpg")), b = dir.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), a));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_6.jpg"), b));
    const QString aOut = dir.filePath(QStringLiteral("out/a_DV.jpg")), bOut = dir.filePath(QStringLiteral("out/b_DV.jpg"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
    QFile earlier(aOut);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("rendered by an earlier run");
    earlier.close();

    const QStringList arguments{QStringLiteral("--effect"), QStringLiteral("Sepia"), QStringLiteral("--skip-existing"),
                                QStringLiteral("--output-dir"), dir.filePath(QStringLiteral("out")), a, b};
    const CliRun first = RunCli(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QStringList lines = first.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], Tabbed({QStringLiteral("skipped"), a, aOut, QStringLiteral("exists")}));
    EXPECT_TRUE(lines[1].startsWith(Tabbed({QStringLiteral("done"), b, bOut, QString()}))) << lines[1].toStdString();
    EXPECT_EQ(FileBytes(aOut), QByteArray("rendered by an earlier run"));
    const QByteArray rendered = FileBytes(bOut);
    EXPECT_EQ(DecodeImageFile(bOut).image.size(), QSize(600, 450));

    const CliRun again = RunCli(arguments);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, Tabbed({QStringLiteral("skipped"), a, aOut, QStringLiteral("exists")}) + QLatin1Char('\n') +
                             Tabbed({QStringLiteral("skipped"), b, bOut, QStringLiteral("exists")}) + QLatin1Char('\n'));
    EXPECT_EQ(FileBytes(bOut), rendered);
}

TEST(CommandLine, AnEmptyListOrShardConvertsNothingNotEvenTheDefaultPicture)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), input));
    QFile empty(dir.filePath(QStringLiteral("empty.txt")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("\n\n");
    empty.close();
    for (const QStringList &arguments : {QStringList{QStringLiteral("--from-list"), QStringLiteral("empty.txt")},
                                         QStringList{QStringLiteral("--from-list"), QStringLiteral("-")},
                                         QStringList{QStringLiteral("--shard"), QStringLiteral("1/2"), input}}) {
        const CliRun run = RunCli(QStringList{QStringLiteral("--effect"), QStringLiteral("Sepia")} + arguments, dir.path());
        EXPECT_EQ(run.exitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("empty.txt"), QStringLiteral("photo.jpg")}));
}

TEST(CommandLineInputs, SeedsFollowTheDocumentedHashOfSeedAndFileName)
{
    // Worked out by hand from the rule (FNV-1a over the seed's four bytes, then the file name in UTF-8).
    const struct {
        uint32_t seed;
        const char *path;
        uint32_t expected;
    } cases[] = {
        {0, "", 1268118805u},
        {42, "IMG_0001.JPG", 3672616853u},
        {42, "/archive/2019/IMG_0001.JPG", 3672616853u},
        {42, "IMG_0002.JPG", 109636448u},
        {4294967295u, "photos/\xc3\xa9t\xc3\xa9 \xc3\xa0 Z\xc3\xbcrich.png", 1925991256u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InputSeed(c.seed, QString::fromUtf8(c.path)), c.expected) << c.path;
}

TEST(CommandLineInputs, ShardsParseAndTogetherTakeEveryInputOnce)
{
    const struct {
        const char *text;
        bool valid;
        int index, count;
    } cases[] = {{"0/1", true, 0, 1}, {"3/4", true, 3, 4}, {"4/4", false, 0, 0}, {"-1/4", false, 0, 0}, {"0/0", false, 0, 0},
                 {"1/-2", false, 0, 0}, {"2", false, 0, 0}, {"1/2/3", false, 0, 0}, {"x/2", false, 0, 0}, {"", false, 0, 0}};
    for (const auto &c : cases) {
        const std::optional<InputShard> shard = ParseInputShard(QString::fromLatin1(c.text));
        ASSERT_EQ(shard.has_value(), c.valid) << c.text;
        if (shard) {
            EXPECT_EQ(shard->index, c.index) << c.text;
            EXPECT_EQ(shard->count, c.count) << c.text;
        }
    }

    const QStringList inputs{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                             QStringLiteral("5"), QStringLiteral("6")};
    EXPECT_EQ(TakeShard(inputs, {1, 3}), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    for (int count = 1; count <= 9; ++count) {
        QStringList together;
        for (int index = 0; index < count; ++index)
            together += TakeShard(inputs, {index, count});
        together.sort();
        EXPECT_EQ(together, inputs) << count;
    }
}

TEST(CommandLineInputs, ListFilesKeepEveryCharacterOfAPathButTheLineEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a.jpg\r\n\r\n  two words.png \n\n#hash \xc3\xa9.jpg\nlast.tif");
    file.close();
    QStringList inputs{QStringLiteral("named.jpg")};
    QString error;
    ASSERT_TRUE(ReadInputList(path, &inputs, &error)) << error.toStdString();
    EXPECT_EQ(inputs, (QStringList{QStringLiteral("named.jpg"), QStringLiteral("a.jpg"), QStringLiteral("  two words.png "),
                                   QString::fromUtf8("#hash \xc3\xa9.jpg"), QStringLiteral("last.tif")}));
    EXPECT_FALSE(ReadInputList(dir.filePath(QStringLiteral("missing.txt")), &inputs, &error));
    EXPECT_FALSE(error.isEmpty());
}
