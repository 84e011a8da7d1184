// The 300 dpi stampers on arbitrary bytes: no crash or overread, and never more than one stamp added (earlier
// stamps and Exif segments are dropped). Stamping is not idempotent on malformed input (a segment whose length
// runs past the end swallows the stamp placed after it), so that is not asked here.
#include "app/core/ImageStamps.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray jpeg = StampJpeg300(bytes);
    if (jpeg.size() > bytes.size() + JpegResolutionSegment().size() || !jpeg.startsWith(bytes.left(2)))
        std::abort();
    const QByteArray png = StampPng300(bytes);
    if (png.size() > bytes.size() + PngPhysChunk().size() || !png.startsWith(bytes.left(8)))
        std::abort();
    return 0;
}
