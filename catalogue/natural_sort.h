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

// Stable sort by the natural key of text_of(item); each key is computed once.
template <typename T, typename TextOf>
void natural_stable_sort(QList<T>& items, TextOf text_of)
{
    std::vector<std::pair<NaturalSortKey, qsizetype>> keyed;
    keyed.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.emplace_back(natural_sort_key(text_of(items.at(i))), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const auto& k : keyed)
        sorted.append(std::move(items[k.second]));
    items = std::move(sorted);
}

inline void natural_stable_sort(QStringList& items)
{
    natural_stable_sort(items, [](const QString& s) -> const QString& { return s; });
}
