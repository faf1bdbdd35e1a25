// Tests of the file browser in the window: start folder, rows, clicks, drops, sort controls, menus,
// quick-access groups across restarts, the folder tree and the refresh.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/constants.h"
#include "app/folvane.h"
#include "platform/json_text.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "app/translations.h"
#include "browser/file_listing.h"
#include "browser/file_mode_views.h"
#include "browser/quick_access.h"
#include "support/browser_fixtures.h"

namespace {

// Gives the texts from top to bottom, with the parent row first when the folder has one.
QStringList row_texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// The full path is kept under Qt::UserRole, since the visible text holds just a sign and the name.
QStringList row_paths(const QListWidget* list)
{
    QStringList paths;
    for (int i = 0; i < list->count(); ++i)
        paths.append(list->item(i)->data(Qt::UserRole).toString());
    return paths;
}

// Looks a row up by file name, skipping the sign in front: "book.cbz" matches "📦 book.cbz" because
// the text ends with a space and the name. The parent row answers to ".." alone. The result is
// null when no row matches, and the list keeps ownership of the item.
QListWidgetItem* row_named(const QListWidget* list, const QString& name)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item->text() == PARENT_ROW_TEXT ? name == QLatin1String("..")
                                            : item->text().endsWith(QLatin1Char(' ') + name))
            return item;
    }
    return nullptr;
}

// Returns only the rows the model has loaded so far. QFileSystemModel reads folders in the
// background, so callers poll this with QTRY_COMPARE rather than check it once.
QStringList child_names(const QFileSystemModel* model, const QString& folder)
{
    const QModelIndex parent = model->index(folder);
    QStringList names;
    for (int r = 0; r < model->rowCount(parent); ++r)
        names.append(model->fileName(model->index(r, 0, parent)));
    return names;
}

// Reads the groups as raw stored text, so a test can see exactly what was written without going
// through the parser.
QString stored_groups_text()
{
    QSettings settings(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    return settings.value(QString::fromLatin1(SettingsKey::ComboFavoritesGroupsJson)).toString();
}

// Changes a setting from outside the window. Call it before the window is made, or before the
// window method that reads the setting again, for the value to take effect.
void store(const char* key, const QVariant& value)
{
    QSettings settings(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    settings.setValue(QString::fromLatin1(key), value);
    settings.sync();
}

}  // namespace

class TestBrowserWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void first_start_shows_home_and_seeds_groups();
    void start_folder_from_last_path_data();
    void start_folder_from_last_path();
    void rows_carry_signs_and_paths();
    void sort_controls_relist();
    void click_routes_data();
    void click_routes();
    void window_drop_opens_first_path_data();
    void window_drop_opens_first_path();
    void file_list_menu();
    void groups_survive_a_restart();
    void rename_to_a_taken_name_is_refused();
    void empty_remove_and_click();
    void tree_filter_follows_hidden_setting();
    void tree_expands_lazily_to_a_deep_path();
    void refresh_texts_data();
    void refresh_texts();
    void refresh_reopens_the_way_it_was_opened();

private:
    // Builds a window from the settings as they stand, then replaces its file manager opener so
    // that folders it is asked to open are collected in opened_folders_.
    std::unique_ptr<Folvane> make_window();
    // Read once, when the test object is built, and used as the parent of each work folder.
    const QString home_ = QDir::homePath();
    // The fixture folder inside the work folder, so its parent row leads to work_->path().
    QString books_;
    // Held by pointer so that every test can start with a fresh folder; letting go of it deletes
    // the folder from disk.
    std::unique_ptr<QTemporaryDir> work_;
    // The opener in each window holds a pointer to this list. Windows are locals of the test
    // functions, so the list outlives them.
    QStringList opened_folders_;
};

// Qt Test runs this before each test function and again before each data row, so rows of one test
// do not see each other's files or settings.
void TestBrowserWindow::init()
{
    // Without this, a window would start with the last folder and the groups that an earlier test
    // stored.
    browser_clear_settings();
    // The folder lies directly under home so that the listing of home, shown on a first start, has
    // a row known to the test.
    work_ = std::make_unique<QTemporaryDir>(home_ + QStringLiteral("/work-XXXXXX"));
    books_ = make_listing_fixture(work_->path());
    opened_folders_.clear();
}

// Runs after the test function has returned, so its windows are already destroyed when the folder
// is deleted.
void TestBrowserWindow::cleanup()
{
    work_.reset();
}

