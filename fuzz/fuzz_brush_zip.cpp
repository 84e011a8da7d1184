// The brush loader on an arbitrary archive: damaged, truncated or hostile ZIP files give an error or skipped
// entries, never a crash or a sheet beyond its bounds.
#include "effects/brushes/BrushLoader.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/drawvista-fuzz-%1.zip").arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const BrushSheetResult result = MakeBrushSheet({path});
    if (result.count < 0 || result.count > kMaxCustomBrushes || (result.count > 0) == result.sheet.isNull())
        std::abort();
    if (!result.sheet.isNull() && (result.sheet.width() != 2048 || result.sheet.height() > (kMaxCustomBrushes / 8) * 256))
        std::abort();
    return 0;
}
