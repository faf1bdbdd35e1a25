// The reading input's state: an arrow-key hold and the wheel's gathered movement, with the
// timers that drive them. The hold and wheel rules live here and need no window; the owner
// connects the timers to what a page step does. GUI thread only.
#pragma once

#include <QObject>
#include <functional>

class QTimer;

class ReadingInput : public QObject {
    Q_OBJECT

public:
    explicit ReadingInput(QObject* parent = nullptr);

    // An arrow-key press whose page step goes in `direction` (+1 towards higher page
    // indices, -1 towards lower). Every press, auto-repeated ones too, restarts the watchdog
    // at hold_watchdog_ms of the platform's auto-repeat delay, so a held key's repeats keep
    // the hold. A press that is not auto-repeated runs `step` (the first page turn), then
    // begins a hold in `direction` and restarts the hold delay; an auto-repeated one changes
    // nothing else.
    void press(bool auto_repeat, int direction, const std::function<void()>& step);
    // Ends the hold: the watchdog, the hold delay and the timed repeat stop, the direction is 0.
    void end_hold();
    // Starts the timed repeat at interval_ms while a hold is on; nothing otherwise.
    void start_repeat(int interval_ms);

    // One wheel event of vertical angle delta dy: gathered towards wheel_threshold, it runs
    // `turn` with -1 (previous page) or +1 (next page) when the threshold is reached; the
    // wheel stop timer restarts at 200 ms every time.
    void wheel(int dy, const std::function<void(int)>& turn);

    // 0 while no hold is on, otherwise its direction.
    int repeat_direction = 0;
    int wheel_accumulator = 0;
    int wheel_threshold = 15;
    // Repeating, 75 ms until first started: the steps of the timed repeat.
    QTimer* const repeat_timer;
    // Single-shot: ends a hold whose presses stopped.
    QTimer* const watchdog_timer;
    // Single-shot: fires once the wheel has paused.
    QTimer* const wheel_stop_timer;
    // Single-shot, 1000 ms from the press to the timed repeat; made on the first press.
    QTimer* delay_timer = nullptr;
    // The platform's keyboard auto-repeat delay in milliseconds; a test may set another.
    std::function<int()> auto_repeat_delay_ms;

signals:
    // The hold delay has passed: the owner starts the timed repeat (start_repeat).
    void hold_delay_elapsed();
};
