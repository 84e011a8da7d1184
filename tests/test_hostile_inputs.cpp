// What a hostile or unlucky user can hand the command line and the engine: slider values out of range, damaged
// and lying files, colliding outputs, pictures too small, too little memory, full disks, odd inputs and
// interrupts. Each case is refused or handled with the sentence docs/hostile-inputs.md gives for it.

#include "TestSupport.h"
#include "FullRunSupport.h"
#include "app/core/Document.h"
#include "app/core/ImageFiles.h"
#include "automation/BatchNaming.h"
#include "automation/ParameterFiles.h"
#include "effects/EffectRegistry.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CliOutcome {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};

CliOutcome RunCliWith(const QStringList &arguments, const QString &folder = {}, const QStringList &environment = {},
               std::function<void()> childSetup = {}, int timeoutMs = 120000)
{
    QProcess cli;
    if (!folder.isEmpty())
        cli.setWorkingDirectory(folder);
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        cli.setProcessEnvironment(env);
    }
    if (childSetup)
        cli.setChildProcessModifier(childSetup);
    cli.start(QStringLiteral(DRAWVISTA_CLI_PATH), arguments);
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished();
        return {};
    }
    return {cli.exitCode(), cli.exitStatus() == QProcess::CrashExit, QString::fromLocal8Bit(cli.readAllStandardOutput()),
            QString::fromLocal8Bit(cli.readAllStandardError())};
}

QByteArray EncodedJpeg(const QImage &image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A picture with detail everywhere, so no part of a JPEG of it is trivially small.
QImage Busy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (y * 53 ^ x * 3) & 255, (x * y) & 255));
    return image;
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Names(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

} // namespace

TEST(HostileInputs, SliderValuesOutsideTheirRangeAreRefusedOrBroughtIn)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(Busy(60, 40).save(input));
    // The command line refuses, naming the value, before any work.
    for (const char *params : {"1000,10,10,10,10", "10,-5,10,10,10", "10,10,10,10,101"}) {
        const CliOutcome run = RunCliWith({QStringLiteral("--effect"), QStringLiteral("300"), QStringLiteral("--params"),
                                    QString::fromLatin1(params), input});
        EXPECT_EQ(run.exitCode, 2) << params;
        const QString bad = QString::fromLatin1(params).split(QLatin1Char(',')).filter(QRegularExpression(QStringLiteral("^(1000|-5|101)$"))).value(0);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Out of range in --params: ") + bad)) << run.err.toStdString();
    }
    EXPECT_EQ(Names(dir.path()), QStringList{QStringLiteral("p.png")});

    // A parameter file's value is brought into range with a warning that names it, and the run goes on.
    const QString dvk = dir.filePath(QStringLiteral("wild.dvk"));
    WriteBytes(dvk, "[Effect_4_2]\nValue1=1000\nValue2=-3\n");
    const CliOutcome run = RunCliWith({QStringLiteral("--effect"), QStringLiteral("402"), QStringLiteral("--dvk"), dvk, QStringLiteral("--no-texture"), input});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("1000 is outside 0 … 100; 100 is used."))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("-3 is outside 0 … 100; 0 is used."))) << run.err.toStdString();

    InstallEffects();
    TParamsTable table;
    InitializeParameters(table);
    table[4][2].Value1 = 1000;
    table[3][0].Value5 = -2147483647 - 1;
    table[9][19].Value1 = 5000; // no effect reads this record: left as the file said
    const QStringList warnings = ClampParameterValues(table);
    EXPECT_EQ(warnings.size(), 2);
    EXPECT_EQ(table[4][2].Value1, 100);
    EXPECT_EQ(table[3][0].Value5, 0);
    EXPECT_EQ(table[9][19].Value1, 5000);
}

