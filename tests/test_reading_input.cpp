// The reading input's hold and wheel without a window: a press begins a hold, auto-repeats
// that come within the platform's delay keep it, the release or the watchdog ends it; wheel
// movement gathers to the threshold.
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "display/input_rules.h"
#include "display/reading_input.h"

class ReadingInputTest : public QObject {
    Q_OBJECT
private slots:
    void press_begins_a_hold_and_auto_repeats_turn_nothing();
    void auto_repeats_after_the_platform_delay_keep_the_hold();
    void release_ends_the_hold_and_no_repeat_starts_after_it();
    void watchdog_ends_a_hold_whose_presses_stopped();
    void wheel_turns_at_the_threshold_data();
    void wheel_turns_at_the_threshold();
};

namespace {

// A hold's timers all stopped and no direction: the state no hold leaves behind.
void verify_no_hold(const ReadingInput& input)
{
    QCOMPARE(input.repeat_direction, 0);
    QVERIFY(!input.watchdog_timer->isActive());
    QVERIFY(!input.repeat_timer->isActive());
    QVERIFY(!input.delay_timer || !input.delay_timer->isActive());
}

}  // namespace

void ReadingInputTest::press_begins_a_hold_and_auto_repeats_turn_nothing()
{
    ReadingInput input;
    input.auto_repeat_delay_ms = [] { return 400; };
    verify_no_hold(input);
    QCOMPARE(input.repeat_timer->interval(), 75);
    QVERIFY(!input.delay_timer);  // made on the first press

    // The first turn runs before the hold begins, so it is an ordinary step.
    int steps = 0;
    int direction_at_step = 99;
    const auto step = [&] {
        ++steps;
        direction_at_step = input.repeat_direction;
    };
    input.press(false, -1, step);
    QCOMPARE(steps, 1);
    QCOMPARE(direction_at_step, 0);
    QCOMPARE(input.repeat_direction, -1);
    QVERIFY(input.delay_timer && input.delay_timer->isActive());
    QCOMPARE(input.delay_timer->interval(), 1000);
    QVERIFY(input.watchdog_timer->isActive());
    QCOMPARE(input.watchdog_timer->interval(), hold_watchdog_ms(400));
    QVERIFY(!input.repeat_timer->isActive());

    // An auto-repeated press, even one mapped the other way, only restarts the watchdog.
    input.press(true, +1, step);
    QCOMPARE(steps, 1);
    QCOMPARE(input.repeat_direction, -1);
    QVERIFY(input.watchdog_timer->isActive());

    // A new press of another key turns once more and holds in its direction.
    input.press(false, +1, step);
    QCOMPARE(steps, 2);
    QCOMPARE(direction_at_step, -1);
    QCOMPARE(input.repeat_direction, +1);
}

void ReadingInputTest::auto_repeats_after_the_platform_delay_keep_the_hold()
{
    // The first auto-repeat comes after the platform's delay, later than a bare 250 ms
    // watchdog would wait, then one every 40 ms.
    constexpr int platform_delay_ms = 450;
    ReadingInput input;
    input.auto_repeat_delay_ms = [] { return platform_delay_ms; };
    QSignalSpy delay_elapsed(&input, &ReadingInput::hold_delay_elapsed);
    int steps = 0;
    QTimer repeats;
    repeats.setInterval(40);
    connect(&repeats, &QTimer::timeout, &input, [&] { input.press(true, -1, [&] { ++steps; }); });
    input.press(false, -1, [&] { ++steps; });
    QTimer::singleShot(platform_delay_ms, &repeats, [&] {
        input.press(true, -1, [&] { ++steps; });
        repeats.start();
    });

    // The hold outlives the delay; its end is the owner's cue to start the timed repeat.
    QTRY_COMPARE_WITH_TIMEOUT(delay_elapsed.count(), 1, 5000);
    QCOMPARE(input.repeat_direction, -1);
    QCOMPARE(steps, 1);
    input.start_repeat(33);
    QVERIFY(input.repeat_timer->isActive());
    QCOMPARE(input.repeat_timer->interval(), 33);

    // Once the repeats stop, the watchdog ends the hold and its timed repeat.
    repeats.stop();
    QTRY_COMPARE_WITH_TIMEOUT(input.repeat_direction, 0, 5000);
    verify_no_hold(input);
}

void ReadingInputTest::release_ends_the_hold_and_no_repeat_starts_after_it()
{
    ReadingInput input;
    input.auto_repeat_delay_ms = [] { return 660; };
    input.press(false, +1, [] {});
    input.start_repeat(50);
    QVERIFY(input.repeat_timer->isActive());
    input.end_hold();
    verify_no_hold(input);
    input.start_repeat(50);
    QVERIFY(!input.repeat_timer->isActive());
}

void ReadingInputTest::watchdog_ends_a_hold_whose_presses_stopped()
{
    ReadingInput input;
    input.auto_repeat_delay_ms = [] { return 0; };
    QSignalSpy delay_elapsed(&input, &ReadingInput::hold_delay_elapsed);
    // The owner's slot on the watchdog runs after the hold has ended.
    int direction_seen_by_owner = 99;
    connect(input.watchdog_timer, &QTimer::timeout, &input,
            [&] { direction_seen_by_owner = input.repeat_direction; });
    input.press(false, -1, [] {});
    QCOMPARE(input.watchdog_timer->interval(), 250);  // never below 250 ms
    QTRY_COMPARE_WITH_TIMEOUT(input.repeat_direction, 0, 5000);
    QCOMPARE(direction_seen_by_owner, 0);
    verify_no_hold(input);
    // The stopped hold delay never asks for the timed repeat.
    QTest::qWait(1100);
    QCOMPARE(delay_elapsed.count(), 0);
}

void ReadingInputTest::wheel_turns_at_the_threshold_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("turns");  // 0: no turn for that event
    QTest::addColumn<int>("left");
    QTest::newRow("a notch back turns back") << 15 << QList<int>{120} << QList<int>{-1} << 0;
    QTest::newRow("a notch forward turns on") << 15 << QList<int>{-120} << QList<int>{1} << 0;
    QTest::newRow("small deltas gather") << 15 << QList<int>{5, 5, 5} << QList<int>{0, 0, -1} << 0;
    QTest::newRow("below the threshold stays") << 15 << QList<int>{7, 7} << QList<int>{0, 0} << 14;
    QTest::newRow("opposite deltas cancel") << 15 << QList<int>{10, -10} << QList<int>{0, 0} << 0;
    QTest::newRow("a higher threshold") << 120 << QList<int>{60, 59, 1} << QList<int>{0, 0, -1} << 0;
}

void ReadingInputTest::wheel_turns_at_the_threshold()
{
    QFETCH(int, threshold);
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, turns);
    QFETCH(int, left);
    ReadingInput input;
    QCOMPARE(input.wheel_threshold, 15);
    input.wheel_threshold = threshold;
    for (int i = 0; i < deltas.size(); ++i) {
        int turned = 0;
        int calls = 0;
        input.wheel(deltas[i], [&](int turn) {
            turned = turn;
            ++calls;
        });
        QCOMPARE(turned, turns[i]);
        QCOMPARE(calls, turns[i] != 0 ? 1 : 0);
        // Every event restarts the pause timer, whether or not a page turned.
        QVERIFY(input.wheel_stop_timer->isActive());
        QCOMPARE(input.wheel_stop_timer->interval(), 200);
    }
    QCOMPARE(input.wheel_accumulator, left);
    QTRY_VERIFY(!input.wheel_stop_timer->isActive());
}

QTEST_GUILESS_MAIN(ReadingInputTest)
#include "test_reading_input.moc"
