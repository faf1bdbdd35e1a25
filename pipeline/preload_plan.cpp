// Preload plan: request order, queue window and pool range.
#include "pipeline/preload_plan.h"

#include <QSet>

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
    add_pair(current);
    for (int i = 1; i <= ahead; ++i)
        add_pair(current + i * step);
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
    return {current - 4, current + ahead + 5};
}
