// Reading on a real X server: keys, wheel, clicks, slider, toolbar switches, focus, grips,
// and the arrow-key hold.
#include <QtTest>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/click_warp_slider.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_worker.h"
#include "support/display_fixtures.h"

class ReadingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepare_test_process(); }
    void init();
    void cleanup();
    void arrow_keys_follow_reading_direction_data();
    void arrow_keys_follow_reading_direction();
    void wheel_turns_one_page_per_notch();
    void clicks_and_slider_jump();
    void toolbar_switches_and_focus_return();
    void grips_move_and_resize_data();
    void grips_move_and_resize();
    void hold_waits_repeats_parks_and_ends();
    void hold_without_repeats_ends_by_watchdog();
    void hold_repeats_when_auto_repeat_starts_late_and_release_ends_it();

private:
    void press(int key, bool autorepeat = false);
    std::unique_ptr<DisplayTestWindow> env;
    std::unique_ptr<QTemporaryDir> files;
    Folvane* w = nullptr;
};

void ReadingTest::init()
{
    env = std::make_unique<DisplayTestWindow>();
    w = env->window.get();
    w->setGeometry(200, 100, 1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    files = std::make_unique<QTemporaryDir>();
    PageList pages;
    for (int i = 0; i < 30; ++i)
        pages.append(local_page(write_image(files->path(), QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0')), QSize(60, 90), Qt::red)));
    w->set_page_list(pages);
    w->current_index = 10;
    w->update_slider_range();
    w->update_view(true);
    w->force_restore_focus();
    QTRY_VERIFY(w->manga_display->hasFocus());
}

void ReadingTest::cleanup()
{
    w = nullptr;
    env.reset();
    files.reset();
}

void ReadingTest::press(int key, bool autorepeat)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autorepeat);
    QApplication::sendEvent(w, &event);
}

void ReadingTest::arrow_keys_follow_reading_direction_data()
{
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("rtl left forward") << true << int(Qt::Key_Left) << 11;
    QTest::newRow("rtl right back") << true << int(Qt::Key_Right) << 9;
    QTest::newRow("ltr left back") << false << int(Qt::Key_Left) << 9;
    QTest::newRow("ltr right forward") << false << int(Qt::Key_Right) << 11;
}

void ReadingTest::arrow_keys_follow_reading_direction()
{
    QFETCH(bool, rtl);
    QFETCH(int, key);
    QFETCH(int, expected);
    if (w->is_right_to_left != rtl)
        w->toggle_reading_direction();
    QTest::keyClick(w->manga_display, Qt::Key(key));
    QCOMPARE(w->current_index, expected);
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[%1 / 30]").arg(expected + 1));
}

void ReadingTest::wheel_turns_one_page_per_notch()
{
    // The canvas leaves wheel events unaccepted, so they reach the window's handler.
    auto wheel = [&](int dy) {
        const QPointF local(300, 300);
        QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
        QVERIFY(e.isAccepted());
    };
    wheel(-120);
    QCOMPARE(w->current_index, 11);
    wheel(120);
    QCOMPARE(w->current_index, 10);
    QVERIFY(w->wheel_stop_timer->isActive());
    QTRY_VERIFY(!w->wheel_stop_timer->isActive());
}

void ReadingTest::clicks_and_slider_jump()
{
    QWidget* viewport = w->manga_display->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(10, 40));
    QCOMPARE(w->current_index, 11);  // left half, right-to-left reading: forward
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(viewport->width() - 10, 40));
    QCOMPARE(w->current_index, 10);

    ClickWarpSlider* slider = w->page_slider;
    QSignalSpy released(slider, &QSlider::sliderReleased);
    // Inverted in right-to-left reading: the right end holds the first pages. The whole
    // width counts, so the last pixel gives the integer part of 1 + 29 * (W - 1) / W,
    // mirrored to page 2.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 1, slider->height() / 2));
    QCOMPARE(w->current_index, 1);
    QCOMPARE(released.count(), 2);  // at the press and at the release
}

void ReadingTest::toolbar_switches_and_focus_return()
{
    QTest::mouseClick(w->btn_spread, Qt::LeftButton);
    QVERIFY(w->spread_mode);
    QVERIFY(w->btn_shift->isEnabled());
    // The spread's second page may still be with the preloader when the switch returns.
    QTRY_VERIFY(!w->manga_display->right_item->pixmap().isNull());
    QTRY_VERIFY(w->manga_display->hasFocus());

    QTest::mouseClick(w->btn_shift, Qt::LeftButton);
    QVERIFY(w->page_shift);
    QTRY_VERIFY(w->pixmap_cache.contains(9));  // the pair (10, 9) with shift

    const QList<int> before = w->main_splitter->sizes();
    QTest::mouseClick(w->btn_direction, Qt::LeftButton);
    QVERIFY(!w->is_right_to_left);
    QCOMPARE(w->main_splitter->widget(0), w->right_canvas_container);
    QCOMPARE(w->main_splitter->sizes().first(), before.last());
    QTRY_VERIFY(w->manga_display->hasFocus());

    QTest::mouseClick(w->btn_spread, Qt::LeftButton);
    QVERIFY(!w->spread_mode);
    QVERIFY(!w->btn_shift->isEnabled());
    QVERIFY(w->page_shift);  // kept while spread mode is off

    QTest::mouseClick(w->btn_go_first, Qt::LeftButton);
    QCOMPARE(w->current_index, 0);
    QTRY_VERIFY(w->manga_display->hasFocus());
}

