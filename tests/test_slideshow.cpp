// The slideshow on a real window: intervals by item in every language, ticks, restarts.
#include <QtTest>

#include "app/folvane.h"
#include "app/translations.h"
#include "browser/file_mode_views.h"
#include "display/manga_canvas_view.h"
#include "display/slideshow_rules.h"
#include "support/display_fixtures.h"

// Drives the slideshow controls of a real Folvane window and checks the timer behind them: its
// interval for each combo item, what a tick does to the current page, and whether a user action
// restarts it. Qt calls init() and cleanup() around every test and every data row, so each starts
// with a new window and a new folder. A test that needs pages calls open_book() first, then
// set_playing() works the play button. Ticks are made by invoking the timer's signal, so no test
// waits for real time.
class SlideshowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt runs this once before the first init(), so the process is prepared before any window is
    // built.
    void initTestCase() { prepare_test_process(); }
    void init();
    void cleanup();
    void untouched_combo_runs_at_100_ms();
    void intervals_by_item_in_every_language_data();
    void intervals_by_item_in_every_language();
    void ticks_step_wrap_or_stop_data();
    void ticks_step_wrap_or_stop();
    void tick_without_book_stops();
    void actions_restart_only_a_running_interval_data();
    void actions_restart_only_a_running_interval();

private:
    void open_book(int pages, int index);
    void set_playing(bool on);
    // Owns the window that w points into.
    std::unique_ptr<DisplayTestWindow> env;
    // Holds the images written by open_book() and deletes them when it is destroyed.
    std::unique_ptr<QTemporaryDir> files;
    // Not owning: valid only between init() and cleanup().
    Folvane* w = nullptr;
};

void SlideshowTest::init()
{
    env = std::make_unique<DisplayTestWindow>();
    w = env->window.get();
    // A fixed size, so that the points used for wheel and click do not depend on the default
    // geometry.
    w->resize(1200, 800);
    w->show();
    files = std::make_unique<QTemporaryDir>();
}

void SlideshowTest::cleanup()
{
    // The borrowed pointer goes first, then the window, and the folder last, so the window is gone
    // before its image files are.
    w = nullptr;
    env.reset();
    files.reset();
}

// Writes one small image per page and puts the book straight into the window without the file
// browser. The index is not checked, so it must lie between 0 and pages - 1.
void SlideshowTest::open_book(int pages, int index)
{
    PageList list;
    // Names are padded to two digits, "00.png", "01.png" and so on, so each page has its own file.
    for (int i = 0; i < pages; ++i)
        list.append(local_page(write_image(files->path(), QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0')),
                                           QSize(30, 40), Qt::blue)));
    w->set_page_list(list);
    // The index is written directly into the field, so the slider and the view have to be
    // refreshed by the calls that follow.
    w->current_index = index;
    w->update_slider_range();
    w->update_view(true);
}

// As the user's click on the play/stop button does.
void SlideshowTest::set_playing(bool on)
{
    // A click flips the button, so clicking when it is already in the wanted state would do the
    // opposite.
    if (w->btn_slideshow_toggle->isChecked() != on)
        w->btn_slideshow_toggle->click();
}

void SlideshowTest::untouched_combo_runs_at_100_ms()
{
    set_playing(true);
    QVERIFY(w->slideshow_timer->isActive());
    // The same value as item 0 in the interval table of the next test.
    QCOMPARE(w->slideshow_timer->interval(), 100);
    QCOMPARE(w->btn_slideshow_toggle->text(), ui_text(w->current_lang, QStringLiteral("btn_slideshow_stop")));
    // Changing the interval while stopped starts nothing.
    set_playing(false);
    w->combo_slideshow_interval->setCurrentIndex(5);
    QVERIFY(!w->slideshow_timer->isActive());
}

void SlideshowTest::intervals_by_item_in_every_language_data()
{
    QTest::addColumn<QString>("lang");
    for (const QString& lang : language_names())
        QTest::newRow(qPrintable(lang)) << lang;
}

void SlideshowTest::intervals_by_item_in_every_language()
{
    QFETCH(QString, lang);
    // Position i holds the milliseconds for combo item i, whatever the item's text says in the
    // language. Item 5 is 3000 and item 16 is 600000.
    const QList<int> expected{100,   300,   500,   1000,  2000,   3000,   4000,   5000,  10000,
                              20000, 30000, 45000, 60000, 120000, 180000, 300000, 600000};
    w->current_lang = lang;
    w->apply_language_to_ui();
    // Checked before the loop, because setCurrentIndex() past the last item would leave the combo
    // with no selection.
    QCOMPARE(w->combo_slideshow_interval->count(), expected.size());
    set_playing(true);
    for (int i = 0; i < expected.size(); ++i) {
        // A running slideshow takes the new item at once.
        w->combo_slideshow_interval->setCurrentIndex(i);
        QVERIFY(w->slideshow_timer->isActive());
        QVERIFY2(w->slideshow_timer->interval() == expected[i],
                 qPrintable(QStringLiteral("item %1 \"%2\": %3 ms").arg(i).arg(w->combo_slideshow_interval->itemText(i))
                                .arg(w->slideshow_timer->interval())));
    }
    // Outside the table.
    QCOMPARE(slideshow_interval_ms(-1), 3000);
    // Items run from 0 to 16, so 17 is the first index past the end. It gets the same 3000 ms as
    // -1, the index of a combo with nothing selected.
    QCOMPARE(slideshow_interval_ms(17), 3000);
}

