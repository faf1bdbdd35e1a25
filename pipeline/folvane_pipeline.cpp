// Folvane: page bytes, page images, text pages and the picture caches.
#include <QBuffer>
#include <QImageReader>

#include "app/folvane.h"
#include "pipeline/page_bytes.h"
#include "pipeline/preload_worker.h"

// Passes page records to the archive reader, turns the returned bytes into pixmaps and trims the
// picture caches. An index is first resolved to a record through page_snapshot. A failed read
// arrives as empty bytes, which become a null pixmap.
QByteArray Folvane::extract_bytes_from_node(const PageNode& node)
{
    return page_bytes->extract_bytes_from_node(node);
}

QByteArray Folvane::extract_single_page_bytes(int index)
{
    const auto node = page_snapshot(index);
    if (!node)
        return {};
    return extract_bytes_from_node(*node);
}

QPixmap Folvane::process_bytes_to_pixmap(const QByteArray& img_bytes, int)
{
    QPixmap pixmap;
    if (!img_bytes.isEmpty())
        pixmap.loadFromData(img_bytes);
    return pixmap;
}

QImage Folvane::render_text_to_image(const QString&, bool)
{
    QImage image(800, 1100, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// An archive member read that straddles this call returns empty bytes, because the reader's clear
// generation has moved on.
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
    pixmap_cache.insert(key, value);
    // Trimming follows the insert, so the cache briefly exceeds its limit: at 15, a sixteenth
    // entry pops one.
    while (pixmap_cache.size() > memory_cache_limit)
        pixmap_cache.pop_first();
}

void Folvane::drop_cached_pictures_from(int index)
{
    pixmap_cache.remove_if([index](int key) { return key >= index; });
    // No increment in the loop header: erase already returns the next iterator, and a second step
    // would skip an entry.
    for (auto it = _preload_raw_pixmap_pool.begin(); it != _preload_raw_pixmap_pool.end();) {
        if (it.key() >= index)
            it = _preload_raw_pixmap_pool.erase(it);
        else
            ++it;
    }
}

void Folvane::_trigger_preload_next_pages(int) {}

void Folvane::_on_preload_bytes_ready(int, const QImage&, quint64, quint64) {}
