/*
 * Keeps a catalogue of the embedded pictures, built once from a fixed default entry plus a
 * resource manifest, and decodes each picture lazily, once, for every caller to share. Public
 * lookups go through Pictures() for the static catalogue and then Decoded() for the per-entry
 * one-time decode. RepositoryGreyMap adds a locked cache of grey arrays derived from those
 * pictures, and LanguageTable reads text tables from resources. ResourceRepository keeps per-owner
 * overrides under its mutex and falls back to the catalogue whenever an override is null.
 */
#include "resources/U_repository.h"

#include "engine/ParallelFor.h"
#include "engine/Raster.h"

#include <QFile>
#include <QHash>
#include <memory>

namespace {

// One embedded picture: where it is, and the picture once decoded.
struct Entry {
    QString name;
    QString path;
    std::once_flag decoded;
    QImage picture;
};

struct Catalogue {
    // Entries sit behind unique_ptr so their addresses stay fixed while the vector grows: byName
    // keeps raw pointers to them, and the once_flag inside an Entry cannot be moved.
    std::vector<std::unique_ptr<Entry>> entries;
    // Name lookup; several names may point at one Entry, through the aliases added in Pictures,
    // while entries holds each picture once.
    QHash<QString, Entry *> byName;

    Entry *add(const QString &name, const QString &path)
    {
        entries.push_back(std::make_unique<Entry>());
        Entry *entry = entries.back().get();
        entry->name = name;
        entry->path = path;
        // QHash::insert replaces an existing key, so a repeated name makes byName point at the
        // later entry, though both stay in entries.
        byName.insert(name, entry);
        return entry;
    }
};

// The embedded pictures, listed by the generator's manifest ("name file WxH digest" per line).
const Catalogue &Pictures()
{
    // A function-local static is built by the first caller, and concurrent first callers wait for
    // it; the catalogue is not changed afterwards.
    static const Catalogue catalogue = [] {
        Catalogue c;
        c.add(QStringLiteral("DefaultImage"), QStringLiteral(":/builtin/DefaultImage.jpg"));
        QFile manifest(QStringLiteral(":/builtin/pictures/manifest.txt"));
        // If the manifest cannot be opened, the catalogue holds only DefaultImage.
        if (manifest.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                const QStringList fields = line.split(QLatin1Char(' '));
                // Only the name and file fields are used; a line with fewer than two
                // space-separated fields is skipped.
                if (fields.size() >= 2)
                    c.add(fields[0], QStringLiteral(":/builtin/pictures/") + fields[1]);
            }
        }
        // The working pictures start as these.
        if (Entry *brushes = c.byName.value(QStringLiteral("DefaultBrushes")))
            c.byName.insert(QStringLiteral("Brushes"), brushes);
        // Each alias is added only when its target exists, so a manifest without FrameList/2
        // leaves "Frame" unknown and ResourceRepository::frame() then returns a null image.
        if (Entry *frame = c.byName.value(QStringLiteral("FrameList/2")))
            c.byName.insert(QStringLiteral("Frame"), frame);
        return c;
    }();
    return catalogue;
}

const QImage &Decoded(Entry &entry)
{
    // call_once runs the decode for the first caller only; other threads asking for the same entry
    // block until it ends. A failed decode leaves a null picture and is not tried again.
    std::call_once(entry.decoded, [&entry] {
        QImage picture = DecodeImageFile(entry.path).image;
        // Converting here means every caller receives kPixelFormat, at the cost of one conversion
        // per picture.
        if (!picture.isNull() && picture.format() != kPixelFormat)
            picture = picture.convertToFormat(kPixelFormat);
        entry.picture = picture;
    });
    return entry.picture;
}

// Walks entries rather than byName, so items come in manifest order and aliases are not repeated.
// The prefix is cut from the shown name: "FrameList/2" with prefix "FrameList/" gives "2". Every
// matching picture is decoded on the way.
QList<RepositoryItem> ListWithPrefix(const QString &prefix)
{
    QList<RepositoryItem> items;
    for (const auto &entry : Pictures().entries)
        if (entry->name.startsWith(prefix))
            items.append({entry->name.mid(prefix.size()), Decoded(*entry)});
    return items;
}

} // namespace

QImage RepositoryPicture(const QString &name)
{
    Entry *entry = Pictures().byName.value(name);
    // An unknown name gives a null QImage; a known one returns the shared decoded picture.
    return entry ? Decoded(*entry) : QImage();
}

QStringList RepositoryPictureNames()
{
    // Includes the aliases "Brushes" and "Frame" when they were added.
    QStringList names = Pictures().byName.keys();
    names.sort();
    return names;
}

void PreloadRepository()
{
    const auto &entries = Pictures().entries;
    // Largest work first would balance better, but the list is short; one entry per chunk.
    ParallelFor(0, int(entries.size()), [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            Decoded(*entries[size_t(i)]);
    }, int(entries.size()));
}

QList<RepositoryItem> BuiltinTextureList()
{
    return ListWithPrefix(QStringLiteral("TextureList/"));
}

QList<RepositoryItem> BuiltinFrameList()
{
    return ListWithPrefix(QStringLiteral("FrameList/"));
}

