// Page steps, held-key repeat, wheel accumulation, slider clicks and grip geometry as tables.
#include <QtTest>

#include "display/input_rules.h"

// Runs the input rules as plain calculations, with no window or event loop: a row supplies
// numbers, a free function answers, and the answer is compared. Qt Test pairs each table slot with
// the test slot of the same name without _data, fills the rows first and then calls the test once
// per row. QFETCH finds a column by name and type, so a changed column must be changed in both
// slots. Rows share no state; where a rule needs memory between events, as the wheel does, the
// test carries it.
class InputRulesTest : public QObject {
    Q_OBJECT
private slots:
    void page_steps_data();
    void page_steps();
    void repeat_steps_never_wrap_data();
    void repeat_steps_never_wrap();
    void repeat_intervals_data();
    void repeat_intervals();
    void wheel_deltas_data();
    void wheel_deltas();
    void slider_clicks_data();
    void slider_clicks();
    void grip_resize_data();
    void grip_resize();
    void grip_double_click_sizes();
};

// In a spread a step is two pages, cut at the ends: from 8 of 10, 8 + 2 = 10 becomes 9, and from
// 1, 1 - 2 becomes 0. On the end page itself the loop flag decides between the opposite end and no
// result.
void InputRulesTest::page_steps_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("expected");  // -1: nothing happens
    QTest::newRow("next middle") << true << 3 << 10 << false << true << 4;
    QTest::newRow("next at end loops") << true << 9 << 10 << false << true << 0;
    QTest::newRow("next at end stops") << true << 9 << 10 << false << false << -1;
    QTest::newRow("next spread capped") << true << 8 << 10 << true << false << 9;
    QTest::newRow("next spread from 2") << true << 2 << 10 << true << false << 4;
    QTest::newRow("prev spread from 1") << false << 1 << 10 << true << false << 0;
    QTest::newRow("prev at 0 loops to last") << false << 0 << 10 << true << true << 9;
    QTest::newRow("prev at 0 stops") << false << 0 << 10 << false << false << -1;
    QTest::newRow("prev middle") << false << 5 << 10 << false << false << 4;
    // With no pages the current index is -1, and even with looping on there is nowhere to go in
    // either direction.
    QTest::newRow("empty next") << true << -1 << 0 << false << true << -1;
    QTest::newRow("empty prev") << false << -1 << 0 << false << true << -1;
}

void InputRulesTest::page_steps()
{
    QFETCH(bool, forward);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(bool, spread);
    QFETCH(bool, loop);
    QFETCH(int, expected);
    const std::optional<int> got = forward ? next_page_index(current, count, spread, loop)
                                           : prev_page_index(current, count, spread, loop);
    // No page has index -1, so it can stand for an absent result in the int column.
    QCOMPARE(got.value_or(-1), expected);
}

// A held key stops at either end instead of looping. In a spread, 6 + 2 = 8 goes on, while 9 + 2 =
// 11 is held at 9 and ends the repeat.
void InputRulesTest::repeat_steps_never_wrap_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("stops");
    QTest::newRow("forward") << 5 << 1 << false << 6 << false;
    QTest::newRow("forward to end") << 9 << 1 << false << 9 << true;
    QTest::newRow("spread overshoot") << 9 << 1 << true << 9 << true;
    QTest::newRow("spread forward") << 6 << 1 << true << 8 << false;
    QTest::newRow("back") << 5 << -1 << false << 4 << false;
    QTest::newRow("back at 0") << 0 << -1 << false << 0 << true;
    QTest::newRow("spread back from 1") << 1 << -1 << true << 0 << true;
}

void InputRulesTest::repeat_steps_never_wrap()
{
    QFETCH(int, current);
    QFETCH(int, direction);
    QFETCH(bool, spread);
    QFETCH(int, index);
    QFETCH(bool, stops);
    const RepeatStep step = repeat_step(current, 10, spread, direction);
    QCOMPARE(step.index, index);
    QCOMPARE(step.stop_repeat, stops);
}

// The expected times fit 3333 / percent with the fraction dropped: 3333 / 80 = 41.66 gives 41,
// where rounding would give 42.
void InputRulesTest::repeat_intervals_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("ms");
    QTest::newRow("default 80") << 80 << 41;
    QTest::newRow("100") << 100 << 33;
    QTest::newRow("50") << 50 << 66;
    // Zero and negative percentages give no usable rate, so both fall back to 1000 ms.
    QTest::newRow("0") << 0 << 1000;
    QTest::newRow("negative") << -20 << 1000;
    QTest::newRow("300") << 300 << 11;
}

void InputRulesTest::repeat_intervals()
{
    QFETCH(int, percent);
    QFETCH(int, ms);
    QCOMPARE(key_repeat_interval_ms(percent), ms);
}

