// Main-window layout arithmetic.
#include "app/window_layout.h"

#include <algorithm>

QList<int> sidebar_splitter_sizes(int window_width, bool is_right_to_left)
{
    const int page_width = std::max(100, window_width - 500);
    return is_right_to_left ? QList<int>{250, 250, page_width} : QList<int>{page_width, 250, 250};
}
