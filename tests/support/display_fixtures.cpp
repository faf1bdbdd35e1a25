// Fixtures for the page view tests.
#include "display_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "app/constants.h"
#include "app/folvane.h"
#include "window_fixture.h"
#include "app/startup.h"

#ifdef QUILLORY_HAVE_AVIF
#include <avif/avif.h>
#endif

namespace {

// QSettings settles its folder once per process, so one private folder serves the whole
// test program (test mode is left off: it would share ~/.qttest between test programs
// running in parallel). Each window starts from an empty store.
QString private_config_home()
{
    static QTemporaryDir dir;
    // A static initialiser runs this lambda on the first call, and later calls only return the
    // path. The folder is declared above it because its path must exist before the settings are
    // pointed there.
    static const bool set = [] {
        point_settings_at(dir.path());
        return true;
    }();
    Q_UNUSED(set);
    return dir.path();
}

}  // namespace

DisplayTestWindow::DisplayTestWindow()
{
    // This must come before the window is built. Otherwise the window would open its settings
    // elsewhere, and clear() below would empty that store instead of the private one.
    private_config_home();
    window = std::make_unique<Folvane>();
    window->settings->clear();
}

// Defined here because the header only forward-declares Folvane, and unique_ptr needs the complete
// type to delete it.
DisplayTestWindow::~DisplayTestWindow()
{
    window.reset();
}

QString write_image(const QString& dir, const QString& name, QSize size, const QColor& colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(dir).filePath(name);
    // A null path tells the caller that saving failed, for example when the folder is missing or
    // Qt has no writer for the format.
    if (!image.save(path, format))
        return QString();
    return path;
}

QByteArray png_bytes(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

PageNode local_page(const QString& path)
{
    PageNode node;
    node.type = PageType::LocalFile;
    node.file_path = path;
    node.display_name = QFileInfo(path).fileName();
    return node;
}

namespace {

bool write_avif_with_libavif(const QString& path)
{
#ifdef QUILLORY_HAVE_AVIF
    QImage rgba(64, 64, QImage::Format_RGBA8888);
    rgba.fill(QColor(255, 0, 0));
    avifImage* image = avifImageCreate(64, 64, 8, AVIF_PIXEL_FORMAT_YUV444);
    if (!image)
        return false;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    // The avifRGBImage borrows these pixels, so rgba must outlive the conversion. The row length
    // comes from the QImage because its rows may be padded.
    rgb.pixels = rgba.bits();
    rgb.rowBytes = uint32_t(rgba.bytesPerLine());
    bool ok = avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK;
    avifRWData output = AVIF_DATA_EMPTY;
    // After a failed conversion the encoder stays null, which makes ok false below while control
    // still reaches the shared clean-up.
    avifEncoder* encoder = ok ? avifEncoderCreate() : nullptr;
    ok = encoder && avifEncoderWrite(encoder, image, &output) == AVIF_RESULT_OK;
    if (ok) {
        QFile file(path);
        ok = file.open(QIODevice::WriteOnly)
             && file.write(reinterpret_cast<const char*>(output.data), qint64(output.size)) == qint64(output.size);
    }
    avifRWDataFree(&output);
    if (encoder)
        avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    return ok;
#else
    Q_UNUSED(path);
    return false;
#endif
}

}  // namespace

bool write_red_with_ffmpeg(const QString& path)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!ffmpeg.isEmpty()) {
        QProcess process;
        // With an empty standard input ffmpeg cannot sit waiting for a key press.
        process.setStandardInputFile(QProcess::nullDevice());
        // The -y option lets an existing file be overwritten, and the file: prefix keeps a path
        // with a colon in it from being read as a protocol.
        process.start(ffmpeg, {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=red:s=64x64"), QStringLiteral("-frames:v"),
                               QStringLiteral("1"), QStringLiteral("file:") + path});
        // A failed start or a run longer than 30 seconds makes waitForFinished return false. The
        // size check also rejects a run that reports success but leaves an empty file.
        if (process.waitForFinished(30000) && process.exitCode() == 0 && QFileInfo(path).size() > 0)
            return true;
    }
    return false;
}

bool write_avif(const QString& path)
{
    // The second writer runs only if the first returns false.
    return write_red_with_ffmpeg(path) || write_avif_with_libavif(path);
}

QImage make_scan_image(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    // The seed fixes the noise, so the same size and seed give the same picture.
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(40));
            // One noise value shifts the three channels together. At x = 100, y = 70 with n = 5
            // the pixel is (15, 10, 12). The mask wraps values past 255 on large images.
            line[x] = qRgb((x / 10 + n) & 255, (y / 14 + n) & 255, ((x + y) / 24 + n) & 255);
        }
    }
    return image;
}
