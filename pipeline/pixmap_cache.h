// The picture cache's value type, its insertion-ordered map and the cache-key rule.
#pragma once

#include <QList>
#include <QPixmap>
#include <optional>
#include <utility>

// Floor division (Python's //): -3 / 2 is -2, not -1.
constexpr int floor_div(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// One shown page or spread: left and right picture (null for an empty side) and the
// layout flags it was composed for.
struct PixmapCacheEntry {
    QPixmap left;
    QPixmap right;
    bool spread = false;
    bool shift = false;
};

// The cache key of page `index`: the first index of the pair that holds it.
constexpr int pixmap_cache_key(int index, bool spread_mode, bool page_shift)
{
    if (!spread_mode)
        return index;
    if (!page_shift)
        return floor_div(index, 2) * 2;
    if (index == 0)
        return 0;
    return floor_div(index - 1, 2) * 2 + 1;
}

// A map that keeps keys in first-insertion order: re-storing a key keeps its place and
// reading never reorders, so eviction drops the oldest insertion. Small (tens of entries),
// so a linear list is the simplest correct form.
template <typename K, typename V>
class InsertionOrderedMap {
public:
    bool contains(const K& key) const { return find(key) >= 0; }
    int size() const { return int(items_.size()); }
    bool isEmpty() const { return items_.isEmpty(); }
    void clear() { items_.clear(); }

    std::optional<V> value(const K& key) const
    {
        const int i = find(key);
        if (i < 0)
            return std::nullopt;
        return items_[i].second;
    }

    void insert(const K& key, const V& value)
    {
        const int i = find(key);
        if (i >= 0)
            items_[i].second = value;
        else
            items_.append({key, value});
    }

    bool remove(const K& key)
    {
        const int i = find(key);
        if (i < 0)
            return false;
        items_.removeAt(i);
        return true;
    }

    // Removes and returns the oldest key; the map must not be empty.
    K pop_first()
    {
        const K key = items_.first().first;
        items_.removeFirst();
        return key;
    }

    QList<K> keys() const
    {
        QList<K> out;
        out.reserve(items_.size());
        for (const auto& item : items_)
            out.append(item.first);
        return out;
    }

    template <typename Pred>
    void remove_if(Pred pred)
    {
        items_.removeIf([&](const std::pair<K, V>& item) { return pred(item.first); });
    }

private:
    int find(const K& key) const
    {
        for (int i = 0; i < items_.size(); ++i)
            if (items_[i].first == key)
                return i;
        return -1;
    }
    QList<std::pair<K, V>> items_;
};
