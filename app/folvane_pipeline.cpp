// Folvane: page bytes, page images, text pages, the picture caches and the GUI side of preloading.
#include <QBuffer>
#include <QImageReader>
#include <cstdio>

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

namespace {

bool is_avif_name(const QString& display_name)
{
    return name_extension(display_name) == QLatin1String(".avif");
}

// Whether the image plug-ins the preload thread decodes with can read AVIF.
bool qt_reads_avif()
{
    static const bool reads = QImageReader::supportedImageFormats().contains("avif");
    return reads;
}

}  // namespace

QByteArray Folvane::extract_bytes_from_node(const PageNode& node)
{
    return page_bytes->extract_bytes_from_node(node);
}

QByteArray Folvane::extract_single_page_bytes(int index, quint64* book_gen, quint64* list_gen)
{
    try {
        return extract_single_page_bytes_unguarded(index, book_gen, list_gen);
    } catch (...) {
        return {};
    }
}

QByteArray Folvane::extract_single_page_bytes_unguarded(int index, quint64* book_gen, quint64* list_gen)
{
    const bool on_gui = QThread::currentThread() == thread();
    std::optional<PageNode> node = page_snapshot(index, book_gen, list_gen);
    if (!node)
        return {};

    if (is_unexpanded_text_file(*node)) {
        if (!on_gui || !expand_text_file_at(index))
            return {};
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

QPixmap Folvane::process_bytes_to_pixmap_unguarded(const QByteArray& img_bytes, int index_ref)
{
    QPixmap pixmap;
    if (img_bytes.isEmpty())
        return pixmap;
    const QString name = (index_ref >= 0 && index_ref < loaded_images_map.size())
                             ? loaded_images_map.at(index_ref).display_name
                             : QString();
    if (is_avif_name(name) && HAS_AVIF_DECODER) {
        // No fall-back to Qt's decoder: an unreadable AVIF page stays empty.
        const QImage image = decode_avif(img_bytes);
        if (!image.isNull())
            pixmap = QPixmap::fromImage(image);
    } else {
        QImage image = decode_page_image(img_bytes);
        if (!image.isNull())
            pixmap = QPixmap::fromImage(std::move(image));
    }

    if (pixmap.isNull())
        return pixmap;
    const QString limit_text = read_text(*settings, SettingsKey::MaxImageDimension);
    if (limit_text == MAX_IMAGE_DIMENSION_UNLIMITED)
        return pixmap;
    bool ok = false;
    const int limit = limit_text.trimmed().toInt(&ok);
    if (!ok || limit <= 0) {
        std::printf("Resize limitation error: invalid literal for int() with base 10: '%s'\n",
                    limit_text.toUtf8().constData());
        std::fflush(stdout);
        return pixmap;
    }
    if (pixmap.width() > limit || pixmap.height() > limit) {
        const QPixmap scaled = pixmap.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull()) {
            std::printf("Resize limitation error: scaling failed\n");
            std::fflush(stdout);
            return pixmap;
        }
        pixmap = scaled;
    }
    return pixmap;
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

int Folvane::cache_key_for(int index) const
{
    return pixmap_cache_key(index, spread_mode, page_shift);
}

void Folvane::_push_to_pixmap_cache(int key, const PixmapCacheEntry& value)
{
    push_bounded(pixmap_cache, key, value, memory_cache_limit, PICTURE_CACHE_BYTE_LIMIT);
}

void Folvane::drop_cached_pictures_from(int index)
{
    // The entry just before the edit can hold a pair that includes the edited page.
    pixmap_cache.remove_if([index](int key) { return key >= index - 1; });
    for (auto it = _preload_raw_pixmap_pool.begin(); it != _preload_raw_pixmap_pool.end();) {
        if (it.key() >= index)
            it = _preload_raw_pixmap_pool.erase(it);
        else
            ++it;
    }
    for (auto it = _preload_failed_pages.begin(); it != _preload_failed_pages.end();) {
        if (*it >= index)
            it = _preload_failed_pages.erase(it);
        else
            ++it;
    }
    if (_list_edits_book_generation != book_generation()) {
        _list_edits.clear();
        _list_edits_book_generation = book_generation();
    }
    _list_edits.append({list_generation(), index});
}

bool Folvane::preload_result_is_stale(int index, quint64 book_gen, quint64 list_gen) const
{
    if (book_gen != book_generation())
        return true;
    if (list_gen == list_generation() || _list_edits_book_generation != book_gen)
        return false;
    for (const auto& [edit_generation, edit_index] : _list_edits)
        if (edit_generation > list_gen && index >= edit_index)
            return true;
    return false;
}

bool Folvane::page_never_preloaded(int index)
{
    if (index < 0 || index >= loaded_images_map.size())
        return false;
    const PageNode& node = loaded_images_map.at(index);
    if (is_gui_only_page(node))
        return true;
    if (is_avif_name(node.display_name) && !qt_reads_avif())
        return true;
    if (_preload_failed_book_generation != book_generation()) {
        _preload_failed_pages.clear();
        _preload_failed_book_generation = book_generation();
    }
    return _preload_failed_pages.contains(index);
}

void Folvane::_trigger_preload_next_pages(int current)
{
    if (loaded_images_map.isEmpty() || current < 0)
        return;
    if (current_repeat_direction != 0 || page_slider->isSliderDown())
        return;
    preload_worker->clear_queue();
    const int ahead = read_int(*settings, SettingsKey::PreloadPageCount);

    if (!_preload_raw_pixmap_pool.isEmpty()) {
        const IndexRange keep = preload_pool_keep_range(current, ahead);
        for (auto it = _preload_raw_pixmap_pool.begin(); it != _preload_raw_pixmap_pool.end();) {
            if (!keep.contains(it.key()))
                it = _preload_raw_pixmap_pool.erase(it);
            else
                ++it;
        }
    }

    const int step = spread_mode ? 2 : 1;
    const QList<int> targets = preload_targets(current, ahead, step, int(loaded_images_map.size()),
                                               [this](int i) { return get_visible_pages(i); });
    for (int index : targets) {
        // Only an entry the view can use counts as cached: one composed for another layout
        // would leave the view waiting for a page nobody asks for.
        const std::optional<PixmapCacheEntry> entry = pixmap_cache.value(cache_key_for(index));
        if (entry && entry->spread == spread_mode && entry->shift == page_shift)
            continue;
        if (_preload_raw_pixmap_pool.contains(index) || preload_worker->is_queued(index)
            || preload_worker->is_in_hand(index))
            continue;
        preload_worker->request_preload(index, loaded_images_map.at(index));
    }
}

void Folvane::_on_preload_bytes_ready(int target_idx, const QImage& qimg, quint64 book_gen,
                                      quint64 list_gen)
{
    if (preload_worker)
        preload_worker->mark_received(target_idx);
    if (loaded_images_map.isEmpty() || target_idx < 0 || target_idx >= loaded_images_map.size())
        return;
    if (preload_result_is_stale(target_idx, book_gen, list_gen))
        return;
    const QPixmap pixmap = QPixmap::fromImage(qimg);
    if (pixmap.isNull())
        return;
    _preload_raw_pixmap_pool.insert(target_idx, pixmap);
    trim_picture_pool(_preload_raw_pixmap_pool, current_index, target_idx, PICTURE_CACHE_BYTE_LIMIT);

    const int key = cache_key_for(target_idx);
    if (!spread_mode) {
        if (!pixmap_cache.contains(key))
            _push_to_pixmap_cache(key, PixmapCacheEntry{pixmap, QPixmap(), false, false});
    } else if (!pixmap_cache.contains(key)) {
        const VisiblePages pair = get_visible_pages(target_idx);
        QPixmap left;
        QPixmap right;
        if (pair.left) {
            if (!_preload_raw_pixmap_pool.contains(*pair.left))
                return;
            left = _preload_raw_pixmap_pool.value(*pair.left);
        }
        if (pair.right) {
            if (!_preload_raw_pixmap_pool.contains(*pair.right))
                return;
            right = _preload_raw_pixmap_pool.value(*pair.right);
        }
        _push_to_pixmap_cache(key, PixmapCacheEntry{left, right, spread_mode, page_shift});
    }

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
    if (_preload_failed_book_generation != book_generation()) {
        _preload_failed_pages.clear();
        _preload_failed_book_generation = book_generation();
    }
    _preload_failed_pages.insert(target_idx);
    // The view may be waiting for this page: let it compose the pair without it.
    if (cache_key_for(target_idx) == cache_key_for(current_index))
        QTimer::singleShot(0, this, [this] { update_view(); });
}
