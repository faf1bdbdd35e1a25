// The slideshow's interval table lookup and its tick step.
#include "display/slideshow_rules.h"

#include <algorithm>
#include <cmath>

// Looks up a timer interval and works out one tick's page step; neither function keeps state.
int slideshow_interval_ms(int index)
{
    if (index < 0 || index >= int(INTERVALS.size()))
        return 3000;
    const double ms = std::trunc(INTERVALS[std::size_t(index)] * 1000.0);
    if (!std::isfinite(ms) || ms < 1 || ms > 2147483647.0)
        return 3000;
    return int(ms);
}

SlideshowStep slideshow_step(int current, int page_count, bool spread_mode, bool loop)
{
    if (page_count <= 0)
        return {true, current};
    // The wider type keeps the addition from overflowing.
    const long long next = (long long)current + (spread_mode ? 2 : 1);
    // A spread step past the end is not clamped: at 8 of 10 pages it wraps or stops.
    if (next < page_count)
        return {false, int(std::min<long long>(page_count - 1, next))};
    if (loop)
        return {false, 0};
    return {true, current};
}
