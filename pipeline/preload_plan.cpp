// Preload plan: request order, queue window and pool range.
#include "pipeline/preload_plan.h"

#include <QSet>
#include <algorithm>
#include <limits>

QList<int> preload_targets(int current, int ahead, int step, int page_count,
                           const std::function<VisiblePages(int)>& pair_of)
{
    QList<int> order;
    QSet<int> seen;
    auto add_pair = [&](int index) {
        const VisiblePages pair = pair_of(index);
        for (const std::optional<int>& side : {pair.left, pair.right}) {
            if (!side || *side < 0 || *side >= page_count || seen.contains(*side))
                continue;
            seen.insert(*side);
            order.append(*side);
        }
    };
    // A pair holds at most `step` neighbouring pages, so an index a whole step past the last
    // page adds nothing: the walk ends there however large `ahead` is, and the indexes are
    // worked out in 64 bits so no step overflows.
    const qint64 stride = std::max(step, 1);
    const qint64 past_end = std::min<qint64>(qint64(page_count) + stride, std::numeric_limits<int>::max());
    add_pair(current);
    for (qint64 i = 1; i <= ahead; ++i) {
        const qint64 index = qint64(current) + i * stride;
        if (index >= past_end)
            break;
        add_pair(int(index));
    }
    for (int i = 1; i <= 2; ++i)
        add_pair(current - i * step);
    return order;
}

IndexRange preload_queue_window(int current, int last_request_current)
{
    if (last_request_current != -1 && current < last_request_current)
        return {current - 12, current + 2};
    return {current - 2, current + 12};
}

IndexRange preload_pool_keep_range(int current, int ahead)
{
    constexpr qint64 lowest = std::numeric_limits<int>::min();
    constexpr qint64 highest = std::numeric_limits<int>::max();
    return {int(std::clamp<qint64>(qint64(current) - 4, lowest, highest)),
            int(std::clamp<qint64>(qint64(current) + ahead + 5, lowest, highest))};
}
