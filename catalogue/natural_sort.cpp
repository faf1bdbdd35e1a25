// Natural sort key: splitting into text and digit runs, and the key order.
#include "catalogue/natural_sort.h"

#include <QChar>

namespace {

// Keys hold lowered text only, so "Page1" and "page1" compare equal and a sort has to settle their
// order by other means.
std::u32string lower_code_points(const std::u32string& run)
{
    const QString text = QString::fromUcs4(run.data(), qsizetype(run.size())).toLower();
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.cbegin(), ucs4.cend());
}

std::strong_ordering compare_numbers(const std::string& a, const std::string& b)
{
    // Neither number has leading zeros, so the one with more digits is larger: "9" comes before
    // "10". Working on the digits as text means no length can overflow.
    if (a.size() != b.size())
        return a.size() <=> b.size();
    const int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace

// Texts and numbers alternate, beginning and ending with a text that may be empty, so there is
// always one more text than numbers. "Page 007b" gives the texts "page " and "b" and the number
// "7"; "12" gives two empty texts around "12".
NaturalSortKey natural_sort_key(const QString& value)
{
    NaturalSortKey key;
    const QList<uint> code_points = value.toUcs4();
    std::u32string text;
    std::string digits;
    bool in_digits = false;
    auto close_digits = [&] {
        // Dropping leading zeros makes "007" equal to "7". A run of zeros becomes the empty
        // string, which is shorter than any other number and so sorts first.
        const auto first = digits.find_first_not_of('0');
        key.numbers.push_back(first == std::string::npos ? std::string() : digits.substr(first));
        digits.clear();
    };
    for (const uint cp : code_points) {
        const char32_t c = char32_t(cp);
        // Decimal digits of any script count and are stored as '0' to '9', so a full-width 3
        // equals a plain one.
        if (QChar::category(c) == QChar::Number_DecimalDigit) {
            if (!in_digits) {
                key.texts.push_back(lower_code_points(text));
                text.clear();
                in_digits = true;
            }
            digits.push_back(char('0' + QChar::digitValue(c)));
        } else {
            if (in_digits) {
                close_digits();
                in_digits = false;
            }
            text.push_back(c);
        }
    }
    if (in_digits)
        close_digits();
    // Added even when empty, since the comparison relies on the alternation.
    key.texts.push_back(lower_code_points(text));
    return key;
}

std::strong_ordering NaturalSortKey::operator<=>(const NaturalSortKey& other) const
{
    // Elements alternate text, number, text ...; walk both keys in that order.
    const size_t elements = texts.size() + numbers.size();
    const size_t other_elements = other.texts.size() + other.numbers.size();
    const size_t common = std::min(elements, other_elements);
    // Even positions are texts and odd ones numbers, so like meets like. For "a2" and "a10" the
    // texts tie at position 0 and "2" against "10" decides at position 1.
    for (size_t i = 0; i < common; ++i) {
        std::strong_ordering order = std::strong_ordering::equal;
        if (i % 2 == 0) {
            const std::u32string& a = texts[i / 2];
            const std::u32string& b = other.texts[i / 2];
            const int c = a.compare(b);
            order = c < 0 ? std::strong_ordering::less
                          : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
        } else {
            order = compare_numbers(numbers[i / 2], other.numbers[i / 2]);
        }
        if (order != std::strong_ordering::equal)
            return order;
    }
    // When all shared elements tie, the shorter key comes first: "a" has one element, "a1" three.
    return elements <=> other_elements;
}

bool natural_less(const QString& a, const QString& b)
{
    return natural_sort_key(a) < natural_sort_key(b);
}
