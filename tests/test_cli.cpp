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
