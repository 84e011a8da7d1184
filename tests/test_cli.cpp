/*
 * Runs the command-line program as a child process and checks its printed lines, exit codes and
 * written files; its input helpers are also tested directly. Each output line is tab-separated
 * into status, input, output path and message. Exit code 0 means success, 1 that some inputs
 * failed after the rest were done, and 2 that the arguments were refused before anything was
 * converted. Results are compared byte for byte with the same document run in-process, so seed,
 * texture and quality handling must match the window's path.
 */
#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Frames.h"
#include "automation/BatchNaming.h"
#include "cli/InputSeed.h"
#include "cli/InputSelection.h"
#include "effects/EffectRegistry.h"
#include "engine/EffectCatalog.h"
#include "resources/U_repository.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Exit code -1 with empty text marks a run that did not finish in time.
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
    // Input is written and the channel closed before waiting, so a program reading standard input,
    // as --from-list - does, sees its end instead of blocking.
    cli.write(standardInput);
    cli.closeWriteChannel();
    // A run longer than two minutes is abandoned and reported as the default CliRun.
    if (!cli.waitForFinished(120000))
        return {};
    return {cli.exitCode(), QString::fromLocal8Bit(cli.readAllStandardOutput()), QString::fromLocal8Bit(cli.readAllStandardError())};
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Tabbed(const QStringList &fields)
{
    // Builds the expected start of an output line; a trailing empty field leaves a tab before the
    // message.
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
    // The broken file comes first, so the test shows the good one is still converted after a
    // failure.
    cli.start(QStringLiteral(DRAWVISTA_CLI_PATH), {QStringLiteral("--effect"), QStringLiteral("Sepia"), QStringLiteral("--params"),
                                                   QStringLiteral("0,70,50,0,0"), broken, good});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 1);
    // The output name adds _DV before the suffix, and the upper-case JPG becomes jpg.
    const QString written = dir.filePath(QStringLiteral("photo_DV.jpg"));
    const QStringList lines = QString::fromLocal8Bit(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The failed line still names the output it would have written, which must not exist
    // afterwards.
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
    // Each set is refused: an unknown effect, three parameters, a shard index equal to the count,
    // malformed shards, a missing list, a folder given as a list, and -o with a list even when the
    // shard leaves one input.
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
    // No refused run wrote anything: the folder holds only the two files made above.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("two.txt")}));
}

TEST(CommandLine, TexturesTheResultLikeTheWindowAndStampsTheResolution)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), input));
    auto run = [&](const QStringList &extra, const QString &output) {
        const CliRun cli = RunCli(QStringList{QStringLiteral("--effect"), QStringLiteral("402"), QStringLiteral("--seed"), QStringLiteral("7"),
                                              QStringLiteral("-o"), output, input} + extra);
        EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
        // Both sides are brought to the same pixel format so the comparison is of colours, not of
        // storage.
        return DecodeImageFile(output).image.convertToFormat(kPixelFormat);
    };
    // The same run in the document the window works on: the input's own seed, Sepia's defaults, and the texture
    // the window starts with (or the one asked for).
    struct Case { QStringList extra; bool texture; const char *name; float strength, scale; };
    // No extra arguments means the texture the window starts with; --texture takes a name, a
    // strength and a scale.
    const Case cases[] = {
        {{QStringLiteral("--no-texture")}, false, "", 0, 0},
        {{}, true, "Paper", 50, 1},
        {{QStringLiteral("--texture"), QStringLiteral("fabric,80,0.5")}, true, "fabric", 80, 0.5f},
    };
    for (const Case &c : cases) {
        const QString output = dir.filePath(QStringLiteral("out.png"));
        const QImage fromCli = run(c.extra, output);
        ASSERT_EQ(fromCli.size(), QSize(600, 450));
        Document document;
        // The default texture is selected first and then switched off or replaced, giving the same
        // starting point the program uses.
        document.selectDefaultTexture();
        document.AddTextureOn = c.texture;
        if (c.texture) {
            ASSERT_TRUE(document.selectTexture(QString::fromLatin1(c.name)));
            document.StoredTextureStrength = c.strength;
            document.StoredTextureScale = c.scale;
        }
        ASSERT_TRUE(document.openFile(input));
        // The in-process seed mixes 7 with the input path exactly as the program does, and Sepia's
        // defaults serve as the sliders.
        const QImage inWindow = FullRunThroughTheDriver(document, 402, {0, 70, 50, 50, 25}, InputSeed(7, input));
        EXPECT_EQ(fromCli, inWindow) << c.extra.join(QLatin1Char(' ')).toStdString();
        // The written file carries the same fixed resolution in dots per metre whatever the
        // texture.
        EXPECT_EQ(DecodeImageFile(output).image.dotsPerMeterX(), 11811);
    }

    // An unknown texture name is refused with 2.
    const CliRun bad = RunCli({QStringLiteral("--texture"), QStringLiteral("velvet"), input});
    EXPECT_EQ(bad.exitCode, 2);
}

