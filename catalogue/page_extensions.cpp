// The extension table and the extension rule.
#include "catalogue/page_extensions.h"

#include <QHash>
#include <algorithm>

namespace {

// Classifies names by extension from one table. name_extension cuts the extension out of a path, a
// hash built from the table on first use maps it to a kind, and the is_ functions group kinds.
// page_extensions is filtered from the same table, so a new row of a page kind reaches both
// lookups.
struct ExtensionEntry {
    const char* extension;  // lower-case, with its dot
    NameKind kind;
};

// One line per extension.
constexpr ExtensionEntry EXTENSIONS[] = {
    {".jpg", NameKind::Image},
    {".jpeg", NameKind::Image},
    {".png", NameKind::Image},
    {".gif", NameKind::Image},
    {".bmp", NameKind::Image},
    {".webp", NameKind::Image},
    {".avif", NameKind::Image},
    {".tiff", NameKind::Image},
    {".mp4", NameKind::Video},
    {".m4v", NameKind::Video},
    {".mov", NameKind::Video},
    {".avi", NameKind::Video},
    {".webm", NameKind::Video},
    {".mkv", NameKind::Video},
    {".txt", NameKind::PlainText},
    {".md", NameKind::Markdown},
    {".zip", NameKind::Zip},
    {".cbz", NameKind::Zip},
    {".rar", NameKind::Rar},
    {".cbr", NameKind::Rar},
    {".7z", NameKind::SevenZip},
    {".cb7", NameKind::SevenZip},
    {".epub", NameKind::Epub},
};

const QHash<QString, NameKind>& kinds_by_extension()
{
    // A function-local static is initialized once, even when several threads make the first call
    // together.
    static const QHash<QString, NameKind> table = [] {
        QHash<QString, NameKind> t;
        for (const ExtensionEntry& e : EXTENSIONS)
            t.insert(QString::fromLatin1(e.extension), e.kind);
        return t;
    }();
    return table;
}

}  // namespace

QString name_extension(const QString& name)
{
    // Without a separator both searches give -1, so the component starts at 0.
    const qsizetype start = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // One comparison covers three cases: no dot (-1), a leading dot (dot == start) and a dot in a
    // folder name. In "v1.2/page" start is 5 and dot is 2, so the result is empty.
    if (dot <= start || dot == name.size() - 1)
        return QString();
    return name.mid(dot).toLower();
}

NameKind extension_kind(const QString& extension)
{
    // The table keys include the dot, so "jpg" without it gives Other.
    return kinds_by_extension().value(extension.toLower(), NameKind::Other);
}

NameKind name_kind(const QString& name)
{
    const QString extension = name_extension(name);
    if (extension.isEmpty())
        return NameKind::Other;
    return kinds_by_extension().value(extension, NameKind::Other);
}

bool is_text_kind(NameKind kind)
{
    return kind == NameKind::PlainText || kind == NameKind::Markdown;
}

bool is_page_kind(NameKind kind)
{
    return kind == NameKind::Image || kind == NameKind::Video || is_text_kind(kind);
}

bool is_archive_kind(NameKind kind)
{
    // Epub is in the table but belongs to neither this group nor the page kinds.
    return kind == NameKind::Zip || kind == NameKind::Rar || kind == NameKind::SevenZip;
}

const QSet<QString>& page_extensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const ExtensionEntry& e : EXTENSIONS)
            if (is_page_kind(e.kind))
                s.insert(QString::fromLatin1(e.extension));
        return s;
    }();
    return set;
}
