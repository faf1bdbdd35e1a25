// Start-up, settings conversions, the built main window and its sidebar.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QSplitter>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "app/translations.h"
#include "app/window_layout.h"
#include "display/click_warp_slider.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_worker.h"
#include "support/window_fixture.h"

// Checks settings reads, start-up helpers and the main window as it stands after construction. Qt
// Test calls initTestCase first and then the tests in declared order, each slot ending in _data
// filling the rows for its namesake. Tests that build a window declare IsolatedSettings before it,
// so the settings object outlives the window. Most checks read the window's public members
// directly, without user input. The last test leaves this process and starts the real program as a
// child with a changed environment.
class ShellTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test and its data slot. QTEST_MAIN has already created the
    // QApplication by then, so the preparation may use it.
    void initTestCase() { prepare_test_process(); }

    // Qt Test pairs this slot with variant_conversions by the _data ending, so the two must be
    // renamed together. It is not run as a test of its own.
    void variant_conversions_data();
    void variant_conversions();
    void typed_reads_from_ini_text();
    void defaults_of_an_empty_store();
    void program_folder_ignores_working_directory();
    void fusion_style_after_configuration();
    void window_after_construction();
    void no_book_opened_from_saved_state();
    void sidebar_sizes_data();
    void sidebar_sizes();
    void sidebar_toggle_hides_and_shows();
    void language_switch_keeps_selections();
    void window_fixed_freezes_size();
    void no_usable_display_ends_with_exit_code_1_data();
    void no_usable_display_ends_with_exit_code_1();
};

void ShellTest::variant_conversions_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("as_bool");
    // In the rows that hold a readable value the fallback is the opposite of the expected result.
    // A conversion that merely handed back the fallback would therefore fail them: "false" with
    // fallback true must give false.
    QTest::newRow("text false") << QVariant(QStringLiteral("false")) << true << false;
    QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false << true;
    QTest::newRow("text FALSE") << QVariant(QStringLiteral("FALSE")) << true << false;
    QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << true << false;
    QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false << true;
    QTest::newRow("bool false") << QVariant(false) << true << false;
    // Numbers other than 0 count as true, not just 1.
    QTest::newRow("int 2") << QVariant(2) << false << true;
    // QVariant's own toBool() gives false for an invalid value, so the expected true can only come
    // from the fallback.
    QTest::newRow("invalid") << QVariant() << true << true;
    QTest::newRow("garbage keeps fallback") << QVariant(QStringLiteral("maybe")) << true << true;
}

void ShellTest::variant_conversions()
{
    QFETCH(QVariant, value);
    QFETCH(bool, fallback);
    QFETCH(bool, as_bool);
    QCOMPARE(variant_to_bool(value, fallback), as_bool);
}

void ShellTest::typed_reads_from_ini_text()
{
    IsolatedSettings isolated;
    {
        // The values written here differ from the defaults checked in defaults_of_an_empty_store:
        // 15 against 10 pages, and both flags inverted. A read that missed the stored value and
        // returned the default would be noticed.
        auto store = isolated.store();
        store->setValue(SettingsKey::ShowHiddenFiles, true);
        store->setValue(SettingsKey::IsRightToLeft, false);
        store->setValue(SettingsKey::PreloadPageCount, 15);
        // Unreadable text is stored on purpose. The read below must give the number 10 and not the
        // 0 that a failed toInt() yields.
        store->setValue(SettingsKey::FontSizeSys, QStringLiteral("not a number"));
        // Writes the pending changes to the file now, before the second store is opened, instead
        // of leaving them for a later moment.
        store->sync();
    }
    // A new store reads the INI file back, where every value is text.
    auto store = isolated.store();
    QCOMPARE(read_bool(*store, SettingsKey::ShowHiddenFiles), true);
    // The file holds the text "false" here. Taking non-empty text as true would turn a
    // switched-off setting on again after a restart.
    QCOMPARE(read_bool(*store, SettingsKey::IsRightToLeft), false);
    QCOMPARE(read_int(*store, SettingsKey::PreloadPageCount), 15);
    QCOMPARE(read_int(*store, SettingsKey::FontSizeSys), 10);
}

