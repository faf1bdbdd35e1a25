// The main window under a real X server: start state, layout and closing by shortcut.
#include <QApplication>
#include <QSplitter>
#include <QTest>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/manga_canvas_view.h"
#include "support/window_fixture.h"

class ShellSmokeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepare_test_process(); }
    void opens_in_its_start_layout();
    void ctrl_w_closes_and_saves_state();
};

void ShellSmokeTest::opens_in_its_start_layout()
{
    IsolatedSettings isolated;
    Folvane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1400, 900));
    QVERIFY(!window.isMaximized());
    QVERIFY(!window.isFullScreen());
    for (QWidget* part : {window.toolbar_container, window.sidebar_widget, window.middle_container,
                          window.right_canvas_container, window.slider_container})
        QVERIFY(part->isVisible());

    // Page area widest (the side columns' sizes are proportions bounded by their content);
    // the quick-access pane above the taller tree pane.
    const QList<int> columns = window.main_splitter->sizes();
    QCOMPARE(columns.size(), 3);
    QVERIFY(columns[2] > columns[0]);
    QVERIFY(columns[2] > columns[1]);
    const QList<int> panes = window.left_sidebar_splitter->sizes();
    QVERIFY(panes[1] > panes[0]);
    QCOMPARE(window.manga_display->backgroundBrush().color(), QColor(Qt::black));

    // Focus goes to the page canvas once the window is up.
    QTRY_VERIFY(window.manga_display->hasFocus());
}

void ShellSmokeTest::ctrl_w_closes_and_saves_state()
{
    IsolatedSettings isolated;
    auto* window = new Folvane();
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Folvane> guard(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(window->isActiveWindow());
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(guard.isNull());

    auto store = isolated.store();
    QCOMPARE(read_text(*store, SettingsKey::LastPath), QString());
    QCOMPARE(store->value(SettingsKey::LastIndex).toInt(), -1);
    QCOMPARE(read_bool(*store, SettingsKey::IsRightToLeft), true);
    QCOMPARE(read_int(*store, SettingsKey::AppThemeIdx), 0);
}

QTEST_MAIN(ShellSmokeTest)
#include "gui_shell_smoke.moc"
