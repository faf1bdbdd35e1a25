// The picture caches of the open book and the pages the preloader cannot deliver.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QSet>
#include <memory>
#include <optional>

#include "pipeline/page_pairs.h"
#include "pipeline/picture_budget.h"
#include "pipeline/pixmap_cache.h"
#include "pipeline/preload_plan.h"

// The view cache (one entry per shown page or spread, by pixmap_cache_key), the pool of
// single decoded pages (by page index) and the failed set. GUI thread only.
class PageCache {
public:
    // `budget` is shared with the preloader, whose decodes in flight count against it.
    explicit PageCache(std::shared_ptr<PictureBudget> budget = std::make_shared<PictureBudget>());

    // Shown pages and spreads, oldest insertion first; bounded by `shown_limit` entries and,
    // together with the pool, by the picture budget when stored through push() or store().
    InsertionOrderedMap<int, PixmapCacheEntry> shown;
    int shown_limit = 15;
    // Single decoded pages; bounded with the view cache when added through pool_page().
    QHash<int, QPixmap> pool;

    const std::shared_ptr<PictureBudget>& budget() const { return budget_; }
    // The pixel bytes of the distinct pictures both maps hold, and of `also` (pictures
    // held elsewhere, as on the canvas) when not among them.
    qint64 held_bytes(const QList<QPixmap>& also = {}) const;
    // Drops pictures until those held (with `also`), the preloader's decodes in flight and
    // `incoming` fit the budget: view entries oldest first, then pooled pages farthest from
    // `current`; the view entry under `keep_key` and the page at `keep_index` stay. False
    // when even then they do not fit.
    bool make_room(qint64 incoming, int current, std::optional<int> keep_key, std::optional<int> keep_index,
                   const QList<QPixmap>& also = {});
    // Tells the budget what the caches hold after a change made directly to the maps.
    void report_held();

    // The view-cache entry under `key` when it was composed for this layout. An entry of
    // another layout is not usable: shown, it would put the pages on the wrong sides, and
    // counted as cached it would leave the view waiting for a page nobody asks for.
    std::optional<PixmapCacheEntry> usable_entry(int key, bool spread, bool shift) const;
    // Stores a new key, dropping the oldest entries first to stay inside both bounds.
    void push(int key, const PixmapCacheEntry& entry);
    // Replaces the entry in place when `key` is held, else push().
    void store(int key, const PixmapCacheEntry& entry);
    // The entry of `pair` made of pooled pictures; nullopt while a side is not pooled.
    std::optional<PixmapCacheEntry> entry_from_pool(const VisiblePages& pair, bool spread, bool shift) const;

    // Pools the picture of page `index`, then makes room within the picture budget
    // (make_room); this one stays.
    void pool_page(int index, const QPixmap& picture, int current);
    // Drops the pooled pictures outside `keep`.
    void keep_pool_within(const IndexRange& keep);

    // Pages at and after `index` changed (inserted or replaced): drops the pictures and
    // failures that may now name other pages. The view entry just before `index` goes
    // too: it can hold a pair that includes page `index`.
    void drop_from(int index);
    // Drops every picture (a new book, another reading direction); failures stay: they
    // belong to the book generation they were reported for.
    void clear_pictures();

    // The preloader reported that it cannot deliver page `index` of book `book_generation`;
    // the failures of any other book are forgotten.
    void mark_failed(int index, quint64 book_generation);
    // True when page `index` of book `book_generation` was reported undeliverable.
    bool has_failed(int index, quint64 book_generation) const;

private:
    std::shared_ptr<PictureBudget> budget_;
    QSet<int> failed_;
    quint64 failed_book_generation_ = 0;
};
