// The arrow-key hold and wheel accumulation of the reading input.
#include "display/reading_input.h"

#include <QTimer>

#include "display/input_rules.h"
#include "display/key_repeat_delay.h"

namespace {
constexpr int REPEAT_INTERVAL_BEFORE_START_MS = 75;
constexpr int HOLD_DELAY_MS = 1000;
constexpr int WHEEL_PAUSE_MS = 200;
}  // namespace

ReadingInput::ReadingInput(QObject* parent)
    : QObject(parent),
      repeat_timer(new QTimer(this)),
      watchdog_timer(new QTimer(this)),
      wheel_stop_timer(new QTimer(this)),
      auto_repeat_delay_ms(platform_key_auto_repeat_delay_ms)
{
    repeat_timer->setInterval(REPEAT_INTERVAL_BEFORE_START_MS);
    watchdog_timer->setSingleShot(true);
    // Connected before any owner's slot, so the hold has ended when the owner hears of it.
    connect(watchdog_timer, &QTimer::timeout, this, &ReadingInput::end_hold);
    wheel_stop_timer->setSingleShot(true);
}

void ReadingInput::press(bool auto_repeat, int direction, const std::function<void()>& step)
{
    watchdog_timer->start(hold_watchdog_ms(auto_repeat_delay_ms()));
    if (auto_repeat)
        return;
    // The first turn happens before the hold begins: it is an ordinary step.
    step();
    repeat_direction = direction;
    if (!delay_timer) {
        delay_timer = new QTimer(this);
        delay_timer->setSingleShot(true);
        connect(delay_timer, &QTimer::timeout, this, &ReadingInput::hold_delay_elapsed);
    }
    delay_timer->start(HOLD_DELAY_MS);
}

void ReadingInput::end_hold()
{
    watchdog_timer->stop();
    if (delay_timer)
        delay_timer->stop();
    repeat_timer->stop();
    repeat_direction = 0;
}

void ReadingInput::start_repeat(int interval_ms)
{
    if (repeat_direction != 0)
        repeat_timer->start(interval_ms);
}

void ReadingInput::wheel(int dy, const std::function<void(int)>& turn)
{
    const WheelStep step = wheel_step(wheel_accumulator, dy, wheel_threshold);
    wheel_accumulator = step.accumulator;
    if (step.turn != 0)
        turn(step.turn);
    wheel_stop_timer->start(WHEEL_PAUSE_MS);
}
