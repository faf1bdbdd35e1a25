// Theater (full-screen) mode on a real X server: what it hides, what leaving it restores.
#include <QtTest>

#include "app/folvane.h"
#include "app/translations.h"
#include "display/manga_canvas_view.h"
#include "support/display_fixtures.h"

// Takes the main window into full screen and back and compares its panes, labels and column sizes
// before and after. Each test builds and shows its own window, because the language, direction and
// sizes it sets must not reach the next. The data-driven test goes in and out by the same button,
// while the Escape test enters through toggle_theater_mode() and leaves by key. The switch itself
// is up to the window system, so the full-screen state is waited for, and the panes are checked
// only after it has changed.
class TheaterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepare_test_process(); }
    void enter_and_leave_data();
    void enter_and_leave();
    void escape_ends_rectangle_capture_before_full_screen();
};

void TheaterTest::enter_and_leave_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<bool>("panes_hidden_before");
    QTest::addColumn<QString>("full_screen_text");
    QTest::newRow("Japanese, right to left") << QStringLiteral("日本語") << true << false << QStringLiteral("🔲 元に戻す");
    QTest::newRow("English, left to right, panes hidden") << QStringLiteral("English") << false << true
                                                          << QStringLiteral("🔲 Window");
    // German expects the English label for leaving full screen, so this row also covers a language
    // without its own text for it.
    QTest::newRow("Deutsch, right to left, panes hidden") << QStringLiteral("Deutsch") << true << true
                                                          << QStringLiteral("🔲 Window");
}

void TheaterTest::enter_and_leave()
{
    QFETCH(QString, lang);
    QFETCH(bool, rtl);
    QFETCH(bool, panes_hidden_before);
    QFETCH(QString, full_screen_text);
    DisplayTestWindow env;
    Folvane* w = env.window.get();
    w->current_lang = lang;
    w->apply_language_to_ui();
    // The call flips the direction, so it is made only when the window does not already have the
    // wanted one.
    if (w->is_right_to_left != rtl)
        w->toggle_reading_direction();
    w->setGeometry(100, 100, 1600, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // What leaving restores: 250 for each side column and the rest, after the two handles,
    // for the page column. Before entering, sizes unlike those, so the restore is seen.
    QSplitter* splitter = w->main_splitter;
    const int width = w->width();
    // With a window 1600 wide and handles of 5, for example, the page column gets 1600 - 500 - 10
    // = 1090.
    const int page = width - 500 - 2 * splitter->handleWidth();
    const QList<int> restored = rtl ? QList<int>{250, 250, page} : QList<int>{page, 250, 250};
    splitter->setSizes(rtl ? QList<int>{400, 400, 800} : QList<int>{800, 400, 400});
    QVERIFY(splitter->sizes() != restored);
    if (panes_hidden_before) {
        w->btn_toggle_sidebar->click();
        QVERIFY(w->sidebar_widget->isHidden());
        QCOMPARE(w->btn_toggle_sidebar->text(), QStringLiteral("▶"));
    }

    w->btn_fullscreen->click();
    QTRY_VERIFY(w->isFullScreen());
    for (QWidget* hidden : {w->toolbar_container, w->sidebar_widget, w->middle_container, w->slider_container})
        QVERIFY(hidden->isHidden());
    QVERIFY(w->right_canvas_container->isVisible());
    QCOMPARE(w->btn_fullscreen->text(), full_screen_text);

    w->btn_fullscreen->click();
    QTRY_VERIFY(!w->isFullScreen());
    for (QWidget* shown : {w->toolbar_container, w->sidebar_widget, w->middle_container, w->slider_container})
        QVERIFY(shown->isVisible());
    // Leaving shows the side panes even if they were hidden before entering, so the toggle has to
    // offer hiding again.
    QCOMPARE(w->btn_toggle_sidebar->text(), QStringLiteral("◀"));
    QCOMPARE(w->btn_fullscreen->text(), ui_text(lang, QStringLiteral("btn_fullscreen")));

    // The page column stands last in right-to-left reading and first otherwise.
    QCOMPARE(splitter->widget(rtl ? 2 : 0), w->right_canvas_container);
    QCOMPARE(w->width(), width);
    QTRY_COMPARE(splitter->sizes(), restored);
}

void TheaterTest::escape_ends_rectangle_capture_before_full_screen()
{
    DisplayTestWindow env;
    Folvane* w = env.window.get();
    QTemporaryDir files;
    w->set_page_list(PageList{local_page(write_image(files.path(), QStringLiteral("p.png"), QSize(60, 90), Qt::blue))});
    w->current_index = 0;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->update_view(true);
    w->toggle_theater_mode();
    QTRY_VERIFY(w->isFullScreen());
    w->start_range_capture();
    QCOMPARE(w->manga_display->sniper_mode, 1);

    // The first Escape may end only the capture. If it left full screen as well, the check two
    // lines down would fail; the second Escape, with no capture left, does leave it.
    QTest::keyClick(w->manga_display, Qt::Key_Escape);
    QCOMPARE(w->manga_display->sniper_mode, 0);
    QVERIFY(w->isFullScreen());
    QTest::keyClick(w->manga_display, Qt::Key_Escape);
    QTRY_VERIFY(!w->isFullScreen());
    QVERIFY(w->toolbar_container->isVisible());
}

QTEST_MAIN(TheaterTest)
#include "gui_theater.moc"
