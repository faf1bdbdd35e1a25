// Tests of the settings dialog: initial values, language preview, folder choice and saving.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_dialog.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "app/translations.h"
#include "support/shell_test_support.h"

namespace {

// What a test keeps of a message box after it has closed. The texts are copies, and the parent
// pointer is there only to be compared. It is filled by the callback in watch_message_box, so it
// stays empty when no box appears.
struct SeenBox {
    QString title;
    QString text;
    QWidget* parent = nullptr;
};

// Records the first message box that comes up; presses its Ok button when `press_ok`.
std::unique_ptr<ModalWatcher> watch_message_box(SeenBox* seen, bool press_ok)
{
    // The callback holds the plain pointer, so the SeenBox must outlive the watcher. The tests
    // declare it first for that reason.
    return std::make_unique<ModalWatcher>([seen, press_ok](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        // Everything is read before the Ok click below, because the click closes the box.
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->parent = box->parentWidget();
        if (press_ok)
            box->button(QMessageBox::Ok)->click();
        return true;
    });
}

// Lets a data row name a combo by text, since rows are built before a dialog exists. An unknown
// name yields a null pointer, which the caller checks before using it.
QComboBox* combo_by_name(ScreenshotSettingsDialog& dialog, const QString& name)
{
    const QHash<QString, QComboBox*> combos{
        {"lang", dialog.combo_lang},        {"font_sys", dialog.combo_font_sys},
        {"font_btn", dialog.combo_font_btn}, {"font_tree", dialog.combo_font_tree},
        {"preload", dialog.combo_preload},  {"solid_mem", dialog.combo_solid_mem},
        {"max_size", dialog.combo_max_size}, {"format", dialog.combo_format},
    };
    return combos.value(name);
}

// Hands out the window's own settings object, so tests read through the same object that the
// dialog was given to write to.
QSettings& store_of(Folvane& window)
{
    return *window.settings;
}

}  // namespace

// Tests of the dialog alone pass no parent and open the store themselves. Tests of its effect on
// the program build a window first and normally pass window.settings. Calls that bring up a modal
// window block until it closes, so their watcher has to be created beforehand.
class TestShellSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaults_from_an_empty_store();
    void stored_value_chooses_combo_item_by_exact_text_data();
    void stored_value_chooses_combo_item_by_exact_text();
    void unknown_language_shows_english_inline_texts();
    void preview_changes_only_the_dialog();
    void save_writes_the_keys_and_applies_them_at_once();
    void screenshot_folder_field_data();
    void screenshot_folder_field();
    void confirmation_closes_by_itself();
    void unwritable_store_is_reported();
    void browse_starts_in_program_folder_with_previewed_caption();
    void open_settings_dialog_runs_a_fresh_modal_dialog();
};

void TestShellSettingsDialog::initTestCase()
{
    init_program_constants();
    register_metatypes();
}

void TestShellSettingsDialog::init()
{
    // Several tests take a missing key as proof that nothing was saved, which holds only if each
    // one starts from an empty store.
    clear_program_store();
}

void TestShellSettingsDialog::defaults_from_an_empty_store()
{
    // Opens the same store that seed_program_store() fills, as the tests that seed a value and
    // read it through this object show.
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    // Without a window behind it the dialog must still fill its fields, here entirely from
    // defaults.
    ScreenshotSettingsDialog dialog(nullptr, &store);
    QCOMPARE(dialog.size(), QSize(540, 800));
    QCOMPARE(dialog.current_lang, QStringLiteral("日本語"));
    QCOMPARE(dialog.combo_lang->currentText(), QStringLiteral("日本語"));
    QCOMPARE(dialog.combo_lang->count(), 5);
    for (QComboBox* c : {dialog.combo_font_sys, dialog.combo_font_btn, dialog.combo_font_tree}) {
        QCOMPARE(c->currentText(), QStringLiteral("10"));
        QCOMPARE(c->count(), 8);
    }
    QCOMPARE(dialog.combo_preload->currentText(), QStringLiteral("10"));
    QCOMPARE(dialog.combo_solid_mem->currentText(), QStringLiteral("1000"));
    QCOMPARE(dialog.combo_max_size->currentText(), QStringLiteral("無制限 / Unlimited"));
    QCOMPARE(dialog.combo_format->currentText(), QStringLiteral("PNG"));
    QVERIFY(dialog.chk_keep_current->isChecked());
    QVERIFY(!dialog.chk_show_hidden->isChecked());
    QCOMPARE(dialog.path_edit->text(), QDir(CURRENT_DIR).filePath(QStringLiteral("screenshot")));
    QCOMPARE(dialog.key_edit_full->keySequence(), QKeySequence(QStringLiteral("Alt+Q")));
    QCOMPARE(dialog.key_edit_crop->keySequence(), QKeySequence(QStringLiteral("Alt+W")));
    QCOMPARE(dialog.windowTitle(), ui_text(QStringLiteral("日本語"), QStringLiteral("dlg_title")));
    // Guards the comparison above, which would also succeed if the title and the looked-up text
    // were both empty.
    QVERIFY(!dialog.windowTitle().isEmpty());
    QCOMPARE(dialog.lbl_preload_count->text(), QStringLiteral("🔮 先読みページ数 (未来方向):"));
    // The lists are closed: a value can be picked but not typed, so only offered texts can come
    // out of them.
    for (QComboBox* c : dialog.findChildren<QComboBox*>())
        QVERIFY(!c->isEditable());
}