void InputRulesTest::wheel_deltas_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("turns");
    QTest::addColumn<int>("left");
    QTest::newRow("one notch back") << QList<int>{120} << QList<int>{-1} << 0;
    QTest::newRow("one notch forward") << QList<int>{-120} << QList<int>{1} << 0;
    // The test uses a threshold of 15, and reaching it exactly is enough: 5 + 5 + 5 turns on the
    // third event, while 7 + 7 = 14 stays in the accumulator. A positive sum turns back (-1).
    QTest::newRow("small deltas") << QList<int>{5, 5, 5} << QList<int>{0, 0, -1} << 0;
    QTest::newRow("cancel out") << QList<int>{10, -10} << QList<int>{0, 0} << 0;
    // One event turns at most one page here, and the 115 above the threshold is not kept for the
    // next event.
    QTest::newRow("excess dropped") << QList<int>{130} << QList<int>{-1} << 0;
    QTest::newRow("below threshold stays") << QList<int>{7, 7} << QList<int>{0, 0} << 14;
    QTest::newRow("two notches two turns") << QList<int>{-120, -120} << QList<int>{1, 1} << 0;
}

void InputRulesTest::wheel_deltas()
{
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, turns);
    QFETCH(int, left);
    int acc = 0;
    for (int i = 0; i < deltas.size(); ++i) {
        const WheelStep step = wheel_step(acc, deltas[i], 15);
        QCOMPARE(step.turn, turns[i]);
        // The rule keeps no memory of its own, so its returned remainder must go into the next
        // call.
        acc = step.accumulator;
    }
    QCOMPARE(acc, left);
}

void InputRulesTest::slider_clicks_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("value");
    QTest::newRow("middle") << 200.0 << 400 << false << 50;
    // Inverting mirrors the value within 1 to 100: the middle gives 50, so its mirror is 1 + 100 -
    // 50 = 51.
    QTest::newRow("middle inverted") << 200.0 << 400 << true << 51;
    QTest::newRow("left end") << 0.0 << 400 << false << 1;
    QTest::newRow("left end inverted") << 0.0 << 400 << true << 100;
    QTest::newRow("right end") << 400.0 << 400 << false << 100;
    QTest::newRow("beyond right clamps") << 450.0 << 400 << false << 100;
    QTest::newRow("beyond right inverted clamps") << 450.0 << 400 << true << 1;
    QTest::newRow("no width") << 10.0 << 0 << false << -1;
}

void InputRulesTest::slider_clicks()
{
    QFETCH(double, x);
    QFETCH(int, width);
    QFETCH(bool, inverted);
    QFETCH(int, value);
    QCOMPARE(slider_value_for_click(x, width, 1, 100, inverted).value_or(-1), value);
}

void InputRulesTest::grip_resize_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("result");
    const QRect start(200, 100, 400, 300);
    Q_UNUSED(start);
    QTest::newRow("TL shrink") << "TL" << QPoint(100, 50) << QRect(300, 150, 300, 250);
    // The left edge moves with this handle, so the width limit must push it back: the right edge
    // is 200 + 400 = 600, the width is held at 50, and the left edge lands at 550.
    QTest::newRow("TL minimum keeps right edge") << "TL" << QPoint(500, 0) << QRect(550, 100, 50, 300);
    QTest::newRow("TR grow") << "TR" << QPoint(100, -50) << QRect(200, 50, 500, 350);
    QTest::newRow("BL grow") << "BL" << QPoint(-100, 50) << QRect(100, 100, 500, 350);
    QTest::newRow("BR minimum") << "BR" << QPoint(-1000, -1000) << QRect(200, 100, 50, 50);
    QTest::newRow("BR grow") << "BR" << QPoint(30, 40) << QRect(200, 100, 430, 340);
}

void InputRulesTest::grip_resize()
{
    QFETCH(QString, handle);
    QFETCH(QPoint, delta);
    QFETCH(QRect, result);
    // The table's results are worked out from this rectangle, so changing it means recalculating
    // each row.
    QCOMPARE(grip_resize_geometry(handle, QRect(200, 100, 400, 300), delta), result);
}

void InputRulesTest::grip_double_click_sizes()
{
    const QRect avail(0, 0, 1920, 1040);
    QCOMPARE(grip_double_click(true, 1000, avail).action, GripDoubleClick::Action::Restore);
    QCOMPARE(grip_double_click(false, 1000, avail).action, GripDoubleClick::Action::Maximise);
    // A window already 1500 wide is centred at 60% of the available area: 1920 * 0.6 = 1152 and
    // 1040 * 0.6 = 624, with margins (1920 - 1152) / 2 = 384 and (1040 - 624) / 2 = 208.
    const GripDoubleClick centre = grip_double_click(false, 1500, avail);
    QCOMPARE(centre.action, GripDoubleClick::Action::Centre);
    QCOMPARE(centre.geometry, QRect(384, 208, 1152, 624));
}

QTEST_APPLESS_MAIN(InputRulesTest)
#include "test_input_rules.moc"
