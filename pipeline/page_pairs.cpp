// The spread pair of a page index.
#include "pipeline/page_pairs.h"

// Rounds the index down to the first page of its pair, then orders the two sides by reading
// direction.
VisiblePages visible_pages(int index, int page_count, bool spread_mode, bool page_shift,
                           bool right_to_left)
{
    if (page_count <= 0)
        return {};
    if (!spread_mode)
        return {index, std::nullopt};
    if (page_shift && index == 0)
        return right_to_left ? VisiblePages{std::nullopt, 0} : VisiblePages{0, std::nullopt};
    // Index 4 gives base 3 when shifted (pages 3 and 4), otherwise base 4, whose partner 5 is
    // empty in a five-page book.
    const int base = page_shift ? floor_div(index - 1, 2) * 2 + 1 : floor_div(index, 2) * 2;
    auto in_book = [page_count](int i) -> std::optional<int> {
        if (i >= 0 && i < page_count)
            return i;
        return std::nullopt;
    };
    if (right_to_left)
        return {in_book(base + 1), in_book(base)};
    return {in_book(base), in_book(base + 1)};
}
