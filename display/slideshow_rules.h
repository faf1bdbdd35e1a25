// Slideshow rules that need no widget: the interval table and the tick step.
#pragma once

#include <array>

// Seconds per item of the interval combo, in the combo's order.
inline constexpr std::array<double, 17> INTERVALS{0.1, 0.3, 0.5, 1,  2,  3,   4,   5,  10,
                                                  20,  30,  45,  60, 120, 180, 300, 600};

// The timer interval in whole milliseconds for the combo's item `index`; 3000 for an
// index outside the table (-1 for an empty combo included).
int slideshow_interval_ms(int index);

// What one slideshow tick does to a book of `page_count` pages shown at `current`.
struct SlideshowStep {
    bool stop;  // the slideshow ends and the page stays
    int index;  // the page to show when it goes on
};
SlideshowStep slideshow_step(int current, int page_count, bool spread_mode, bool loop);