const GreyMap &RepositoryGreyMap(const QString &name)
{
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<GreyMap>> maps;
    static const GreyMap empty;
    // The picture is looked up before the lock is taken, so a first decode does not hold up
    // callers asking for other names.
    const QImage picture = RepositoryPicture(name);
    if (picture.isNull())
        return empty;
    // The lock is held through the whole conversion, so two callers asking for the same new name
    // build it only once.
    std::lock_guard guard(lock);
    if (auto found = maps.find(name); found != maps.end())
        return **found;
    // Held through shared_ptr so the returned reference stays valid when the QHash later rehashes
    // and moves its values.
    auto map = std::make_shared<GreyMap>();
    map->width = picture.width();
    map->height = picture.height();
    map->values.resize(size_t(map->width) * size_t(map->height));
    const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < map->height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
        for (int x = 0; x < map->width; ++x) {
            // For example, the pixel (200, 100, 50) gives (59800 + 58700 + 5700 + 500) / 1000 =
            // 124.
            const QRgb p = row[x];
            // Halves cannot occur with these weights on whole numbers, so plain rounding is round-half-even here.
            map->values[size_t(y) * size_t(map->width) + size_t(x)] =
                uint8_t((299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p) + 500) / 1000);
        }
    }
    maps.insert(name, map);
    return *map;
}

QStringList LanguageTable(const QString &memoName)
{
    static const QHash<QString, QString> files{
        {QStringLiteral("MEMOENGLISH"), QStringLiteral(":/builtin/MEMOENGLISH.txt")},
        {QStringLiteral("MEMOCHINESE"), QStringLiteral(":/builtin/MEMOCHINESE.txt")},
        {QStringLiteral("MEMOGERMAN"), QStringLiteral(":/builtin/MEMOGERMAN.txt")},
        {QStringLiteral("MEMOSPANISH"), QStringLiteral(":/builtin/MEMOSPANISH.txt")},
        {QStringLiteral("MEMOFRENCH"), QStringLiteral(":/builtin/MEMOFRENCH.txt")},
        {QStringLiteral("MEMOITALIAN"), QStringLiteral(":/builtin/MEMOITALIAN.txt")},
        {QStringLiteral("MEMOJAPANESE"), QStringLiteral(":/builtin/MEMOJAPANESE.txt")},
        {QStringLiteral("MEMOKOREAN"), QStringLiteral(":/builtin/MEMOKOREAN.txt")},
        {QStringLiteral("MEMODUTCH"), QStringLiteral(":/builtin/MEMODUTCH.txt")},
        {QStringLiteral("MEMOPOLISH"), QStringLiteral(":/builtin/MEMOPOLISH.txt")},
        {QStringLiteral("MEMOPORTUGUESE"), QStringLiteral(":/builtin/MEMOPORTUGUESE.txt")},
        {QStringLiteral("MEMORUSSIAN"), QStringLiteral(":/builtin/MEMORUSSIAN.txt")},
        {QStringLiteral("MEMOTURKISH"), QStringLiteral(":/builtin/MEMOTURKISH.txt")},
        {QStringLiteral("MEMOUKRAINIAN"), QStringLiteral(":/builtin/MEMOUKRAINIAN.txt")},
    };
    // An unknown memo name gives an empty list, as does a table whose resource cannot be opened.
    const auto file = files.find(memoName);
    if (file == files.end())
        return {};
    QFile text(*file);
    if (!text.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(text.readAll()).split(QLatin1Char('\n'));
    // A final newline would leave one empty last element after split; dropping it makes the count
    // match the text lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString DefaultImageCredit()
{
    return QStringLiteral("Default photograph: Aitzol Berasategi, 2018, licensed under CC BY 4.0 "
                          "(https://creativecommons.org/licenses/by/4.0/); resized and cropped.");
}

// ---- working state --------------------------------------------------------------------------------------------

QImage ResourceRepository::picture(const QString &name) const
{
    // The two working names are answered from this object's state; every other name goes to the
    // shared catalogue.
    if (name == QLatin1String("Brushes"))
        return brushes();
    if (name == QLatin1String("Frame"))
        return frame();
    return RepositoryPicture(name);
}

QImage ResourceRepository::brushes() const
{
    {
        // The lock covers only the read of m_brushes; the built-in fallback is fetched after the
        // lock is released.
        std::lock_guard guard(m_lock);
        if (!m_brushes.isNull())
            return m_brushes;
    }
    return RepositoryPicture(QStringLiteral("DefaultBrushes"));
}

void ResourceRepository::setBrushes(const QImage &sheet)
{
    std::lock_guard guard(m_lock);
    // A null sheet clears the override, so brushes() falls back to the built-in sheet again.
    m_brushes = sheet.isNull() || sheet.format() == kPixelFormat ? sheet : sheet.convertToFormat(kPixelFormat);
}

QImage ResourceRepository::frame() const
{
    {
        std::lock_guard guard(m_lock);
        if (!m_frame.isNull())
            return m_frame;
    }
    return RepositoryPicture(QStringLiteral("Frame"));
}

void ResourceRepository::setFrame(const QImage &picture)
{
    std::lock_guard guard(m_lock);
    m_frame = picture.isNull() || picture.format() == kPixelFormat ? picture : picture.convertToFormat(kPixelFormat);
}

QList<RepositoryItem> ResourceRepository::textureList() const
{
    // The built-in list, which may decode pictures, is built before locking; added items then
    // follow it in the order they were appended.
    QList<RepositoryItem> items = BuiltinTextureList();
    std::lock_guard guard(m_lock);
    items.append(m_addedTextures);
    return items;
}

void ResourceRepository::appendTexture(const QString &name, const QImage &picture)
{
    std::lock_guard guard(m_lock);
    // Names are not checked against existing ones, so a repeated name becomes a second item.
    m_addedTextures.append({name, picture});
}

QList<RepositoryItem> ResourceRepository::frameList() const
{
    QList<RepositoryItem> items = BuiltinFrameList();
    std::lock_guard guard(m_lock);
    items.append(m_addedFrames);
    return items;
}

void ResourceRepository::appendFrame(const QString &name, const QImage &picture)
{
    std::lock_guard guard(m_lock);
    m_addedFrames.append({name, picture});
}
