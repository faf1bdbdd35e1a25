// Decoding AVIF pictures with libavif, when the build found it.
#pragma once

#include <QByteArray>
#include <QImage>

// The first frame of an AVIF file as an RGBA image; a null image when the bytes cannot be
// read or the build has no AVIF decoder.
QImage decode_avif(const QByteArray& bytes);
