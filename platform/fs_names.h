// File-system names as strings without loss: the codec between a path's bytes and QString.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <optional>
#include <QUrl>

class QFile;
struct stat;

// A path in this program is the QString that fs_path_from_bytes gives for the file
// system's bytes. Valid UTF-8 reads as the characters it spells (as QFile::decodeName
// reads it); every byte that is not part of valid UTF-8 (a stray byte, a truncated or
// overlong sequence, an encoded surrogate, a value past U+10FFFF) is carried as the lone
// low surrogate U+DC00 + byte, which no valid UTF-8 can spell. fs_path_bytes is the exact
// inverse, so a listed name reaches the same file again.
//
// Qt's own file calls (QFile, QFileInfo, QDir) encode a lone surrogate as U+FFFD, so on a
// path that carries escapes they reach another file, or none: paths that may carry
// escapes go through the functions below.

QString fs_path_from_bytes(const QByteArray& bytes);
QByteArray fs_path_bytes(const QString& path);

// True when path holds at least one escaped byte.
bool fs_path_has_escapes(const QString& path);

// The form to show: each escaped byte as U+FFFD, everything else as it is.
QString fs_display_name(const QString& path);

// The path of a local file URL as its bytes read it: the URL's encoded path is
// percent-decoded to bytes (QUrl::toLocalFile would turn a stray byte into U+FFFD).
// Empty for a URL that is not a local file.
QString fs_path_from_url(const QUrl& url);
// The file URL that names path's bytes exactly.
QUrl fs_url_for_path(const QString& path);

// stat(2) / lstat(2) of path's bytes; false when the call fails.
bool fs_stat(const QString& path, struct stat* st);
bool fs_lstat(const QString& path, struct stat* st);
// Links followed.
bool fs_exists(const QString& path);
bool fs_is_dir(const QString& path);
bool fs_is_file(const QString& path);
// realpath(3) of path's bytes; empty when it cannot be resolved.
QString fs_canonical_path(const QString& path);

// Opens path's bytes read-only (O_CLOEXEC) and hands the descriptor to file, which closes
// it; mode may add flags such as QIODevice::Unbuffered. False, with file left closed, when
// the open fails or path is a folder.
bool fs_open_read(QFile& file, const QString& path, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The names in folder (without "." and ".."), in the order the file system gives them;
// nothing when the folder cannot be opened.
std::optional<QStringList> fs_folder_names(const QString& folder);

// The form of a path to hand a child process, whose arguments Qt encodes as UTF-8: the
// argument itself when it holds no escape, else the path of a symbolic link with an ASCII
// name (the original's extension kept) in this run's private folder, pointing at the
// argument's exact bytes, so the tool reaches the same file. The links go when the program
// ends. Empty when no link can be made. Any thread.
QString fs_child_argument(const QString& argument);
QStringList fs_child_arguments(const QStringList& arguments);
