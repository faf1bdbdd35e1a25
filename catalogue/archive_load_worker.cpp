// ArchiveLoadWorker: format detection, member rules, pre-read and sort.
#include "catalogue/archive_load_worker.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/program_facilities.h"
#include "catalogue/archive_tools.h"
#include "catalogue/natural_sort.h"
#include "catalogue/page_extensions.h"
#include "platform/fs_names.h"
#include "platform/rar_reader.h"
#include "platform/sevenzip_reader.h"
#include "platform/zip_reader.h"

namespace {

const QByteArray ZIP_MAGIC("PK\x03\x04", 4);
const QByteArray SEVEN_ZIP_MAGIC("7z\xBC\xAF\x27\x1C", 6);
const QByteArray RAR_MAGIC("Rar!", 4);

QByteArray read_head(const QString& path, qint64 length)
{
    QFile file;
    if (!fs_open_read(file, path))
        return {};
    return file.read(length);
}

// What the page list is sorted by: the hierarchy joined by "/", then "/", then the member path.
QString order_text(const PageNode& node)
{
    return node.hierarchy.join(QLatin1Char('/')) + QLatin1Char('/') + node.internal_path;
}

std::vector<qsizetype> display_order(const PageList& pages)
{
    return natural_stable_order(pages, order_text);
}

}  // namespace