std::unique_ptr<Folvane> TestBrowserWindow::make_window()
{
    auto w = std::make_unique<Folvane>();
    // Set after construction and before the window is handed out, so every menu action a test
    // triggers uses the recorder.
    w->file_manager_opener = std::make_unique<RecordingFileManagerOpener>(&opened_folders_);
    return w;
}

void TestBrowserWindow::first_start_shows_home_and_seeds_groups()
{
    auto w = make_window();
    QCOMPARE(w->current_middle_folder, QDir::homePath());
    QVERIFY(w->acceptDrops());
    QVERIFY(row_paths(w->file_list_widget).contains(work_->path()));
    QCOMPARE(w->file_list_widget->item(0)->text(), PARENT_ROW_TEXT);

    QCOMPARE(w->combo_quick_access->count(), 15);
    QCOMPARE(w->combo_quick_access->currentText(), HOME_GROUP_NAME);
    QCOMPARE(row_texts(w->quick_access_list), QStringList{QDir::homePath()});
    // Looks at the settings and not at the window, to show that the seeded groups are written on
    // the first start without any change by the user.
    QVERIFY(stored_groups_text().startsWith(QStringLiteral("{\"Home (\\u30db\\u30fc\\u30e0)\": [\"")));

    // The tree reaches the start folder step by step while the model loads, so its state is polled
    // instead of being checked at once.
    QTRY_COMPARE(w->dir_model->filePath(w->tree_view->currentIndex()), QDir::homePath());
    QTRY_VERIFY(w->pending_expand_path.isEmpty());
    // Reaching a folder opens the folders above it, so its parent must be expanded.
    QVERIFY(w->tree_view->isExpanded(w->tree_view->currentIndex().parent()));
}

void TestBrowserWindow::start_folder_from_last_path_data()
{
    QTest::addColumn<QString>("last_path");  // relative to the fixture folder; "" = home
    QTest::addColumn<QString>("shown");      // relative to the fixture folder; "" = home
    QTest::newRow("folder") << "sub" << "sub";
    // A stored file leads to the folder that holds it: "." joined to the fixture path and cleaned
    // gives the fixture folder itself.
    QTest::newRow("book file") << "book.cbz" << ".";
    // The parent of "gone" still exists, yet the window starts at home and not in the nearest
    // folder that is left.
    QTest::newRow("deleted folder") << "gone" << "";
}

void TestBrowserWindow::start_folder_from_last_path()
{
    QFETCH(QString, last_path);
    QFETCH(QString, shown);
    // Must come before make_window(), because the start folder is chosen while the window is being
    // built.
    store(SettingsKey::LastPath, books_ + QLatin1Char('/') + last_path);
    const QString expected = shown.isEmpty() ? QDir::homePath() : QDir::cleanPath(books_ + QLatin1Char('/') + shown);
    auto w = make_window();
    QCOMPARE(w->current_middle_folder, expected);
    QTRY_COMPARE(w->dir_model->filePath(w->tree_view->currentIndex()), expected);
    QVERIFY(w->current_target_path.isEmpty());  // no book is reopened
}

void TestBrowserWindow::rows_carry_signs_and_paths()
{
    auto w = make_window();
    w->update_middle_file_list(books_);
    QCOMPARE(w->current_middle_folder, books_);
    QStringList expected_texts{PARENT_ROW_TEXT};
    // The parent row carries the path of the folder above, here the work folder.
    QStringList expected_paths{work_->path()};
    const QStringList names = listing_fixture_names_by_name();
    // The expected rows come from the same listing and sorting functions, called directly. This
    // checks how the window turns entries into texts and paths; the literal rows compared below
    // pin the order itself.
    QList<MiddleListEntry> entries = list_folder_entries(books_);
    sort_middle_entries(entries, SortAxis::Name, false);
    for (const MiddleListEntry& e : entries) {
        expected_texts.append(middle_row_text(e));
        expected_paths.append(books_ + QLatin1Char('/') + e.name);
    }
    // mid(1, 3) skips the parent row. The order is not plain character order, which would put
    // "book.cbz" first because the dot comes before the digits.
    QCOMPARE(row_texts(w->file_list_widget).mid(1, 3),
             (QStringList{QStringLiteral("📦 book2.CBR"), QStringLiteral("📦 book3.cb7"), QStringLiteral("📦 book.cbz")}));
    QCOMPARE(row_texts(w->file_list_widget), expected_texts);
    QCOMPARE(row_paths(w->file_list_widget), expected_paths);

    // A file lists its folder; a missing path changes nothing.
    w->update_middle_file_list(books_ + QStringLiteral("/sub"));
    w->update_middle_file_list(books_ + QStringLiteral("/page2.jpg"));
    QCOMPARE(w->current_middle_folder, books_);
    w->update_middle_file_list(books_ + QStringLiteral("/missing"));
    QCOMPARE(w->current_middle_folder, books_);
    // The rows must survive the missing path as well, not just the folder name.
    QCOMPARE(w->file_list_widget->count(), expected_texts.size());

    // The root has no folder above it, so this is the case where the list starts without a parent
    // row.
    w->update_middle_file_list(QStringLiteral("/"));
    QVERIFY(w->file_list_widget->count() > 0);
    QVERIFY(!row_texts(w->file_list_widget).contains(PARENT_ROW_TEXT));
}

