// Fixture makers for archive tests: libarchive writer, 7z tool, noisy JPEGs, stub scripts.
#include "archive_fixtures.h"

#include "platform/libarchive_common.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

// Builds test inputs on disk and in memory: archives written through libarchive or an external 7z
// process, folder trees, noise pictures and shell scripts. A member list can go straight into an
// archive here, or be laid out by write_tree and then packed by run_seven_zip. The file makers
// report failure through their bool result. In this writer a failed step clears ok, which skips
// the remaining setup calls and ends the member loop, while the close and free at the end still
// run.
bool write_archive_with_libarchive(const QString& path, const QString& format, const QString& options,
                                   const QList<FixtureMember>& members, const QString& passphrase)
{
    libarchive_common::Utf8Locale locale;
    struct archive* a = archive_write_new();
    bool ok = archive_write_set_format_by_name(a, format.toUtf8().constData()) == ARCHIVE_OK;
    // Options and passphrase go in after the format is chosen, because they are passed to that
    // format's writer, and before the file is opened.
    if (ok && !options.isEmpty())
        ok = archive_write_set_options(a, options.toUtf8().constData()) == ARCHIVE_OK;
    if (ok && !passphrase.isEmpty())
        ok = archive_write_set_passphrase(a, passphrase.toUtf8().constData()) == ARCHIVE_OK;
    ok = ok && archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const FixtureMember& m : members) {
        if (!ok)
            break;
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, m.name.toUtf8().constData());
        archive_entry_set_filetype(e, m.is_dir ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, m.is_dir ? 0755 : 0644);
        // The size is declared before the header is written, since libarchive accepts no more data
        // for an entry than its header announced; folders declare 0.
        archive_entry_set_size(e, m.is_dir ? 0 : m.data.size());
        // A fixed time keeps member timestamps independent of the clock.
        archive_entry_set_mtime(e, 1600000000, 0);
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        if (ok && !m.is_dir && !m.data.isEmpty())
            ok = archive_write_data(a, m.data.constData(), size_t(m.data.size())) == m.data.size();
        archive_entry_free(e);
    }
    // The close is the left operand so that it runs even when ok is already false; it also writes
    // the archive's trailing records, so its failure fails the whole call.
    ok = (archive_write_close(a) == ARCHIVE_OK) && ok;
    archive_write_free(a);
    return ok;
}

// An unreadable file and an empty one both give an empty array.
QByteArray read_file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_file_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString seven_zip_tool()
{
    for (const QString& name : {QStringLiteral("7z"), QStringLiteral("7zz")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

bool run_seven_zip(const QStringList& args, const QString& working_dir)
{
    const QString tool = seven_zip_tool();
    if (tool.isEmpty())
        return false;
    QProcess p;
    p.setWorkingDirectory(working_dir);
    // With the null device as input, a prompt from the tool meets end of file instead of waiting
    // for an answer.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(tool, args);
    // The limit is ten minutes; a tool that could not be started also lands in this branch.
    if (!p.waitForFinished(600000)) {
        p.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // child still runs.
        p.waitForFinished(-1);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Stops at the first failure and leaves what was already written. A file's parent folders come
// from write_file_bytes, so members need no folder entries before them.
bool write_tree(const QString& folder, const QList<FixtureMember>& members)
{
    for (const FixtureMember& m : members) {
        const QString target = QDir(folder).filePath(m.name);
        if (m.is_dir) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!write_file_bytes(target, m.data)) {
            return false;
        }
    }
    return true;
}

QByteArray noisy_jpeg(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // The top byte stays opaque and the low 24 bits are random. The generator is seeded once,
        // so equal sizes and seeds give equal pixels.
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

bool write_script(const QString& path, const QString& body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("#!/bin/sh\n");
    f.write(body.toUtf8());
    // Closed before it becomes executable: the text is flushed, and Linux refuses to run a file
    // that is still open for writing.
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup);
}

QString sha256_hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}