TEST(HostileInputs, EveryBodyReceivesSliderValuesWithinRange)
{
    // Whoever starts a run, a body sees 0 … 100: a run asked for with wild values is the run at the nearest ends.
    Document document;
    document.AddTextureOn = false;
    document.openImage(InPixelFormat(Busy(48, 36)));
    for (const int effect : {101, 300, 305}) {
        const QImage wild = FullRunThroughTheDriver(document, effect, {1000, 1000, -50, 1000, 1000}, 9);
        const QImage ends = FullRunThroughTheDriver(document, effect, {100, 100, 0, 100, 100}, 9);
        ASSERT_FALSE(wild.isNull()) << effect;
        EXPECT_EQ(wild, ends) << effect;
    }
}

TEST(HostileInputs, DamagedAndLyingJpegsAreToldFromWholeOnes)
{
    QTemporaryDir dir;
    const QByteArray whole = EncodedJpeg(Busy(320, 240));
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    WriteBytes(cut, whole.left(whole.size() / 3));

    // Stray bytes between two segments draw a warning from the decoder, but the picture is whole.
    QByteArray stray = whole;
    stray.insert(stray.indexOf("\xFF\xDA"), QByteArray("\x00\x00\x00", 3));
    const QString strayPath = dir.filePath(QStringLiteral("stray.jpg"));
    WriteBytes(strayPath, stray);
    const DecodeResult strayDecoded = DecodeImageFile(strayPath);
    ASSERT_TRUE(strayDecoded);
    EXPECT_FALSE(strayDecoded.damaged) << strayDecoded.damage.toStdString();

    const DecodeResult cutDecoded = DecodeImageFile(cut);
    ASSERT_TRUE(cutDecoded); // the window shows what could be read
    EXPECT_TRUE(cutDecoded.damaged);
    EXPECT_EQ(cutDecoded.image.size(), QSize(320, 240));

    // A tiny file whose header claims 14000 × 14000 is refused before a pixel is decoded.
    QByteArray lying = EncodedJpeg(Busy(16, 16), 50);
    const qsizetype frame = lying.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    for (int k : {5, 7}) {
        lying[frame + k] = char(14000 >> 8);
        lying[frame + k + 1] = char(14000 & 255);
    }
    const QString lyingPath = dir.filePath(QStringLiteral("lying.jpg"));
    WriteBytes(lyingPath, lying);
    const DecodeResult lyingDecoded = DecodeImageFile(lyingPath);
    EXPECT_FALSE(lyingDecoded);
    EXPECT_TRUE(lyingDecoded.error.contains(QStringLiteral("The file is damaged or incomplete: its header gives 14000 × 14000 pixels")))
        << lyingDecoded.error.toStdString();

    // Any format: 54 bytes that a reader takes for a 2573 × 28646 picture (found by the decoding fuzzer).
    const DecodeResult bomb = DecodeImageData(QByteArray::fromBase64("Qk1GAAAAAAAAAAAAACOJUE5HDQoakAEAGAD/2CgAKP/AABGqqgAqKCgoAQEAAQAAAAAjSVBK"));
    EXPECT_FALSE(bomb);
    EXPECT_TRUE(bomb.error.contains(QStringLiteral("its header gives 2573 × 28646 pixels"))) << bomb.error.toStdString();

    // BMP headers, whose size Qt's reader learns only by decoding: a lie is refused before the pixels are made,
    // a size past the limit too (decoding it would have failed on the reader's allocation limit instead).
    auto bmp = [](int infoSize, qint64 width, qint64 height) {
        QByteArray bytes("BM", 2);
        auto put = [&](quint32 value, int count) {
            for (int i = 0; i < count; ++i)
                bytes.append(char((value >> (8 * i)) & 255));
        };
        put(0, 4), put(0, 4), put(14 + quint32(infoSize), 4), put(quint32(infoSize), 4);
        if (infoSize == 12)
            put(quint32(width), 2), put(quint32(height), 2), put(1, 2), put(24, 2);
        else
            put(quint32(width), 4), put(quint32(height), 4), put(1, 2), put(24, 2), bytes.append(QByteArray(infoSize - 16, 0));
        return bytes + QByteArray(3, char(0x55));
    };
    const struct {
        QByteArray bytes;
        QString message;
    } bmpCases[] = {
        {bmp(12, 6670, 28661), QStringLiteral("The file is damaged or incomplete: its header gives 6670 × 28661 pixels")},
        {bmp(40, 9000, -9000), QStringLiteral("The file is damaged or incomplete: its header gives 9000 × 9000 pixels")},
        {bmp(40, 30000, 30000), QStringLiteral("The picture is too large (30000 × 30000 pixels).")},
        // Found by the decoding fuzzer: an odd header that Qt's reader takes for 6670 rows of 28661 stored top-down.
        {QByteArray::fromBase64("Qk1GAAAAAAAAAAAAAHevscANDhoLkAEAGABJUEo="),
         QStringLiteral("The file is damaged or incomplete: its header gives 6670 × 28661 pixels")},
    };
    for (const auto &c : bmpCases) {
        const DecodeResult decoded = DecodeImageData(c.bytes);
        EXPECT_FALSE(decoded);
        EXPECT_TRUE(decoded.error.contains(c.message)) << decoded.error.toStdString();
    }

    // The command line refuses damaged files unless told otherwise; the whole one with stray bytes goes through.
    const QStringList sepia{QStringLiteral("--effect"), QStringLiteral("Sepia"), QStringLiteral("--no-texture"),
                            QStringLiteral("--output-dir"), dir.filePath(QStringLiteral("out"))};
    const CliOutcome refused = RunCliWith(sepia + QStringList{cut, lyingPath, strayPath});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(cut + QStringLiteral(": The file is damaged or incomplete"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(lyingPath + QStringLiteral(": The file is damaged or incomplete"))) << refused.err.toStdString();
    EXPECT_EQ(Names(dir.filePath(QStringLiteral("out"))), QStringList{QStringLiteral("stray_DV.jpg")});
    const CliOutcome allowed = RunCliWith(sepia + QStringList{QStringLiteral("--allow-damaged"), cut});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    EXPECT_TRUE(allowed.err.contains(QStringLiteral("damaged or incomplete")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/cut_DV.jpg"))));
}

TEST(HostileInputs, OutputsThatWouldCollideGetDistinctNames)
{
    const struct {
        QStringList inputs;
        const char *folder;
        QStringList expected;
    } cases[] = {
        {{"/a/photo.png", "/b/photo.png"}, "/out", {"/out/photo_DV.png", "/out/photo_DV_2.png"}},
        {{"/p/x.bmp", "/p/x.gif", "/p/x.png"}, "", {"/p/x_DV.png", "/p/x_DV_2.png", "/p/x_DV_3.png"}},
        {{"/p/P.jpg", "/p/P.JPG"}, "", {"/p/P_DV.jpg", "/p/P_DV_2.jpg"}},
        // An input already named like another's result is never overwritten before it is read.
        {{"/p/a.png", "/p/a_DV.png"}, "", {"/p/a_DV_2.png", "/p/a_DV_DV.png"}},
        {{"/p/a.png", "/p/b.png"}, "", {"/p/a_DV.png", "/p/b_DV.png"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatchOutputNames(c.inputs, QString::fromLatin1(c.folder)), c.expected) << c.inputs.join(QLatin1Char(' ')).toStdString();

    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("a")));
    QDir().mkpath(dir.filePath(QStringLiteral("b")));
    ASSERT_TRUE(Busy(40, 30).save(dir.filePath(QStringLiteral("a/photo.png"))));
    ASSERT_TRUE(Busy(30, 40).save(dir.filePath(QStringLiteral("b/photo.png"))));
    const CliOutcome run = RunCliWith({QStringLiteral("--effect"), QStringLiteral("Sepia"), QStringLiteral("--output-dir"), QStringLiteral("out"),
                                QStringLiteral("a/photo.png"), QStringLiteral("b/photo.png")},
                               dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("b/photo.png is written to out/photo_DV_2.png"))) << run.err.toStdString();
    EXPECT_EQ(DecodeImageFile(dir.filePath(QStringLiteral("out/photo_DV.png"))).image.size(), QSize(40, 30));
    EXPECT_EQ(DecodeImageFile(dir.filePath(QStringLiteral("out/photo_DV_2.png"))).image.size(), QSize(30, 40));
}

TEST(HostileInputs, APictureTooSmallForTheEffectIsLeftAsItWasAndSaysSo)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("tiny.png"));
    ASSERT_TRUE(Busy(40, 40).save(input));
    for (const char *effect : {"303", "301"}) {
        const CliOutcome run = RunCliWith({QStringLiteral("--effect"), QString::fromLatin1(effect), input});
        EXPECT_EQ(run.exitCode, 0) << effect;
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("skipped\t") + input)) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("this one is 40 × 40. The picture is left unchanged."))) << run.err.toStdString();
    }
    EXPECT_EQ(Names(dir.path()), QStringList{QStringLiteral("tiny.png")});

    // In the document: the picture and its history stay, and the message goes to the user.
    Document document;
    const QImage picture = InPixelFormat(Busy(40, 40));
    document.openImage(picture);
    document.Messages.clear();
    ProcessEffect(303, 10, 50, 50, 50, 100, false);
    ASSERT_TRUE(document.waitUntilIdle(30000));
    EXPECT_EQ(LastRunOutcome(), RunOutcome::TooSmall);
    EXPECT_EQ(document.FSkImage, picture);
    ASSERT_EQ(document.Messages.size(), 1);
    EXPECT_TRUE(document.Messages[0].startsWith(QStringLiteral("Impasto"))) << document.Messages[0].toStdString();
}

