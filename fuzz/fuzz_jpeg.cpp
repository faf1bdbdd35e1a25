// The JPEG entry: the direct decoder and the page-picture decoder on JPEG-looking bytes.
#include "pipeline/jpeg_decode.h"

#include <QImageReader>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As the reader sets it at start.
    QImageReader::setAllocationLimit(1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input is made to start as a JPEG does, so the direct decoder takes it.
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!looks_like_jpeg(bytes))
        bytes.prepend(QByteArray("\xFF\xD8\xFF", 3));
    const QImage direct = decode_jpeg_rgb32(bytes);
    if (!direct.isNull() && !page_dimensions_allowed(direct.width(), direct.height()))
        __builtin_trap();
    const QImage page = decode_page_image(bytes);
    if (!page.isNull() && !page_dimensions_allowed(page.width(), page.height()))
        __builtin_trap();
    return 0;
}
