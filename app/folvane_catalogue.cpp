// Folvane: opening a book, scan results, nested-archive and text-file expansion.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "app/constants.h"
#include "app/folvane.h"
#include "catalogue/page_extensions.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "catalogue/archive_load_worker.h"
#include "catalogue/archive_tools.h"
#include "catalogue/nested_archive.h"
#include "catalogue/natural_sort.h"
#include "catalogue/text_pages.h"
#include "pipeline/page_bytes.h"
#include "pipeline/preload_worker.h"
#include "platform/fs_names.h"
#include "platform/log_line.h"
#include "platform/ui_language.h"

namespace {

// The page files of one folder: its top-level entries (of any kind) whose name carries a
// page extension and does not begin with "._", naturally sorted by name. False when the
// folder cannot be listed. Names are the file system's bytes (fs_names.h), so a name that
// is not UTF-8 is listed and opens.
bool list_folder_pages(const QString& folder, const QSet<QString>& extensions, QStringList* names)
{
    std::optional<QStringList> entries = fs_folder_names(folder);
    if (!entries)
        return false;
    // Name order first, so entries with equal natural keys come out the same every time.
    std::sort(entries->begin(), entries->end());
    names->clear();
    for (const QString& name : std::as_const(*entries)) {
        if (name.startsWith(QLatin1String("._")) || !extensions.contains(name_extension(name)))
            continue;
        names->append(name);
    }
    natural_stable_sort(*names);
    return true;
}

bool folder_has_page_file(const QString& folder, const QSet<QString>& extensions)
{
    const std::optional<QStringList> entries = fs_folder_names(folder);
    if (!entries)
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : *entries) {
        if (!name.startsWith(QLatin1String("._")) && extensions.contains(name_extension(name)) &&
            fs_is_file(prefix + name))
            return true;
    }
    return false;
}

PageList local_file_records(const QString& folder, const QStringList& names)
{
    PageList pages;
    pages.reserve(names.size());
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : names) {
        PageNode node;
        node.display_name = fs_display_name(name);
        node.type = PageType::LocalFile;
        node.file_path = prefix + name;
        pages.append(node);
    }
    return pages;
}

}  // namespace

QSet<QString> Folvane::page_extensions()
{
    return ::page_extensions();
}

void Folvane::load_target(const QString& path, bool is_direct_image)
{
    // Only the string parts of QFileInfo are used: its file-system calls would read a name
    // that is not UTF-8 as another one.
    const QFileInfo info(path);
    struct stat st;
    if (!fs_stat(path, &st))
        return;
    const bool is_dir = S_ISDIR(st.st_mode);
    if (name_kind(path) == NameKind::Rar && !ensure_unrar_installed())
        return;
    const QSet<QString> valid_extensions = page_extensions();
    if (is_dir && !is_direct_image && !folder_has_page_file(path, valid_extensions))
        return;

    // Close the previous book: only the temporary files its own records name go.
    remove_page_temp_files();
    const int history_index = load_book_page_history(path);
    current_index = std::max(0, history_index);
    set_page_list(PageList());
    pixmap_cache.clear();
    clear_archive_handle_pool();
    if (preload_worker)
        preload_worker->clear_queue();
    _preload_raw_pixmap_pool.clear();
    archive_scan.stop();
    current_target_path = path;
    current_target_is_direct = is_direct_image;
    const quint64 generation = ++open_generation;

    // A book with no pages shows nothing, not the last picture of the book just closed.
    auto show_no_book = [this] {
        current_index = -1;
        update_slider_range();
        update_view(true);
    };

    if (is_direct_image || is_dir) {
        is_archive_loading = false;
        const QString folder = is_direct_image ? info.path() : path;
        QStringList names;
        if (!list_folder_pages(folder, valid_extensions, &names) || names.isEmpty()) {
            show_no_book();
            return;
        }
        set_page_list(local_file_records(folder, names));
        if (is_direct_image)
            current_index = std::max(0, int(names.indexOf(info.fileName())));
        else
            current_index = std::clamp(history_index, 0, int(names.size()) - 1);
        update_slider_range();
        update_view(true);
        return;
    }
    if (!S_ISREG(st.st_mode))
        return;

    if (info.fileName().startsWith(QLatin1String("._"))) {
        show_no_book();
        return;
    }
    is_archive_loading = true;
    auto worker = std::make_unique<ArchiveLoadWorker>(path, valid_extensions,
                                                      read_int(*settings, SettingsKey::SolidMemLimit));
    worker->decode_shown_page(history_index, shown_page_decoder());
    connect(worker.get(), &ArchiveLoadWorker::finished, this,
            [this, generation](const PageList& pages, const ShownPagePicture& shown) {
                on_archive_map_finished(pages, generation, shown);
            });
    connect(worker.get(), &ArchiveLoadWorker::error_occurred, this,
            [this, generation](const QString& message) { on_archive_load_error(message, generation); });
    archive_scan.start(std::move(worker));
}

