// The picture cache's value type, its insertion-ordered map and the cache-key rule.
#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <cstdlib>
#include <iterator>
#include <list>
#include <optional>
#include <utility>

#include "pipeline/page_pairs.h"

// One shown page or spread: left and right picture (null for an empty side) and the
// layout flags it was composed for.
struct PixmapCacheEntry {
    QPixmap left;
    QPixmap right;
    bool spread = false;
    bool shift = false;
};

// The cache key of page `index`: the first index of the pair that holds it. With page
// shift, page 0 (and any index before it) has key 0.
constexpr int pixmap_cache_key(int index, bool spread_mode, bool page_shift)
{
    if (!spread_mode)
        return index;
    if (!page_shift)
        return floor_div(index, 2) * 2;
    if (index <= 0)
        return 0;
    return floor_div(index - 1, 2) * 2 + 1;
}

// A map that keeps keys in first-insertion order: re-storing a key keeps its place and
// reading never reorders, so eviction drops the oldest insertion. Look-up, store and
// removal of the oldest entry take constant time.
template <typename K, typename V>
class InsertionOrderedMap {
public:
    InsertionOrderedMap() = default;
    InsertionOrderedMap(const InsertionOrderedMap& other) { *this = other; }
    InsertionOrderedMap& operator=(const InsertionOrderedMap& other)
    {
        if (this != &other) {
            clear();
            for (const auto& item : other.items_)
                insert(item.first, item.second);
        }
        return *this;
    }

    bool contains(const K& key) const { return index_.contains(key); }
    int size() const { return int(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    void clear()
    {
        items_.clear();
        index_.clear();
    }

    std::optional<V> value(const K& key) const
    {
        const auto it = index_.constFind(key);
        if (it == index_.constEnd())
            return std::nullopt;
        return it.value()->second;
    }

    void insert(const K& key, const V& value)
    {
        const auto it = index_.constFind(key);
        if (it != index_.constEnd()) {
            it.value()->second = value;
            return;
        }
        items_.emplace_back(key, value);
        index_.insert(key, std::prev(items_.end()));
    }

    bool remove(const K& key)
    {
        const auto it = index_.find(key);
        if (it == index_.end())
            return false;
        items_.erase(it.value());
        index_.erase(it);
        return true;
    }

    // Removes and returns the oldest key; the map must not be empty.
    K pop_first()
    {
        const K key = items_.front().first;
        index_.remove(key);
        items_.pop_front();
        return key;
    }

    // Keys in insertion order.
    QList<K> keys() const
    {
        QList<K> out;
        out.reserve(size());
        for (const auto& item : items_)
            out.append(item.first);
        return out;
    }

    template <typename Pred>
    void remove_if(Pred pred)
    {
        for (auto it = items_.begin(); it != items_.end();) {
            if (pred(it->first)) {
                index_.remove(it->first);
                it = items_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    using Items = std::list<std::pair<K, V>>;
    Items items_;
    QHash<K, typename Items::iterator> index_;
};

// The pixel bytes a picture holds.
inline qint64 picture_bytes(const QPixmap& picture)
{
    if (picture.isNull())
        return 0;
    return qint64(picture.width()) * picture.height() * ((picture.depth() + 7) / 8);
}

inline qint64 picture_bytes(const PixmapCacheEntry& entry)
{
    return picture_bytes(entry.left) + picture_bytes(entry.right);
}

// Stores a new key, first dropping the oldest entries while the cache holds `count_limit`
// entries or the new entry would take it past `byte_limit` bytes. The new entry is always
// kept, even alone past the byte limit: it is the page on screen.
inline void push_bounded(InsertionOrderedMap<int, PixmapCacheEntry>& cache, int key, const PixmapCacheEntry& value,
                         int count_limit, qint64 byte_limit)
{
    const qint64 incoming = picture_bytes(value);
    qint64 held = 0;
    for (const int k : cache.keys())
        held += picture_bytes(*cache.value(k));
    while (!cache.isEmpty() && (cache.size() >= count_limit || held + incoming > byte_limit)) {
        const int oldest = cache.keys().constFirst();
        held -= picture_bytes(*cache.value(oldest));
        cache.pop_first();
    }
    cache.insert(key, value);
}

// The pooled page farthest from `current` (the later one at equal distance), other than
// `keep`; end() when there is none.
inline QHash<int, QPixmap>::iterator farthest_pooled(QHash<int, QPixmap>& pool, int current, std::optional<int> keep)
{
    auto farthest = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if (it.key() == keep)
            continue;
        if (farthest == pool.end()) {
            farthest = it;
            continue;
        }
        const int d = std::abs(it.key() - current);
        const int best = std::abs(farthest.key() - current);
        if (d > best || (d == best && it.key() > farthest.key()))
            farthest = it;
    }
    return farthest;
}

// Drops the pool's pictures farthest from `current` until it holds at most `byte_limit`
// bytes; the picture at `keep` always stays.
inline void trim_picture_pool(QHash<int, QPixmap>& pool, int current, int keep, qint64 byte_limit)
{
    qint64 held = 0;
    for (auto it = pool.cbegin(); it != pool.cend(); ++it)
        held += picture_bytes(it.value());
    while (held > byte_limit) {
        const auto farthest = farthest_pooled(pool, current, keep);
        if (farthest == pool.end())
            return;
        held -= picture_bytes(farthest.value());
        pool.erase(farthest);
    }
}