TEST(CommandLine, ListsTheEffectsAndFindsThemByNumberNameOrListText)
{
    InstallEffects();
    const CliRun list = RunCli({QStringLiteral("--list-effects")});
    ASSERT_EQ(list.exitCode, 0);
    // One line per registered effect: number, name in messages, and each parameter with its
    // default.
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), RegisteredEffects().size());
    EXPECT_TRUE(lines.contains(QStringLiteral("402\tSepia\tcolor intensity=0, strength of effect=70, vignette=50, grain=50, blur=25")))
        << list.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("403\tVintage / Sepia\tsaturation=30, warmth=35, contrast=60, grain=20, vignette=25")))
        << list.out.toStdString();

    // By number, by the name in messages and by the text of the effect list, in any case: the same picture.
    // ("Vintage / Sepia" is both Sepia's list text and Retro film's name in messages; the list text wins.)
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), input));
    QHash<QString, QByteArray> byNumber;
    // Lookups by number, in odd case and by list text; runs that reach the same number must give
    // the same bytes.
    const struct { const char *name, *number; } lookups[] = {
        {"403", "403"}, {"402", "402"}, {"RETRO film", "403"}, {"sepia", "402"}, {"Vintage / Sepia", "402"}};
    for (const auto &lookup : lookups) {
        const QString output = dir.filePath(QStringLiteral("out.png"));
        const CliRun run = RunCli({QStringLiteral("--effect"), QString::fromLatin1(lookup.name), QStringLiteral("--seed"), QStringLiteral("5"),
                                   QStringLiteral("-o"), output, input});
        ASSERT_EQ(run.exitCode, 0) << lookup.name << ": " << run.err.toStdString();
        const QString number = QString::fromLatin1(lookup.number);
        // The first output for a number is kept as the reference, and later lookups of that number
        // must match it.
        if (!byNumber.contains(number))
            byNumber.insert(number, FileBytes(output));
        else
            EXPECT_EQ(FileBytes(output), byNumber.value(number)) << lookup.name;
    }
    // Two distinct numbers were reached and their pictures differ, so no lookup fell back to one
    // effect.
    ASSERT_EQ(byNumber.size(), 2);
    EXPECT_NE(byNumber.value(QStringLiteral("402")), byNumber.value(QStringLiteral("403")));
}

