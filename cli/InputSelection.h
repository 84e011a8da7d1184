#pragma once
// Which inputs one run of drawvista-cli takes: the paths named on the command line, those of a list file,
// and of these one shard, so that a scheduler can split a long list over many tasks without a file being
// done twice or left out.

#include <QString>
#include <QStringList>
#include <optional>

// Shard K of N: the inputs whose position (from 0) modulo count is index.
struct InputShard {
    int index = 0;
    int count = 1;
};

// "K/N" with 0 ≤ K < N; nullopt for anything else.
std::optional<InputShard> ParseInputShard(const QString &text);

// The shard's inputs, in their order.
QStringList TakeShard(const QStringList &inputs, InputShard shard);

// The paths of a list file, one a line ("-" reads standard input). Empty lines are skipped and a line's
// carriage return dropped; anything else, spaces included, belongs to the path. On failure error holds why.
bool ReadInputList(const QString &listPath, QStringList *inputs, QString *error);
