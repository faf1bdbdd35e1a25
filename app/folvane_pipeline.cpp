// Folvane: page bytes, page images, text pages, the picture caches and the GUI side of preloading.
#include <QBuffer>
#include <QImageReader>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "catalogue/page_extensions.h"
#include "display/click_warp_slider.h"
#include "display/page_layout.h"
#include "pipeline/avif_decode.h"
#include "pipeline/jpeg_decode.h"
#include "pipeline/page_bytes.h"
#include "pipeline/preload_plan.h"
#include "pipeline/preload_worker.h"
#include "pipeline/text_page_render.h"
#include "platform/log_line.h"

namespace {

// Turns page records into bytes, bytes into pictures and pictures into cache entries. Asking for a
// page's bytes may first expand a text file or nested archive in the page list, after which cached
// pictures from that index on are dropped. Going the other way, the preload trigger queues coming
// pages with the worker, and its results come back to two handlers that reject stale ones by book
// and list generation, fill the page cache and redraw if the current view was concerned.
bool is_avif_name(const QString& display_name)
{
    return name_extension(display_name) == QLatin1String(".avif");
}

// Whether the image plug-ins the preload thread decodes with can read AVIF.
bool qt_reads_avif()
{
    // Asked of Qt once, on the first call; later calls reuse the answer.
    static const bool reads = QImageReader::supportedImageFormats().contains("avif");
    return reads;
}

// A page's picture: AVIF pages through the AVIF decoder (without a fall-back to Qt's: an
// unreadable AVIF page stays empty), any other through the page decoder; then fitted into
// the square of the max_image_dimension setting's side when it names one. Any thread.
QImage make_page_picture(const QByteArray& img_bytes, const QString& display_name, const QString& limit_text)
{
    if (img_bytes.isEmpty())
        return {};
    // The && binds before the ?:, so in a build without the AVIF decoder an AVIF page goes to the
    // page decoder like any other.
    QImage image = is_avif_name(display_name) && HAS_AVIF_DECODER ? decode_avif(img_bytes)
                                                                   : decode_page_image(img_bytes);
    if (image.isNull() || limit_text == MAX_IMAGE_DIMENSION_UNLIMITED)
        return image;
    bool ok = false;
    // Text such as "abc" fails to parse, while "0" and "-5" parse but are no usable side; both
    // cases are logged and the picture keeps its full size.
    const int limit = limit_text.trimmed().toInt(&ok);
    if (!ok || limit <= 0) {
        print_line(QStringLiteral("Resize limitation error: invalid literal for int() with base 10: '") + limit_text +
                   QLatin1Char('\''));
        return image;
    }
    // Only ever shrinks: with a limit of 2000, a 4000x3000 picture becomes 2000x1500 and an
    // 800x600 one is left alone.
    if (image.width() > limit || image.height() > limit) {
        QImage scaled = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull()) {
            print_line(QStringLiteral("Resize limitation error: scaling failed"));
            return image;
        }
        return scaled;
    }
    return image;
}

}  // namespace

QByteArray Folvane::extract_bytes_from_node(const PageNode& node)
{
    return page_bytes->extract_bytes_from_node(node);
}

// Any exception from the read ends here as an empty array, the same answer as for a page that has
// no bytes.
QByteArray Folvane::extract_single_page_bytes(int index, quint64* book_gen, quint64* list_gen)
{
    try {
        return extract_single_page_bytes_unguarded(index, book_gen, list_gen);
    } catch (...) {
        return {};
    }
}