QString member_base_name(const QString& name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

ArchiveFormat detect_archive_format(const QByteArray& head, const QString& name)
{
    const NameKind kind = name_kind(name);
    const bool is_epub = kind == NameKind::Epub;
    if (head.startsWith(ZIP_MAGIC) && !is_epub)
        return ArchiveFormat::Zip;
    if (head.startsWith(SEVEN_ZIP_MAGIC))
        return ArchiveFormat::SevenZip;
    if (head.startsWith(RAR_MAGIC))
        return ArchiveFormat::Rar;
    switch (kind) {
    case NameKind::Zip: return ArchiveFormat::Zip;
    case NameKind::SevenZip: return ArchiveFormat::SevenZip;
    case NameKind::Rar: return ArchiveFormat::Rar;
    default: return ArchiveFormat::None;
    }
}

ArchiveLoadWorker::ArchiveLoadWorker(const QString& path, const QSet<QString>& extensions, int solid_mem_limit_mb)
    : archive_path(path),
      valid_extensions(extensions),
      solid_mem_limit_bytes(qint64(solid_mem_limit_mb) * 1024 * 1024)
{
    // The page limit follows the name first and the "Rar!" signature second, apart from
    // the format chosen for listing: a ZIP named ".cbr" keeps the RAR limit.
    bool is_rar_book = name_kind(path) == NameKind::Rar;
    if (!is_rar_book && fs_is_file(path))
        is_rar_book = read_head(path, 4) == RAR_MAGIC;
    pre_extract_page_limit = is_rar_book ? 2 : 30;
}

namespace {

// A listing past the member or header bounds: the book is damaged, and the failure is
// reported as the scan's error.
[[noreturn]] void throw_listing_over_bounds()
{
    throw std::runtime_error("the archive lists more members than any book holds (over 1,000,000), "
                             "or a header too large to read");
}

}  // namespace

void ArchiveLoadWorker::run()
{
    try {
        PageList pages;
        scan_archive_structure_recursive(archive_path, member_base_name(archive_path), pages, {});
        const std::vector<qsizetype> order = display_order(pages);
        ShownPagePicture shown;
        if (const std::optional<qsizetype> record = shown_record(pages, order)) {
            // A pre-read that did not run beside the others (one reader only) leaves the
            // decoding to this thread, still before the list is handed over.
            if (shown_record_ != *record && _is_running.load()) {
                shown_record_ = *record;
                shown_image_ = decode_shown(pages.at(*record), pages.at(*record).cached_bytes);
            }
            if (!shown_image_.isNull())
                shown = {qsizetype(std::find(order.begin(), order.end(), *record) - order.begin()), shown_image_};
        }
        apply_order(pages, order);
        if (_is_running.load())
            emit finished(pages, shown);
    } catch (const std::exception& error) {
        emit error_occurred(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        emit error_occurred(QStringLiteral("unknown error while reading the archive"));
    }
}

void ArchiveLoadWorker::stop()
{
    _is_running.store(false);
}

void ArchiveLoadWorker::decode_shown_page(int history_index, PagePictureDecoder decoder)
{
    shown_history_index_ = history_index;
    shown_decoder_ = std::move(decoder);
}

std::optional<qsizetype> ArchiveLoadWorker::shown_record(const PageList& pages,
                                                         const std::vector<qsizetype>& order) const
{
    if (!shown_decoder_ || pages.isEmpty())
        return std::nullopt;
    const qsizetype position = std::clamp<qsizetype>(shown_history_index_, 0, pages.size() - 1);
    for (qsizetype p = 0; p < position; ++p)
        if (pages.at(order[size_t(p)]).type == PageType::NestedPlaceholder)
            return std::nullopt;
    const qsizetype record = order[size_t(position)];
    const PageNode& page = pages.at(record);
    if (page.type == PageType::NestedPlaceholder || name_kind(page.display_name) != NameKind::Image)
        return std::nullopt;
    return record;
}

QImage ArchiveLoadWorker::decode_shown(const PageNode& page, const QByteArray& bytes) const
{
    if (bytes.isEmpty())
        return {};
    try {
        return shown_decoder_(page, bytes);
    } catch (...) {
        return {};  // the window decodes the page itself, as any page not handed over
    }
}

PageList ArchiveLoadWorker::parse_epub_via_zip(const QString&, const QSet<QString>&)
{
    return {};
}

bool ArchiveLoadWorker::may_pre_read(qint64 declared_size) const
{
    if (extracted_pages_count > pre_extract_page_limit || current_mem_used >= solid_mem_limit_bytes)
        return false;
    // A member that by its declared size alone cannot fit into what is left of the budget
    // is not read: one oversized member must not pass the budget by its whole size.
    return declared_size < 0 || declared_size <= solid_mem_limit_bytes - current_mem_used;
}

void ArchiveLoadWorker::add_members(ArchiveReader& reader, PageType page_type, bool is_rar,
                                    const QString& book_name, PageList& out, const ReaderFactory& open_another)
{
    const QStringList hierarchy{book_name};
    QList<PreRead> deferred;
    for (const ArchiveMember& member : reader.members()) {
        const QString& name = member.name;
        // Folder entries are never pages, in any format: a folder named "x.jpg" would
        // otherwise become a page that can never be read.
        if (member.is_dir)
            continue;
        const QString tested = is_rar ? QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')) : name;
        const QString base = member_base_name(tested);
        if (tested.toLower().contains(QLatin1String("__macosx")) || base.startsWith(QLatin1String("._")))
            continue;
        if (base.isEmpty())
            continue;
        const QString ext = name_extension(tested);
        if (ext.isEmpty())
            continue;
        PageNode node;
        node.internal_path = name;
        node.hierarchy = hierarchy;
        node.file_path = archive_path;
        if (is_archive_kind(extension_kind(ext))) {
            node.display_name = book_name + QStringLiteral(" / ") + base + QStringLiteral(" [Nested Archive]");
            node.type = PageType::NestedPlaceholder;
            node.sub_ext = ext;
            node.is_unextracted = true;
            node.container_type = page_type;
            node.member_size = member.size;
            out.append(node);
            continue;
        }
        if (!valid_extensions.contains(ext))
            continue;
        node.display_name = base;
        node.type = page_type;
        ++extracted_pages_count;
        if (may_pre_read(member.size)) {
            if (open_another && member.size >= 0) {
                // Its declared size is held against the budget now and settled once read.
                current_mem_used += member.size;
                deferred.append({out.size(), name, member.size});
            } else if (std::optional<QByteArray> bytes = reader.read(name, nullptr, PAGE_MEMBER_BOUND);
                       bytes && !bytes->isEmpty()) {
                current_mem_used += bytes->size();
                node.cached_bytes = std::move(*bytes);
            }
        }
        out.append(node);
    }
    if (!deferred.isEmpty())
        pre_read_in_parallel(deferred, open_another, out);
}

void ArchiveLoadWorker::pre_read_in_parallel(const QList<PreRead>& jobs, const ReaderFactory& open_another,
                                             PageList& out)
{
    // Inflating the first pages of a deflated book one after another is most of the time
    // before its page list arrives; each thread reads through its own reader. The page
    // shown first goes to this thread, which reads and decodes it while the others read
    // the rest, then joins them.
    QList<PreRead> ordered = jobs;
    const std::optional<qsizetype> shown = shown_record(out, display_order(out));
    const auto first = std::find_if(ordered.begin(), ordered.end(),
                                    [&](const PreRead& job) { return shown && job.index == *shown; });
    const bool decode_first = first != ordered.end();
    if (decode_first)
        std::rotate(ordered.begin(), first, first + 1);
    const PageNode shown_page = decode_first ? out.at(ordered.first().index) : PageNode();
    QImage shown_image;

    std::vector<std::optional<QByteArray>> results(size_t(ordered.size()));
    const qsizetype shared_from = decode_first ? 1 : 0;
    std::atomic<qsizetype> next{shared_from};
    auto work = [&](bool shown_first) {
        try {
            const std::unique_ptr<ArchiveReader> own = open_another();
            if (!own)
                return;
            if (shown_first && _is_running.load()) {
                results[0] = own->read(ordered[0].name, nullptr, PAGE_MEMBER_BOUND);
                if (results[0])
                    shown_image = decode_shown(shown_page, *results[0]);
            }
            for (qsizetype i = next++; i < ordered.size() && _is_running.load(); i = next++)
                results[size_t(i)] = own->read(ordered[i].name, nullptr, PAGE_MEMBER_BOUND);
        } catch (...) {
            // A member left unread here is read when its page is needed.
        }
    };
    // Up to four threads read, as the processors allow; while this thread decodes the page
    // shown first, that many others read the rest.
    const int readers = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    const qsizetype shared = ordered.size() - shared_from;
    const qsizetype helpers = std::min<qsizetype>(decode_first ? readers : readers - 1,
                                                  decode_first ? shared : shared - 1);
    std::vector<std::thread> threads;
    for (qsizetype t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work, false);
        } catch (const std::system_error&) {
            break;  // fewer threads, same result
        }
    }
    work(decode_first);
    for (std::thread& thread : threads)
        thread.join();

    for (qsizetype i = 0; i < ordered.size(); ++i) {
        current_mem_used -= ordered[i].declared_size;
        std::optional<QByteArray>& bytes = results[size_t(i)];
        if (bytes && !bytes->isEmpty()) {
            current_mem_used += bytes->size();
            out[ordered[i].index].cached_bytes = std::move(*bytes);
        }
    }
    if (decode_first) {
        shown_record_ = ordered.first().index;
        shown_image_ = std::move(shown_image);
    }
}

