// Fixtures of the file-browser tests and bench: folders of books and files, a file-manager recorder.
#include "browser_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>

// Prepares folders and process settings for browser tests. The listing and bulk makers create
// their files through this function, whose content is just the letter x repeated, so only names,
// sizes and times carry meaning. The listing fixture then stamps its entries in the order of a
// shared name list, which ties expected order and modification times together. The home and
// settings helpers act on the whole process rather than on one folder.
bool browser_write_file(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QByteArray(size, 'x')) == size;
}

bool browser_set_mtime(const QString& path, const QDateTime& when)
{
    // Splits milliseconds into seconds and nanoseconds: 1600000000123 becomes 1600000000 s and
    // 123000000 ns. The access time is given the same value.
    const qint64 ms = when.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = time_t(ms / 1000);
    times[0].tv_nsec = long(ms % 1000) * 1000000L;
    times[1] = times[0];
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

QStringList listing_fixture_names_by_name()
{
    // Letter case is ignored and digit runs compare as numbers, so page2 comes before Page10 and
    // Page10 before page11; folders and the link are mixed in with files. A name added here must
    // also be created by make_listing_fixture.
    return {QStringLiteral("book2.CBR"), QStringLiteral("book3.cb7"), QStringLiteral("book.cbz"),
            QStringLiteral("clip.mp4"),  QStringLiteral("link_to_sub"), QStringLiteral("notes.txt"),
            QStringLiteral("novel.epub"), QStringLiteral("page2.jpg"), QStringLiteral("Page10.jpg"),
            QStringLiteral("page11.png"), QStringLiteral("readme.md"), QStringLiteral("sub"),
            QStringLiteral("vol1.zip")};
}

QString make_listing_fixture(const QString& root)
{
    const QString folder = root + QStringLiteral("/Books");
    QDir dir;
    dir.mkpath(folder + QStringLiteral("/sub"));
    dir.mkpath(folder + QStringLiteral("/vol1.zip"));
    dir.mkpath(folder + QStringLiteral("/.dotdir"));
    const QStringList files{QStringLiteral("book.cbz"),  QStringLiteral("book2.CBR"), QStringLiteral("book3.cb7"),
                            QStringLiteral("novel.epub"), QStringLiteral("clip.mp4"), QStringLiteral("notes.txt"),
                            QStringLiteral("readme.md"), QStringLiteral("page2.jpg"), QStringLiteral("Page10.jpg"),
                            QStringLiteral("page11.png")};
    // The size grows before each write, so book.cbz has 110 bytes and page11.png, the tenth file,
    // has 200.
    qint64 size = 100;
    for (const QString& name : files)
        browser_write_file(folder + QLatin1Char('/') + name, size += 10);
    // These names, like .dotdir and the dangling link, are absent from
    // listing_fixture_names_by_name.
    for (const char* ignored : {".hidden.jpg", "Thumbs.db", "THUMBS.DB", "doc.pdf", "noext", "trailing."})
        browser_write_file(folder + QLatin1Char('/') + QString::fromLatin1(ignored), 5);
    QFile::link(folder + QStringLiteral("/sub"), folder + QStringLiteral("/link_to_sub"));
    QFile::link(folder + QStringLiteral("/gone.jpg"), folder + QStringLiteral("/dangling.jpg"));

    // Times in the order of the name list, one minute apart; the folder link follows "sub".
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1600000000);
    // Stamping comes last because creating entries in a folder changes that folder's time. The
    // link uses up no minute: clip.mp4 gets 4, notes.txt 5, sub 11 and vol1.zip 12.
    int minute = 0;
    for (const QString& name : listing_fixture_names_by_name()) {
        if (name != QLatin1String("link_to_sub"))
            browser_set_mtime(folder + QLatin1Char('/') + name, base.addSecs(60 * ++minute));
    }
    return folder;
}

// For a count of 10, entry_0 is a folder, the five odd numbers are .jpg files and 2, 4, 6 and 8
// are .cbz files. Sizes run from 0 to 96 bytes and start over, so entry_97 is empty.
void make_bulk_folder(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString stem = folder + QStringLiteral("/entry_%1").arg(i);
        if (i % 10 == 0)
            QDir().mkpath(stem);
        else
            browser_write_file(stem + (i % 2 ? QStringLiteral(".jpg") : QStringLiteral(".cbz")), i % 97);
    }
}

void browser_isolate_home(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    QStandardPaths::setTestModeEnabled(true);
}

// Belongs after browser_isolate_home, so that the store being emptied lies in the test home. The
// sync writes the removal out before returning.
void browser_clear_settings()
{
    QSettings settings(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    settings.clear();
    settings.sync();
}