void TestBrowserWindow::sort_controls_relist()
{
    auto w = make_window();
    w->update_middle_file_list(books_);
    // The combo entries are in the order of SortAxis, so the value of the axis doubles as the
    // index. Reordering either one breaks this.
    w->combo_sort->setCurrentIndex(int(SortAxis::Type));
    // Row 0 is the parent row, so the first sorted entry is row 1. By type, folders come first and
    // images last.
    QCOMPARE(w->file_list_widget->item(1)->text(), QStringLiteral("📁 link_to_sub"));
    QCOMPARE(w->file_list_widget->item(w->file_list_widget->count() - 1)->text(), QStringLiteral("🖼️ page11.png"));

    w->btn_sort_order->click();
    QVERIFY(w->is_sort_descending);
    QCOMPARE(w->btn_sort_order->text(), QStringLiteral("🔽"));
    // Reversing the order moves the entries but not the parent row, which stays on top.
    QCOMPARE(w->file_list_widget->item(0)->text(), PARENT_ROW_TEXT);
    QCOMPARE(w->file_list_widget->item(1)->text(), QStringLiteral("🖼️ page11.png"));

    // Changing the axis keeps the direction, so the list is now by name from the end and vol1.zip
    // comes first. It has the folder sign despite its name because it is a folder.
    w->combo_sort->setCurrentIndex(int(SortAxis::Name));
    QCOMPARE(w->file_list_widget->item(1)->text(), QStringLiteral("📁 vol1.zip"));
    // The second click turns the order back to ascending, with the name axis still chosen.
    w->btn_sort_order->click();
    QCOMPARE(w->btn_sort_order->text(), QStringLiteral("🔼"));
    QCOMPARE(w->file_list_widget->item(1)->text(), QStringLiteral("📦 book2.CBR"));
}

void TestBrowserWindow::click_routes_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("page");           // a page file written first, relative to the fixture folder
    QTest::addColumn<QString>("target");         // relative to the fixture folder; "" = the previous book stays
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("middle_folder");  // relative to the fixture folder
    // The folder is handled as a folder although its name ends in .zip: it becomes both the book
    // and the listed folder, and is not opened directly.
    QTest::newRow("folder named like an archive") << "vol1.zip" << "vol1.zip/p1.jpg" << "vol1.zip" << false << "vol1.zip";
    QTest::newRow("folder link") << "link_to_sub" << "sub/p1.jpg" << "link_to_sub" << false << "link_to_sub";
    // With no page file inside, the folder is only listed. The empty target tells the test to
    // expect the previous book.
    QTest::newRow("folder without pages") << "sub" << "" << "" << false << "sub";
    QTest::newRow("parent row without pages") << ".." << "" << "" << false << "..";
    QTest::newRow("parent row") << ".." << "../p1.jpg" << ".." << false << "..";
    QTest::newRow("cbz") << "book.cbz" << "" << "book.cbz" << false << ".";
    QTest::newRow("cbr") << "book2.CBR" << "" << "book2.CBR" << false << ".";
    QTest::newRow("cb7") << "book3.cb7" << "" << "book3.cb7" << false << ".";
    QTest::newRow("epub") << "novel.epub" << "" << "novel.epub" << false << ".";
    // Images, videos and text files open directly, while the archives and the epub above do not.
    // In both cases the middle list stays on the fixture folder.
    QTest::newRow("image") << "Page10.jpg" << "" << "Page10.jpg" << true << ".";
    QTest::newRow("video") << "clip.mp4" << "" << "clip.mp4" << true << ".";
    QTest::newRow("text") << "readme.md" << "" << "readme.md" << true << ".";
}

