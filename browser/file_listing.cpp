// The middle file list's rules: file families, listing one folder, sorting, row texts, open routes.
#include "browser/file_listing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "catalogue/natural_sort.h"
#include "catalogue/page_extensions.h"
#include "platform/fs_names.h"

// Has to go on containing the mark below, by which the row is recognised; change the two together.
const QString PARENT_ROW_TEXT = QStringLiteral("📁 .. (親フォルダへ)");
const QString PARENT_ROW_MARK = QStringLiteral("📁 ..");

std::optional<EntryKind> file_kind_for_name(const QString& name)
{
    // Judges by name alone, so a folder called "x.zip" would count as an archive. Both callers
    // here test for a folder first.
    switch (name_kind(name)) {
    case NameKind::Zip:
    case NameKind::Rar:
    case NameKind::SevenZip:
    case NameKind::Epub: return EntryKind::Archive;
    case NameKind::Video: return EntryKind::Video;
    case NameKind::PlainText:
    case NameKind::Markdown: return EntryKind::Text;
    case NameKind::Image: return EntryKind::Image;
    case NameKind::Other: break;
    }
    return std::nullopt;
}

QString row_sign(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Folder: return QStringLiteral("📁 ");
    case EntryKind::Archive: return QStringLiteral("📦 ");
    case EntryKind::Video: return QStringLiteral("🎬 ");
    case EntryKind::Text: return QStringLiteral("📄 ");
    case EntryKind::Image: return QStringLiteral("\U0001F5BC\uFE0F ");
    }
    return QString();
}

QString parent_folder_path(const QString& folder)
{
    QString path = QDir::fromNativeSeparators(folder);
    // Stops at one character so that the root keeps its slash.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // "/a/b/" has become "/a/b", whose last slash at 2 gives "/a". For "/a" the slash is at 0,
    // where `left` would give an empty text, so the root is named outright.
    QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    // Only the root is its own parent; returning it would offer a way up that leads nowhere.
    if (parent == path)
        return QString();
    return QDir::toNativeSeparators(parent);
}

namespace {

// What the listing needs of one entry's metadata, links followed.
struct EntryStat {
    bool is_dir = false;
    qint64 size = 0;
    double mtime = 0;
};

#ifdef Q_OS_UNIX
// One stat() per entry: QFileInfo's modification time goes through a local-time
// conversion that costs more than the whole rest of the listing.
std::optional<EntryStat> stat_entry(const QByteArray& encoded_path)
{
    struct stat st;
    if (::stat(encoded_path.constData(), &st) != 0)
        return std::nullopt;
    EntryStat out;
    out.is_dir = S_ISDIR(st.st_mode);
    out.size = out.is_dir ? 0 : qint64(st.st_size);
    // At present-day times a double resolves about a quarter of a microsecond, so files written
    // closer together than that can compare as equal by date.
    out.mtime = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return out;
}
#endif

// Calls visit(name, stat) for every entry of folder in the order the file system returns
// them, "." and ".." excluded; stat is nullopt when the metadata cannot be read.
template <class Visit>
void for_each_entry(const QString& folder, Visit visit)
{
#ifdef Q_OS_UNIX
    // The folder's encoded bytes are joined with the raw entry name for the stat() call, so the
    // look-up does not depend on converting the name to a QString and back.
    const QByteArray encoded_folder = fs_path_bytes(folder);
    DIR* dir = ::opendir(encoded_folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = encoded_folder.endsWith('/') ? encoded_folder : encoded_folder + '/';
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        // Matches exactly "." and ".."; other names with a leading dot are passed on, and the
        // visitor decides about them.
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        const QString name = fs_path_from_bytes(QByteArray(raw));
        // Cheap name rules first, so skipped entries cost no stat().
        if (!visit(name, std::nullopt, true))
            continue;
        // The visitor is called twice per entry. Only the result of the name-only call matters;
        // what this second call returns is ignored.
        visit(name, stat_entry(prefix + raw), false);
    }
    ::closedir(dir);
#else
    // Hidden and system entries are requested because QDir leaves them out by default, whereas
    // readdir() returns them; the visitor's own name rules then apply to both branches.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!visit(name, std::nullopt, true))
            continue;
        const QFileInfo info(it.filePath());
        std::optional<EntryStat> st;
        if (info.exists())
            st = EntryStat{info.isDir(), info.isDir() ? 0 : info.size(),
                           double(info.lastModified().toMSecsSinceEpoch()) / 1000.0};
        visit(name, st, false);
    }
#endif
}

}  // namespace