TEST(HostileInputs, RunningOutOfMemoryEndsTheRunCleanlyWithNothingWritten)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(Busy(1600, 1200).save(input));
    const QString message = QStringLiteral("Not enough memory for this picture (1600 × 1200)");
    auto limitTo = [](rlim_t megabytes) {
        return [megabytes] {
            const rlimit limit{megabytes << 20, megabytes << 20};
            setrlimit(RLIMIT_AS, &limit);
        };
    };

    // Refused before the run when the estimate does not fit, with both figures.
    const CliOutcome early = RunCliWith({QStringLiteral("--effect"), QStringLiteral("300"), QStringLiteral("-o"), QStringLiteral("w.png"), input},
                                 dir.path(), {}, limitTo(300));
    EXPECT_FALSE(early.crashed) << early.err.toStdString();
    EXPECT_EQ(early.exitCode, 1) << early.err.toStdString();
    EXPECT_TRUE(early.err.contains(message + QStringLiteral(": the effect needs about "))) << early.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("w.png"))));

    // Inside the run (the estimate set aside): a failed allocation or thread start anywhere ends the run with the
    // sentence and nothing written, never with a crash, a hang or a picture different from a run with memory.
    int outOfMemory = 0;
    for (const char *effect : {"300", "303", "100"}) {
        const QStringList arguments{QStringLiteral("--effect"), QString::fromLatin1(effect), QStringLiteral("--seed"), QStringLiteral("3"),
                                    QStringLiteral("--no-texture"), QStringLiteral("-o"), QStringLiteral("%1.png").arg(QLatin1String(effect)), input};
        const CliOutcome limited = RunCliWith(arguments, dir.path(), {QStringLiteral("DRAWVISTA_SKIP_MEMORY_ESTIMATE=1")}, limitTo(300));
        const QString output = dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(effect)));
        // Also on the way out: the history's encoder thread, short of memory, once read a picture that could not
        // be converted.
        ASSERT_FALSE(limited.crashed) << effect << limited.err.toStdString();
        ASSERT_TRUE(limited.exitCode == 0 || limited.exitCode == 1) << effect << " hung or failed: " << limited.err.toStdString();
        if (limited.exitCode == 1) {
            ++outOfMemory;
            EXPECT_TRUE(limited.err.contains(message)) << effect << limited.err.toStdString();
            EXPECT_FALSE(QFile::exists(output)) << effect;
        } else {
            const QByteArray constrained = ReadBytes(output);
            ASSERT_EQ(RunCliWith(arguments, dir.path()).exitCode, 0);
            EXPECT_EQ(constrained, ReadBytes(output)) << effect;
        }
        QFile::remove(output);
    }
    // Which runs hit the limit varies with the allocator's per-thread arenas; at least one must, or the path is untested.
    EXPECT_GE(outOfMemory, 1);
    EXPECT_EQ(Names(dir.path()), QStringList{QStringLiteral("big.png")});
}