void Folvane::on_archive_map_finished(const PageList& pages, quint64 generation, const ShownPagePicture& shown)
{
    if (generation != open_generation)
        return;

    if (pages.isEmpty())
        current_index = -1;
    set_page_list(pages);
    is_archive_loading = false;
    update_slider_range();
    const int history_index = load_book_page_history(current_target_path);
    if (!loaded_images_map.isEmpty()) {
        // Placeholders at or before the saved page are opened first, so the saved index
        // names the same page it named when it was saved.
        int idx = 0;
        while (idx <= history_index && idx < loaded_images_map.size()) {
            const PageNode& node = loaded_images_map.at(idx);
            if (node.type == PageType::NestedPlaceholder && node.is_unextracted && expand_nested_archive_at(idx))
                continue;
            ++idx;
        }
        current_index = std::clamp(history_index, 0, int(loaded_images_map.size()) - 1);
        // The scan decoded the page shown first: pooled, it is shown below without being
        // decoded on this thread. Only while the list is the one the scan numbered it in.
        if (!shown.image.isNull() && shown.index == current_index && loaded_images_map.size() == pages.size())
            page_cache.pool_page(current_index, QPixmap::fromImage(shown.image), current_index);
    }
    update_view(true);
    QTimer::singleShot(50, this, &Folvane::force_restore_focus);
}

void Folvane::on_archive_load_error(const QString& message, quint64 generation)
{
    if (generation != open_generation)
        return;
    is_archive_loading = false;
    current_index = -1;
    update_slider_range();
    update_view(true);
    const bool ja = is_japanese_ui(current_lang);
    const QString title = ja ? QStringLiteral("⚠️ 書庫の読み込みに失敗しました") : QStringLiteral("⚠️ Failed to Load Archive");
    const QString line = ja ? QStringLiteral("この書庫ファイルを開けませんでした:")
                            : QStringLiteral("Could not open this archive file:");
    QMessageBox::warning(this, title, line + QLatin1Char('\n') + message);
}

namespace {

// Both expanders: the placeholder at `index` is replaced by the pages of its nested archive.
bool expand_nested_placeholder(Folvane& window, int index, NestedExpander which)
{
    const PageList& list = window.loaded_images_map;
    if (index < 0 || index >= list.size())
        return false;
    const PageNode placeholder = list.at(index);
    if (placeholder.type != PageType::NestedPlaceholder || !placeholder.is_unextracted)
        return false;
    const bool seven_zip_only = which == NestedExpander::SevenZipWithVideo;
    if (seven_zip_only && !is_7z_sub_ext(placeholder.sub_ext))
        return false;
    const QString tag = seven_zip_only ? QStringLiteral("[ON_DEMAND_7Z_EXPAND_ERROR] ")
                                       : QStringLiteral("[ON_DEMAND_EXPAND_ERROR] ");
    // Without the 7z reader a nested 7z lists nothing; the book is not read for it.
    if (is_7z_sub_ext(placeholder.sub_ext) && !HAS_7Z_READER)
        return false;
    if (placeholder.member_size > NESTED_ARCHIVE_MAX_BYTES) {
        print_line(tag + nested_too_large_message(placeholder.member_size));
        return false;
    }
    const PageNode outer = nested_outer_member_record(placeholder, which);
    QByteArray content = window.extract_bytes_from_node(outer);
    if (content.isEmpty())
        return false;
    if (content.size() > NESTED_ARCHIVE_MAX_BYTES) {
        print_line(tag + nested_too_large_message(content.size()));
        return false;
    }
    NestedListing listing = list_nested_archive(std::make_shared<const QByteArray>(std::move(content)),
                                                placeholder, which, window.page_bytes->nested_rar_folder());
    if (!listing.error.isEmpty()) {
        print_line(tag + listing.error);
        return false;
    }
    if (listing.pages.isEmpty())
        return false;
    window.replace_page_at(index, listing.pages);
    window.update_slider_range();
    return true;
}

}  // namespace

bool Folvane::expand_nested_archive_at(int index)
{
    return expand_nested_placeholder(*this, index, NestedExpander::Generic);
}

bool Folvane::expand_nested_archive_at_7z(int index)
{
    return expand_nested_placeholder(*this, index, NestedExpander::SevenZipWithVideo);
}

bool Folvane::expand_text_file_at(int index)
{
    if (index < 0 || index >= loaded_images_map.size())
        return false;
    const PageNode node = loaded_images_map.at(index);
    if (node.type == PageType::TextPage)
        return false;
    // A member of an archive is cut and named by its member name; its pages keep the
    // archive as their file.
    const bool member = is_text_member(node);
    const QString text_name = member ? text_member_name(node) : node.file_path;
    if (text_file_kind(text_name) == TextFileKind::NotText)
        return false;
    // The expansion runs on the GUI thread: a loose file is read only up to the text bound
    // and a member's bytes are cut there, so a huge text costs a bounded pause.
    QByteArray bytes;
    if (node.type != PageType::LocalFile)
        bytes = extract_bytes_from_node(node);
    QString text;
    if (!bytes.isEmpty()) {
        bytes.truncate(qsizetype(std::min<qint64>(bytes.size(), TEXT_FILE_MAX_BYTES)));
        text = decode_utf8_dropping_invalid(bytes);
    } else {
        // Reading the file itself is for a loose file only: a member's file is its archive.
        if (member || !fs_exists(node.file_path))
            return false;
        QFile file;
        if (!fs_open_read(file, node.file_path)) {
            print_line(QStringLiteral("[TEXT_EXPAND_ERROR] ") + QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        text = decode_utf8_dropping_invalid(file.read(std::min<qint64>(file.size(), TEXT_FILE_MAX_BYTES)));
    }
    if (is_blank_text(text))
        return false;
    PageList pages = make_text_page_nodes(text_name, text);
    if (pages.isEmpty())
        return false;
    if (member)
        for (PageNode& page : pages)
            page.file_path = node.file_path;
    replace_page_at(index, pages);
    update_slider_range();
    return true;
}

bool Folvane::ensure_unrar_installed()
{
    return ::ensure_unrar_installed(this, current_lang);
}
