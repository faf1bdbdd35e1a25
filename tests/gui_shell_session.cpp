// A first-run session on a real display: themes on screen, a saved language, close and restart.
#include <QMessageBox>
#include <QtTest>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_dialog.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_worker.h"
#include "support/shell_test_support.h"

namespace {

// The colour on screen at `point` of `widget`, as the window draws it.
QColor drawn_colour(QWidget* window, QWidget* widget, QPoint point)
{
    // The grab is in device pixels while `point` is in logical ones, hence the factor: at a ratio
    // of 2, the point (10, 20) is read at (20, 40).
    const QImage image = window->grab().toImage();
    return image.pixelColor(widget->mapTo(window, point) * image.devicePixelRatio());
}

}  // namespace

// Each test opens real Folvane windows on the program's own settings store, so what one window
// saves is seen by the next. Tests that need first-run defaults clear the store themselves.
class GuiShellSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void themes_restyle_window_and_page_area_data();
    void themes_restyle_window_and_page_area();
    void saved_language_relabels_and_state_survives_restart();
};

void GuiShellSession::initTestCase()
{
    init_program_constants();
    register_metatypes();
    clear_program_store();
}

void GuiShellSession::themes_restyle_window_and_page_area_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("window_bg");
    QTest::addColumn<QColor>("canvas");
    QTest::newRow("white") << 1 << QColor("#F0F0F0") << QColor("#F0F0F0");
    QTest::newRow("sepia") << 2 << QColor("#EFE4D0") << QColor("#EFE4D0");
    // The only row whose canvas and window colours differ, so it alone can tell the two
    // backgrounds apart.
    QTest::newRow("dark") << 0 << QColor("#121212") << QColor(Qt::black);
}

void GuiShellSession::themes_restyle_window_and_page_area()
{
    QFETCH(int, index);
    QFETCH(QColor, window_bg);
    QFETCH(QColor, canvas);
    Folvane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.combo_theme->setCurrentIndex(index);

    QWidget* viewport = window.manga_display->viewport();
    QTRY_COMPARE(drawn_colour(&window, viewport, viewport->rect().center()), canvas);
    // The toolbar's empty stretch shows the window background.
    QWidget* bar = window.toolbar_container;
    // Four pixels left of the drag handle and halfway down the bar, a spot chosen to miss the
    // toolbar's buttons.
    const QPoint gap(window.lbl_drag_handle_tr->geometry().left() - 4, bar->height() / 2);
    QTRY_COMPARE(drawn_colour(&window, bar, gap), window_bg);
    window.close();
}

void GuiShellSession::saved_language_relabels_and_state_survives_restart()
{
    // The theme rows closed windows before this test, and closing saves state. Without the
    // clearing, the Japanese start label below could not be relied on.
    clear_program_store();
    {
        // The inner scope destroys this window before the second one is built, as a restart would.
        Folvane window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.btn_settings->text(), QStringLiteral("⚙️ 設定"));

        ScreenshotSettingsDialog dialog(&window, window.settings);
        dialog.combo_lang->setCurrentText(QStringLiteral("English"));
        dialog.combo_font_sys->setCurrentText(QStringLiteral("16"));
        // Saving opens a modal message box that blocks until it is answered, so the watcher has to
        // exist before save_settings() is called. It reports true only for a message box.
        const ModalWatcher ok([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box)
                box->button(QMessageBox::Ok)->click();
            return box != nullptr;
        });
        dialog.save_settings();
        QCOMPARE(window.btn_settings->text(), QStringLiteral("⚙️ Settings"));
        // A style sheet's font reaches a widget when it is polished, so this is forced before the
        // size is read.
        window.lbl_page_counter->ensurePolished();
        QCOMPARE(window.lbl_page_counter->font().pointSize(), 16);

        window.combo_theme->setCurrentIndex(2);
        window.toggle_reading_direction();
        QVERIFY(!window.is_right_to_left);
        QVERIFY(window.styleSheet().contains(QStringLiteral("QSlider::sub-page:horizontal")));

        // Close while the preload thread runs: the close waits for it, then the loop ends with 0.
        window.preload_worker->start();
        // Both timers fire only once exec() runs. If closing does not end the loop, the second one
        // leaves it after 10 seconds with 3, and the comparison with 0 fails instead of hanging.
        QTimer::singleShot(0, &window, [&window] { QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier); });
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!window.preload_worker->isRunning());
    }
    Folvane again;
    // The new window was given none of these values, so they can only come from what the first one
    // stored.
    QCOMPARE(again.current_lang, QStringLiteral("English"));
    QCOMPARE(again.combo_theme->currentIndex(), 2);
    QCOMPARE(again.is_right_to_left, false);
    QCOMPARE(again.manga_display->backgroundBrush().color(), QColor("#EFE4D0"));
}

int main(int argc, char* argv[])
{
    isolate_user_configuration();
    QApplication app(argc, argv);
    GuiShellSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "gui_shell_session.moc"
