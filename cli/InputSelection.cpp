/*
 * Parses a shard given as text, takes every count-th input starting at index, and reads a list of
 * paths from a file or standard input. Each reports bad input by returning nullopt or false, and
 * the lists stay untouched on failure.
 */
#include "cli/InputSelection.h"

#include <QFile>
#include <cstdio>

std::optional<InputShard> ParseInputShard(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    bool indexOk = false, countOk = false;
    const int index = parts[0].toInt(&indexOk), count = parts[1].toInt(&countOk);
    // This refuses non-numbers, a count below 1 and an index outside 0 to count−1. So "4/4" and
    // "-1/3" fail while "3/4" passes.
    if (!indexOk || !countOk || count < 1 || index < 0 || index >= count)
        return std::nullopt;
    return InputShard{index, count};
}

QStringList TakeShard(const QStringList &inputs, InputShard shard)
{
    QStringList taken;
    // This strides by count from index: shard 1/3 of seven inputs takes positions 1 and 4. The
    // default shard 0/1 takes every input.
    for (qsizetype position = shard.index; position < inputs.size(); position += shard.count)
        taken << inputs[position];
    return taken;
}

bool ReadInputList(const QString &listPath, QStringList *inputs, QString *error)
{
    const bool fromStdin = listPath == QStringLiteral("-");
    // For standard input the QFile has no name and wraps the already-open stdin stream.
    QFile file(fromStdin ? QString() : listPath);
    const bool opened = fromStdin ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        *error = file.errorString();
        return false;
    }
    const QByteArray contents = file.readAll();
    // readAll can stop short on a read error, so the device's error is checked before any line is
    // appended.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    // Lines are split on LF alone. A CR left by CRLF files is dropped, and each path is decoded
    // from the local 8-bit encoding.
    for (QByteArray line : contents.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            inputs->append(QFile::decodeName(line));
    }
    return true;
}
