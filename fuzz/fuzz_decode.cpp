// Decoding and normalising arbitrary bytes as the program opens every picture: a picture in the working
// format within the size bounds, or a sentence saying why not; never a crash.
#include "engine/Raster.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const DecodeResult result = DecodeImageData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (result) {
        if (result.image.format() != kPixelFormat || !IsUsableRasterSize(result.image.width(), result.image.height()))
            std::abort();
    } else if (result.error.isEmpty()) {
        std::abort();
    }
    return 0;
}
