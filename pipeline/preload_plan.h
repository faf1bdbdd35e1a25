// The preload plan: which pages a trigger asks for, in which order, and the queue window.
#pragma once

#include <QList>
#include <functional>

#include "pipeline/page_pairs.h"

// Pages to preload around `current`, in request order: the current pair, the pairs of
// the next `ahead` steps, then of the two steps back; each index once, inside the book.
// Any `ahead` is safe: the walk stops one step past the book's end.
QList<int> preload_targets(int current, int ahead, int step, int page_count,
                           const std::function<VisiblePages(int)>& pair_of);

struct IndexRange {
    int first;
    int last;  // inclusive
    bool contains(int i) const { return i >= first && i <= last; }
};

// The queue window of a request: wider behind the reader after a move back.
IndexRange preload_queue_window(int current, int last_request_current);

// The pool keeps only pages inside this range at each trigger; its ends saturate at the
// int range.
IndexRange preload_pool_keep_range(int current, int ahead);
