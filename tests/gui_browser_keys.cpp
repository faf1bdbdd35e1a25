// Tests of the browser's keyboard paths on a real display: Shift+arrow tree shortcuts, and the
// quick-access combo's Return (new entry) and focus-out (new name).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "browser/file_mode_views.h"
#include "browser/quick_access.h"
#include "support/browser_fixtures.h"

namespace {

// Drives a real browser window with synthetic key events and checks where the tree, the file list,
// the open book and the saved settings end up. QtTest runs init() before each test to clear the
// settings and build a folder tree, and cleanup() afterwards. Each test starts with open_window(),
// because the Shift keys go to whichever widget has the focus. stored() reads a setting through
// its own QSettings object, so a check sees the saved value, not the window's state; a key that is
// not set gives an empty string.
QString stored(const char* key)
{
    QSettings settings(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    return settings.value(QString::fromLatin1(key)).toString();
}

}  // namespace

class GuiBrowserKeys : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shift_keys_walk_the_tree();
    void shift_keys_stop_at_the_first_and_last_rows();
    void return_adds_an_entry_and_focus_out_renames();

private:
    void open_window();
    // Needs a focused widget, which open_window() waits for. The key goes wherever the focus is,
    // so a test that moves the focus also redirects later presses.
    void shift(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::ShiftModifier); }
    QString current_tree_path() const { return w->dir_model->filePath(w->tree_view->currentIndex()); }

    // Declared before w: members are destroyed in reverse order, so the window goes before the
    // folder it shows.
    std::unique_ptr<QTemporaryDir> work;
    QString books;
    std::unique_ptr<Folvane> w;
};

void GuiBrowserKeys::init()
{
    browser_clear_settings();
    work = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/work-XXXXXX"));
    books = make_listing_fixture(work->path());
    // mkpath creates the missing parents too. d2 is the only folder in d1, which the row count of
    // 1 below relies on.
    QDir().mkpath(books + QStringLiteral("/sub/d1/d2"));
}

void GuiBrowserKeys::cleanup()
{
    // The window goes first, while the folders its model shows still exist.
    w.reset();
    work.reset();
}

void GuiBrowserKeys::open_window()
{
    w = std::make_unique<Folvane>();
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The start-up expansion must be over, or it could still move the current row after a test has
    // set it.
    QTRY_VERIFY(w->pending_expand_path.isEmpty());
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
}

void GuiBrowserKeys::shift_keys_walk_the_tree()
{
    open_window();
    const QString sub = books + QStringLiteral("/sub");
    const QString d1 = sub + QStringLiteral("/d1");
    w->request_tree_expand(d1);
    QTRY_VERIFY(w->pending_expand_path.isEmpty());
    QCOMPARE(current_tree_path(), d1);
    const QString middle = w->current_middle_folder;

    shift(Qt::Key_Right);  // expands, the list stays
    QVERIFY(w->tree_view->isExpanded(w->tree_view->currentIndex()));
    QCOMPARE(w->current_middle_folder, middle);
    // QFileSystemModel lists folders in the background; until d2 has a row, Shift+Down could not
    // step into it.
    QTRY_COMPARE(w->dir_model->rowCount(w->tree_view->currentIndex()), 1);
    shift(Qt::Key_Down);  // into the expanded folder
    QCOMPARE(current_tree_path(), d1 + QStringLiteral("/d2"));
    QCOMPARE(w->current_middle_folder, d1 + QStringLiteral("/d2"));
    shift(Qt::Key_Up);
    QCOMPARE(current_tree_path(), d1);
    shift(Qt::Key_Right);  // a second press collapses
    QVERIFY(!w->tree_view->isExpanded(w->tree_view->currentIndex()));
    // Expanded again, so that the collapse checked after Shift+Left is a real change.
    shift(Qt::Key_Right);

    shift(Qt::Key_Left);  // the parent is shown and listed, the folder left collapses
    QCOMPARE(current_tree_path(), sub);
    QCOMPARE(w->current_middle_folder, sub);
    QVERIFY(!w->tree_view->isExpanded(w->dir_model->index(d1)));

    // The list now shows books while the tree row stays on sub, so the checks below can tell which
    // of the two Return opens.
    w->update_middle_file_list(books);
    const QString previous = books + QStringLiteral("/page2.jpg");
    w->load_target(previous, true);
    shift(Qt::Key_Return);  // a folder without pages opens nothing, the book stays
    QCOMPARE(w->current_target_path, previous);
    QVERIFY(w->current_target_is_direct);
    QVERIFY(browser_write_file(sub + QStringLiteral("/p1.jpg"), 1));
    shift(Qt::Key_Return);  // opens the tree folder as a book, the list stays
    QCOMPARE(w->current_target_path, sub);
    QVERIFY(!w->current_target_is_direct);
    QCOMPARE(w->loaded_images_map.size(), 1);
    QCOMPARE(w->current_middle_folder, books);
}

