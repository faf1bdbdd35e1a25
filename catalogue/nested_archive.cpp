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

namespace {


bool is_zip_extension(const QString& ext)
{
    return ext == QLatin1String(".zip") || ext == QLatin1String(".cbz");
}

bool is_rar_extension(const QString& ext)
{
    return ext == QLatin1String(".rar") || ext == QLatin1String(".cbr");
}

}  // namespace

QString nested_too_large_message(qint64 size)
{
    return QStringLiteral("nested archive of %1 bytes is larger than the %2 bytes it may take in memory")
        .arg(size)
        .arg(NESTED_ARCHIVE_MAX_BYTES);
}

bool is_seven_zip_extension(const QString& ext)
{
    return ext == QLatin1String(".7z") || ext == QLatin1String(".cb7");
}

PageNode nested_outer_member_record(const PageNode& placeholder, NestedExpander which)
{
    PageNode outer;
    if (!placeholder.container_type.isEmpty()) {
        outer.type = placeholder.container_type;
    } else {
        const QString lower = placeholder.file_path.toLower();
        auto ends = [&lower](const char* a, const char* b) {
            return lower.endsWith(QLatin1String(a)) || lower.endsWith(QLatin1String(b));
        };
        if (ends(".7z", ".cb7"))
            outer.type = PageType::Root7z;
        else if (ends(".rar", ".cbr"))
            outer.type = PageType::RootRar;
        else if (ends(".zip", ".cbz"))
            outer.type = PageType::RootZip;
        else
            outer.type = which == NestedExpander::Generic ? PageType::RootZip : PageType::RootRar;
    }
    outer.file_path = placeholder.file_path;
    outer.internal_path = placeholder.internal_path;
    return outer;
}

NestedListing list_nested_archive(const SharedBytes& content, const PageNode& placeholder, NestedExpander which,
                                  const QString& rar_copy_folder)
{
    NestedListing result;
    const QString& ext = placeholder.sub_ext;
    const bool with_video = which == NestedExpander::SevenZipWithVideo;
    if (with_video && !is_seven_zip_extension(ext))
        return result;

    std::unique_ptr<ArchiveReader> reader;
    QString type;
    bool is_rar = false;
    if (!with_video && is_zip_extension(ext)) {
        auto zip = std::make_unique<ZipReader>();
        if (!zip->open_bytes(content))
            result.error = QStringLiteral("cannot open nested ZIP archive: ") + placeholder.internal_path;
        reader = std::move(zip);
        type = PageType::ZipData;
    } else if (!with_video && is_rar_extension(ext)) {
        auto rar = std::make_unique<RarReader>();
        if (!rar->open_bytes(content, nullptr, rar_copy_folder))
            result.error = QStringLiteral("cannot open nested RAR archive: ") + placeholder.internal_path;
        reader = std::move(rar);
        type = PageType::RarData;
        is_rar = true;
    } else if (is_seven_zip_extension(ext) && HAS_7Z_READER) {
        auto seven = std::make_unique<SevenZipReader>();
        if (!seven->open_bytes(content))
            result.error = QStringLiteral("cannot open nested 7z archive: ") + placeholder.internal_path;
        reader = std::move(seven);
        type = PageType::SevenZData;
    }
    if (!reader || !result.error.isEmpty())
        return result;

    QStringList hierarchy = placeholder.hierarchy;
    hierarchy.append(placeholder.display_name);
    for (const ArchiveMember& member : reader->members()) {
        if (member.is_dir)
            continue;
        const QString tested = is_rar ? QString(member.name).replace(QLatin1Char('\\'), QLatin1Char('/')) : member.name;
        const QString base = member_base_name(tested);
        // The RAR listing looks for the folder name itself; ZIP and 7z for ".__macosx".
        const QLatin1String mac_marker = is_rar ? QLatin1String("__macosx") : QLatin1String(".__macosx");
        if (tested.toLower().contains(mac_marker) || base.startsWith(QLatin1String("._")))
            continue;
        const QString member_ext = member_extension(tested);
        if (!image_page_extensions().contains(member_ext) && !(with_video && video_page_extensions().contains(member_ext)))
            continue;
        PageNode page;
        page.display_name = base;
        page.internal_path = member.name;
        page.hierarchy = hierarchy;
        page.type = type;
        page.raw_bytes_source = content;
        result.pages.append(page);
    }
    natural_stable_sort(result.pages, [](const PageNode& node) -> const QString& { return node.display_name; });
    return result;
}