// Nothing is written first, so what comes back is the default that belongs to each key. The values
// are spelled out again here, which means that a changed default has to be changed in this test
// too.
void ShellTest::defaults_of_an_empty_store()
{
    IsolatedSettings isolated;
    auto store = isolated.store();
    QCOMPARE(read_text(*store, SettingsKey::AppLanguage), QStringLiteral("日本語"));
    QCOMPARE(read_int(*store, SettingsKey::AppThemeIdx), 0);
    QCOMPARE(read_bool(*store, SettingsKey::IsRightToLeft), true);
    QCOMPARE(read_text(*store, SettingsKey::KeyShortcutFull), QStringLiteral("Alt+Q"));
    QCOMPARE(read_text(*store, SettingsKey::KeyShortcutCrop), QStringLiteral("Alt+W"));
    QCOMPARE(read_int(*store, SettingsKey::PreloadPageCount), 10);
    QCOMPARE(read_int(*store, SettingsKey::SolidMemLimit), 1000);
    // Read as text, because the default is a phrase and not a number. The other limits above are
    // plain integers.
    QCOMPARE(read_text(*store, SettingsKey::MaxImageDimension), QStringLiteral("無制限 / Unlimited"));
    QCOMPARE(read_bool(*store, SettingsKey::KeepPageUntilLoaded), true);
    QCOMPARE(read_bool(*store, SettingsKey::ShowHiddenFiles), false);
    QCOMPARE(read_int(*store, SettingsKey::KeyRepeatSpeedPercent), 80);
    QCOMPARE(read_text(*store, SettingsKey::ScreenshotFormat), QStringLiteral("PNG"));
    // Built from CURRENT_DIR rather than written out, so the expected path follows wherever the
    // program folder is.
    QCOMPARE(read_text(*store, SettingsKey::ScreenshotPath), QDir(CURRENT_DIR).filePath(QStringLiteral("screenshot")));
    QCOMPARE(read_text(*store, SettingsKey::BookPageHistoryJson), QStringLiteral("{}"));
}

