// Fixtures of the copy-and-move tests and bench: folder trees written from and read into maps.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// A folder tree as relative path -> content. A path ending in "/" is a folder (content
// empty); a content starting with "->" is a symbolic link to the rest.
using FileTree = QMap<QString, QByteArray>;

// Writes `tree` under `root` (folders made as needed). False when any entry fails.
bool write_file_tree(const QString& root, const FileTree& tree);
// Reads everything under `root`, links as links (never followed) with their target as written.
FileTree read_file_tree(const QString& root);
// The entries of `tree` under `prefix` ("a/"), re-rooted at it.
FileTree subtree(const FileTree& tree, const QString& prefix);
// True when `root` holds no entry whose name starts with ".quillory-" at any depth.
bool has_no_side_items(const FileTree& tree);
// Whether two paths lie on different file systems.
bool on_different_devices(const QString& a, const QString& b);