void TestBrowserWindow::click_routes()
{
    QFETCH(QString, row);
    QFETCH(QString, page);
    QFETCH(QString, target);
    QFETCH(bool, direct);
    QFETCH(QString, middle_folder);
    // Turns a relative name into a full path: "." gives the fixture folder, "sub" a folder inside
    // it, and ".." is cleaned to the work folder.
    auto in_fixture = [&](const QString& relative) {
        return relative == QLatin1String(".") ? books_ : QDir::cleanPath(books_ + QLatin1Char('/') + relative);
    };
    // The page has to be on disk before the click, since its presence decides whether a folder
    // opens as a book.
    if (!page.isEmpty())
        QVERIFY(browser_write_file(in_fixture(page), 1));
    auto w = make_window();
    w->update_middle_file_list(books_);
    QListWidgetItem* item = row_named(w->file_list_widget, row);
    QVERIFY(item);
    const QString expected_middle = in_fixture(middle_folder);

    // The previous book: a single image opened directly.
    const QString previous = books_ + QStringLiteral("/page11.png");
    // Opened so that the rows without pages have a book that could wrongly be closed; its path,
    // flag and page count are compared after the click.
    w->load_target(previous, true);
    QCOMPARE(w->current_target_path, previous);
    const qsizetype previous_pages = w->loaded_images_map.size();
    QVERIFY(previous_pages > 0);

    // Sets the flag to the opposite of what is expected, so the later check passes only if the
    // click sets it. For an empty target it is left true, as load_target set it.
    if (!target.isEmpty())
        w->current_target_is_direct = !direct;
    w->file_list_item_clicked(item);
    if (target.isEmpty()) {
        // A folder with no page file is shown, and the book being read stays open.
        QCOMPARE(w->current_target_path, previous);
        QVERIFY(w->current_target_is_direct);
        QCOMPARE(w->loaded_images_map.size(), previous_pages);
    } else {
        QCOMPARE(w->current_target_path, in_fixture(target));
        QCOMPARE(w->current_target_is_direct, direct);
    }
    QCOMPARE(w->current_middle_folder, expected_middle);
    // The tree may still be loading here. While it is, the goal is in pending_expand_path; once it
    // is reached, the current row has it. Taking whichever applies avoids a wait. Rows that stay
    // in the fixture folder are left out.
    if (middle_folder != QLatin1String("."))
        QCOMPARE(w->pending_expand_path.isEmpty() ? QDir::cleanPath(w->dir_model->filePath(w->tree_view->currentIndex()))
                                                  : w->pending_expand_path,
                 expected_middle);
}

void TestBrowserWindow::window_drop_opens_first_path_data()
{
    QTest::addColumn<QStringList>("urls");  // relative to the fixture folder; "http:" for a remote URL
    QTest::addColumn<QString>("page");      // a page file written first, relative to the fixture folder
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("target");    // "" = nothing opened
    QTest::addColumn<bool>("direct");
    QTest::newRow("three files, first counts")
        << QStringList{"page2.jpg", "book.cbz", "sub"} << "" << true << "page2.jpg" << true;
    QTest::newRow("archive") << QStringList{"book.cbz", "page2.jpg"} << "" << true << "book.cbz" << false;
    QTest::newRow("folder") << QStringList{"sub"} << "sub/p1.jpg" << true << "sub" << false;
    // Accepted and opened are separate results: the drop is taken and the folder is listed, yet no
    // book opens.
    QTest::newRow("folder without pages") << QStringList{"sub"} << "" << true << "" << false;
    QTest::newRow("video opens directly") << QStringList{"clip.mp4"} << "" << true << "clip.mp4" << true;
    // The second path exists, but only the first one counts, so the whole drop is refused.
    QTest::newRow("missing") << QStringList{"gone.cbz", "book.cbz"} << "" << false << "" << false;
    QTest::newRow("remote") << QStringList{"http:"} << "" << false << "" << false;
}

