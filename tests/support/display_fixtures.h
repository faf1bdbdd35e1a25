// Fixtures for the page view tests: a window with isolated settings, image files, page lists.
#pragma once

#include "support/window_fixture.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "catalogue/page_node.h"

class Folvane;

// Makes a window whose settings store lies in a private temporary folder of this test
// program and starts empty (every key at its default).
struct DisplayTestWindow {
    DisplayTestWindow();
    ~DisplayTestWindow();
    std::unique_ptr<Folvane> window;
};

// Writes a filled image of `size` to dir/name in `format` ("PNG", "JPEG", "WEBP", ...).
QString write_image(const QString& dir, const QString& name, QSize size, const QColor& colour,
                    const char* format = "PNG");

// The PNG bytes of a filled image of `size`.
QByteArray png_bytes(QSize size, const QColor& colour);

// A local_file page record for a file on disk.
PageNode local_page(const QString& path);

// Writes a 64 x 64 solid red AVIF file with ffmpeg, or with libavif's encoder when ffmpeg
// cannot; false when neither can.
bool write_avif(const QString& path);
// Writes a 64 x 64 solid red picture with ffmpeg in the format its extension names.
bool write_red_with_ffmpeg(const QString& path);


// A scan-like picture: gradients with noise, so a JPEG of it carries real detail.
QImage make_scan_image(QSize size, quint32 seed);
