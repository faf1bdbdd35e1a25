// The page cache: the layout-fit rule, bounded stores, pool trimming, edits and failures.
#include "pipeline/page_cache.h"

#include <QList>
#include <limits>

// Keeps decoded pictures in two maps, composed views and single pages, under one byte budget.
// Methods that add a picture insert it first and then call make_room, which evicts until the total
// fits. Methods that only remove end by reporting the new total, so the budget's cached figure
// follows the maps. Failed pages are kept apart from the pictures and count only for the book
// generation they were recorded under.
PageCache::PageCache(std::shared_ptr<PictureBudget> budget) : budget_(std::move(budget)) {}

qint64 PageCache::held_bytes(const QList<QPixmap>& also) const
{
    // Copies of a QPixmap share a cacheKey, so a page held by both a view entry and the pool
    // counts once.
    QSet<qint64> seen;
    qint64 total = 0;
    const auto count = [&](const QPixmap& picture) {
        if (!picture.isNull() && !seen.contains(picture.cacheKey())) {
            seen.insert(picture.cacheKey());
            total += picture_bytes(picture);
        }
    };
    for (const int key : shown.keys()) {
        const std::optional<PixmapCacheEntry> entry = shown.value(key);
        count(entry->left);
        count(entry->right);
    }
    for (const QPixmap& picture : pool)
        count(picture);
    for (const QPixmap& picture : also)
        count(picture);
    return total;
}

bool PageCache::make_room(qint64 incoming, int current, std::optional<int> keep_key, std::optional<int> keep_index,
                          const QList<QPixmap>& also)
{
    bool fits = false;
    for (;;) {
        // Measured afresh on each pass, because dropping a view entry frees nothing while the pool
        // still holds the same pictures.
        fits = held_bytes(also) + budget_->in_flight() + incoming <= budget_->limit();
        if (fits)
            break;
        std::optional<int> oldest;
        for (const int key : shown.keys()) {
            // An empty keep_key equals no key, so every view entry may then go.
            if (key != keep_key) {
                oldest = key;
                break;
            }
        }
        if (oldest) {
            shown.remove(*oldest);
            continue;
        }
        const auto farthest = farthest_pooled(pool, current, keep_index);
        if (farthest == pool.end())
            break;
        pool.erase(farthest);
    }
    // Needed on failure too, since entries may have been dropped; the reported figure leaves out
    // `also`.
    report_held();
    return fits;
}

void PageCache::report_held()
{
    budget_->set_cached(held_bytes());
}

std::optional<PixmapCacheEntry> PageCache::usable_entry(int key, bool spread, bool shift) const
{
    std::optional<PixmapCacheEntry> entry = shown.value(key);
    if (entry && entry->spread == spread && entry->shift == shift)
        return entry;
    return std::nullopt;
}

void PageCache::push(int key, const PixmapCacheEntry& entry)
{
    // Only the entry count binds here; make_room applies the byte bound, counting shared pictures
    // once.
    push_bounded(shown, key, entry, shown_limit, std::numeric_limits<qint64>::max());
    make_room(0, key, key, std::nullopt);
}

void PageCache::store(int key, const PixmapCacheEntry& entry)
{
    // Going through push() for a held key could evict the oldest entry although the count would
    // not grow.
    if (shown.contains(key)) {
        shown.insert(key, entry);
        make_room(0, key, key, std::nullopt);
    } else {
        push(key, entry);
    }
}

std::optional<PixmapCacheEntry> PageCache::entry_from_pool(const VisiblePages& pair, bool spread, bool shift) const
{
    // An empty side keeps its null picture, so a pair with no pages still yields an entry.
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
    make_room(0, current, std::nullopt, index);
}

void PageCache::keep_pool_within(const IndexRange& keep)
{
    for (auto it = pool.begin(); it != pool.end();) {
        if (!keep.contains(it.key()))
            it = pool.erase(it);
        else
            ++it;
    }
    report_held();
}

void PageCache::drop_from(int index)
{
    // With index 5, key 4 goes as well, as an unshifted spread there shows pages 4 and 5.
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
    report_held();
}

void PageCache::clear_pictures()
{
    shown.clear();
    pool.clear();
    report_held();
}

void PageCache::mark_failed(int index, quint64 book_generation)
{
    // One generation covers the whole set, so it is emptied before the first failure of another
    // book goes in.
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