void TestShellSettingsDialog::stored_value_chooses_combo_item_by_exact_text_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("items");
    // 11 lies between the smallest and largest size but is not in the list. The combo then shows
    // 8, neither the default 10 nor a neighbour of 11.
    QTest::newRow("font size not offered") << "font_size_sys" << QVariant(11) << "font_sys" << "8" << 8;
    QTest::newRow("font size offered") << "font_size_tree" << QVariant(22) << "font_tree" << "22" << 8;
    // The match is case-sensitive, so "jpg" does not select JPG and PNG is shown.
    QTest::newRow("format in other case") << "screenshot_format" << QVariant("jpg") << "format" << "PNG" << 3;
    QTest::newRow("format") << "screenshot_format" << QVariant("WEBP") << "format" << "WEBP" << 3;
    QTest::newRow("size limit") << "max_image_dimension" << QVariant("4096") << "max_size" << "4096" << 5;
    QTest::newRow("preload as text") << "preload_page_count" << QVariant("15") << "preload" << "15" << 6;
    QTest::newRow("language") << "app_language" << QVariant("Español") << "lang" << "Español" << 5;
    // A number past the offered range shows the nearest end of it, as every reader takes it;
    // one that is no whole number shows the key's default.
    const struct {
        const char* key;
        const char* combo;
        const char* low;
        const char* high;
        const char* fallback;
        int items;
    } ranges[] = {
        {"font_size_sys", "font_sys", "8", "22", "10", 8},
        {"font_size_btn", "font_btn", "8", "22", "10", 8},
        {"font_size_tree", "font_tree", "8", "22", "10", 8},
        {"preload_page_count", "preload", "2", "15", "10", 6},
        {"solid_mem_limit", "solid_mem", "100", "4000", "1000", 6},
        {"max_image_dimension", "max_size", "2048", "6144", "無制限 / Unlimited", 5},
    };
    for (const auto& r : ranges) {
        // Builds row names such as "font_size_sys negative". The return type is spelled out
        // because the row must be passed on by reference for the << chain to fill it.
        auto row = [&r](const char* what) -> QTestData& { return QTest::addRow("%s %s", r.key, what); };
        row("negative") << r.key << QVariant("-5") << r.combo << r.low << r.items;
        // Zero is treated as too small and not as "unset": a preload count of 0 shows 2, not the
        // default 10.
        row("0") << r.key << QVariant("0") << r.combo << r.low << r.items;
        // The largest 32-bit signed integer still converts, so the upper end decides: 15 pages for
        // the preload count, 4000 for the memory limit.
        row("huge") << r.key << QVariant("2147483647") << r.combo << r.high << r.items;
        // Too long even for 64 bits, so an ordinary conversion fails. It is still a whole number
        // and has to land at the low end, not at the default as "many" does in the next row.
        row("beyond any integer") << r.key << QVariant("-99999999999999999999") << r.combo << r.low << r.items;
        row("not a number") << r.key << QVariant("many") << r.combo << r.fallback << r.items;
    }
}

void TestShellSettingsDialog::stored_value_chooses_combo_item_by_exact_text()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, combo);
    QFETCH(QString, shown);
    QFETCH(int, items);
    seed_program_store({{key, stored}});
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    ScreenshotSettingsDialog dialog(nullptr, &store);
    QComboBox* box = combo_by_name(dialog, combo);
    // A misspelt combo name in a row stops here instead of leading to a null pointer below.
    QVERIFY(box);
    QCOMPARE(box->currentText(), shown);
    // No item is added for a value that matches none.
    QCOMPARE(box->count(), items);
    // Reading never writes back.
    QCOMPARE(stored_value(key), stored);
}

