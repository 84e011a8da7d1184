#pragma once
// The user's own brush sets: PNG files and ZIP archives of PNG files turned into an 8-column brush sheet.

#include <QImage>
#include <QString>
#include <QStringList>

class ResourceRepository;

// Bounds that keep a damaged or hostile input from exhausting memory. Entries beyond them are skipped.
constexpr int kMaxCustomBrushes = 256;                    // sheet of at most 2048 × 8192 pixels (64 MB)
constexpr qint64 kMaxBrushFileBytes = 64LL << 20;         // one PNG file or archive entry, uncompressed
constexpr qint64 kMaxBrushArchiveBytes = 512LL << 20;     // all entries read from one archive together
constexpr qint64 kMaxBrushImagePixels = 4096LL * 4096LL;  // one decoded picture

struct BrushSheetResult {
    QImage sheet;     // 2048 × (rows × 256), transparent background; null when nothing was decoded
    int count = 0;    // brushes placed, in the order of the files and, inside an archive, of its entries
    int skipped = 0;  // PNG files or entries that could not be decoded or were over a bound
    QString error;    // set when an archive could not be opened: then nothing is placed at all
};

// Builds a brush sheet from files: ".png" files are decoded, ".zip" archives contribute their ".png" entries
// (sub-folders included) in archive order; extensions are compared in lower case and other files are ignored.
// Brush i goes to column i mod 8, row i div 8, scaled by min(256 / width, 256 / height) (nearest neighbour)
// and centred in its cell.
BrushSheetResult MakeBrushSheet(const QStringList &FileNames);

// Builds the sheet and, when at least one brush was placed, makes it the repository's working sheet "Brushes".
// Returns the number of brushes placed; 0 when nothing could be decoded and −1 when an archive could not be
// opened (error then says which and why). The repository changes only when the result is positive.
int LoadBrushesToRepository(ResourceRepository &Repository, const QStringList &FileNames, QString *error = nullptr);
