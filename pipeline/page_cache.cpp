// The page cache: the layout-fit rule, bounded stores, pool trimming, edits and failures.
#include "pipeline/page_cache.h"

std::optional<PixmapCacheEntry> PageCache::usable_entry(int key, bool spread, bool shift) const
{
    std::optional<PixmapCacheEntry> entry = shown.value(key);
    if (entry && entry->spread == spread && entry->shift == shift)
        return entry;
    return std::nullopt;
}

void PageCache::push(int key, const PixmapCacheEntry& entry)
{
    push_bounded(shown, key, entry, shown_limit, PICTURE_CACHE_BYTE_LIMIT);
}

void PageCache::store(int key, const PixmapCacheEntry& entry)
{
    if (shown.contains(key))
        shown.insert(key, entry);
    else
        push(key, entry);
}

std::optional<PixmapCacheEntry> PageCache::entry_from_pool(const VisiblePages& pair, bool spread, bool shift) const
{
    PixmapCacheEntry entry{QPixmap(), QPixmap(), spread, shift};
    if (pair.left) {
        const auto it = pool.constFind(*pair.left);
        if (it == pool.constEnd())
            return std::nullopt;
        entry.left = it.value();
    }
    if (pair.right) {
        const auto it = pool.constFind(*pair.right);
        if (it == pool.constEnd())
            return std::nullopt;
        entry.right = it.value();
    }
    return entry;
}

void PageCache::pool_page(int index, const QPixmap& picture, int current)
{
    pool.insert(index, picture);
    trim_picture_pool(pool, current, index, PICTURE_CACHE_BYTE_LIMIT);
}

void PageCache::keep_pool_within(const IndexRange& keep)
{
    for (auto it = pool.begin(); it != pool.end();) {
        if (!keep.contains(it.key()))
            it = pool.erase(it);
        else
            ++it;
    }
}

void PageCache::drop_from(int index)
{
    shown.remove_if([index](int key) { return key >= index - 1; });
    for (auto it = pool.begin(); it != pool.end();) {
        if (it.key() >= index)
            it = pool.erase(it);
        else
            ++it;
    }
    for (auto it = failed_.begin(); it != failed_.end();) {
        if (*it >= index)
            it = failed_.erase(it);
        else
            ++it;
    }
}

void PageCache::clear_pictures()
{
    shown.clear();
    pool.clear();
}

void PageCache::mark_failed(int index, quint64 book_generation)
{
    if (failed_book_generation_ != book_generation) {
        failed_.clear();
        failed_book_generation_ = book_generation;
    }
    failed_.insert(index);
}

bool PageCache::has_failed(int index, quint64 book_generation) const
{
    return failed_book_generation_ == book_generation && failed_.contains(index);
}
