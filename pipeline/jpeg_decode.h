// Direct JPEG decoding into the screen's pixel format, where the build has libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>

// No page picture larger than this many pixels is decoded (800 MB as RGB32): far above
// any real scan (a 1200 dpi A4 page is 140 megapixels), so a file that declares more is
// hostile or broken and its page stays empty.
inline constexpr qint64 MAX_PAGE_PIXELS = 200'000'000;

// True for dimensions that are positive and within MAX_PAGE_PIXELS.
constexpr bool page_dimensions_allowed(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= MAX_PAGE_PIXELS / height;
}

// True when the bytes begin with a JPEG start-of-image marker.
bool looks_like_jpeg(const QByteArray& bytes);

// Decodes a baseline or progressive JPEG (grey or colour) straight into an RGB32 image, the
// format pixmaps use, skipping the per-line conversion of the generic image reader. A
// null image when the bytes are not such a JPEG, exceed Qt's image allocation limit, or
// the build has no libjpeg: the caller then uses Qt's own decoder. The pixels live in a
// buffer that goes back to a small store of page-sized buffers when the last image or
// raster pixmap on it is gone, so reading page after page rarely maps fresh memory.
QImage decode_jpeg_rgb32(const QByteArray& bytes);

// The bytes the decoded picture will take (4 a pixel) by the size its header declares;
// 0 when the header gives none or declares more than MAX_PAGE_PIXELS (such a picture is
// not decoded).
qint64 declared_picture_bytes(const QByteArray& bytes);

// Any page picture: JPEG through the direct decoder when it can, everything else (and any
// JPEG it refuses) through Qt's decoder with the format detected from the data. A null
// image for pictures past MAX_PAGE_PIXELS and for any failure; nothing throws.
QImage decode_page_image(const QByteArray& bytes);