TEST(CommandLine, DefaultPictureQualityAndWritingThroughATemporaryFile)
{
    // Without inputs the built-in picture is converted, into the working folder.
    QTemporaryDir dir;
    // With no input arguments the built-in picture is converted and written into the working
    // folder.
    const CliRun plain = RunCli({QStringLiteral("--effect"), QStringLiteral("Sepia"), QStringLiteral("--no-texture")}, dir.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const QString defaultOutput = QDir(dir.path()).filePath(QStringLiteral("Drawvista_default_DV.png"));
    EXPECT_TRUE(plain.out.startsWith(Tabbed({QStringLiteral("done"), QStringLiteral("(default picture)"), defaultOutput, QString()})))
        << plain.out.toStdString();
    {
        Document document;
        document.openImage(RepositoryPicture(QStringLiteral("DefaultImage")));
        // Without --seed, the default picture matches an in-process run with seed 0.
        EXPECT_EQ(DecodeImageFile(defaultOutput).image.convertToFormat(kPixelFormat),
                  FullRunThroughTheDriver(document, 402, {0, 70, 50, 50, 25}, 0));
    }

    // --quality reaches the encoder: the bytes are those of the same picture encoded at that quality.
    const QString input = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), input));
    const QString png = dir.filePath(QStringLiteral("lossless.png"));
    // A lossless PNG of the seed-1 result lets the same pixels be re-encoded here at each quality.
    ASSERT_EQ(RunCli({QStringLiteral("--effect"), QStringLiteral("402"), QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("-o"), png, input}).exitCode, 0);
    const QImage result = DecodeImageFile(png).image.convertToFormat(kPixelFormat);
    for (const int quality : {15, 95}) {
        const QString jpeg = dir.filePath(QStringLiteral("q%1.jpg").arg(quality));
        const QString reference = dir.filePath(QStringLiteral("reference%1.jpg").arg(quality));
        ASSERT_EQ(RunCli({QStringLiteral("--effect"), QStringLiteral("402"), QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--quality"),
                          QString::number(quality), QStringLiteral("-o"), jpeg, input}).exitCode, 0);
        QString error;
        // Encoding that result through WriteBatchOutput at the same quality must give the same
        // bytes as the program's JPEG.
        ASSERT_TRUE(WriteBatchOutput(result, reference, quality, &error)) << error.toStdString();
        EXPECT_EQ(FileBytes(jpeg), FileBytes(reference)) << "quality " << quality;
    }
    // The lower quality must give the smaller file, showing the value reached the encoder.
    EXPECT_LT(FileBytes(dir.filePath(QStringLiteral("q15.jpg"))).size(), FileBytes(dir.filePath(QStringLiteral("q95.jpg"))).size());

    // The output is written beside the target and renamed over it: another name for the old file (a hard link)
    // keeps the old bytes, and nothing else is left in the folder.
    const QString target = dir.filePath(QStringLiteral("linked/out.png")), other = dir.filePath(QStringLiteral("linked/old.png"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("linked")));
    ASSERT_TRUE(QFile::copy(png, other));
    // target and other now share one file, so writing into it in place would change both names.
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(target).constData()), 0);
    const QByteArray old = FileBytes(other);
    ASSERT_EQ(RunCli({QStringLiteral("--effect"), QStringLiteral("Sepia"), QStringLiteral("--no-texture"), QStringLiteral("-o"), target, input}).exitCode, 0);
    // other keeps the old bytes, so the program replaced target's directory entry by renaming a
    // new file over it.
    EXPECT_EQ(FileBytes(other), old);
    EXPECT_NE(FileBytes(target), old);
    // No temporary file remains beside the output.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("linked"))).entryList(QDir::Files), (QStringList{QStringLiteral("old.png"), QStringLiteral("out.png")}));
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
    // The same photo is converted alone from another folder, third in a list, and through a shard
    // read from standard input.
    const CliRun alone = RunCli(common + QStringList{QStringLiteral("--output-dir"), QStringLiteral("alone"), QStringLiteral("elsewhere/x.jpg")}, dir.path());
    const CliRun inList = RunCli(common + QStringList{QStringLiteral("--output-dir"), QStringLiteral("list"), QStringLiteral("--from-list"), listPath}, dir.path());
    // Standard input lists c, x, b, a, and shard 1/2 takes positions 1 and 3: x and a.
    const CliRun inShard = RunCli(common + QStringList{QStringLiteral("--output-dir"), QStringLiteral("shard"), QStringLiteral("--from-list"),
                                                       QStringLiteral("-"), QStringLiteral("--shard"), QStringLiteral("1/2")},
                                  dir.path(), "c.jpg\nx.jpg\nb.jpg\na.jpg\n");
    for (const CliRun &run : {alone, inList, inShard})
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    EXPECT_EQ(QDir(photos.filePath(QStringLiteral("shard"))).entryList(QDir::Files), (QStringList{QStringLiteral("a_DV.jpg"), QStringLiteral("x_DV.jpg")}));
    const QByteArray x = FileBytes(photos.filePath(QStringLiteral("alone/x_DV.jpg")));
    ASSERT_FALSE(x.isEmpty());
    // The seed depends on the file name only, not its folder or list position, so all three x
    // outputs match.
    EXPECT_EQ(FileBytes(photos.filePath(QStringLiteral("list/x_DV.jpg"))), x);
    EXPECT_EQ(FileBytes(photos.filePath(QStringLiteral("shard/x_DV.jpg"))), x);
    EXPECT_EQ(FileBytes(photos.filePath(QStringLiteral("shard/a_DV.jpg"))), FileBytes(photos.filePath(QStringLiteral("list/a_DV.jpg"))));
    // The name picks the seed: the same photo under another name is drawn differently.
    EXPECT_NE(FileBytes(photos.filePath(QStringLiteral("list/c_DV.jpg"))), x);
    // a and b hold the same photo, so their differing outputs show the seed follows the name.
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
    // A skipped line is complete, ending with the message exists.
    EXPECT_EQ(lines[0], Tabbed({QStringLiteral("skipped"), a, aOut, QStringLiteral("exists")}));
    EXPECT_TRUE(lines[1].startsWith(Tabbed({QStringLiteral("done"), b, bOut, QString()}))) << lines[1].toStdString();
    // The earlier file is left exactly as it was.
    EXPECT_EQ(FileBytes(aOut), QByteArray("rendered by an earlier run"));
    const QByteArray rendered = FileBytes(bOut);
    EXPECT_EQ(DecodeImageFile(bOut).image.size(), QSize(600, 450));

    const CliRun again = RunCli(arguments);
    EXPECT_EQ(again.exitCode, 0);
    // On the second run both outputs exist, so both are skipped and the exit code is still 0.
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
    // A list of blank lines, a list read from standard input with nothing fed, and shard 1/2 of a
    // single input each leave no inputs.
    for (const QStringList &arguments : {QStringList{QStringLiteral("--from-list"), QStringLiteral("empty.txt")},
                                         QStringList{QStringLiteral("--from-list"), QStringLiteral("-")},
                                         QStringList{QStringLiteral("--shard"), QStringLiteral("1/2"), input}}) {
        const CliRun run = RunCli(QStringList{QStringLiteral("--effect"), QStringLiteral("Sepia")} + arguments, dir.path());
        // An empty selection is success with no output lines and no default picture.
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
    // The second and third cases agree, so only the file name, not its folder, enters the hash;
    // the last case uses the largest seed and a non-ASCII name.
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
        // A shard is index/count with 0 <= index < count; anything else, including extra slashes
        // or words, gives no value.
        const std::optional<InputShard> shard = ParseInputShard(QString::fromLatin1(c.text));
        ASSERT_EQ(shard.has_value(), c.valid) << c.text;
        if (shard) {
            EXPECT_EQ(shard->index, c.index) << c.text;
            EXPECT_EQ(shard->count, c.count) << c.text;
        }
    }

    const QStringList inputs{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                             QStringLiteral("5"), QStringLiteral("6")};
    // Shard {1, 3} of seven inputs takes every third input starting at position 1, which gives
    // positions 1 and 4.
    EXPECT_EQ(TakeShard(inputs, {1, 3}), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
    // For every count, including 8 and 9, which exceed the seven inputs, the shards together hold
    // each input once.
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
    // Reading appends to whatever the list already holds.
    ASSERT_TRUE(ReadInputList(path, &inputs, &error)) << error.toStdString();
    // Only line ends and empty lines are dropped. CR LF endings go, surrounding spaces and a
    // leading # stay, and a last line without a newline is kept.
    EXPECT_EQ(inputs, (QStringList{QStringLiteral("named.jpg"), QStringLiteral("a.jpg"), QStringLiteral("  two words.png "),
                                   QString::fromUtf8("#hash \xc3\xa9.jpg"), QStringLiteral("last.tif")}));
    // A missing file gives false and an error text.
    EXPECT_FALSE(ReadInputList(dir.filePath(QStringLiteral("missing.txt")), &inputs, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CommandLine, FramesTheResultAfterTheEffectReproduciblyAndRefusesBadFrameArguments)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath("orientation_1.jpg"), input));
    // Frame 2 with 40 and a colour, then a black brushstroke border of 25, on a fixed seed so that
    // two runs match byte for byte.
    const QStringList common{QStringLiteral("--effect"), QStringLiteral("402"), QStringLiteral("--no-texture"), QStringLiteral("--seed"),
                             QStringLiteral("3"), QStringLiteral("--frame"), QStringLiteral("2,40,#336699"),
                             QStringLiteral("--brushstroke-frame"), QStringLiteral("25,black"), input};
    const QString first = dir.filePath(QStringLiteral("a.png")), second = dir.filePath(QStringLiteral("b.png"));
    const CliRun run = RunCli(common + QStringList{QStringLiteral("-o"), first});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(RunCli(common + QStringList{QStringLiteral("-o"), second}).exitCode, 0);
    EXPECT_EQ(FileBytes(first), FileBytes(second));

    const QImage frame = RepositoryPicture(QStringLiteral("FrameList/2"));
    // The frame picture's window is the hole the converted picture is placed in.
    const QRect window = FindFrameWindow(frame);
    const QImage out = DecodeImageFile(first).image;
    // The expected width is the 600-pixel picture plus twice 40, plus twice 25, plus the part of
    // the frame picture outside its window. The height is worked out the same way from 450.
    EXPECT_EQ(out.size(), QSize(frame.width() - window.width() + 80 + 600 + 50, frame.height() - window.height() + 80 + 450 + 50));
    EXPECT_EQ(out.pixel(2, 2), 0xFF000000u); // the brushstroke border's colour outside the strokes

    // Each malformed frame argument, given in the --name=value form, is refused with 2.
    for (const QString &bad : {QStringLiteral("--frame=9"), QStringLiteral("--frame=2,-1"), QStringLiteral("--frame=2,10,nocolour"),
                               QStringLiteral("--brushstroke-frame=,white"), QStringLiteral("--brushstroke-frame=3000")}) {
        const CliRun refused = RunCli({QStringLiteral("--effect"), QStringLiteral("Sepia"), bad, input}, dir.path());
        EXPECT_EQ(refused.exitCode, 2) << bad.toStdString();
    }
}