void TestBrowserWindow::window_drop_opens_first_path()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, page);
    QFETCH(bool, accepted);
    QFETCH(QString, target);
    QFETCH(bool, direct);
    if (!page.isEmpty())
        QVERIFY(browser_write_file(books_ + QLatin1Char('/') + page, 1));
    auto w = make_window();
    // Builds the URLs in the order of the row, since that order decides which one is used.
    QList<QUrl> list;
    for (const QString& u : urls)
        list.append(u == QLatin1String("http:") ? QUrl(QStringLiteral("http://example.invalid/a.cbz"))
                                                : QUrl::fromLocalFile(books_ + QLatin1Char('/') + u));
    // The events keep only a pointer to this object, so it has to live until both have been
    // delivered.
    QMimeData data;
    data.setUrls(list);
    const QString middle_before = w->current_middle_folder;

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    // The drag is accepted for every row, even the missing and remote ones. Refusal happens at the
    // drop.
    QVERIFY(enter.isAccepted());

    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so a true value afterwards must have been set while the event was delivered.
    drop.setAccepted(false);
    QApplication::sendEvent(w.get(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    // A refused drop must leave no trace: no book is opened and the middle list keeps its folder.
    if (!accepted) {
        QVERIFY(w->current_target_path.isEmpty());
        QCOMPARE(w->current_middle_folder, middle_before);
        return;
    }
    const QString dropped = books_ + QLatin1Char('/') + urls.first();
    // A dropped folder is listed itself, while a dropped file lists the folder around it: "sub"
    // gives books_/sub, "book.cbz" gives books_.
    QCOMPARE(w->current_middle_folder, QFileInfo(dropped).isDir() ? dropped : books_);
    if (target.isEmpty()) {
        QVERIFY(w->current_target_path.isEmpty());
        return;
    }
    QCOMPARE(w->current_target_path, books_ + QLatin1Char('/') + target);
    QCOMPARE(w->current_target_is_direct, direct);
}

void TestBrowserWindow::file_list_menu()
{
    auto w = make_window();
    // The menu is found by position, so the window gets a real size and is shown to give the rows
    // their places.
    w->resize(1400, 900);
    w->show();
    w->update_middle_file_list(books_);
    QListWidget* list = w->file_list_widget;
    // Builds the menu for the centre of a row without opening it on screen, so the test can
    // trigger actions without blocking. Each call makes a new menu from the current state.
    auto menu_at_row = [&](int row) { return w->build_file_list_menu(list->visualItemRect(list->item(row)).center()); };

    std::unique_ptr<QMenu> parent_menu = menu_at_row(0);
    QVERIFY(parent_menu);
    // The parent row offers only the open action, while other rows have the add action in front of
    // it.
    QCOMPARE(parent_menu->actions().size(), 1);
    QCOMPARE(parent_menu->actions().at(0)->text(), ui_text(w->current_lang, QStringLiteral("menu_open_folder")));
    parent_menu->actions().at(0)->trigger();
    QCOMPARE(opened_folders_, QStringList{work_->path()});

    const int cbz_row = int(row_texts(list).indexOf(QStringLiteral("📦 book.cbz")));
    std::unique_ptr<QMenu> menu = menu_at_row(cbz_row);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), ui_text(w->current_lang, QStringLiteral("menu_add_qa")));
    QVERIFY(menu->actions().at(0)->isEnabled());
    menu->actions().at(0)->trigger();
    QCOMPARE(row_texts(w->quick_access_list), (QStringList{QDir::homePath(), books_ + QStringLiteral("/book.cbz")}));
    // The menu is built again on purpose: the path is now in the current group, so the add action
    // comes out disabled.
    QVERIFY(!menu_at_row(cbz_row)->actions().at(0)->isEnabled());
    menu->actions().at(1)->trigger();  // a file opens its folder
    QCOMPARE(opened_folders_.last(), books_);

    // A point near the bottom edge lies below the last row, given the window height set above, and
    // no menu is made there.
    QVERIFY(!w->build_file_list_menu(QPoint(5, list->viewport()->height() - 2)));  // empty space
}

void TestBrowserWindow::groups_survive_a_restart()
{
    {
        // The inner scope destroys the first window before the second is built, so what the second
        // one shows has to come from the settings.
        auto w = make_window();
        w->combo_quick_access->setCurrentIndex(3);
        w->add_to_quick_access(books_);
        w->add_to_quick_access(books_ + QStringLiteral("/book.cbz"));
        w->add_to_quick_access(books_ + QStringLiteral("/missing.cbz"));
        // Setting the text alone does not rename anything. editingFinished is emitted by hand, as
        // Qt would do on Enter or loss of focus, and the spaces are there to be trimmed.
        w->combo_quick_access->setEditText(QStringLiteral("  Comics  "));
        emit w->combo_quick_access->lineEdit()->editingFinished();
        QCOMPARE(w->combo_quick_access->currentIndex(), 3);
        QCOMPARE(w->combo_quick_access->currentText(), QStringLiteral("Comics"));
    }
    auto w = make_window();
    QCOMPARE(w->combo_quick_access->count(), 15);
    // The current group was stored under its new name. Had the old one been kept, it would match
    // no group and index 0 would be chosen, as the last part of this test shows.
    QCOMPARE(w->combo_quick_access->currentIndex(), 3);
    QCOMPARE(w->combo_quick_access->itemText(3), QStringLiteral("Comics"));
    // The missing archive is not among the rows after the restart, although it was passed to
    // add_to_quick_access above.
    QCOMPARE(row_texts(w->quick_access_list), (QStringList{books_, books_ + QStringLiteral("/book.cbz")}));
    // Paths went to the group that was current at index 3, so the home group still holds just the
    // home path.
    QCOMPARE(w->read_quick_access_groups().value(HOME_GROUP_NAME), QStringList{QDir::homePath()});

    // A last group that no longer exists makes the first group current.
    store(SettingsKey::LastQuickAccessGroup, QStringLiteral("Vanished"));
    auto again = make_window();
    QCOMPARE(again->combo_quick_access->currentIndex(), 0);
}