void SlideshowTest::ticks_step_wrap_or_stop_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("running");
    // A spread moves two pages: 8 + 2 = 10 is past the last index 9, so looping goes back to 0.
    QTest::newRow("spread 10 at 8 wraps") << 10 << true << true << 8 << 0 << true;
    QTest::newRow("spread 10 at 8 stops") << 10 << true << false << 8 << 8 << false;
    // 6 + 2 = 8 is still the last valid index of nine pages, so the slideshow keeps running on a
    // single remaining page.
    QTest::newRow("spread 9 at 6 goes to 8") << 9 << true << false << 6 << 8 << true;
    QTest::newRow("single steps one") << 5 << false << false << 2 << 3 << true;
    QTest::newRow("single last page stops") << 5 << false << false << 4 << 4 << false;
    QTest::newRow("single last page wraps") << 5 << false << true << 4 << 0 << true;
}

void SlideshowTest::ticks_step_wrap_or_stop()
{
    QFETCH(int, pages);
    QFETCH(bool, spread);
    QFETCH(bool, loop);
    QFETCH(int, index);
    QFETCH(int, expected);
    QFETCH(bool, running);
    open_book(pages, index);
    if (spread)
        w->btn_spread->click();
    // Also proves that a new window starts in single-page mode, since rows without spread click
    // nothing.
    QCOMPARE(w->spread_mode, spread);
    if (w->is_slideshow_loop != loop)
        w->btn_slideshow_loop->click();
    QCOMPARE(w->btn_slideshow_loop->text(),
             ui_text(w->current_lang, loop ? QStringLiteral("btn_slideshow_loop") : QStringLiteral("btn_slideshow_single")));
    // Item 16 is ten minutes, so the timer cannot fire by itself and add a second step.
    w->combo_slideshow_interval->setCurrentIndex(16);
    set_playing(true);

    // timeout() is a private signal that cannot be emitted from here, but it can be invoked by
    // name. The slots run before the call returns.
    QVERIFY(QMetaObject::invokeMethod(w->slideshow_timer, "timeout"));

    QCOMPARE(w->current_index, expected);
    // The counter is one-based: index 8 of 10 pages reads "[9 / 10]".
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[%1 / %2]").arg(expected + 1).arg(pages));
    QCOMPARE(w->slideshow_timer->isActive(), running);
    QCOMPARE(w->btn_slideshow_toggle->isChecked(), running);
    QCOMPARE(w->btn_slideshow_toggle->text(),
             ui_text(w->current_lang, running ? QStringLiteral("btn_slideshow_stop") : QStringLiteral("btn_slideshow_play")));
}

// Without open_book() there is no page to step to, so the first tick must end the slideshow and
// put the button back to play.
void SlideshowTest::tick_without_book_stops()
{
    set_playing(true);
    QVERIFY(QMetaObject::invokeMethod(w->slideshow_timer, "timeout"));
    QVERIFY(!w->slideshow_timer->isActive());
    QVERIFY(!w->btn_slideshow_toggle->isChecked());
    QCOMPARE(w->btn_slideshow_toggle->text(), ui_text(w->current_lang, QStringLiteral("btn_slideshow_play")));
}

void SlideshowTest::actions_restart_only_a_running_interval_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("running");
    for (const char* action : {"wheel", "canvas click", "browser arrow"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, running").arg(QLatin1String(action)))) << action << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, stopped").arg(QLatin1String(action)))) << action << false;
    }
}

void SlideshowTest::actions_restart_only_a_running_interval()
{
    QFETCH(QString, action);
    QFETCH(bool, running);
    open_book(10, 4);
    w->combo_slideshow_interval->setCurrentIndex(16);
    set_playing(running);
    // The item changes unannounced: only a restart of the timer picks it up, so the
    // timer's interval tells whether the action restarted the full interval.
    {
        // Blocked only inside this scope, so that the combo's change signal cannot reach the
        // window and update the timer.
        const QSignalBlocker block(w->combo_slideshow_interval);
        w->combo_slideshow_interval->setCurrentIndex(15);
    }
    // Makes sure the silent change has not reached the timer yet; otherwise the last check would
    // prove nothing.
    if (running)
        QCOMPARE(w->slideshow_timer->interval(), 600000);

    if (action == QLatin1String("wheel")) {
        const QPointF local(300, 300);
        // An angle delta of -120 is one wheel notch towards the user.
        QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    } else if (action == QLatin1String("canvas click")) {
        QWidget* viewport = w->manga_display->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() / 2));
    } else {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(w->tree_view, &e);
        QVERIFY(e.isAccepted());
    }

    QCOMPARE(w->current_index, 5);  // every action here turned one page forward
    // An action must not start a slideshow that was stopped.
    QCOMPARE(w->slideshow_timer->isActive(), running);
    if (running)
        QCOMPARE(w->slideshow_timer->interval(), 300000);
}

QTEST_MAIN(SlideshowTest)
#include "test_slideshow.moc"
