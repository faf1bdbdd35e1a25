// What a file or archive member is by its name: the one table of extensions and the one
// rule that takes a name's extension.
#pragma once

#include <QSet>
#include <QString>

enum class NameKind { Other, Image, Video, PlainText, Markdown, Zip, Rar, SevenZip, Epub };

// The extension of a file path or member name: the lower-cased text of its last component
// (after the last "/" or "\"; archives written on Windows separate folders with "\") from
// that component's last ".", the dot included. Empty when the component has no dot, when
// its last dot is its first character (".jpg" and ".cbz" are names of dot-files, not
// extensions) or when it is its last character ("page.jpg."). Dots in folder names never
// count.
QString name_extension(const QString& name);

// The kind an extension (as name_extension gives it, in any case) stands for; Other for an
// empty or unknown one.
NameKind extension_kind(const QString& extension);

// extension_kind(name_extension(name)).
NameKind name_kind(const QString& name);

// Text files, cut into text pages when reached.
bool is_text_kind(NameKind kind);
// Pictures, videos and text files: what a book's pages are made of.
bool is_page_kind(NameKind kind);
// ZIP, RAR and 7z: formats whose members are read, as books or nested in a book. EPUB is a
// book format that is not read as a page list.
bool is_archive_kind(NameKind kind);

// Every extension of a page kind, lower-case with its dot: what the opener hands to the
// scanner and the 7z listing.
const QSet<QString>& page_extensions();
