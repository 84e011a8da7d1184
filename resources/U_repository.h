#pragma once
// The resource repository: the program's built-in pictures, loaded once from the embedded resources.

#include <QImage>
#include <QString>

// The built-in picture of that name ("DefaultImage" …) in the raster format, or a null image when there is none.
// Safe from any thread; the pictures never change once loaded.
QImage RepositoryPicture(const QString &name);
