// AVIF decoding through libavif, opened at the first AVIF picture rather than at start-up.
#include "pipeline/avif_decode.h"

#include "pipeline/jpeg_decode.h"

#ifdef QUILLORY_HAVE_AVIF
#include <avif/avif.h>
#include <dlfcn.h>

#include <memory>

namespace {

// The entry points the decoder uses, resolved together: all or none.
struct AvifLibrary {
    decltype(&avifDecoderCreate) decoder_create = nullptr;
    decltype(&avifDecoderDestroy) decoder_destroy = nullptr;
    decltype(&avifDecoderSetIOMemory) set_io_memory = nullptr;
    decltype(&avifDecoderParse) parse = nullptr;
    decltype(&avifDecoderNextImage) next_image = nullptr;
    decltype(&avifRGBImageSetDefaults) rgb_defaults = nullptr;
    decltype(&avifImageYUVToRGB) yuv_to_rgb = nullptr;

    bool complete() const
    {
        return decoder_create && decoder_destroy && set_io_memory && parse && next_image && rgb_defaults
               && yuv_to_rgb;
    }
};

template <typename F>
void resolve(void* handle, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
}

AvifLibrary open_avif()
{
    AvifLibrary lib;
    // The build's own library, by the name it was linked against: a newer major version
    // may lay out the decoder differently from the header compiled here. Never closed.
    void* handle = dlopen(QUILLORY_AVIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return lib;
    resolve(handle, lib.decoder_create, "avifDecoderCreate");
    resolve(handle, lib.decoder_destroy, "avifDecoderDestroy");
    resolve(handle, lib.set_io_memory, "avifDecoderSetIOMemory");
    resolve(handle, lib.parse, "avifDecoderParse");
    resolve(handle, lib.next_image, "avifDecoderNextImage");
    resolve(handle, lib.rgb_defaults, "avifRGBImageSetDefaults");
    resolve(handle, lib.yuv_to_rgb, "avifImageYUVToRGB");
    return lib.complete() ? lib : AvifLibrary{};
}

// Opened once, on whichever thread decodes the first AVIF picture.
const AvifLibrary& avif()
{
    static const AvifLibrary lib = open_avif();
    return lib;
}

}  // namespace

QImage decode_avif(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    const AvifLibrary& lib = avif();
    if (!lib.complete())
        return QImage();
    std::unique_ptr<avifDecoder, decltype(lib.decoder_destroy)> decoder(lib.decoder_create(),
                                                                        lib.decoder_destroy);
    if (!decoder)
        return QImage();
    if (lib.set_io_memory(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()))
            != AVIF_RESULT_OK
        || lib.parse(decoder.get()) != AVIF_RESULT_OK || lib.next_image(decoder.get()) != AVIF_RESULT_OK)
        return QImage();

    avifImage* frame = decoder->image;
    if (!page_dimensions_allowed(frame->width, frame->height))
        return QImage();
    QImage image(int(frame->width), int(frame->height), QImage::Format_RGBA8888);
    if (image.isNull())
        return QImage();
    avifRGBImage rgb;
    lib.rgb_defaults(&rgb, frame);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.pixels = image.bits();
    rgb.rowBytes = uint32_t(image.bytesPerLine());
    if (lib.yuv_to_rgb(frame, &rgb) != AVIF_RESULT_OK)
        return QImage();
    return image;
}

#else

QImage decode_avif(const QByteArray&)
{
    return QImage();
}

#endif