void GuiBrowserKeys::shift_keys_stop_at_the_first_and_last_rows()
{
    open_window();
    const QModelIndex first = w->dir_model->index(0, 0, QModelIndex());
    QCOMPARE(w->dir_model->filePath(first), QStringLiteral("/"));
    w->tree_view->setCurrentIndex(first);
    const QString middle = w->current_middle_folder;
    shift(Qt::Key_Up);
    shift(Qt::Key_Left);  // a top-level row has no parent to go to
    QCOMPARE(w->tree_view->currentIndex(), QModelIndex(first));
    QCOMPARE(w->current_middle_folder, middle);

    // indexBelow follows the rows as displayed, skipping collapsed children, and turns invalid
    // after the last one.
    QModelIndex last = first;
    for (QModelIndex next = w->tree_view->indexBelow(last); next.isValid(); next = w->tree_view->indexBelow(next))
        last = next;
    w->tree_view->setCurrentIndex(last);
    shift(Qt::Key_Down);
    QCOMPARE(w->tree_view->currentIndex(), QModelIndex(last));
    QCOMPARE(w->current_middle_folder, middle);
}

void GuiBrowserKeys::return_adds_an_entry_and_focus_out_renames()
{
    open_window();
    w->add_to_quick_access(books);
    // Taken after books was added, so a later difference can only come from the new entry.
    const QString groups_before = stored(SettingsKey::ComboFavoritesGroupsJson);
    QLineEdit* edit = w->combo_quick_access->lineEdit();

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Typing replaces the selected text; without the selection it would be mixed into the old
    // name.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Reading"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The new entry is appended to 15 existing ones: 16 in all, the last at index 15.
    QCOMPARE(w->combo_quick_access->count(), 16);
    QCOMPARE(w->combo_quick_access->currentIndex(), 15);
    QCOMPARE(w->quick_access_list->count(), 0);
    QCOMPARE(stored(SettingsKey::LastQuickAccessGroup), QStringLiteral("Reading"));
    QCOMPARE(stored(SettingsKey::ComboFavoritesGroupsJson), groups_before);  // not a group until it gets a path
    w->add_to_quick_access(books + QStringLiteral("/sub"));
    // The path goes to the current entry, Reading, which is written as the last group of the JSON
    // object.
    QVERIFY(stored(SettingsKey::ComboFavoritesGroupsJson).endsWith(QStringLiteral(", \"Reading\": [\"") + books +
                                                                   QStringLiteral("/sub\"]}")));

    // A new name for the first group, applied when the field loses the focus.
    w->combo_quick_access->setCurrentIndex(0);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Favourites"));
    w->file_list_widget->setFocus();
    QTRY_COMPARE(w->combo_quick_access->itemText(0), QStringLiteral("Favourites"));
    // Still 16: the entry was renamed in place, not added.
    QCOMPARE(w->combo_quick_access->count(), 16);
    const QuickAccessGroups groups = w->read_quick_access_groups();
    QCOMPARE(groups.keys().first(), QStringLiteral("Favourites"));
    // The renamed group keeps its paths in order: the home folder, then books from the start of
    // the test.
    QCOMPARE(groups.value(QStringLiteral("Favourites")), (QStringList{QDir::homePath(), books}));
    QVERIFY(!groups.contains(HOME_GROUP_NAME));
    QCOMPARE(stored(SettingsKey::LastQuickAccessGroup), QStringLiteral("Favourites"));
}

int main(int argc, char** argv)
{
    return browser_test_main<GuiBrowserKeys>(argc, argv);
}

#include "gui_browser_keys.moc"