void TestBrowserWindow::rename_to_a_taken_name_is_refused()
{
    auto w = make_window();
    w->combo_quick_access->setCurrentIndex(1);
    w->add_to_quick_access(books_);
    const QString before = stored_groups_text();
    // Goes back to group 1 each time, because the edit before may have left another entry current.
    // Then it types the text and ends the edit as Qt would.
    auto finish_edit = [&](const QString& text) {
        w->combo_quick_access->setCurrentIndex(1);
        w->combo_quick_access->setEditText(text);
        emit w->combo_quick_access->lineEdit()->editingFinished();
    };

    // The combo itself switches to the entry whose text was typed.
    finish_edit(HOME_GROUP_NAME);
    QCOMPARE(w->combo_quick_access->currentIndex(), 0);
    QCOMPARE(row_texts(w->quick_access_list), QStringList{QDir::homePath()});

    // A name that is taken once trimmed is refused and the old name shown again.
    finish_edit(QStringLiteral("  ") + HOME_GROUP_NAME + QStringLiteral(" "));
    QCOMPARE(w->combo_quick_access->currentIndex(), 1);
    QCOMPARE(w->combo_quick_access->currentText(), numbered_group_name(2));

    // Comparing the raw text shows that neither edit changed a name, a path or the order in the
    // settings.
    QCOMPARE(stored_groups_text(), before);
    QCOMPARE(w->combo_quick_access->count(), 15);
    const QuickAccessGroups groups = w->read_quick_access_groups();
    QCOMPARE(groups.value(HOME_GROUP_NAME), QStringList{QDir::homePath()});
    QCOMPARE(groups.value(numbered_group_name(2)), QStringList{books_});
}

void TestBrowserWindow::empty_remove_and_click()
{
    // One page makes "sub" a folder that opens as a book, while vol1.zip is left without pages for
    // the opposite case.
    QVERIFY(browser_write_file(books_ + QStringLiteral("/sub/p1.jpg"), 1));
    auto w = make_window();
    w->add_to_quick_access(books_ + QStringLiteral("/page2.jpg"));
    w->add_to_quick_access(books_ + QStringLiteral("/sub"));
    w->add_to_quick_access(books_ + QStringLiteral("/vol1.zip"));
    // The home path seeded on the first start is row 0, so the three added paths are rows 1 to 3.
    QCOMPARE(w->quick_access_list->count(), 4);

    // Clicking a file opens it the way the middle list would; a folder of pages opens as a book.
    w->on_quick_access_clicked(w->quick_access_list->item(1));
    QCOMPARE(w->current_target_path, books_ + QStringLiteral("/page2.jpg"));
    QVERIFY(w->current_target_is_direct);
    QCOMPARE(w->current_middle_folder, books_);
    w->on_quick_access_clicked(w->quick_access_list->item(2));
    QCOMPARE(w->current_target_path, books_ + QStringLiteral("/sub"));
    QVERIFY(!w->current_target_is_direct);
    QCOMPARE(w->current_middle_folder, books_ + QStringLiteral("/sub"));
    // The single page written above makes the count 1, which shows that the pages of the image
    // opened before were replaced.
    QCOMPARE(w->loaded_images_map.size(), 1);
    // A folder without pages is listed; the book stays open.
    w->on_quick_access_clicked(w->quick_access_list->item(3));
    QCOMPARE(w->current_middle_folder, books_ + QStringLiteral("/vol1.zip"));
    QCOMPARE(w->current_target_path, books_ + QStringLiteral("/sub"));
    QCOMPARE(w->loaded_images_map.size(), 1);

    // Row 1 is page2.jpg. The action at index 1 removes it, and the order of the other three rows
    // is kept.
    std::unique_ptr<QMenu> menu =
        w->build_quick_access_menu(w->quick_access_list->visualItemRect(w->quick_access_list->item(1)).center());
    QCOMPARE(menu->actions().size(), 2);
    menu->actions().at(1)->trigger();  // remove
    QCOMPARE(row_texts(w->quick_access_list), (QStringList{QDir::homePath(), books_ + QStringLiteral("/sub"),
                                                           books_ + QStringLiteral("/vol1.zip")}));

    // The button empties the current group but does not delete it: the checks below expect the
    // group to be present, without paths and still in first place.
    w->btn_remove_qa_group->click();
    QCOMPARE(w->quick_access_list->count(), 0);
    QCOMPARE(w->combo_quick_access->currentText(), HOME_GROUP_NAME);
    const QuickAccessGroups groups = w->read_quick_access_groups();
    QVERIFY(groups.contains(HOME_GROUP_NAME));
    QVERIFY(groups.value(HOME_GROUP_NAME).isEmpty());
    QCOMPARE(groups.keys().first(), HOME_GROUP_NAME);
}

