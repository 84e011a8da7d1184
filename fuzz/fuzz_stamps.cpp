// The 300 dpi stampers on arbitrary bytes: no crash or overread, and stamping is idempotent.
#include "app/core/ImageStamps.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray jpeg = StampJpeg300(bytes);
    if (StampJpeg300(jpeg) != jpeg)
        std::abort();
    const QByteArray png = StampPng300(bytes);
    if (StampPng300(png) != png)
        std::abort();
    return 0;
}
