// The AVIF decoder in a process that links only the reader's own libraries, as the reader
// does: libavif is not loaded until the first AVIF picture, and that picture decodes.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

#include "pipeline/avif_decode.h"

namespace {

bool avif_loaded()
{
    void* handle = dlopen(QUILLORY_AVIF_SONAME, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

}  // namespace

class AvifOnDemand : public QObject {
    Q_OBJECT
private slots:
    void opened_at_the_first_picture()
    {
        QVERIFY2(!avif_loaded(), "libavif is loaded before any AVIF picture");
        QCOMPARE(decode_avif(QByteArray()).isNull(), true);
        QVERIFY2(!avif_loaded(), "an empty buffer opened libavif");

        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            QSKIP("no ffmpeg to write an AVIF picture");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("red.avif"));
        QProcess process;
        process.start(ffmpeg, {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=red:s=64x64"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                               QStringLiteral("file:") + path});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            QSKIP("this ffmpeg cannot write AVIF");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));

        const QImage image = decode_avif(file.readAll());
        QCOMPARE(image.size(), QSize(64, 64));
        const QColor centre = image.pixelColor(32, 32);
        QVERIFY2(centre.red() > 230 && centre.green() < 30 && centre.blue() < 30,
                 qPrintable(centre.name()));
        QVERIFY(avif_loaded());
        // Garbage after the library is open is refused, not a crash.
        QVERIFY(decode_avif(QByteArray("not an avif picture")).isNull());
    }
};

QTEST_GUILESS_MAIN(AvifOnDemand)
#include "standalone_avif_on_demand.moc"