// Asks for the folder twice, before and after moving the process into a temporary directory, and
// expects the same text both times. A relative path or one taken from the working directory would
// differ.
void ShellTest::program_folder_ignores_working_directory()
{
    const QString before = program_folder();
    QTemporaryDir elsewhere;
    const QString old_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString after = program_folder();
    // Put back before the comparisons, because a failing QCOMPARE returns from the function at
    // once. Later tests would then run in a temporary directory that has already been removed.
    QDir::setCurrent(old_cwd);
    QCOMPARE(after, before);
    // Canonical paths resolve symbolic links and differing spellings, so this compares the folders
    // themselves. The line above compares the exact text.
    QCOMPARE(QDir(after).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    QCOMPARE(CURRENT_DIR, before);
}

void ShellTest::fusion_style_after_configuration()
{
    // Works on the application object shared by the whole run, so the style stays in force for the
    // tests that follow.
    configure_application(*qApp);
    // Lower-cased first, so the letter case in which Qt reports the style name does not matter.
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

// Examines a window built from an empty store and never shown. Texts are therefore the Japanese
// ones and the selections are the defaults. When a start value changes in the constructor, this is
// where it has to be updated.
void ShellTest::window_after_construction()
{
    IsolatedSettings isolated;
    Folvane window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillory Viewer v4.6.0"));
    QCOMPARE(window.size(), QSize(1400, 900));
    QCOMPARE(window.current_lang, QStringLiteral("日本語"));
    QCOMPARE(window.memory_cache_limit, 15);
    QCOMPARE(qgetenv("QT_LOGGING_RULES"),
             QByteArray("*.debug=false;qt.pointer.touch.debug=false;qt.keymapper.debug=false"));

    QCOMPARE(window.lbl_page_counter->text(), QStringLiteral("[0 / 0]"));
    QCOMPARE(window.lbl_video_time->text(), QStringLiteral("00:00 / 00:00"));
    // isHidden() reads the widget's own state. isVisible() would be of no use here, being false
    // for children of a window that has not been shown.
    QVERIFY(window.lbl_video_time->isHidden());
    QVERIFY(window.video_mini_controls->isHidden());
    QVERIFY(!window.btn_shift->isEnabled());
    // The four toggles must start switched off. Being checkable is tested separately, since a
    // plain button also reports itself as unchecked.
    for (QPushButton* b : {window.btn_file_mode, window.btn_spread, window.btn_shift, window.btn_slideshow_toggle}) {
        QVERIFY(b->isCheckable());
        QVERIFY(!b->isChecked());
    }
    // With no book open the slider has an empty range, 0 to 0, in step with the "[0 / 0]" counter
    // above.
    QCOMPARE(window.page_slider->minimum(), 0);
    QCOMPARE(window.page_slider->maximum(), 0);
    QCOMPARE(window.video_volume_slider->value(), 50);
    // The player and its output come with the first video page, at the slider's volume,
    // also when the slider moved before them.
    window.video_volume_slider->setValue(30);
    // The slider was moved to 30 before this call, so creation has to pick up its current value:
    // 30 / 100 = 0.3. Starting from a fixed 50 would give 0.5 and fail.
    window.ensure_video_objects();
    QCOMPARE(window.audio_output->volume(), 0.3f);
    QCOMPARE(window.video_widget->parentWidget(), window.video_container);
    // Now the output exists, so the move must reach it directly: 50 / 100 = 0.5.
    window.video_volume_slider->setValue(50);
    QCOMPARE(window.audio_output->volume(), 0.5f);
    QCOMPARE(window.btn_video_mute->text(), QStringLiteral("🔊"));
    QCOMPARE(window.canvas_stacked_widget->currentIndex(), 0);
    QCOMPARE(window.canvas_stacked_widget->currentWidget(), static_cast<QWidget*>(window.manga_display));
    QCOMPARE(window.main_splitter->count(), 3);
    // Right-to-left reading is the default, so the sidebar is column 0 and the page area column 2.
    // The rtl rows of sidebar_sizes_data list their widths in this same order.
    QCOMPARE(window.main_splitter->widget(0), window.sidebar_widget);
    QCOMPARE(window.main_splitter->widget(2), window.right_canvas_container);
    QCOMPARE(window.btn_toggle_sidebar->text(), QStringLiteral("◀"));
    QCOMPARE(window.btn_video_back->toolTip(), QStringLiteral("10秒戻す"));
    QCOMPARE(window.combo_theme->count(), 3);
    QCOMPARE(window.combo_slideshow_interval->count(), 17);
    QCOMPARE(window.combo_sort->count(), 4);
    QCOMPARE(window.combo_theme->currentIndex(), 0);
    QVERIFY(window.combo_quick_access->isEditable());
    QVERIFY(window.acceptDrops());

    // Capture actions bound through the saved-state restore, working window-wide.
    QCOMPARE(window.action_full_capture->shortcut(), QKeySequence(QStringLiteral("Alt+Q")));
    QCOMPARE(window.action_crop_capture->shortcut(), QKeySequence(QStringLiteral("Alt+W")));
    QVERIFY(window.actions().contains(window.action_full_capture));
    QCOMPARE(window.shortcut_left->key(), QKeySequence(Qt::Key_Left));
    QCOMPARE(window.shortcut_close->key(), QKeySequence(QStringLiteral("Ctrl+W")));
    QCOMPARE(window.shortcut_quit->key(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(window.shortcut_f5->context(), Qt::WindowShortcut);
    // An application shortcut fires whichever of the program's windows is active, while the F5 one
    // above needs its own window to be active.
    QCOMPARE(window.shortcut_shift_enter2->context(), Qt::ApplicationShortcut);
}

// Saves a folder that really exists together with a page index, then checks that construction
// alone opens neither. The saved path is valid, so a missing folder cannot be the reason that
// nothing is loaded.
void ShellTest::no_book_opened_from_saved_state()
{
    IsolatedSettings isolated;
    QTemporaryDir book;
    {
        auto store = isolated.store();
        store->setValue(SettingsKey::LastPath, book.path());
        store->setValue(SettingsKey::LastIndex, 3);
        store->sync();
    }
    Folvane window;
    // -1 stands for no current page. The saved index 3 must not show up here before a book is
    // open.
    QCOMPARE(window.current_index, -1);
    QVERIFY(window.loaded_images_map.isEmpty());
    QVERIFY(window.current_target_path.isEmpty());
    // Construction must not start background work for the saved path either: no scan thread exists
    // and the preload worker is idle. Both are checked before the event loop gets a turn.
    QVERIFY(!window.archive_scan.thread());
    QVERIFY(!window.preload_worker->isRunning());
}

// The two side columns expect 250 each and the page area the rest after both handles, but at least
// 100. For 1400 with handles of 8 that is 1400 - 16 - 500 = 884.
void ShellTest::sidebar_sizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("handle");
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("1400 rtl, no handles") << 1400 << 0 << true << QList<int>{250, 250, 900};
    QTest::newRow("1400 rtl") << 1400 << 8 << true << QList<int>{250, 250, 884};
    // Left-to-right only reverses the order of the columns; the widths stay the same.
    QTest::newRow("1400 ltr") << 1400 << 8 << false << QList<int>{884, 250, 250};
    // 550 - 500 leaves 50, which is raised to 100. The three sizes then add up to 600, more than
    // the given width, and that is accepted.
    QTest::newRow("550 floor") << 550 << 0 << true << QList<int>{250, 250, 100};
    // 617 - 16 - 500 = 101, the first width with these handles at which the floor no longer
    // decides.
    QTest::newRow("617 one above the floor") << 617 << 8 << true << QList<int>{250, 250, 101};
    QTest::newRow("300 floor ltr") << 300 << 8 << false << QList<int>{100, 250, 250};
}

void ShellTest::sidebar_sizes()
{
    QFETCH(int, width);
    QFETCH(int, handle);
    QFETCH(bool, rtl);
    QFETCH(QList<int>, sizes);
    QCOMPARE(sidebar_splitter_sizes(width, handle, rtl), sizes);
}

void ShellTest::sidebar_toggle_hides_and_shows()
{
    IsolatedSettings isolated;
    Folvane window;
    window.show();
    // The window must really be on screen, since isVisible() and the splitter's sizes below depend
    // on it being shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.toggle_sidebar();
    QVERIFY(window.sidebar_widget->isHidden());
    QVERIFY(window.middle_container->isHidden());
    QCOMPARE(window.btn_toggle_sidebar->text(), QStringLiteral("▶"));

    // A column collapsed by dragging still counts as shown: the first press hides both.
    window.toggle_sidebar();
    QCOMPARE(window.btn_toggle_sidebar->text(), QStringLiteral("◀"));
    QVERIFY(window.sidebar_widget->isVisible());
    // Showing the columns again may take effect only when layout events are processed. QTRY_VERIFY
    // keeps handling events until the width is positive or its time runs out.
    QTRY_VERIFY(window.main_splitter->sizes().value(0) > 0);
    const QList<int> shown = window.main_splitter->sizes();
    // Index 2 is the page area only because the empty store gives right-to-left order. With
    // left-to-right it would be index 0.
    QVERIFY2(shown[2] > shown[0] && shown[2] > shown[1], "page area gets the rest");
}

void ShellTest::language_switch_keeps_selections()
{
    IsolatedSettings isolated;
    Folvane window;
    // Both selections are moved off index 0 first, so that a refill which falls back to the first
    // entry is noticed.
    window.combo_theme->setCurrentIndex(2);
    window.combo_view_mode->setCurrentIndex(1);
    // Created after the selections above, so it counts only what the language switch causes. Zero
    // signals means that handlers of the theme combo do not run while its entries are replaced.
    QSignalSpy theme_changes(window.combo_theme, &QComboBox::currentIndexChanged);
    window.current_lang = QStringLiteral("English");
    window.apply_language_to_ui();
    QCOMPARE(theme_changes.count(), 0);
    QCOMPARE(window.combo_theme->currentIndex(), 2);
    QCOMPARE(window.combo_view_mode->currentIndex(), 1);
    const QStringList english_themes = tr_list(QStringLiteral("English"), QStringLiteral("themes"));
    // Checked before english_themes[2] is read. A failing QCOMPARE leaves the function, so the
    // index is never used on a shorter list.
    QCOMPARE(english_themes.size(), 3);
    QCOMPARE(window.combo_theme->itemText(2), english_themes[2]);
    QCOMPARE(window.btn_settings->text(), QStringLiteral("⚙️ Settings"));

    // The flags are set directly, without pressing the buttons, so the new texts must be worked
    // out from the present state: left to right, and file mode ON.
    window.is_right_to_left = false;
    window.is_file_mode = true;
    window.current_lang = QStringLiteral("Français");
    window.apply_language_to_ui();
    QCOMPARE(window.btn_direction->text(), QStringLiteral("🌐 De gauche à droite"));
    QCOMPARE(window.btn_file_mode->text(), QStringLiteral("🗂️ Mode fichier : ON"));

    // An unknown language empties the texts but leaves the combos as they were.
    window.current_lang = QStringLiteral("Klingon");
    window.apply_language_to_ui();
    QCOMPARE(window.btn_settings->text(), QString());
    QCOMPARE(window.combo_theme->count(), 3);
    QCOMPARE(window.combo_theme->currentIndex(), 2);
}

// Fixing works by making minimum and maximum equal to the current size. Releasing must restore
// Qt's own limits, 0 and QWIDGETSIZE_MAX, or the window would stay locked at the old size.
void ShellTest::window_fixed_freezes_size()
{
    IsolatedSettings isolated;
    Folvane window;
    window.set_window_fixed(true);
    QCOMPARE(window.minimumSize(), window.size());
    QCOMPARE(window.maximumSize(), window.size());
    window.set_window_fixed(false);
    QCOMPARE(window.minimumSize(), QSize(0, 0));
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void ShellTest::no_usable_display_ends_with_exit_code_1_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("X without a display") << "xcb";
    QTest::newRow("no such platform plug-in") << "no-such-platform";
}

// The real program, started where it can show no window: it ends, by itself and with
// exit code 1, instead of aborting.
void ShellTest::no_usable_display_ends_with_exit_code_1()
{
    QFETCH(QString, platform);
    // The program is expected next to the test executable. Its path is printed when it is missing,
    // which tells a missing build from a failed start.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quillory");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both display variables are taken out of the child's copy. Otherwise the xcb row could
    // connect to the display of the person running the tests, and the program would stay open.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Sends the child's configuration to an empty temporary folder, as it is a separate process
    // and must not depend on the user's settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {});
    QVERIFY(process.waitForStarted(30000));
    // Limits are in milliseconds: 30 seconds to start and two minutes to end. A program that hangs
    // fails here instead of blocking the run.
    QVERIFY(process.waitForFinished(120000));
    // Checked before the exit code, which has a meaning only after a normal exit. An abort would
    // be reported as CrashExit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
}

// Supplies main(), which creates the QApplication before the test object. The moc output follows
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ShellTest)
#include "test_shell.moc"
