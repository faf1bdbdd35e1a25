// Fixtures of the copy-and-move tests and bench: folder trees written from and read into maps.
#include "file_tree_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

bool write_file_tree(const QString& root, const FileTree& tree)
{
    bool ok = true;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        if (it.key().endsWith(QLatin1Char('/'))) {
            // The call stands before && ok, here and below, so one failure does not stop the
            // remaining entries from being written.
            ok = QDir().mkpath(path) && ok;
            continue;
        }
        // Lets a tree list "a/b.txt" without an "a/" entry. A failure here shows up when the link
        // or file is then created.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (it.value().startsWith("->")) {
            ok = QFile::link(QString::fromUtf8(it.value().mid(2)), path) && ok;
            continue;
        }
        QFile file(path);
        ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(it.value()) == it.value().size() && ok;
    }
    return ok;
}

FileTree read_file_tree(const QString& root)
{
    FileTree tree;
    // Hidden takes in dot files and System takes in broken links, which would otherwise be left
    // out.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // cleanPath drops a trailing slash, so base ends in exactly one. For root "/tmp/t" it has 7
    // characters, and "/tmp/t/a/b" becomes "a/b".
    const QString base = QDir::cleanPath(root) + QLatin1Char('/');
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = path.mid(base.size());
        // Links are tested first because isDir() looks through a link and would record a linked
        // folder as a plain one.
        if (info.isSymLink()) {
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
            // readlink adds no terminator, so its count sets the length. A failure (-1) gives a
            // bare "->".
            tree.insert(rel, "->" + target.left(int(std::max<ssize_t>(n, 0))));
        } else if (info.isDir()) {
            tree.insert(rel + QLatin1Char('/'), {});
        } else {
            QFile file(path);
            tree.insert(rel, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}

FileTree subtree(const FileTree& tree, const QString& prefix)
{
    FileTree part;
    // With prefix "a/", the entry "a/" itself is dropped and "a/b.txt" becomes "b.txt".
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().startsWith(prefix) && it.key() != prefix)
            part.insert(it.key().mid(prefix.size()), it.value());
    return part;
}

bool has_no_side_items(const FileTree& tree)
{
    // The whole relative path is searched, so items inside such a folder count as well.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().contains(QLatin1String(".quillory-")))
            return false;
    return true;
}

bool on_different_devices(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    // A path that cannot be examined gives false, the same answer as for two paths on one device.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev != sb.st_dev;
}
