// Which pages a spread pairs: the rule the preloader, the picture cache and the view share.
#pragma once

#include <optional>

// Floor division (Python's //): -3 / 2 is -2, not -1.
constexpr int floor_div(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The visible pair of an index: page indexes shown on the left and on the right side;
// an empty side is nullopt.
struct VisiblePages {
    std::optional<int> left;
    std::optional<int> right;
    bool operator==(const VisiblePages&) const = default;
};

// The pair shown for `index` in a book of `page_count` pages. Single mode gives (index,
// none) without a range check; in spread mode a side outside the book is none.
VisiblePages visible_pages(int index, int page_count, bool spread_mode, bool page_shift,
                           bool right_to_left);