void ReadingTest::grips_move_and_resize_data()
{
    QTest::addColumn<int>("grip");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QPoint>("delta");
    QTest::newRow("move by top-left") << 0 << false << QPoint(40, 30);
    QTest::newRow("resize bottom-right") << 3 << true << QPoint(-100, -60);
    QTest::newRow("resize top-left") << 0 << true << QPoint(50, 20);
}

void ReadingTest::grips_move_and_resize()
{
    QFETCH(int, grip);
    QFETCH(bool, shift);
    QFETCH(QPoint, delta);
    QLabel* grips[] = {w->lbl_drag_handle, w->lbl_drag_handle_tr, w->lbl_drag_handle_bl, w->lbl_drag_handle_br};
    QLabel* handle = grips[grip];
    const QRect start = w->geometry();
    const QPoint local(5, 5);
    const QPoint global = handle->mapToGlobal(local);
    const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(handle, &down);
    if (!shift)
        QCOMPARE(w->maximumSize(), start.size());
    QMouseEvent move(QEvent::MouseMove, QPointF(local + delta), QPointF(global + delta), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(handle, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(local + delta), QPointF(global + delta), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(handle, &up);
    QCOMPARE(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    if (!shift) {
        QTRY_COMPARE(w->geometry().topLeft(), start.topLeft() + delta);
        QCOMPARE(w->geometry().size(), start.size());
    } else if (grip == 3) {
        QTRY_COMPARE(w->geometry(), QRect(start.topLeft(), start.size() + QSize(delta.x(), delta.y())));
    } else {
        QTRY_COMPARE(w->geometry().bottomRight(), start.bottomRight());
        QCOMPARE(w->geometry().topLeft(), start.topLeft() + delta);
    }
}

void ReadingTest::hold_waits_repeats_parks_and_ends()
{
    w->settings->setValue(SettingsKey::KeyRepeatSpeedPercent, 100);
    w->current_index = 3;
    w->update_view(true);
    press(Qt::Key_Up);  // right-to-left: Up goes back
    QCOMPARE(w->current_index, 2);
    QCOMPARE(w->current_repeat_direction, -1);
    QVERIFY(w->_key_delay_timer->isActive());
    QVERIFY(!w->key_repeat_timer->isActive());

    // Auto-repeated presses keep the hold alive until the repeat starts, then reaches 0.
    // They come from a timer of the event loop, as a key's auto-repeat does: after a stall
    // of the GUI thread the due repeat is delivered before the hold's watchdog expires, so
    // a slow machine does not end the hold the way a released key would.
    QTimer auto_repeat;
    connect(&auto_repeat, &QTimer::timeout, this, [this] { press(Qt::Key_Up, true); });
    auto_repeat.start(30);
    QTRY_VERIFY_WITH_TIMEOUT(w->key_repeat_timer->isActive() || w->current_index == 0, 5000);
    QCOMPARE(w->key_repeat_timer->interval(), 33);
    QTRY_VERIFY_WITH_TIMEOUT(w->current_index == 0 && !w->key_repeat_timer->isActive(), 5000);
    QCOMPARE(w->current_repeat_direction, -1);  // parked at the first page, no wrap
    auto_repeat.stop();

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QCOMPARE(w->current_repeat_direction, 0);
    QVERIFY(!w->key_watchdog_timer->isActive());
}

void ReadingTest::hold_without_repeats_ends_by_watchdog()
{
    press(Qt::Key_Down);
    QCOMPARE(w->current_index, 9);
    QVERIFY(w->key_watchdog_timer->isActive());
    QTRY_COMPARE(w->current_repeat_direction, 0);
    QVERIFY(!w->_key_delay_timer->isActive());
    QVERIFY(!w->key_repeat_timer->isActive());
    QCOMPARE(w->current_index, 9);

    // While a hold is active no new preloading is queued.
    w->preload_worker->clear_queue();
    w->current_repeat_direction = 1;
    w->_trigger_preload_next_pages(9);
    QVERIFY(w->preload_worker->queued_indexes().isEmpty());
    w->current_repeat_direction = 0;
}

void ReadingTest::hold_repeats_when_auto_repeat_starts_late_and_release_ends_it()
{
    // The X server's default: the first auto-repeated press comes 660 ms after the press,
    // then one every 40 ms, as a held Up key delivers them.
    w->current_index = 25;
    w->update_view(true);
    QTimer repeats;
    repeats.setInterval(40);
    connect(&repeats, &QTimer::timeout, this, [this] { press(Qt::Key_Up, true); });
    press(Qt::Key_Up);  // right-to-left: Up goes back
    QCOMPARE(w->current_index, 24);
    QTimer::singleShot(660, &repeats, [&repeats, this] {
        press(Qt::Key_Up, true);
        repeats.start();
    });

    // The hold outlives the repeat delay and the timed repeat turns further pages.
    QTRY_VERIFY_WITH_TIMEOUT(w->current_index <= 21, 5000);
    QVERIFY(w->key_repeat_timer->isActive());
    QCOMPARE(w->current_repeat_direction, -1);

    repeats.stop();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QCOMPARE(w->current_repeat_direction, 0);
    QVERIFY(!w->key_repeat_timer->isActive());
    QVERIFY(!w->key_watchdog_timer->isActive());
    QVERIFY(!w->_key_delay_timer->isActive());
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[%1 / 30]").arg(w->current_index + 1));
}

QTEST_MAIN(ReadingTest)
#include "gui_reading.moc"