TEST(HostileInputs, OddInputsAndOutputsGetMessagesThatSayWhatIsWrong)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(Busy(60, 40).save(input));
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(dir.filePath(QStringLiteral("folder.png")));
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(Busy(16384, 2).save(wide));
    const struct {
        QStringList arguments;
        QString expected;
    } cases[] = {
        {{dir.path(), QStringLiteral("-o"), dir.filePath(QStringLiteral("o.png"))}, QStringLiteral("This is a folder, not a picture file.")},
        {{fifo, QStringLiteral("-o"), dir.filePath(QStringLiteral("o.png"))}, QStringLiteral("This is not a regular file")},
        {{QStringLiteral("/dev/zero"), QStringLiteral("-o"), dir.filePath(QStringLiteral("o.png"))}, QStringLiteral("This is not a regular file")},
        {{dir.filePath(QStringLiteral("none.png")), QStringLiteral("-o"), dir.filePath(QStringLiteral("o.png"))}, QStringLiteral("The file does not exist.")},
        // The output is checked before the picture is even read.
        {{input, QStringLiteral("-o"), dir.filePath(QStringLiteral("missing/o.png"))}, QStringLiteral("does not exist.")},
        {{input, QStringLiteral("-o"), dir.filePath(QStringLiteral("o.xyz"))}, QStringLiteral("Drawvista cannot write .xyz files")},
        {{input, QStringLiteral("-o"), dir.filePath(QStringLiteral("folder.png"))}, QStringLiteral("There is a folder of that name.")},
        // A picture the output's file type cannot hold: said once it is read, before the effect.
        {{wide, QStringLiteral("-o"), dir.filePath(QStringLiteral("o.webp"))},
         QStringLiteral("The picture is too large for a WEBP file (16384 × 2 pixels; at most 16383 on a side).")},
    };
    for (const auto &c : cases) {
        const CliOutcome run = RunCliWith(QStringList{QStringLiteral("--effect"), QStringLiteral("Sepia")} + c.arguments, {}, {}, {}, 30000);
        EXPECT_EQ(run.exitCode, 1) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.contains(c.expected)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Sepia:"))) << "rendered first: " << run.err.toStdString();
    }
    EXPECT_EQ(Names(dir.path()), (QStringList{QStringLiteral("folder.png"), QStringLiteral("p.png"), QStringLiteral("pipe.png"),
                                             QStringLiteral("wide.png")}));

    EXPECT_EQ(FileErrorSentence(ENOSPC), QStringLiteral("No space left on the device."));

    // A side longer than the file type takes (a 714-byte BMP of 2 × 10027010 pixels reached this) is said so.
    const struct {
        QSize size;
        const char *format, *expected;
    } tooLarge[] = {
        {QSize(65501, 2), "jpeg", "The picture is too large for a JPEG file (65501 × 2 pixels; at most 65500 on a side)."},
        {QSize(3, 16384), "webp", "The picture is too large for a WEBP file (3 × 16384 pixels; at most 16383 on a side)."},
        {QSize(2, 1000001), "png", "The picture is too large for a PNG file (2 × 1000001 pixels; at most 1000000 on a side)."},
    };
    for (const auto &c : tooLarge) {
        QImage image(c.size, kPixelFormat);
        image.fill(0xFF204060u);
        QByteArray bytes;
        QString error;
        EXPECT_FALSE(EncodeImageBytes(image, QString::fromLatin1(c.format), 80, &bytes, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.expected));
    }
}

