// Catalogue fixtures: books in every format, page pictures, the message box watcher.
#include "catalogue_fixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include "rar4_writer.h"

// Makes small books for catalogue tests, from pictures to finished archive bytes. A name list
// becomes members with seeded pictures, write_book sends them to the RAR 4 or the libarchive
// writer, and book_bytes returns the result without leaving a file behind. Here the seed sets both
// the fill hue and one marked pixel in the top row: seed 1 gives hue 37, seed 10 gives 370 % 360 =
// 10.
QByteArray page_picture(int seed)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 200));
    image.setPixel(seed % 16, 0, qRgb(seed % 256, 0, 0));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A trailing slash makes a folder member, which has no data and takes no seed: for a.png, d/ and
// d/b.png the pictures use seeds 1 and 2.
QList<FixtureMember> picture_members(const QStringList& names)
{
    QList<FixtureMember> members;
    int seed = 1;
    for (const QString& name : names)
        members.append(FixtureMember{name, name.endsWith(QLatin1Char('/')) ? QByteArray() : page_picture(seed++),
                                     name.endsWith(QLatin1Char('/'))});
    return members;
}

bool write_book(const QString& path, const QString& format, const QList<FixtureMember>& members)
{
    if (format == QLatin1String("rar4")) {
        QList<Rar4Member> rar;
        for (const FixtureMember& m : members) {
            // For RAR the folder is marked by is_dir alone, so the slash is cut from a copy of the
            // name.
            QString name = m.name;
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
            rar.append(Rar4Member{name, m.data, m.is_dir, {}});
        }
        return write_rar4_file(path, rar);
    }
    return write_archive_with_libarchive(path, format, QString(), members);
}

QByteArray book_bytes(const QString& format, const QList<FixtureMember>& members)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book"));
    // The bytes are read before dir goes out of scope and deletes the file; a failed write gives
    // an empty array.
    return write_book(path, format, members) ? read_file_bytes(path) : QByteArray();
}


QStringList names_of(const PageList& pages)
{
    QStringList out;
    for (const PageNode& p : pages)
        out.append(p.display_name);
    return out;
}