QList<MiddleListEntry> list_folder_entries(const QString& folder)
{
    QList<MiddleListEntry> entries;
    const QString native_folder = QDir::toNativeSeparators(folder);
    // A folder such as "/" already ends in a separator, and a second one would end up in every
    // entry's path.
    const QString prefix = native_folder.endsWith(QDir::separator()) ? native_folder
                                                                      : native_folder + QDir::separator();
    for_each_entry(folder, [&](const QString& name, const std::optional<EntryStat>& st, bool name_only) {
        if (name_only)
            return !name.startsWith(QLatin1Char('.')) &&
                   name.compare(QLatin1String("thumbs.db"), Qt::CaseInsensitive) != 0;
        // An entry whose metadata cannot be read (a link whose target is gone, an entry
        // removed meanwhile) is left out; the rest of the folder is still listed.
        if (!st)
            return false;
        MiddleListEntry entry;
        entry.name = name;
        entry.path = prefix + name;
        entry.ext = name_extension(name);
        entry.is_dir = st->is_dir;
        // Tested before the name's family, so a folder called "photos.zip" stays a folder and is
        // kept.
        if (entry.is_dir) {
            entry.kind = EntryKind::Folder;
        } else {
            const std::optional<EntryKind> kind = file_kind_for_name(name);
            if (!kind)
                return false;
            entry.kind = *kind;
            entry.size = st->size;
        }
        entry.mtime = st->mtime;
        entries.append(std::move(entry));
        return true;
    });
    return entries;
}

SortAxis sort_axis_from_index(int combo_index)
{
    switch (combo_index) {
    case 1: return SortAxis::Date;
    case 2: return SortAxis::Size;
    case 3: return SortAxis::Type;
    default: return SortAxis::Name;
    }
}

namespace {

// A position in the unsorted list with its key, so that each natural key is built once per entry
// and not once per comparison. The list must not change while these are in use.
struct SortItem {
    qsizetype index;
    NaturalSortKey name_key;
};

std::strong_ordering compare_entries(const MiddleListEntry& a, const SortItem& ka, const MiddleListEntry& b,
                                     const SortItem& kb, SortAxis axis)
{
    switch (axis) {
    case SortAxis::Date:
        // Comparing doubles with <=> gives a partial ordering, which does not convert to the
        // strong ordering returned here, so it is spelled out with two "less than" tests.
        return a.mtime < b.mtime ? std::strong_ordering::less
                                 : (b.mtime < a.mtime ? std::strong_ordering::greater : std::strong_ordering::equal);
    case SortAxis::Size:
        return a.size <=> b.size;
    case SortAxis::Type:
        // The numeric values of the kinds set the group order, folders first when ascending;
        // renumbering the enum would reorder the list.
        if (a.kind != b.kind)
            return int(a.kind) <=> int(b.kind);
        return ka.name_key <=> kb.name_key;
    case SortAxis::Name:
        break;
    }
    return ka.name_key <=> kb.name_key;
}

}  // namespace

void sort_middle_entries(QList<MiddleListEntry>& entries, SortAxis axis, bool descending)
{
    // Date and size never read the name key, so those axes skip the cost of building it and carry
    // empty keys.
    const bool needs_names = axis == SortAxis::Name || axis == SortAxis::Type;
    std::vector<SortItem> items;
    items.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        items.push_back({i, needs_names ? natural_sort_key(entries.at(i).name) : NaturalSortKey{}});
    // Descending swaps the operands rather than reversing the result, so equal keys keep
    // their listing order in both directions.
    std::stable_sort(items.begin(), items.end(), [&](const SortItem& x, const SortItem& y) {
        const MiddleListEntry& ex = entries.at(x.index);
        const MiddleListEntry& ey = entries.at(y.index);
        return descending ? compare_entries(ey, y, ex, x, axis) < 0 : compare_entries(ex, x, ey, y, axis) < 0;
    });
    // The entries are moved out only after sorting has finished, because the comparison reads them
    // through their index. Each index occurs once, so no entry is moved twice.
    QList<MiddleListEntry> sorted;
    sorted.reserve(entries.size());
    for (const SortItem& item : items)
        sorted.append(std::move(entries[item.index]));
    entries = std::move(sorted);
}

QString middle_row_text(const MiddleListEntry& entry)
{
    // This text is for display only. To open the entry use its path, since the display form need
    // not match the stored name.
    return row_sign(entry.kind) + fs_display_name(entry.name);
}

OpenRoute open_route_for(const QString& path)
{
    if (path.isEmpty())
        return OpenRoute::Nothing;
    struct stat st;
    if (!fs_stat(path, &st))
        return OpenRoute::Nothing;
    // Comes before the name is looked at, so a folder named like an archive still opens as a
    // folder.
    if (S_ISDIR(st.st_mode))
        return OpenRoute::Folder;
    // Without a slash `lastIndexOf` gives -1, and adding 1 makes the whole path the name.
    const std::optional<EntryKind> kind = file_kind_for_name(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    if (!kind)
        return OpenRoute::Nothing;
    // Folders are gone by this point, so what is not an archive is a video, text or image file.
    return *kind == EntryKind::Archive ? OpenRoute::Book : OpenRoute::Direct;
}
