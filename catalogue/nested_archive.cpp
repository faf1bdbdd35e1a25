// Nested archives: outer-member record, member filters, page records of the nested content.
#include "catalogue/nested_archive.h"
#include "catalogue/page_extensions.h"

#include <QSet>

#include "platform/program_facilities.h"
#include "catalogue/archive_load_worker.h"
#include "catalogue/natural_sort.h"
#include "platform/rar_reader.h"
#include "platform/sevenzip_reader.h"
#include "platform/zip_reader.h"

// Turns the placeholder of an archive inside a book into page records. nested_outer_member_record
// names that archive as a member of the book file, and list_nested_archive takes its bytes, opens
// them with the reader that sub_ext selects, filters the members and returns them sorted. The
// pages share one buffer instead of copying it, so the bytes stay in memory while any page record
// still holds them. nested_too_large_message words the error for an archive above the size limit.
QString nested_too_large_message(qint64 size)
{
    return QStringLiteral("nested archive of %1 bytes is larger than the %2 bytes it may take in memory")
        .arg(size)
        .arg(NESTED_ARCHIVE_MAX_BYTES);
}

PageNode nested_outer_member_record(const PageNode& placeholder, NestedExpander which)
{
    PageNode outer;
    // The format the scanner found wins over the name: a book called "a.cbz" that was read as RAR
    // gives RootRar here, not RootZip.
    if (placeholder.container_type != PageType::None) {
        outer.type = placeholder.container_type;
    } else {
        switch (name_kind(placeholder.file_path)) {
        case NameKind::SevenZip: outer.type = PageType::Root7z; break;
        case NameKind::Rar: outer.type = PageType::RootRar; break;
        case NameKind::Zip: outer.type = PageType::RootZip; break;
        default: outer.type = which == NestedExpander::Generic ? PageType::RootZip : PageType::RootRar; break;
        }
    }
    outer.file_path = placeholder.file_path;
    outer.internal_path = placeholder.internal_path;
    return outer;
}

NestedListing list_nested_archive(const SharedBytes& content, const PageNode& placeholder, NestedExpander which,
                                  const QString& rar_copy_folder)
{
    NestedListing result;
    const NameKind format = extension_kind(placeholder.sub_ext);
    const bool with_video = which == NestedExpander::SevenZipWithVideo;
    // A format the expander does not take gives no pages and no error, so an empty error alone
    // does not mean that an archive was opened.
    if (with_video && format != NameKind::SevenZip)
        return result;

    std::unique_ptr<ArchiveReader> reader;
    PageType type = PageType::None;
    bool is_rar = false;
    if (!with_video && format == NameKind::Zip) {
        auto zip = std::make_unique<ZipReader>();
        if (!zip->open_bytes(content))
            result.error = QStringLiteral("cannot open nested ZIP archive: ") + placeholder.internal_path;
        reader = std::move(zip);
        type = PageType::ZipData;
    } else if (!with_video && format == NameKind::Rar) {
        auto rar = std::make_unique<RarReader>();
        if (!rar->open_bytes(content, nullptr, rar_copy_folder))
            result.error = QStringLiteral("cannot open nested RAR archive: ") + placeholder.internal_path;
        reader = std::move(rar);
        type = PageType::RarData;
        is_rar = true;
    } else if (format == NameKind::SevenZip && HAS_7Z_READER) {
        auto seven = std::make_unique<SevenZipReader>();
        if (!seven->open_bytes(content))
            result.error = QStringLiteral("cannot open nested 7z archive: ") + placeholder.internal_path;
        reader = std::move(seven);
        type = PageType::SevenZData;
    }
    // A failed open still leaves a reader behind, so the error is tested as well; a missing reader
    // means that no branch took the format.
    if (!reader || !result.error.isEmpty())
        return result;

    // Pages sit one level below the placeholder: hierarchy ["x"] and display name "b.zip" give
    // ["x", "b.zip"].
    QStringList hierarchy = placeholder.hierarchy;
    hierarchy.append(placeholder.display_name);
    for (const ArchiveMember& member : reader->members()) {
        if (member.is_dir)
            continue;
        // Only this test copy gets "/" separators; internal_path below keeps the name exactly as
        // the reader listed it.
        const QString tested = is_rar ? QString(member.name).replace(QLatin1Char('\\'), QLatin1Char('/')) : member.name;
        const QString base = member_base_name(tested);
        // The RAR listing looks for the folder name itself; ZIP and 7z for ".__macosx".
        const QLatin1String mac_marker = is_rar ? QLatin1String("__macosx") : QLatin1String(".__macosx");
        // A "._a.jpg" has an image extension and would pass the kind test below, so it has to be
        // dropped by its base name here.
        if (tested.toLower().contains(mac_marker) || base.startsWith(QLatin1String("._")))
            continue;
        const NameKind member_kind = name_kind(tested);
        if (member_kind != NameKind::Image && !(with_video && member_kind == NameKind::Video))
            continue;
        PageNode page;
        page.display_name = base;
        page.internal_path = member.name;
        page.hierarchy = hierarchy;
        page.type = type;
        page.raw_bytes_source = content;
        result.pages.append(page);
    }
    // The folder plays no part in the order: "b/2.jpg" comes before "a/10.jpg", and equal base
    // names keep the order of the archive.
    natural_stable_sort(result.pages, [](const PageNode& node) -> const QString& { return node.display_name; });
    return result;
}
