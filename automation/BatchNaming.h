#pragma once
// Where a batch puts each result and how it writes it; shared by the window's batch mode and the command line,
// so both name, stamp and write their outputs alike.

#include <QImage>
#include <QString>

// The batch name of an input: its name + "_DV" + its extension in lower case (".png" for extensions that
// cannot be written, ".bmp" among them), in folder (the input's own folder when empty).
QString BatchOutputName(const QString &inputPath, const QString &folder = {});

// Writes a batch result to outputPath at quality: the format follows the extension, ".jpg", ".jpeg" and ".png"
// files carry the 300 dpi stamps, and the file is written beside its final name and renamed at the end, so an
// existing file is only ever replaced by a complete one. On failure error holds the reason.
bool WriteBatchOutput(const QImage &image, const QString &outputPath, int quality, QString *error);
