#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    EXPECT_EQ(QString::fromLocal8Bit(cli.readAllStandardOutput()).trimmed(), written);
    EXPECT_TRUE(QString::fromLocal8Bit(cli.readAllStandardError()).contains(QStringLiteral("broken.png")));
    EXPECT_EQ(DecodeImageFile(written).image.size(), QSize(600, 450));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("broken_DV.png"))));
}

TEST(CommandLine, RejectsUnknownEffectsAndBadParameters)
{
    for (const QStringList &arguments : {QStringList{QStringLiteral("--effect"), QStringLiteral("Nonexistent")},
                                         QStringList{QStringLiteral("--effect"), QStringLiteral("402"), QStringLiteral("--params"), QStringLiteral("1,2,3")}}) {
        QProcess cli;
        cli.start(QStringLiteral(DRAWVISTA_CLI_PATH), arguments);
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitCode(), 2) << arguments.join(QLatin1Char(' ')).toStdString();
    }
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