// Works on a copy of the record, and takes a new copy after each expansion because the list has
// changed under it. The checks run in order, so whatever page now stands at the index goes on
// through the later ones.
QByteArray Folvane::extract_single_page_bytes_unguarded(int index, quint64* book_gen, quint64* list_gen)
{
    // Expanding entries and drawing text happen only on the window's own thread; on any other,
    // such pages give empty bytes and the list stays untouched.
    const bool on_gui = QThread::currentThread() == thread();
    std::optional<PageNode> node = page_snapshot(index, book_gen, list_gen);
    if (!node)
        return {};

    if (is_unexpanded_text_file(*node)) {
        if (!on_gui || !expand_text_file_at(index))
            return {};
        // The edit is recorded before the second snapshot, so the record and the generations
        // handed out belong to the changed list.
        drop_cached_pictures_from(index);
        node = page_snapshot(index, book_gen, list_gen);
        if (!node)
            return {};
    }

    if (is_unopened_placeholder(*node)) {
        if (!on_gui)
            return {};
        const bool expanded = is_7z_sub_ext(node->sub_ext) ? expand_nested_archive_at_7z(index)
                                                           : expand_nested_archive_at(index);
        if (!expanded)
            return {};
        drop_cached_pictures_from(index);
        node = page_snapshot(index, book_gen, list_gen);
        if (!node)
            return {};
    }

    // A text page is drawn and encoded as PNG, so callers can decode it like any other page's
    // bytes.
    if (node->type == PageType::TextPage) {
        if (!on_gui)
            return {};
        const QImage image = render_text_to_image(node->page_text, node->is_markdown);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }

    if (is_video_name(node->display_name))
        return {};
    return extract_bytes_from_node(*node);
}

QPixmap Folvane::process_bytes_to_pixmap(const QByteArray& img_bytes, int index_ref)
{
    // A picture that cannot be made (memory short included) is an empty page.
    try {
        return process_bytes_to_pixmap_unguarded(img_bytes, index_ref);
    } catch (...) {
        return QPixmap();
    }
}

// The index serves only to find the name that picks the decoder; one outside the list leaves the
// name empty. QPixmap ties this to the GUI thread, unlike make_page_picture.
QPixmap Folvane::process_bytes_to_pixmap_unguarded(const QByteArray& img_bytes, int index_ref)
{
    const QString name = (index_ref >= 0 && index_ref < loaded_images_map.size())
                             ? loaded_images_map.at(index_ref).display_name
                             : QString();
    return QPixmap::fromImage(
        make_page_picture(img_bytes, name, read_max_image_dimension(*settings)));
}

PagePictureDecoder Folvane::shown_page_decoder() const
{
    // The scan's decode counts against the picture budget while it runs, as the preloader's
    // do; a picture that does not fit is left to the window, which makes room first.
    return [limit_text = read_max_image_dimension(*settings),
            budget = page_cache.budget()](const PageNode& page, const QByteArray& bytes) {
        // The size is taken from the bytes before decoding, so a picture over budget is refused
        // with a null image before its memory is used. Limit and budget were captured beforehand,
        // so the decoder reads no settings when it runs.
        const qint64 need = declared_picture_bytes(bytes);
        if (!budget->try_reserve(need))
            return QImage();
        QImage picture = make_page_picture(bytes, page.display_name, limit_text);
        budget->release(need);
        return picture;
    };
}

QImage Folvane::render_text_to_image(const QString& text, bool is_markdown)
{
    const int theme_index = combo_theme ? combo_theme->currentIndex() : 0;
    const int font_points = read_int(*settings, SettingsKey::FontSizeSys) + 3;
    return draw_text_page(text, is_markdown, theme_index, font_points);
}

void Folvane::clear_archive_handle_pool()
{
    page_bytes->clear_archive_handle_pool();
}

void Folvane::refresh_cache_limit_config()
{
    memory_cache_limit = 15;
}

// Spread mode and page shift go into the key, so compute it anew after either changes instead of
// keeping it.
int Folvane::cache_key_for(int index) const
{
    return pixmap_cache_key(index, spread_mode, page_shift);
}

void Folvane::_push_to_pixmap_cache(int key, const PixmapCacheEntry& value)
{
    page_cache.push(key, value);
}

// Both steps are needed: the first removes pictures already cached, the second lets
// preload_result_is_stale judge results still on their way.
void Folvane::drop_cached_pictures_from(int index)
{
    page_cache.drop_from(index);
    book.record_edit(index);
}

bool Folvane::preload_result_is_stale(int index, quint64 book_gen, quint64 list_gen) const
{
    return book.result_is_stale(index, book_gen, list_gen);
}

