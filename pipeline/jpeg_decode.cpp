// JPEG decoding with libjpeg(-turbo) into QImage::Format_RGB32.
#include "pipeline/jpeg_decode.h"

#include <QBuffer>
#include <QImageReader>

bool looks_like_jpeg(const QByteArray& bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

#ifdef QUILLORY_HAVE_LIBJPEG
#include <QMutex>
#include <QMutexLocker>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

// Pixel buffers of pictures that have gone, kept for the next decode of the same size.
// A fresh buffer of a full page costs the decoding thread a page fault for every 4 KB
// written, about a third of the decode itself; reading goes page after page, so the buffer
// of the page the caches just let go fits the next page. Any thread: the decoding thread
// takes, whichever thread drops the last copy of a picture gives back.
class PixelBufferStore {
public:
    struct Buffer {
        qsizetype bytes = 0;
        uchar* data = nullptr;
    };

    // Never destroyed: a picture may outlive every static object of the program.
    static PixelBufferStore& instance()
    {
        static PixelBufferStore* store = new PixelBufferStore;
        return *store;
    }

    // A buffer of `bytes` bytes, or null when memory is short.
    Buffer* take(qsizetype bytes)
    {
        {
            QMutexLocker lock(&mutex_);
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if ((*it)->bytes == bytes) {
                    Buffer* found = *it;
                    kept_bytes_ -= found->bytes;
                    kept_.erase(it);
                    return found;
                }
            }
        }
        auto* buffer = new Buffer{bytes, static_cast<uchar*>(std::malloc(size_t(bytes)))};
        if (!buffer->data) {
            delete buffer;
            return nullptr;
        }
        return buffer;
    }

    // QImageCleanupFunction: the last picture on the buffer has gone.
    static void give_back(void* info)
    {
        auto* buffer = static_cast<Buffer*>(info);
        PixelBufferStore& store = instance();
        std::vector<Buffer*> dropped;
        {
            QMutexLocker lock(&store.mutex_);
            store.kept_.push_back(buffer);
            store.kept_bytes_ += buffer->bytes;
            while (!store.kept_.empty() && (store.kept_.size() > kKept || store.kept_bytes_ > kKeptBytes)) {
                dropped.push_back(store.kept_.front());
                store.kept_bytes_ -= store.kept_.front()->bytes;
                store.kept_.erase(store.kept_.begin());
            }
        }
        for (Buffer* gone : dropped) {
            std::free(gone->data);
            delete gone;
        }
    }

private:
    // Two pages' worth: a turn can let go of a page from each picture cache at once.
    static constexpr size_t kKept = 2;
    // Kept memory lies outside the picture budget, so it stays small: two A4 pages at
    // 300 dpi; buffers of larger pictures go back to the system at once.
    static constexpr qsizetype kKeptBytes = qsizetype(96) << 20;
    QMutex mutex_;
    std::vector<Buffer*> kept_;
    qsizetype kept_bytes_ = 0;
};

// An RGB32 image over a kept or new buffer; null when memory is short.
QImage recycled_rgb32_image(int width, int height)
{
    const qsizetype bytes_per_line = qsizetype(width) * 4;
    PixelBufferStore::Buffer* buffer = PixelBufferStore::instance().take(bytes_per_line * height);
    if (!buffer)
        return QImage();
    QImage image(buffer->data, width, height, bytes_per_line, QImage::Format_RGB32,
                 &PixelBufferStore::give_back, buffer);
    if (image.isNull())
        PixelBufferStore::give_back(buffer);
    return image;
}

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
    if (!page_dimensions_allowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const qint64 needed_mb = (qint64(info.image_width) * info.image_height * 4) >> 20;
    const int limit_mb = QImageReader::allocationLimit();
    if (limit_mb > 0 && needed_mb > limit_mb) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *out = recycled_rgb32_image(int(info.image_width), int(info.image_height));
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

namespace {

QImage decode_page_image_unguarded(const QByteArray& bytes)
{
    if (looks_like_jpeg(bytes)) {
        QImage image = decode_jpeg_rgb32(bytes);
        if (!image.isNull())
            return image;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size a header declares is checked before any pixel is allocated; formats that
    // give none are held by Qt's own allocation limit.
    const QSize declared = reader.size();
    if (declared.isValid() && !page_dimensions_allowed(declared.width(), declared.height()))
        return QImage();
    QImage image = reader.read();
    if (!image.isNull() && !page_dimensions_allowed(image.width(), image.height()))
        return QImage();
    return image;
}

}  // namespace

qint64 declared_picture_bytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (!declared.isValid() || !page_dimensions_allowed(declared.width(), declared.height()))
        return 0;
    return qint64(declared.width()) * declared.height() * 4;
}

QImage decode_page_image(const QByteArray& bytes)
{
    try {
        return decode_page_image_unguarded(bytes);
    } catch (...) {
        return QImage();
    }
}
