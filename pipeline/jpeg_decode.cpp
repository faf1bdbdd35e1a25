// JPEG decoding with libjpeg(-turbo) into QImage::Format_RGB32.
#include "pipeline/jpeg_decode.h"

#include <QImageReader>

bool looks_like_jpeg(const QByteArray& bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

#ifdef QUILLORY_HAVE_LIBJPEG
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void on_jpeg_message(j_common_ptr, int) {}

// Plain C-style body: nothing with a destructor lives between setjmp and longjmp.
bool decode_into(const QByteArray& bytes, QImage* out)
{
    jpeg_decompress_struct info;
    ErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = on_jpeg_error;
    error.base.emit_message = on_jpeg_message;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE
        && info.jpeg_color_space != JCS_RGB) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const qint64 needed_mb = (qint64(info.image_width) * info.image_height * 4) >> 20;
    const int limit_mb = QImageReader::allocationLimit();
    if (limit_mb > 0 && needed_mb > limit_mb) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *out = QImage(int(info.image_width), int(info.image_height), QImage::Format_RGB32);
    if (out->isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Little-endian RGB32 is B, G, R, 0xFF in memory.
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

QImage decode_jpeg_rgb32(const QByteArray& bytes)
{
    if (!looks_like_jpeg(bytes))
        return QImage();
    QImage image;
    if (!decode_into(bytes, &image))
        return QImage();
    return image;
}

#else

QImage decode_jpeg_rgb32(const QByteArray&)
{
    return QImage();
}

#endif

QImage decode_page_image(const QByteArray& bytes)
{
    if (looks_like_jpeg(bytes)) {
        QImage image = decode_jpeg_rgb32(bytes);
        if (!image.isNull())
            return image;
    }
    return QImage::fromData(bytes);
}
