#pragma once
// Where a batch puts each result and how it writes it; shared by the window's batch mode and the command line,
// so both name, stamp and write their outputs alike.

#include <QImage>
#include <QString>
#include <QStringList>

// The batch name of an input: its name + "_DV" + its extension in lower case (".png" for extensions that
// cannot be written, ".bmp" among them), in folder (the input's own folder when empty).
QString BatchOutputName(const QString &inputPath, const QString &folder = {});

// The batch names of a whole list of inputs, in order. Each is BatchOutputName unless that file is already
// taken, by an earlier input's output or by one of the inputs themselves (a.bmp and a.gif, P.jpg and P.JPG, two
// photo.png from different folders into one folder, an input called a_DV.png beside a.png): then the first free
// of name_DV_2.ext, name_DV_3.ext … is used, so no result ever replaces another or an input still to be read.
// The names depend only on the list, never on the files on disk. renamed (when given) receives one sentence per
// input given such a name.
QStringList BatchOutputNames(const QStringList &inputPaths, const QString &folder = {}, QStringList *renamed = nullptr);

// Writes a batch result to outputPath at quality: the format follows the extension, ".jpg", ".jpeg" and ".png"
// files carry the 300 dpi stamps, and the file is written beside its final name and renamed at the end, so an
// existing file is only ever replaced by a complete one. On failure error holds the reason.
bool WriteBatchOutput(const QImage &image, const QString &outputPath, int quality, QString *error);
