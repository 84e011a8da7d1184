#pragma once
// The resource repository: the program's built-in pictures (the default photograph, the brush sheets, the
// pencil tone ramp, the film grain, the paper grains, the textures and the frames) and its language tables.
//
// The pictures are embedded in the program (made at build time by drawvista-make-pictures), each decoded the
// first time it is asked for and shared read-only from then on, from any thread. The working state the program
// changes as it runs — the working brush sheet, the frame applied last, textures and frames the user added —
// lives in a ResourceRepository object owned by the main window.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <vector>

// A built-in picture by name, in the raster format, or a null image for an unknown name. Names: "DefaultImage",
// "DefaultBrushes", "PastelBrushes", "WatercolorBrushes", "TemplateMatchingBrushes", "PencilTexture",
// "OldFilmTexture", "PaperTexture", "WatercolorTexture", "TextureList/<item>", "FrameList/<item>", and the start
// values of the working pictures, "Brushes" (the default sheet) and "Frame" (frame "2").
// Safe from any thread; a picture is decoded once and every caller shares it.
QImage RepositoryPicture(const QString &name);

// Every name RepositoryPicture knows.
QStringList RepositoryPictureNames();

// Decodes every picture now, spread over the thread pool (the pictures are otherwise decoded on first use).
void PreloadRepository();

// An item of an image list: its name as shown under its thumbnail, and its picture.
struct RepositoryItem {
    QString name;
    QImage picture;
};

// The built-in texture list ("Canvas", "Paper", "Impasto", "watercolor", "cardboard", "fabric") and frame list
// ("1" … "7"), in their order.
QList<RepositoryItem> BuiltinTextureList();
QList<RepositoryItem> BuiltinFrameList();

// A picture as grey levels round(0.299 R + 0.587 G + 0.114 B), row by row.
struct GreyMap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> values;
    uint8_t at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};
// The grey array of a built-in picture ("PaperTexture", "WatercolorTexture" …), made once; empty for an
// unknown name.
const GreyMap &RepositoryGreyMap(const QString &name);

// A language table by its memo name ("MEMOENGLISH" …): one text per line, 196 lines. Empty for a table the
// program does not carry.
QStringList LanguageTable(const QString &memoName);

// The credit the About window shows for the default photograph.
QString DefaultImageCredit();

// The repository's working state. Its owner (the main window, or the headless document) changes it on the
// user-interface thread; reads may come from any thread.
class ResourceRepository {
public:
    // The picture of that name: the working "Brushes" and "Frame", else the built-in picture.
    QImage picture(const QString &name) const;

    // The working brush sheet: a copy of "DefaultBrushes" until replaced.
    QImage brushes() const;
    void setBrushes(const QImage &sheet);

    // The frame applied last: frame "2" until replaced.
    QImage frame() const;
    void setFrame(const QImage &picture);

    // The texture and frame lists: the built-in items followed by those the user added.
    QList<RepositoryItem> textureList() const;
    void appendTexture(const QString &name, const QImage &picture);
    QList<RepositoryItem> frameList() const;
    void appendFrame(const QString &name, const QImage &picture);

private:
    mutable std::mutex m_lock;
    QImage m_brushes; // null: the built-in start value
    QImage m_frame;
    QList<RepositoryItem> m_addedTextures;
    QList<RepositoryItem> m_addedFrames;
};
