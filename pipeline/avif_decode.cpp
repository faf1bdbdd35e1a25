// AVIF decoding through libavif.
#include "pipeline/avif_decode.h"

#include "pipeline/jpeg_decode.h"

#ifdef QUILLORY_HAVE_AVIF
#include <avif/avif.h>

#include <memory>

QImage decode_avif(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)> decoder(avifDecoderCreate(),
                                                                         &avifDecoderDestroy);
    if (!decoder)
        return QImage();
    if (avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                               size_t(bytes.size()))
            != AVIF_RESULT_OK
        || avifDecoderParse(decoder.get()) != AVIF_RESULT_OK
        || avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK)
        return QImage();

    avifImage* frame = decoder->image;
    if (!page_dimensions_allowed(frame->width, frame->height))
        return QImage();
    QImage image(int(frame->width), int(frame->height), QImage::Format_RGBA8888);
    if (image.isNull())
        return QImage();
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, frame);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.pixels = image.bits();
    rgb.rowBytes = uint32_t(image.bytesPerLine());
    if (avifImageYUVToRGB(frame, &rgb) != AVIF_RESULT_OK)
        return QImage();
    return image;
}

#else

QImage decode_avif(const QByteArray&)
{
    return QImage();
}

#endif
