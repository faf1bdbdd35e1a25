// Input arithmetic: page steps, repeat interval and step, wheel accumulation, slider clicks, grips.
#include "display/input_rules.h"

#include <algorithm>
#include <cmath>

// Stateless functions turn input values into page indexes, intervals, slider values and window
// rectangles, so the caller must carry results such as the wheel accumulator into the next call.
// Ordinary page steps answer nullopt at an end or wrap on request, whereas a held-key step never
// wraps and raises a stop flag instead. In spread mode a page step covers two indexes.
std::optional<int> next_page_index(int current, int page_count, bool spread_mode, bool loop)
{
    if (page_count <= 0)
        return std::nullopt;
    const int step = spread_mode ? 2 : 1;
    if (current < page_count - 1)
        return std::min(page_count - 1, current + step);
    if (loop)
        return 0;
    return std::nullopt;
}

std::optional<int> prev_page_index(int current, int page_count, bool spread_mode, bool loop)
{
    if (page_count <= 0)
        return std::nullopt;
    const int step = spread_mode ? 2 : 1;
    // Only index 0 counts as the start: a spread step from 1 is clamped to 0, and wrapping to the
    // last page takes a further step.
    if (current > 0)
        return std::max(0, current - step);
    if (loop)
        return page_count - 1;
    return std::nullopt;
}

int key_repeat_interval_ms(int speed_percent)
{
    double steps_per_second = 30.0 * (double(speed_percent) / 100.0);
    if (steps_per_second <= 0.0)
        steps_per_second = 1.0;
    // The fraction is cut off: 100 % gives 33 ms and 200 % gives 16 ms. The check above also
    // prevents a division by zero.
    return int(1000.0 / steps_per_second);
}

RepeatStep repeat_step(int current, int page_count, bool spread_mode, int direction)
{
    const int step = spread_mode ? 2 : 1;
    if (direction > 0) {
        // Landing exactly on the last page does not stop the repeat yet. With 10 pages, a single
        // step from 8 gives 9 without a stop; a spread step from 8 would reach 10, so it gives 9
        // and stops.
        if (current + step < page_count)
            return {current + step, false};
        return {page_count - 1, true};
    }
    if (current - step >= 0)
        return {current - step, false};
    return {0, true};
}

WheelStep wheel_step(int accumulator, int delta_y, int threshold)
{
    const int sum = accumulator + delta_y;
    // Movement beyond the threshold is discarded: with threshold 15, a sum of 130 makes one turn
    // and leaves 0.
    if (std::abs(sum) >= threshold)
        return {0, sum > 0 ? -1 : +1};
    return {sum, 0};
}

std::optional<int> slider_value_for_click(double x, int width, int minimum, int maximum, bool inverted)
{
    if (width <= 0)
        return std::nullopt;
    const int raw = int(double(minimum) + double(maximum - minimum) * x / double(width));
    const int value = inverted ? maximum + minimum - raw : raw;
    // std::clamp needs an upper bound no lower than the lower one, so a reversed range yields
    // minimum.
    return std::clamp(value, minimum, std::max(minimum, maximum));
}

QRect grip_resize_geometry(const QString& handle_type, const QRect& start, QPoint delta)
{
    constexpr int min_size = 50;
    const int x = start.x();
    const int y = start.y();
    const int w = start.width();
    const int h = start.height();
    const int dx = delta.x();
    const int dy = delta.y();
    if (handle_type == QLatin1String("TL")) {
        // The offset below comes from the clamped size, which keeps the opposite edge still: width
        // 200 dragged by dx 180 becomes 50, and x moves 150, not 180.
        const int nw = std::max(min_size, w - dx);
        const int nh = std::max(min_size, h - dy);
        return QRect(x + (w - nw), y + (h - nh), nw, nh);
    }
    if (handle_type == QLatin1String("TR")) {
        const int nw = std::max(min_size, w + dx);
        const int nh = std::max(min_size, h - dy);
        return QRect(x, y + (h - nh), nw, nh);
    }
    if (handle_type == QLatin1String("BL")) {
        const int nw = std::max(min_size, w - dx);
        const int nh = std::max(min_size, h + dy);
        return QRect(x + (w - nw), y, nw, nh);
    }
    return QRect(x, y, std::max(min_size, w + dx), std::max(min_size, h + dy));
}

GripDoubleClick grip_double_click(bool is_maximised, int window_width, const QRect& avail)
{
    if (is_maximised)
        return {GripDoubleClick::Action::Restore, QRect()};
    if (window_width < 0.7 * avail.width())
        return {GripDoubleClick::Action::Maximise, QRect()};
    const int nw = std::min(1200, int(0.6 * avail.width()));
    const int nh = std::min(800, int(0.6 * avail.height()));
    return {GripDoubleClick::Action::Centre,
            QRect(avail.x() + (avail.width() - nw) / 2, avail.y() + (avail.height() - nh) / 2, nw, nh)};
}

int hold_watchdog_ms(int auto_repeat_delay_ms)
{
    // The margin covers the event loop's lateness in delivering the first repeat.
    return std::max(250, auto_repeat_delay_ms + 150);
}