void TestShellSettingsDialog::unknown_language_shows_english_inline_texts()
{
    seed_program_store({{SettingsKey::AppLanguage, QStringLiteral("Klingon")}});
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    ScreenshotSettingsDialog dialog(nullptr, &store);
    // The combo cannot show a language it does not list and stays on Japanese, while current_lang
    // keeps the stored name.
    QCOMPARE(dialog.combo_lang->currentText(), QStringLiteral("日本語"));
    QCOMPARE(dialog.current_lang, QStringLiteral("Klingon"));
    // Two sources of text behave differently for an unknown language. The labels written inside
    // the dialog turn to English, whereas the Save button gets an empty text.
    QCOMPARE(dialog.lbl_max_size->text(), QStringLiteral("🖼️ Max Image Size Limit:"));
    QCOMPARE(dialog.chk_show_hidden->text(),
             QStringLiteral("👁️ Show system folders and hidden files (/Volumes etc.) in the tree"));
    QCOMPARE(dialog.btn_save->text(), QString());
}

void TestShellSettingsDialog::preview_changes_only_the_dialog()
{
    Folvane window;
    // Taken before the dialog exists, to be compared once it has been closed again.
    const QString window_text = window.btn_settings->text();
    {
        ScreenshotSettingsDialog dialog(&window, window.settings);
        QCOMPARE(dialog.viewer, &window);
        // Choosing a language renews the dialog's texts at once. current_lang must stay Japanese,
        // as the choice is only a preview until it is saved.
        dialog.combo_lang->setCurrentText(QStringLiteral("Deutsch"));
        QCOMPARE(dialog.windowTitle(), ui_text(QStringLiteral("Deutsch"), QStringLiteral("dlg_title")));
        QCOMPARE(dialog.btn_browse->text(), ui_text(QStringLiteral("Deutsch"), QStringLiteral("btn_browse")));
        QCOMPARE(dialog.lbl_solid_mem->text(), QStringLiteral("📦 Solid-Entpackungsspeicher (MB):"));
        QCOMPARE(dialog.current_lang, QStringLiteral("日本語"));
        // Close must count as a rejection, which is what keeps the previewed language out of the
        // window and the store.
        dialog.btn_close->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(window.current_lang, QStringLiteral("日本語"));
    QCOMPARE(window.btn_settings->text(), window_text);
    QCOMPARE(stored_value(SettingsKey::AppLanguage), QVariant());
}

void TestShellSettingsDialog::save_writes_the_keys_and_applies_them_at_once()
{
    Folvane window;
    ScreenshotSettingsDialog dialog(&window, window.settings);
    // The system font size is left alone while the button and tree sizes get different numbers, 14
    // and 16. A mix-up between the three keys would show in the reads below.
    dialog.combo_lang->setCurrentText(QStringLiteral("English"));
    dialog.combo_font_btn->setCurrentText(QStringLiteral("14"));
    dialog.combo_font_tree->setCurrentText(QStringLiteral("16"));
    dialog.combo_preload->setCurrentText(QStringLiteral("5"));
    dialog.combo_solid_mem->setCurrentText(QStringLiteral("250"));
    dialog.combo_max_size->setCurrentText(QStringLiteral("2048"));
    dialog.combo_format->setCurrentText(QStringLiteral("JPG"));
    dialog.chk_keep_current->setChecked(false);
    dialog.chk_show_hidden->setChecked(true);
    // A cleared field must not be saved as empty. The store is expected to receive the default
    // Alt+Q.
    dialog.key_edit_full->clear();
    dialog.key_edit_crop->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Shift+S")));

    SeenBox seen;
    // Must exist before the click: saving opens a modal box inside click(), and nothing after that
    // line runs until the box has closed.
    const auto watcher = watch_message_box(&seen, true);
    dialog.btn_save->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(watcher->handled());
    // The title is already in English, so the confirmation uses the language just chosen and not
    // the one the dialog opened with.
    QCOMPARE(seen.title, QStringLiteral("💾 Done"));
    QCOMPARE(seen.text, QStringLiteral("Settings saved and applied instantly!"));
    // The box belongs to the main window and not to the dialog that is being accepted.
    QCOMPARE(seen.parent, &window);

    QSettings& store = store_of(window);
    QCOMPARE(read_text(store, SettingsKey::AppLanguage), QStringLiteral("English"));
    QCOMPARE(read_int(store, SettingsKey::FontSizeSys), 10);
    QCOMPARE(read_int(store, SettingsKey::FontSizeBtn), 14);
    QCOMPARE(read_int(store, SettingsKey::FontSizeTree), 16);
    QCOMPARE(read_int(store, SettingsKey::PreloadPageCount), 5);
    QCOMPARE(read_int(store, SettingsKey::SolidMemLimit), 250);
    QCOMPARE(read_text(store, SettingsKey::MaxImageDimension), QStringLiteral("2048"));
    QCOMPARE(read_text(store, SettingsKey::ScreenshotFormat), QStringLiteral("JPG"));
    QCOMPARE(read_bool(store, SettingsKey::KeepPageUntilLoaded), false);
    QCOMPARE(read_bool(store, SettingsKey::ShowHiddenFiles), true);
    QCOMPARE(read_text(store, SettingsKey::KeyShortcutFull), QStringLiteral("Alt+Q"));
    QCOMPARE(read_text(store, SettingsKey::KeyShortcutCrop), QStringLiteral("Ctrl+Shift+S"));
    QCOMPARE(read_text(store, SettingsKey::ScreenshotPath), QDir(CURRENT_DIR).filePath(QStringLiteral("screenshot")));

    // Applied to the window without a restart.
    QCOMPARE(window.current_lang, QStringLiteral("English"));
    QCOMPARE(window.btn_settings->text(), QStringLiteral("⚙️ Settings"));
    QCOMPARE(window.action_full_capture->shortcut(), QKeySequence(QStringLiteral("Alt+Q")));
    QCOMPARE(window.action_crop_capture->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    // The window is never shown, so its style sheet may not have reached the button yet. Polishing
    // applies it, and font() then reports the 14 points.
    window.btn_settings->ensurePolished();
    QCOMPARE(window.btn_settings->font().pointSize(), 14);
    // The tree size is looked for in the style sheet text, so 16 here comes from the tree combo
    // and not from the buttons' 14.
    QVERIFY(window.styleSheet().contains(QStringLiteral("font-size: 16pt")));
}

void TestShellSettingsDialog::screenshot_folder_field_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored_after");
    // Text that is empty after trimming counts as no entry, so clearing the field cannot erase the
    // folder.
    QTest::newRow("blanks keep the old folder") << "   " << "/old/shots";
    QTest::newRow("empty keeps the old folder") << "" << "/old/shots";
    QTest::newRow("blanks around are dropped") << "  /new/shots \t" << "/new/shots";
}

void TestShellSettingsDialog::screenshot_folder_field()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored_after);
    seed_program_store({{SettingsKey::ScreenshotPath, QStringLiteral("/old/shots")}});
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    ScreenshotSettingsDialog dialog(nullptr, &store);
    // Makes sure that the seeded folder reached the field, so an unchanged store later on really
    // means that it was kept.
    QCOMPARE(dialog.path_edit->text(), QStringLiteral("/old/shots"));
    dialog.path_edit->setText(typed);
    dialog.save_settings();
    QCOMPARE(read_text(store, SettingsKey::ScreenshotPath), stored_after);
}