void TestBrowserWindow::tree_filter_follows_hidden_setting()
{
    QDir().mkpath(books_ + QStringLiteral("/sub/.hidden_dir"));
    QDir().mkpath(books_ + QStringLiteral("/sub/shown_dir"));
    // A file next to the folders; the expected lists leave it out, so they also check that the
    // tree shows folders only.
    browser_write_file(books_ + QStringLiteral("/sub/file.jpg"), 1);
    auto w = make_window();
    const QString sub = books_ + QStringLiteral("/sub");
    w->request_tree_expand(sub);
    // The request brings the tree to "sub" without opening it. Expanding it makes the model load
    // its children, which are then polled.
    w->tree_view->expand(w->dir_model->index(sub));
    QTRY_COMPARE(child_names(w->dir_model, sub), QStringList{QStringLiteral("shown_dir")});

    // The setting has to be stored first, because apply_tree_filter_config() is what carries it
    // over to the tree of an open window.
    store(SettingsKey::ShowHiddenFiles, true);
    w->apply_tree_filter_config();
    QTRY_COMPARE(child_names(w->dir_model, sub), (QStringList{QStringLiteral(".hidden_dir"), QStringLiteral("shown_dir")}));

    // Switching back checks that a row already shown is taken away again, not just that new rows
    // can appear.
    store(SettingsKey::ShowHiddenFiles, false);
    w->apply_tree_filter_config();
    QTRY_COMPARE(child_names(w->dir_model, sub), QStringList{QStringLiteral("shown_dir")});
}

void TestBrowserWindow::tree_expands_lazily_to_a_deep_path()
{
    const QString deep = books_ + QStringLiteral("/sub/d1/d2/d3/d4");
    QDir().mkpath(deep);
    browser_write_file(deep + QStringLiteral("/leaf.jpg"), 1);
    auto w = make_window();
    // Waiting here keeps the two goals apart: an empty pending_expand_path further down then
    // belongs to the second request.
    QTRY_VERIFY(w->pending_expand_path.isEmpty());  // the start folder is reached

    // A file expands the tree to its folder and never becomes a row of the tree.
    w->request_tree_expand(deep + QStringLiteral("/leaf.jpg"));
    QTRY_VERIFY(w->pending_expand_path.isEmpty());
    const QModelIndex current = w->tree_view->currentIndex();
    QCOMPARE(w->dir_model->filePath(current), deep);
    // Climbs from the deep folder until there is no parent, so each folder on the way must be
    // open. The folder itself is selected but stays closed.
    for (QModelIndex a = current.parent(); a.isValid(); a = a.parent())
        QVERIFY2(w->tree_view->isExpanded(a), qPrintable(w->dir_model->filePath(a)));
    QVERIFY(!w->tree_view->isExpanded(current));
    w->tree_view->expand(current);
    // An empty folder and one not yet read both have zero rows. Only when canFetchMore is false as
    // well is it certain that the folder was read and leaf.jpg was left out.
    QTRY_VERIFY(w->dir_model->rowCount(current) == 0 && !w->dir_model->canFetchMore(current));
    QVERIFY(child_names(w->dir_model, deep).isEmpty());

    // The tree menu's add action is disabled for a folder the current group holds.
    w->resize(1400, 900);
    w->show();
    w->add_to_quick_access(deep);
    // The menu is found by position, so the row must be scrolled into the visible part of the tree
    // first.
    w->tree_view->scrollTo(current);
    std::unique_ptr<QMenu> menu = w->build_tree_menu(w->tree_view->visualRect(current).center());
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QVERIFY(!menu->actions().at(0)->isEnabled());
    const QModelIndex parent = current.parent();
    // The folder above is not in the group, so its add action stays enabled. This shows that the
    // check is made for the row under the point.
    QVERIFY(w->build_tree_menu(w->tree_view->visualRect(parent).center())->actions().at(0)->isEnabled());
    menu->actions().at(1)->trigger();
    QCOMPARE(opened_folders_, QStringList{deep});

    // A path that does not exist leaves the tree where it was.
    w->request_tree_expand(books_ + QStringLiteral("/nowhere/at/all"));
    // The request fails part of the way, as books_ exists but "nowhere" does not. The current row
    // must not move even to the part that exists.
    QCOMPARE(w->tree_view->currentIndex(), QModelIndex(current));
}