void ArchiveLoadWorker::add_command_line_entries(const QString& book_name, PageList& out)
{
    // A reader listing that stopped part-way leaves its entries in place; the command line
    // then lists the whole archive again, and a member already listed stays listed once.
    QSet<QString> listed;
    for (const PageNode& node : std::as_const(out))
        listed.insert(node.internal_path);
    for (const QString& path : list_files_with_7z_exe(archive_path, valid_extensions)) {
        if (listed.contains(path))
            continue;
        listed.insert(path);
        PageNode node;
        node.display_name = member_base_name(path);
        node.internal_path = path;
        node.hierarchy = QStringList{book_name};
        node.type = PageType::Cli7z;
        node.file_path = archive_path;
        out.append(node);
    }
}

void ArchiveLoadWorker::scan_archive_structure_recursive(const QString& entry_source, const QString& display_name,
                                                         PageList& file_entries_map, const QStringList&)
{
    if (!_is_running.load())
        return;
    const NameKind kind = name_kind(display_name);
    const ArchiveFormat format = detect_archive_format(read_head(entry_source, 100), display_name);

    bool done = false;
    switch (format) {
    case ArchiveFormat::Zip: {
        ZipReader reader;
        if (reader.open_file(entry_source)) {
            const ReaderFactory open_another = [entry_source]() -> std::unique_ptr<ArchiveReader> {
                auto another = std::make_unique<ZipReader>();
                if (!another->open_file(entry_source))
                    return nullptr;
                return another;
            };
            add_members(reader, PageType::RootZip, false, display_name, file_entries_map, open_another);
            done = !file_entries_map.isEmpty();
        } else if (reader.listing_over_bounds()) {
            throw_listing_over_bounds();
        }
        break;
    }
    case ArchiveFormat::SevenZip: {
        bool complete = false;
        if (HAS_7Z_READER) {
            SevenZipReader reader;
            if (reader.open_file(entry_source)) {
                add_members(reader, PageType::Root7z, false, display_name, file_entries_map);
                complete = true;
            } else if (reader.refused_as_hostile()) {
                // The command line would list the same declared millions.
                throw_listing_over_bounds();
            }
        }
        if (!complete || file_entries_map.isEmpty())
            add_command_line_entries(display_name, file_entries_map);
        done = !file_entries_map.isEmpty();
        break;
    }
    case ArchiveFormat::Rar: {
        RarReader reader;
        if (reader.open_file(entry_source)) {
            add_members(reader, PageType::RootRar, true, display_name, file_entries_map);
            done = !file_entries_map.isEmpty();
        } else if (reader.listing_over_bounds()) {
            throw_listing_over_bounds();
        }
        break;
    }
    case ArchiveFormat::None:
        break;
    }
    if (done)
        return;

    if (kind == NameKind::Epub)
        file_entries_map.append(parse_epub_via_zip(entry_source, valid_extensions));

    if (file_entries_map.isEmpty() && (kind == NameKind::Zip || kind == NameKind::SevenZip))
        add_command_line_entries(display_name, file_entries_map);
}