void TestShellSettingsDialog::confirmation_closes_by_itself()
{
    Folvane window;
    ScreenshotSettingsDialog dialog(&window, window.settings);
    SeenBox seen;
    // Passing false leaves Ok unpressed: the callback only notes the box, which has to disappear
    // without help.
    const auto watcher = watch_message_box(&seen, false);
    // Returns only once the box has gone, with nobody pressing Ok.
    dialog.save_settings();
    QVERIFY(watcher->handled());
    QCOMPARE(seen.title, QStringLiteral("💾 Done"));
    QVERIFY(!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
}

void TestShellSettingsDialog::unwritable_store_is_reported()
{
    // A folder where the store file should be cannot be written, whoever runs the test.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("store.conf"));
    // Creates a directory at the very path the store wants to use for its file.
    QVERIFY(QDir().mkpath(file));
    QSettings unwritable(file, QSettings::IniFormat);

    Folvane window;
    // The store handed in is not the window's own, so the failure must be noticed on the object
    // the dialog was given.
    ScreenshotSettingsDialog dialog(&window, &unwritable);
    SeenBox seen;
    const auto watcher = watch_message_box(&seen, true);
    dialog.save_settings();
    QVERIFY(watcher->handled());
    // The test does not fix the wording of the failure, only that it is not the success title and
    // that the message names the file.
    QVERIFY(seen.title != QStringLiteral("💾 Done"));
    QVERIFY2(seen.text.contains(file), qPrintable(seen.text));
}

void TestShellSettingsDialog::browse_starts_in_program_folder_with_previewed_caption()
{
    QTemporaryDir chosen;
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    ScreenshotSettingsDialog dialog(nullptr, &store);
    dialog.combo_lang->setCurrentText(QStringLiteral("Français"));
    // A folder that does not exist, so a chooser that started from this field could not pass the
    // check on the start folder.
    dialog.path_edit->setText(QStringLiteral("/no/such/folder"));

    QString caption;
    QString start;
    // Starts as true so that the later check can succeed only if the callback has run and found
    // Qt's own dialog in use.
    bool native = true;
    auto pick = [&](const QString& folder) {
        // The folder is captured by copy, since the parameter is a reference that may be gone when
        // the callback runs. The results are captured by reference and belong to the test
        // function.
        return std::make_unique<ModalWatcher>([&, folder](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (!chooser)
                return false;
            caption = chooser->windowTitle();
            start = chooser->directory().absolutePath();
            native = !chooser->testOption(QFileDialog::DontUseNativeDialog);
            // An empty folder stands for a user who cancels.
            if (folder.isEmpty()) {
                chooser->reject();
            } else {
                // As a user typing the folder's path into the chooser's name field.
                auto* name_field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (name_field) {
                    name_field->setText(folder);
                    // accept() is protected in QFileDialog but public in QDialog, hence the cast.
                    // The call is virtual and still runs the file dialog's own version.
                    static_cast<QDialog*>(chooser)->accept();
                } else {
                    chooser->reject();
                }
            }
            return true;
        });
    };

    {
        // Each run has its own block, so the cancelling watcher is destroyed before the choosing
        // one is created.
        const auto watcher = pick(QString());
        dialog.browse_folder();
        QVERIFY(watcher->handled());
    }
    QCOMPARE(caption, ui_text(QStringLiteral("Français"), QStringLiteral("btn_browse")));
    QCOMPARE(start, QDir(CURRENT_DIR).absolutePath());
    QVERIFY(!native);
    // Cancelling leaves the typed text alone, even though that folder does not exist.
    QCOMPARE(dialog.path_edit->text(), QStringLiteral("/no/such/folder"));

    {
        const auto watcher = pick(chosen.path());
        dialog.browse_folder();
        QVERIFY(watcher->handled());
    }
    // The field shows the folder with the platform's separators, so the expected path is converted
    // the same way.
    QCOMPARE(dialog.path_edit->text(), QDir::toNativeSeparators(chosen.path()));
    // Nothing is stored until Save.
    QCOMPARE(stored_value(SettingsKey::ScreenshotPath), QVariant());
}

void TestShellSettingsDialog::open_settings_dialog_runs_a_fresh_modal_dialog()
{
    // 18 is neither the default 10 nor the first size 8, so seeing it proves that the dialog read
    // the window's store. It has to be seeded before the window is built.
    seed_program_store({{SettingsKey::FontSizeSys, 18}});
    Folvane window;
    QString font;
    QWidget* parent = nullptr;
    // Set up ahead of the call below, which returns only when the dialog is closed. The callback
    // presses Close after noting the values.
    const ModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<ScreenshotSettingsDialog*>(modal);
        if (!dialog)
            return false;
        font = dialog->combo_font_sys->currentText();
        parent = dialog->parentWidget();
        dialog->btn_close->click();
        return true;
    });
    window.open_settings_dialog();
    QVERIFY(watcher.handled());
    QCOMPARE(font, QStringLiteral("18"));
    QCOMPARE(parent, &window);
    // Checked right after the call returns: the dialog must already be destroyed, or repeated
    // openings would pile up as children of the window.
    QVERIFY(window.findChildren<ScreenshotSettingsDialog*>().isEmpty());
}

int main(int argc, char* argv[])
{
    // The first statement, so that neither the application object nor a settings store is created
    // before the configuration is isolated.
    isolate_user_configuration();
    QApplication app(argc, argv);
    TestShellSettingsDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shell_settings_dialog.moc"
