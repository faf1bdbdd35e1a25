// Natural sort key: digit runs compare as numbers of any length, other text without case.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <compare>
#include <string>
#include <vector>

// The key of one text: text runs and digit runs alternating, starting and ending with a
// text run (texts.size() == numbers.size() + 1). Text runs are lower-cased code points;
// numbers are their decimal digit values without leading zeros, so any length compares
// by value without overflow.
struct NaturalSortKey {
    std::vector<std::u32string> texts;
    std::vector<std::string> numbers;  // each digit stored as '0'..'9'

    std::strong_ordering operator<=>(const NaturalSortKey& other) const;
    bool operator==(const NaturalSortKey& other) const = default;
};

NaturalSortKey natural_sort_key(const QString& value);
bool natural_less(const QString& a, const QString& b);

// The positions of the items in their stable natural order by text_of(item): element p is
// the index of the item that sorts to position p. Each key is computed once.
template <typename T, typename TextOf>
std::vector<qsizetype> natural_stable_order(const QList<T>& items, TextOf text_of)
{
    std::vector<std::pair<NaturalSortKey, qsizetype>> keyed;
    keyed.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.emplace_back(natural_sort_key(text_of(items.at(i))), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<qsizetype> order;
    order.reserve(keyed.size());
    for (const auto& k : keyed)
        order.push_back(k.second);
    return order;
}

// Puts the items into `order` (a permutation of their indexes, as natural_stable_order gives).
template <typename T>
void apply_order(QList<T>& items, const std::vector<qsizetype>& order)
{
    QList<T> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : order)
        sorted.append(std::move(items[i]));
    items = std::move(sorted);
}

// Stable sort by the natural key of text_of(item); each key is computed once.
template <typename T, typename TextOf>
void natural_stable_sort(QList<T>& items, TextOf text_of)
{
    apply_order(items, natural_stable_order(items, text_of));
}

inline void natural_stable_sort(QStringList& items)
{
    natural_stable_sort(items, [](const QString& s) -> const QString& { return s; });
}