// Tells whether waiting for the preloader is pointless: the page needs the GUI thread, Qt cannot
// read its format, or it already failed in this book. An index outside the list gives false.
bool Folvane::page_never_preloaded(int index)
{
    if (index < 0 || index >= loaded_images_map.size())
        return false;
    const PageNode& node = loaded_images_map.at(index);
    if (is_gui_only_page(node))
        return true;
    if (is_avif_name(node.display_name) && !qt_reads_avif())
        return true;
    return page_cache.has_failed(index, book_generation());
}

void Folvane::_trigger_preload_next_pages(int current)
{
    if (loaded_images_map.isEmpty() || current < 0)
        return;
    // The current page is still moving while a repeat direction is set or the slider is held, so
    // nothing is queued yet.
    if (current_repeat_direction != 0 || page_slider->isSliderDown())
        return;
    // Requests for the earlier position are dropped first; a page the worker already has in hand
    // is caught by the check in the loop.
    preload_worker->clear_queue();
    const int ahead = read_int(*settings, SettingsKey::PreloadPageCount);

    page_cache.keep_pool_within(preload_pool_keep_range(current, ahead));

    const int step = spread_mode ? 2 : 1;
    const QList<int> targets = preload_targets(current, ahead, step, int(loaded_images_map.size()),
                                               [this](int i) { return get_visible_pages(i); });
    for (int index : targets) {
        // Only an entry the view can use counts as cached.
        if (page_cache.usable_entry(cache_key_for(index), spread_mode, page_shift))
            continue;
        if (page_cache.pool.contains(index) || preload_worker->is_queued(index)
            || preload_worker->is_in_hand(index))
            continue;
        preload_worker->request_preload(index, loaded_images_map.at(index));
    }
}

void Folvane::_on_preload_bytes_ready(int target_idx, const QImage& qimg, quint64 book_gen,
                                      quint64 list_gen)
{
    // Marked before any check, so that a result rejected below still counts as received.
    if (preload_worker)
        preload_worker->mark_received(target_idx);
    if (loaded_images_map.isEmpty() || target_idx < 0 || target_idx >= loaded_images_map.size())
        return;
    if (preload_result_is_stale(target_idx, book_gen, list_gen))
        return;
    const QPixmap pixmap = QPixmap::fromImage(qimg);
    if (pixmap.isNull())
        return;
    page_cache.pool_page(target_idx, pixmap, current_index);

    const int key = cache_key_for(target_idx);
    if (!spread_mode) {
        if (!page_cache.shown.contains(key))
            page_cache.push(key, PixmapCacheEntry{pixmap, QPixmap(), false, false});
    } else if (!page_cache.shown.contains(key)) {
        // A spread is stored once both its pages are pooled.
        const std::optional<PixmapCacheEntry> pair =
            page_cache.entry_from_pool(get_visible_pages(target_idx), spread_mode, page_shift);
        // The partner is not pooled yet. If pages 4 and 5 form a pair, the arrival of 4 stops here
        // and the arrival of 5 stores both.
        if (!pair)
            return;
        page_cache.push(key, *pair);
    }

    // Redraws from the event loop, after this handler has returned, and only if the result belongs
    // to the view on screen.
    if (key == cache_key_for(current_index))
        QTimer::singleShot(0, this, [this] { update_view(); });
}

void Folvane::_on_preload_page_failed(int target_idx, quint64 book_gen, quint64 list_gen)
{
    if (preload_worker)
        preload_worker->mark_received(target_idx);
    if (target_idx < 0 || target_idx >= loaded_images_map.size())
        return;
    if (preload_result_is_stale(target_idx, book_gen, list_gen))
        return;
    // Kept with the book generation, so page_never_preloaded reports the page for this book.
    page_cache.mark_failed(target_idx, book_generation());
    // The view may be waiting for this page: let it compose the pair without it.
    if (cache_key_for(target_idx) == cache_key_for(current_index))
        QTimer::singleShot(0, this, [this] { update_view(); });
}
