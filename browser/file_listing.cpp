// The middle file list's rules: file families, listing one folder, sorting, row texts, open routes.
#include "browser/file_listing.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "catalogue/natural_sort.h"

const QString PARENT_ROW_TEXT = QStringLiteral("📁 .. (親フォルダへ)");
const QString PARENT_ROW_MARK = QStringLiteral("📁 ..");

const QStringList& valid_archive_extensions()
{
    static const QStringList set{QStringLiteral(".zip"), QStringLiteral(".cbz"), QStringLiteral(".rar"),
                                 QStringLiteral(".cbr"), QStringLiteral(".7z"),  QStringLiteral(".cb7"),
                                 QStringLiteral(".epub")};
    return set;
}

const QStringList& valid_video_extensions()
{
    static const QStringList set{QStringLiteral(".mp4"), QStringLiteral(".mkv"),  QStringLiteral(".avi"),
                                 QStringLiteral(".mov"), QStringLiteral(".webm"), QStringLiteral(".m4v")};
    return set;
}

const QStringList& valid_text_extensions()
{
    static const QStringList set{QStringLiteral(".txt"), QStringLiteral(".md")};
    return set;
}

const QStringList& valid_img_extensions()
{
    static const QStringList set{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                 QStringLiteral(".gif"),  QStringLiteral(".bmp"),  QStringLiteral(".webp"),
                                 QStringLiteral(".avif"), QStringLiteral(".tiff")};
    return set;
}

QString lower_suffix(const QString& file_name)
{
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == file_name.size() - 1)
        return QString();
    return file_name.mid(dot).toLower();
}

std::optional<EntryKind> file_kind_for_suffix(const QString& suffix)
{
    if (suffix.isEmpty())
        return std::nullopt;
    if (valid_archive_extensions().contains(suffix))
        return EntryKind::Archive;
    if (valid_video_extensions().contains(suffix))
        return EntryKind::Video;
    if (valid_text_extensions().contains(suffix))
        return EntryKind::Text;
    if (valid_img_extensions().contains(suffix))
        return EntryKind::Image;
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
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (parent == path)
        return QString();
    return QDir::toNativeSeparators(parent);
}

QList<MiddleListEntry> list_folder_entries(const QString& folder)
{
    QList<MiddleListEntry> entries;
    const QString native_folder = QDir::toNativeSeparators(folder);
    const QString prefix = native_folder.endsWith(QDir::separator()) ? native_folder
                                                                      : native_folder + QDir::separator();
    // Hidden and System keep every name the folder holds (System brings broken links, which
    // are then left out one by one below); the list applies its own name rules.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1Char('.')) || name.compare(QLatin1String("thumbs.db"), Qt::CaseInsensitive) == 0)
            continue;
        MiddleListEntry entry;
        entry.name = name;
        entry.path = prefix + name;
        entry.ext = lower_suffix(name);
        const QFileInfo info(entry.path);  // follows links
        if (!info.exists())
            continue;
        entry.is_dir = info.isDir();
        if (entry.is_dir) {
            entry.kind = EntryKind::Folder;
        } else {
            const std::optional<EntryKind> kind = file_kind_for_suffix(entry.ext);
            if (!kind)
                continue;
            entry.kind = *kind;
            entry.size = info.size();
        }
        entry.mtime = double(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
        entries.append(std::move(entry));
    }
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

struct SortItem {
    qsizetype index;
    NaturalSortKey name_key;
};

std::strong_ordering compare_entries(const MiddleListEntry& a, const SortItem& ka, const MiddleListEntry& b,
                                     const SortItem& kb, SortAxis axis)
{
    switch (axis) {
    case SortAxis::Date:
        return a.mtime < b.mtime ? std::strong_ordering::less
                                 : (b.mtime < a.mtime ? std::strong_ordering::greater : std::strong_ordering::equal);
    case SortAxis::Size:
        return a.size <=> b.size;
    case SortAxis::Type:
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
    QList<MiddleListEntry> sorted;
    sorted.reserve(entries.size());
    for (const SortItem& item : items)
        sorted.append(std::move(entries[item.index]));
    entries = std::move(sorted);
}

QString middle_row_text(const MiddleListEntry& entry)
{
    return row_sign(entry.kind) + entry.name;
}

OpenRoute open_route_for(const QString& path)
{
    if (path.isEmpty())
        return OpenRoute::Nothing;
    const QFileInfo info(path);
    if (!info.exists())
        return OpenRoute::Nothing;
    if (info.isDir())
        return OpenRoute::Folder;
    const std::optional<EntryKind> kind = file_kind_for_suffix(lower_suffix(info.fileName()));
    if (!kind)
        return OpenRoute::Nothing;
    return *kind == EntryKind::Archive ? OpenRoute::Book : OpenRoute::Direct;
}
