// Page-turning arithmetic of the input paths: steps, held-key repeat, wheel and slider.
#pragma once

#include <QRect>
#include <QString>
#include <optional>

// The index after one step forward or back, or nullopt when nothing happens. At the end
// of the book a step wraps to the other end only when `loop` is true.
std::optional<int> next_page_index(int current, int page_count, bool spread_mode, bool loop);
std::optional<int> prev_page_index(int current, int page_count, bool spread_mode, bool loop);

// The held-key repeat interval in milliseconds for a repeat-speed percentage: 30 steps a
// second at 100 %, one a second at 0 % or below.
int key_repeat_interval_ms(int speed_percent);

// How long an arrow-key hold lasts without a further press before the watchdog ends it:
// longer than the platform's auto-repeat delay, so a held key's first auto-repeated press
// always arrives in time; never below 250 ms.
int hold_watchdog_ms(int auto_repeat_delay_ms);

// One step of a held-key repeat, which never wraps: the new index, and whether the repeat
// timer stops because an end was met.
struct RepeatStep {
    int index;
    bool stop_repeat;
};
RepeatStep repeat_step(int current, int page_count, bool spread_mode, int direction);

// One wheel event: the accumulator afterwards and the turn it makes (-1 previous page,
// +1 next page, 0 none). A positive sum turns back whatever the reading direction.
struct WheelStep {
    int accumulator;
    int turn;
};
WheelStep wheel_step(int accumulator, int delta_y, int threshold);

// The slider value a press at `x` selects over the whole width, mirrored when inverted and
// clamped to the range; nullopt for a slider without width.
std::optional<int> slider_value_for_click(double x, int width, int minimum, int maximum, bool inverted);

// The window geometry while a grip of `handle_type` ("TL", "TR", "BL", "BR") is dragged
// with Shift by `delta` from `start`; the opposite corner stays put, minimum 50 x 50.
QRect grip_resize_geometry(const QString& handle_type, const QRect& start, QPoint delta);

// What a double click on a grip does to a window of `window_width` on a screen whose
// available area is `avail`.
struct GripDoubleClick {
    enum class Action { Restore, Maximise, Centre } action;
    QRect geometry;  // for Centre
};
GripDoubleClick grip_double_click(bool is_maximised, int window_width, const QRect& avail);