void TestBrowserWindow::refresh_texts_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QString>("done");
    QTest::newRow("Japanese") << "日本語" << "🔄 更新中..." << "🔄 更新完了！";
    // French has no busy and done texts of its own here and gets the English ones. The button
    // label restored later is still looked up for French.
    QTest::newRow("French") << "Français" << "🔄 Refreshing..." << "🔄 Refreshed!";
}

void TestBrowserWindow::refresh_texts()
{
    QFETCH(QString, lang);
    QFETCH(QString, busy);
    QFETCH(QString, done);
    auto w = make_window();
    w->current_lang = lang;
    QStringList seen_while_busy;
    // refresh_current_view() returns with the done text already set, so the busy state can only be
    // seen from inside it. The model's signal arrives during the refresh and gives that chance.
    connect(w->dir_model, &QFileSystemModel::rootPathChanged, w.get(), [&] {
        seen_while_busy.append(w->btn_refresh->text());
        QVERIFY(!w->btn_refresh->isEnabled());
    });
    w->refresh_current_view();
    // Two entries mean the root path changes twice within one refresh, with the busy text shown
    // and the button disabled both times.
    QCOMPARE(seen_while_busy, (QStringList{busy, busy}));
    QCOMPARE(w->btn_refresh->text(), done);
    // The button stays disabled while the done text is shown, until the label is restored.
    QVERIFY(!w->btn_refresh->isEnabled());
    // The restore uses the language in force when the refresh began.
    w->current_lang = QStringLiteral("English");
    const QString restored = ui_text(lang, QStringLiteral("btn_refresh"));
    QVERIFY(!restored.isEmpty());
    // The label comes back later through the event loop, so it is polled. The language was
    // switched in between, which would show if the restore looked it up too late.
    QTRY_COMPARE(w->btn_refresh->text(), restored);
    QVERIFY(w->btn_refresh->isEnabled());
}

void TestBrowserWindow::refresh_reopens_the_way_it_was_opened()
{
    auto w = make_window();
    w->update_middle_file_list(books_);
    const QString image = books_ + QStringLiteral("/page2.jpg");
    w->load_target(image, true);
    const qsizetype pages = w->loaded_images_map.size();
    // At least two pages are needed for index 1, set next, to be valid.
    QVERIFY(pages > 1);
    w->current_index = 1;
    // Both files appear after the image was opened, so only a new read of the folder can find
    // them.
    browser_write_file(books_ + QStringLiteral("/added.cbz"), 3);
    browser_write_file(books_ + QStringLiteral("/page12.png"), 3);
    w->refresh_current_view();
    QCOMPARE(w->current_target_path, image);
    QVERIFY(w->current_target_is_direct);
    // The folder of the image is read again, new page included, at the page being read.
    QCOMPARE(w->loaded_images_map.size(), pages + 1);
    QCOMPARE(w->current_index, 1);
    QVERIFY(row_texts(w->file_list_widget).contains(QStringLiteral("📦 added.cbz")));

    const QString archive = books_ + QStringLiteral("/book.cbz");
    // Called without the second argument, which means not direct, so the refresh is checked for
    // both ways of opening.
    w->load_target(archive);
    w->refresh_current_view();
    QCOMPARE(w->current_target_path, archive);
    QVERIFY(!w->current_target_is_direct);
}

int main(int argc, char** argv)
{
    return browser_test_main<TestBrowserWindow>(argc, argv);
}

#include "test_browser_window.moc"
