// The middle file list's rules: file families, listing one folder, sorting, row texts, open routes.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// kind values of MiddleListEntry; also the group order of the type axis.
enum class EntryKind : int { Folder = 0, Archive = 1, Video = 2, Text = 3, Image = 4 };

// The family of a file by its name's kind (catalogue/page_extensions.h); nullopt when it
// belongs to none. Archives include EPUB books.
std::optional<EntryKind> file_kind_for_name(const QString& file_name);

// The row sign of a kind: the emoji and one blank.
QString row_sign(EntryKind kind);

// The text of the first row, which leads to the parent folder.
extern const QString PARENT_ROW_TEXT;
// Other code recognises the parent row by this part of its text.
extern const QString PARENT_ROW_MARK;

struct MiddleListEntry {
    QString path;  // the listed folder joined with name, native separators
    QString name;  // the file system's bytes as platform/fs_names.h carries them
    double mtime = 0;  // seconds since the epoch, links followed
    qint64 size = 0;   // 0 for a folder
    EntryKind kind = EntryKind::Folder;
    bool is_dir = false;  // links followed
    QString ext;          // name_extension(name)
};

// The folder whose listing leads one level up from `folder`; empty when there is none
// (the file-system root, or a relative path of one component). Trailing separators are
// not a component, so "/a/b/" leads to "/a".
QString parent_folder_path(const QString& folder);

// The entries of `folder` one level deep, in the order the file system returns them:
// names beginning with "." and "thumbs.db" (any case) left out, files of no family left
// out, folders always kept whatever their name. An entry whose metadata cannot be read
// (a link whose target is gone, an entry removed while listing) is left out and the
// listing goes on. An unreadable folder gives no entries.
QList<MiddleListEntry> list_folder_entries(const QString& folder);

// combo_sort's indexes.
enum class SortAxis : int { Name = 0, Date = 1, Size = 2, Type = 3 };
// Any index other than 1, 2 or 3 means the name axis.
SortAxis sort_axis_from_index(int combo_index);

// Stable sort in either direction: entries with equal keys keep their order. Name uses
// the natural key of the name, type the pair (kind, natural key of the name).
void sort_middle_entries(QList<MiddleListEntry>& entries, SortAxis axis, bool descending);

// The text of an entry's row: its sign and its name's display form.
QString middle_row_text(const MiddleListEntry& entry);

// How a path is opened from the browser.
enum class OpenRoute {
    Nothing,  // missing, or a file of no family
    Folder,   // a folder: shown in the browser and opened as a book
    Book,     // an archive file opened as a book
    Direct,   // an image, video or text file opened directly, its folder becoming the book
};
OpenRoute open_route_for(const QString& path);