TEST(HostileInputs, AFullDiskIsSaidSoAndLeavesNoFile)
{
    // A small file system of its own, mounted in a private namespace where that is allowed.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(Busy(600, 400).save(input));
    const QString small = dir.filePath(QStringLiteral("small"));
    QDir().mkpath(small);
    QProcess shell;
    shell.start(QStringLiteral("unshare"),
                {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77; \"$2\" --effect Sepia -o \"$1/o.png\" \"$3\"; "
                                "rc=$?; echo \"LEFT:$(ls -A \"$1\")\" >&2; exit $rc"),
                 QStringLiteral("sh"), small, QStringLiteral(DRAWVISTA_CLI_PATH), input});
    ASSERT_TRUE(shell.waitForFinished(60000));
    if (shell.exitCode() == 77)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    const QString err = QString::fromLocal8Bit(shell.readAllStandardError());
    EXPECT_EQ(shell.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("No space left on the device."))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("LEFT:\n"))) << err.toStdString();
}

TEST(HostileInputs, AnInterruptedWriteLeavesNeitherATemporaryFileNorADamagedOutput)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(Busy(60, 40).save(input));
    const QString output = dir.filePath(QStringLiteral("o.png"));
    WriteBytes(output, "the earlier result");
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DRAWVISTA_TEST_WRITE_PAUSE_MS"), QStringLiteral("20000"));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(DRAWVISTA_CLI_PATH), {QStringLiteral("--effect"), QStringLiteral("Sepia"), QStringLiteral("-o"), output, input});
        ASSERT_TRUE(cli.waitForStarted());
        // Waits for the finished temporary file beside the output, then interrupts the run before its rename.
        QElapsedTimer timer;
        timer.start();
        while (QDir(dir.path()).entryList({QStringLiteral("o.png.*")}, QDir::Files | QDir::Hidden).isEmpty() && timer.elapsed() < 15000)
            QThread::msleep(20);
        ASSERT_FALSE(QDir(dir.path()).entryList({QStringLiteral("o.png.*")}, QDir::Files | QDir::Hidden).isEmpty());
        QThread::msleep(200);
        ::kill(pid_t(cli.processId()), signalNumber);
        ASSERT_TRUE(cli.waitForFinished(10000));
        EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit) << signalNumber;
        EXPECT_EQ(Names(dir.path()), (QStringList{QStringLiteral("o.png"), QStringLiteral("p.png")})) << signalNumber;
        EXPECT_EQ(ReadBytes(output), QByteArray("the earlier result"));
    }
}

