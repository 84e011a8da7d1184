/*
 * Checks the text file of effect parameters: the exact bytes SaveParameters writes, exact round
 * trips, the line rules of ApplyParameterText, how loading from disk succeeds or fails, the
 * message texts, and the command-line tool reading such files. The table is indexed
 * [category][index], 10 categories of 20 slots, each slot with five names and five integer values.
 * Before each test the fixture installs the effects, fills Params with defaults and makes a
 * private temporary directory, removed afterwards. Parsing is tested on text directly, while
 * loading adds decoding, the byte-order mark and file errors.
 */
#include "automation/ParameterFiles.h"
#include "effects/EffectRegistry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ParameterFiles : public ::testing::Test {
protected:
    // InitializeParameters runs after InstallEffects; the layout test expects slot 3,1 to carry
    // effect names and values from it, and slot 9,19 empty names and zeros.
    void SetUp() override
    {
        InstallEffects();
        InitializeParameters(Params);
        ASSERT_TRUE(dir.isValid());
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // The ASSERTs here leave only this helper, so a failed write shows as a failure but the test
    // goes on.
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        // A file that cannot be opened reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TParamsTable Params;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ParameterFiles, SavedFileLayout)
{
    Params[3][1].Value2 = 40;
    ASSERT_TRUE(SaveParameters(path("a.dvk"), Params));
    const QByteArray bytes = readFile("a.dvk");

    // The file opens with a UTF-8 byte-order mark, two comment lines and a blank line, then the
    // slot blocks from [Effect_0_0] on.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF# Drawvista Parameters File\r\n# Format: [Effect_Category_Index]\r\n\r\n[Effect_0_0]\r\nName1=\r\n"));
    EXPECT_TRUE(bytes.endsWith("[Effect_9_19]\r\nName1=\r\nName2=\r\nName3=\r\nName4=\r\nName5=\r\n"
                               "Value1=0\r\nValue2=0\r\nValue3=0\r\nValue4=0\r\nValue5=0\r\n\r\n"));
    // 3 header lines plus 200 slots × 12 lines = 2403; equal counts of "\r\n", '\n' and '\r' show
    // every line ends in CRLF, with no stray CR or LF.
    EXPECT_EQ(bytes.count("\r\n"), 2403);
    EXPECT_EQ(bytes.count('\n'), 2403);
    EXPECT_EQ(bytes.count('\r'), 2403);

    // Effect 301 is the block headed by category 3, index 1; it starts on line 3 + (3 × 20 + 1) × 12 + 1.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    // mid(3) drops the byte-order mark, and splitting on '\n' leaves the '\r' on each line;
    // zero-based, slot 61 (category 3, index 1) starts at 3 + 61 × 12 = 735.
    const int start = 3 + (3 * 20 + 1) * 12;
    const QByteArray expected[] = {"[Effect_3_1]\r",      "Name1=min brush size\r", "Name2=max brush size\r",
                                   "Name3=iterations\r",  "Name4=quality\r",        "Name5=opacity\r",
                                   "Value1=10\r",         "Value2=40\r",            "Value3=30\r",
                                   "Value4=30\r",         "Value5=100\r",           "\r"};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(lines[start + k], expected[k]) << k;
}

// Extremes: both 32-bit integer limits, a negative value, a name holding '=', and non-ASCII text
// that must survive UTF-8.
TEST_F(ParameterFiles, RoundTripIsExact)
{
    Params[3][1].Value2 = -40;
    Params[5][3].Name1 = QStringLiteral("a=b");
    Params[5][3].Name2 = QStringLiteral("Größe · 大小");
    Params[9][19].Value5 = 2147483647;
    Params[0][0].Value1 = -2147483647 - 1;
    ASSERT_TRUE(SaveParameters(path("a.dvk"), Params));

    // The loaded table starts default-constructed, not from Params, so equality shows every field
    // was read from the file.
    TParamsTable loaded;
    ASSERT_EQ(LoadParameters(path("a.dvk"), loaded), ParameterFileLoad::Loaded);
    EXPECT_EQ(loaded, Params);
    ASSERT_TRUE(SaveParameters(path("b.dvk"), loaded));
    EXPECT_EQ(readFile("b.dvk"), readFile("a.dvk"));

    // Saving again replaces the file.
    Params[4][0].Value1 = 1;
    ASSERT_TRUE(SaveParameters(path("a.dvk"), Params));
    EXPECT_NE(readFile("b.dvk"), readFile("a.dvk"));
    // After overwriting a.dvk the directory holds only a.dvk and b.dvk.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left behind
}

TEST_F(ParameterFiles, LineRules)
{
    // Each case: the file's text, then what it does to a table of defaults.
    const struct {
        const char *text;
        // Each change is applied to a copy of the defaults to form the expected table.
        std::function<void(TParamsTable &)> change;
    } cases[] = {
        {"[Effect_3_1]\r\nValue2=40\r\n", [](TParamsTable &p) { p[3][1].Value2 = 40; }},
        {"[Effect_3_1]\nValue2 = 40\n", [](TParamsTable &p) { p[3][1].Value2 = 40; }},
        {"  [Effect_3_1]  \n\t Value2\t=\t40 \n", [](TParamsTable &p) { p[3][1].Value2 = 40; }},
        {"[Effect_3_1]\nvalue2=40\nVALUE2=40\nValue6=40\nValue=40\nValue22=40\n", [](TParamsTable &) {}},
        {"[Effect_3_1]\nName1=a=b\n", [](TParamsTable &p) { p[3][1].Name1 = QStringLiteral("a=b"); }},
        {"[Effect_3_1]\nName1=\n", [](TParamsTable &p) { p[3][1].Name1.clear(); }},
        {"[Effect_3_1]\nValue1=abc\nValue2=4.5\nValue3=\nValue4=99999999999\n",
         [](TParamsTable &p) { p[3][1].Value1 = p[3][1].Value2 = p[3][1].Value3 = p[3][1].Value4 = 0; }},
        {"[Effect_3_1]\nValue1=-7\n", [](TParamsTable &p) { p[3][1].Value1 = -7; }},
        // A bracketed line that names no slot keeps the slot before it.
        {"[Effect_3_1]\n[Effect_3]\nValue1=7\n[Settings]\nValue2=8\n[effect_4_0]\nValue3=9\n",
         [](TParamsTable &p) { p[3][1].Value1 = 7; p[3][1].Value2 = 8; p[3][1].Value3 = 9; }},
        // Out of range or not numbers: the lines after it go nowhere until the next valid header.
        {"[Effect_3_1]\n[Effect_10_1]\nValue1=7\n[Effect_3_20]\nValue1=7\n[Effect_-1_0]\nValue1=7\n"
         "[Effect_a_1]\nValue1=7\n[Effect_4_0]\nValue1=8\n",
         [](TParamsTable &p) { p[4][0].Value1 = 8; }},
        // Lines before the first header, comments, and lines without a key are ignored.
        {"Value1=5\nName1=x\n[Effect_3_1]\n# Value1=6\n=5\nValue1\n", [](TParamsTable &) {}},
        // The last line wins, across repeated slots too.
        {"[Effect_3_1]\nValue1=5\n[Effect_4_0]\nValue1=1\n[Effect_3_1]\nValue1=6\n",
         [](TParamsTable &p) { p[3][1].Value1 = 6; p[4][0].Value1 = 1; }},
        // CR-only line ends, and no line end at the very end.
        {"[Effect_3_1]\rValue1=9\rName5=x", [](TParamsTable &p) { p[3][1].Value1 = 9; p[3][1].Name5 = QStringLiteral("x"); }},
        // Records no effect uses are read like the others.
        {"[Effect_9_19]\nName3=own\nValue3=3\n", [](TParamsTable &p) { p[9][19].Name3 = QStringLiteral("own"); p[9][19].Value3 = 3; }},
    };
    for (const auto &c : cases) {
        TParamsTable expected = Params;
        c.change(expected);
        TParamsTable table = Params;
        // From the cases: keys are case-sensitive and must be exactly Name1..5 or Value1..5;
        // spaces and tabs around headers, keys and '=' are dropped; a value keeps everything after
        // the first '='; a bad or out-of-range number sets 0 rather than being ignored; and a
        // malformed header keeps the current slot while an out-of-range one drops lines until the
        // next valid header.
        ApplyParameterText(QString::fromUtf8(c.text), table);
        EXPECT_EQ(table, expected) << c.text;
    }
}

TEST_F(ParameterFiles, LoadingFromDisk)
{
    const TParamsTable before = Params;

    // A byte-order mark is skipped; a file without one reads the same.
    writeFile("bom.dvk", "\xEF\xBB\xBF[Effect_3_1]\r\nValue2=40\r\n");
    writeFile("plain.dvk", "[Effect_3_1]\nValue2=40\n");
    // With or without the byte-order mark only Value2 of slot 3,1 changes; everything else stays
    // at its default.
    for (const char *name : {"bom.dvk", "plain.dvk"}) {
        TParamsTable table = Params;
        ASSERT_EQ(LoadParameters(path(name), table), ParameterFileLoad::Loaded) << name;
        EXPECT_EQ(table[3][1].Value2, 40) << name;
        table[3][1].Value2 = before[3][1].Value2;
        EXPECT_EQ(table, before) << name;
    }

    // A missing file changes nothing and is no error.
    QString error;
    // The error argument is optional, as the calls above omit it; a missing file returns NoFile
    // and leaves the table untouched.
    EXPECT_EQ(LoadParameters(path("missing.dvk"), Params, &error), ParameterFileLoad::NoFile);
    EXPECT_EQ(Params, before);

    // A file that cannot be read or decoded changes nothing, even where its first lines were fine.
    writeFile("bad-utf8.dvk", "[Effect_3_1]\nValue2=40\nName1=\xC3\x28\n");
    // The last name ends inside a three-byte UTF-8 sequence, so decoding fails at the end of the
    // file.
    writeFile("cut-utf8.dvk", "[Effect_3_1]\nValue2=40\nName1=\xE5\xA4");
    // A directory with a parameter-file name cannot be read as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.dvk"));
    // Each of these returns Failed with a non-empty error, and no line is applied, not even the
    // valid Value2 line before the bad bytes.
    for (const char *name : {"bad-utf8.dvk", "cut-utf8.dvk", "folder.dvk"}) {
        error.clear();
        EXPECT_EQ(LoadParameters(path(name), Params, &error), ParameterFileLoad::Failed) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
        EXPECT_EQ(Params, before) << name;
    }
}

TEST_F(ParameterFiles, SaveFailureIsReported)
{
    QString error;
    // Saving into a folder that does not exist fails and fills in the error, which the error
    // message shows after its fixed prefix.
    EXPECT_FALSE(SaveParameters(path("no-such-folder/a.dvk"), Params, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(SaveParametersErrorMessage(error), QStringLiteral("Error saving parameters: ") + error);
}

TEST(ParameterFileTexts, Messages)
{
    // No translations are loaded here, so the English texts come back as written.
    EXPECT_EQ(ParametersSavedMessage(), QStringLiteral("Parameters saved successfully!"));
    EXPECT_EQ(SaveParametersErrorMessage(QStringLiteral("disk full")), QStringLiteral("Error saving parameters: disk full"));
    EXPECT_EQ(LoadParametersErrorMessage(QStringLiteral("bad")), QStringLiteral("Error loading parameters: bad"));
    EXPECT_EQ(LoadParametersDialogTitle(), QStringLiteral("Load Parameters"));
    EXPECT_EQ(SaveParametersDialogTitle(), QStringLiteral("Save Parameters"));
}

// The command line takes the selected effect's values from a parameter file, and --params wins over it.
TEST_F(ParameterFiles, CommandLineReadsParameterFiles)
{
    QImage input(40, 30, QImage::Format_ARGB32_Premultiplied);
    // A gradient gives the effect varying colours to work on.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            input.setPixel(x, y, qRgba(x * 6, y * 8, 200 - x * 3, 255));
    ASSERT_TRUE(input.save(path("in.png")));

    // Effect 402 is slot 4,2, just as 301 is slot 3,1; its values are set to match the --params
    // string used in the second run.
    Params[4][2].Value1 = 100;
    Params[4][2].Value2 = 20;
    for (int n = 3; n <= 5; ++n)
        Params[4][2].Value(n) = 0;
    ASSERT_TRUE(SaveParameters(path("sepia.dvk"), Params));

    // Starts the command-line tool with effect 402, seed 7 and the given extra options; it returns
    // −1 if the tool runs longer than 60 s, else its exit code.
    auto run = [&](const QStringList &extra, const QString &output) {
        QProcess cli;
        cli.start(QStringLiteral(DRAWVISTA_CLI_PATH),
                  QStringList{"--effect", "402", "--seed", "7", "-o", path(output)} + extra + QStringList{path("in.png")});
        if (!cli.waitForFinished(60000))
            return -1;
        return cli.exitCode();
    };
    ASSERT_EQ(run({"--dvk", path("sepia.dvk")}, "from-file.png"), 0);
    ASSERT_EQ(run({"--params", "100,20,0,0,0"}, "explicit.png"), 0);
    // These --params values give the same picture as a run with no options, while the file alone
    // gives a different one, so --params replaces the file's values.
    ASSERT_EQ(run({"--dvk", path("sepia.dvk"), "--params", "0,70,50,50,25"}, "override.png"), 0);
    ASSERT_EQ(run({}, "defaults.png"), 0);
    EXPECT_EQ(QImage(path("from-file.png")), QImage(path("explicit.png")));
    EXPECT_EQ(QImage(path("override.png")), QImage(path("defaults.png")));
    EXPECT_NE(QImage(path("from-file.png")), QImage(path("defaults.png")));

    // A missing parameter file and a negative seed each make the tool exit with code 2.
    EXPECT_EQ(run({"--dvk", path("missing.dvk")}, "x.png"), 2);
    EXPECT_EQ(run({"--seed", "-3"}, "x.png"), 2);
}
