#include "resources/U_repository.h"

#include "engine/Raster.h"

#include <QHash>
#include <mutex>

namespace {

QImage LoadBuiltin(const QString &name)
{
    static const QHash<QString, QString> files{
        {QStringLiteral("DefaultImage"), QStringLiteral(":/builtin/DefaultImage.jpg")},
    };
    const auto file = files.find(name);
    if (file == files.end())
        return {};
    return DecodeImageFile(*file).image;
}

} // namespace

QImage RepositoryPicture(const QString &name)
{
    static std::mutex lock;
    static QHash<QString, QImage> loaded;
    std::lock_guard guard(lock);
    if (auto found = loaded.find(name); found != loaded.end())
        return *found;
    QImage picture = LoadBuiltin(name);
    if (!picture.isNull())
        loaded.insert(name, picture);
    return picture;
}