TEST(HostileInputs, TheTableOfRefusalsQuotesOnlySentencesTheseTestsCheck)
{
    // Every sentence docs/hostile-inputs.md quotes in its message column is asserted by a test above, against
    // what the program really says; a message changed in the program fails that test, one changed in the table
    // fails this one.
    const QString here = QStringLiteral(DRAWVISTA_TEST_DATA_DIR "/../test_hostile_inputs.cpp");
    const QString table = QString::fromUtf8(ReadBytes(QStringLiteral(DRAWVISTA_TEST_DATA_DIR "/../../docs/hostile-inputs.md")));
    const QString tests = QString::fromUtf8(ReadBytes(here));
    ASSERT_FALSE(table.isEmpty());
    ASSERT_FALSE(tests.isEmpty());
    int quoted = 0;
    const QRegularExpression fragment(QStringLiteral("`([^`]+)`"));
    for (const QString &line : table.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|')) || line.startsWith(QLatin1String("|---")) || line.startsWith(QLatin1String("| Input")))
            continue;
        const QString message = line.section(QLatin1Char('|'), -2, -2);
        for (const QRegularExpressionMatch &match : fragment.globalMatch(message)) {
            const QString sentence = match.captured(1);
            if (sentence.size() < 8)
                continue; // a placeholder's neighbour, too short to say anything
            ++quoted;
            EXPECT_TRUE(tests.contains(sentence)) << sentence.toStdString();
        }
    }
    EXPECT_GE(quoted, 14);
}
