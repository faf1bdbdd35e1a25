// Folvane: middle file list, folder tree, quick-access groups, file mode and window drops.
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QUrl>

#include "app/folvane.h"
#include "platform/json_text.h"
#include "platform/ui_language.h"
#include "app/settings_keys.h"
#include "app/translations.h"
#include "browser/file_listing.h"
#include "browser/file_manager_opener.h"
#include "browser/file_mode_views.h"
#include "browser/quick_access.h"
#include "platform/fs_names.h"

namespace {

// The absolute, normalised form of a path, the one the tree's pending expansion compares.
QString absolute_clean_path(const QString& path)
{
    // Normalises the text only: "/a/b/../c/" becomes "/a/c", and symbolic links stay unresolved.
    // Folder names entering _tree_loaded_folders and targets from tree_folder_of both pass through
    // here, so plain string comparison can match them.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

// ---------------------------------------------------------------- middle file list

void Folvane::update_middle_file_list(const QString& path)
{
    // An empty or missing path leaves both the rows and current_middle_folder as they were, so the
    // list keeps showing the last folder that could be listed.
    if (path.isEmpty())
        return;
    if (!fs_exists(path))
        return;
    // A file stands for the folder that holds it, which lets callers pass whatever was clicked or
    // dropped without checking its kind first.
    const QString folder = fs_is_dir(path) ? path : QFileInfo(path).path();
    current_middle_folder = folder;

    // The folder is read again on each call and the sort axis is taken from the combo box here, so
    // changing either sort setting needs nothing more than another call for the same folder.
    QList<MiddleListEntry> entries = list_folder_entries(folder);
    sort_middle_entries(entries, sort_axis_from_index(combo_sort->currentIndex()), is_sort_descending);

    // Repainting is held back while the rows are replaced, so a large folder is drawn once rather
    // than row by row. A return added before updates are switched on again would leave the list
    // frozen.
    file_list_widget->setUpdatesEnabled(false);
    file_list_widget->clear();
    const QString parent = parent_folder_path(folder);
    // The row leading upwards goes in ahead of the sorted entries, so it stays on top whatever the
    // sort order. A folder without a parent gets no such row.
    if (!parent.isEmpty()) {
        auto* row = new QListWidgetItem(PARENT_ROW_TEXT);
        row->setData(Qt::UserRole, parent);
        file_list_widget->addItem(row);
    }
    for (const MiddleListEntry& entry : entries) {
        auto* row = new QListWidgetItem(middle_row_text(entry));
        // The row's text is made for display; the real path travels in UserRole, which the click
        // handler and the context menu read back.
        row->setData(Qt::UserRole, entry.path);
        file_list_widget->addItem(row);
    }
    file_list_widget->setUpdatesEnabled(true);
}

// The new index is ignored because update_middle_file_list reads the combo box itself. Before a
// folder has been listed there is nothing to re-sort.
void Folvane::on_sort_axis_changed(int)
{
    if (!current_middle_folder.isEmpty())
        update_middle_file_list(current_middle_folder);
}

void Folvane::toggle_sort_order()
{
    // The flag has to flip before the list is rebuilt, since update_middle_file_list passes it to
    // the sort.
    is_sort_descending = !is_sort_descending;
    btn_sort_order->setText(is_sort_descending ? QStringLiteral("🔽") : QStringLiteral("🔼"));
    if (!current_middle_folder.isEmpty())
        update_middle_file_list(current_middle_folder);
}

void Folvane::open_browser_path(const QString& path)
{
    // Folders and books take the same call; only the direct route sets the second argument, which
    // tells load_target that the path is a single file to show by itself.
    switch (open_route_for(path)) {
    case OpenRoute::Folder:
    case OpenRoute::Book:
        load_target(path);
        break;
    case OpenRoute::Direct:
        load_target(path, true);
        break;
    case OpenRoute::Nothing:
        break;
    }
}

void Folvane::file_list_item_clicked(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    // Only a folder moves the tree and refills this list; a file clicked here is already in the
    // listed folder. The path was copied out of the item beforehand because refilling the list
    // deletes the item.
    if (open_route_for(path) == OpenRoute::Folder) {
        request_tree_expand(path);
        update_middle_file_list(path);
    }
    open_browser_path(path);
}

namespace {

// The menu of a tree folder or a list row: add to the current quick-access group (disabled
// when the group already holds the exact path) and open in the file manager. The actions
// carry the path as it was when the menu was built.
std::unique_ptr<QMenu> make_path_menu(Folvane& window, const QString& path, bool offer_add)
{
    const QString lang = window.current_lang;
    // The window is the menu's parent, yet the unique_ptr deletes it: a QObject being destroyed
    // removes itself from its parent's children, so it is not deleted twice.
    auto menu = std::make_unique<QMenu>(&window);
    if (offer_add) {
        QAction* add = menu->addAction(ui_text(lang, QStringLiteral("menu_add_qa")));
        // The groups are stored as text, which cannot hold a name that is not UTF-8.
        if (fs_path_has_escapes(path) ||
            quick_access_group_has_path(window.read_quick_access_groups(), window.current_quick_access_group(), path))
            add->setEnabled(false);
        else
            QObject::connect(add, &QAction::triggered, &window, [&window, path] { window.add_to_quick_access(path); });
    }
    QAction* open = menu->addAction(ui_text(lang, QStringLiteral("menu_open_folder")));
    // The path is captured by value, so the action still works if the row it came from has been
    // removed by the time it is triggered.
    QObject::connect(open, &QAction::triggered, &window, [&window, path] { window.open_in_file_manager(path); });
    return menu;
}

}  // namespace

std::unique_ptr<QMenu> Folvane::build_file_list_menu(const QPoint& position)
{
    QListWidgetItem* item = file_list_widget->itemAt(position);
    if (!item)
        return nullptr;
    const QString path = item->data(Qt::UserRole).toString();
    // The row may be older than the file system: an entry deleted since the last listing gets no
    // menu.
    if (!fs_exists(path))
        return nullptr;
    // The parent row is recognised by the mark in its text and gets only the file manager action,
    // without the offer to add it to a group.
    return make_path_menu(*this, path, !item->text().contains(PARENT_ROW_MARK));
}

void Folvane::show_file_list_menu(const QPoint& position)
{
    // exec blocks until the menu closes, so the unique_ptr keeps it alive for exactly that long.
    // The position is in viewport coordinates and must be mapped through the viewport, not the
    // list widget.
    if (std::unique_ptr<QMenu> menu = build_file_list_menu(position))
        menu->exec(file_list_widget->viewport()->mapToGlobal(position));
}

void Folvane::open_in_file_manager(const QString& target_path)
{
    const QFileInfo info(QFileInfo(target_path).absoluteFilePath());
    // For a file its containing folder is opened. Anything that is not a file, a path that no
    // longer exists included, is passed on as the folder itself.
    const QString folder = fs_is_file(info.absoluteFilePath()) ? info.absolutePath() : info.absoluteFilePath();
    // Created only when none is set, so an opener installed beforehand is kept and used.
    if (!file_manager_opener)
        file_manager_opener = std::make_unique<DesktopFileManagerOpener>();
    file_manager_opener->open_folder(folder);
}

void Folvane::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted at this point; whether the path exists is checked only
    // when it is dropped.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void Folvane::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    // The URL's bytes, so a name that is not UTF-8 opens itself and never another file.
    const QString path = urls.isEmpty() ? QString() : fs_path_from_url(urls.first());
    if (!fs_exists(path)) {
        QMainWindow::dropEvent(event);
        return;
    }
    // The tree and the list are moved first, then the item is opened. Only the first URL of the
    // drop counts, so dropping three files opens one.
    request_tree_expand(path);
    update_middle_file_list(path);
    // A dropped file opens the way a click in the list opens it: image, video and text
    // files directly; everything else, folders included, as a book.
    load_target(path, open_route_for(path) == OpenRoute::Direct);
    event->acceptProposedAction();
}

// ---------------------------------------------------------------- folder tree

void Folvane::apply_tree_filter_config()
{
    if (!dir_model)
        return;
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (read_bool(*settings, SettingsKey::ShowHiddenFiles))
        filters |= QDir::System | QDir::Hidden;
    dir_model->setFilter(filters);
    // QFileSystemModel ignores a root path equal to its current one. The root is therefore
    // remembered, replaced by the empty path and set again, which makes the model go through a
    // real change of root.
    const QString root = dir_model->rootPath();
    dir_model->setRootPath(QString());
    dir_model->setRootPath(root);
}

void Folvane::on_tree_clicked(const QModelIndex& index)
{
    const QString path = dir_model->filePath(index);
    // The index can outlive the folder it names, so the disk is asked again before anything is
    // listed or loaded.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    update_middle_file_list(path);
    load_target(path);
}

void Folvane::sync_middle_list_from_tree_index(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // Selects, scrolls and lists without calling load_target, so stepping through the tree leaves
    // the open book alone. load_target_from_current_tree is the step that opens the selected
    // folder.
    tree_view->setCurrentIndex(index);
    tree_view->scrollTo(index);
    const QString path = dir_model->filePath(index);
    if (QFileInfo(path).isDir())
        update_middle_file_list(path);
}

void Folvane::collapse_all_tree()
{
    tree_view->collapseAll();
    force_restore_focus();
}

void Folvane::navigate_to_parent_tree()
{
    const QModelIndex current = tree_view->currentIndex();
    if (!current.isValid())
        return;
    const QModelIndex parent = current.parent();
    // The climb ends at the model's root folder: the root itself can still be selected, but its
    // parent is refused, as is an invalid index.
    const QModelIndex root_parent = dir_model->index(dir_model->rootPath()).parent();
    if (!parent.isValid() || parent == root_parent)
        return;
    // The selection moves to the parent first, and then the folder just left is folded up.
    sync_middle_list_from_tree_index(parent);
    tree_view->collapse(current);
    force_restore_focus();
}

namespace {

// Moves the tree's selection to a neighbouring row and lists it; nothing past the first or
// last visible row.
void show_tree_row(Folvane& window, const QModelIndex& row)
{
    if (!row.isValid())
        return;
    // Focus is restored after the tree has taken the new selection. For an invalid row, as at
    // either end of the tree, neither step runs and the current row stays selected.
    window.sync_middle_list_from_tree_index(row);
    window.force_restore_focus();
}

}  // namespace

void Folvane::navigate_up_tree()
{
    show_tree_row(*this, tree_view->indexAbove(tree_view->currentIndex()));
}

void Folvane::navigate_down_tree()
{
    show_tree_row(*this, tree_view->indexBelow(tree_view->currentIndex()));
}

void Folvane::navigate_enter_tree()
{
    const QModelIndex current = tree_view->currentIndex();
    if (!current.isValid())
        return;
    // Only toggles the folder open or shut; selection, middle list and open book are unchanged.
    tree_view->setExpanded(current, !tree_view->isExpanded(current));
    force_restore_focus();
}

void Folvane::load_target_from_current_tree()
{
    const QModelIndex current = tree_view->currentIndex();
    if (!current.isValid())
        return;
    const QString path = dir_model->filePath(current);
    if (!QFileInfo(path).isDir())
        return;
    load_target(path);
    force_restore_focus();
}

namespace {

// Every folder that holds a step of the way to target has been listed by the model.
bool way_is_loaded(const QString& target, const QSet<QString>& loaded)
{
    // Starts at the parent, so the target itself need not have been listed. For "/a/b/c" it looks
    // up "/a/b" and then each folder above it, until parent_folder_path returns an empty string;
    // one missing folder makes the answer false.
    for (QString folder = parent_folder_path(target); !folder.isEmpty(); folder = parent_folder_path(folder)) {
        if (!loaded.contains(folder))
            return false;
    }
    return true;
}

}  // namespace

QString Folvane::tree_folder_of(const QString& path)
{
    QString target = absolute_clean_path(path);
    // The tree's model neither lists nor names an item whose name is not UTF-8: its nearest
    // such ancestor stands in (the middle list shows the item itself).
    while (fs_path_has_escapes(target)) {
        // Each round drops the last step of the path. The empty-parent check ends the loop when
        // there is nowhere further up to go.
        const QString up = parent_folder_path(target);
        if (up.isEmpty())
            break;
        target = up;
    }
    // The tree lists folders only; asking the model for a file would add it as a row.
    const QFileInfo info(target);
    // An existing file "/a/b/x.zip" yields "/a/b". A path that does not exist is returned
    // unchanged, as its kind cannot be told.
    if (info.exists() && !info.isDir())
        target = QDir::cleanPath(info.absolutePath());
    return target;
}

void Folvane::request_tree_expand(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString target = tree_folder_of(path);
    // Recorded before the model is consulted, because the model lists folders asynchronously: if
    // the expansion cannot be completed now, on_directory_loaded picks it up from here. A later
    // request replaces an earlier one.
    pending_expand_path = target;
    if (!dir_model)
        return;
    const QModelIndex index = dir_model->index(target);
    if (!index.isValid())
        return;
    expand_to_index(index);
    // A valid index is not enough to finish. While a folder on the way is still unlisted, rows
    // arriving later can shift the target, so the request stays pending and is repeated as folders
    // load.
    if (way_is_loaded(target, _tree_loaded_folders))
        pending_expand_path.clear();
}

void Folvane::expand_to_index(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    tree_view->setCurrentIndex(index);
    tree_view->scrollTo(index);
    // Opens the folders above the target but not the target itself, which stays folded unless it
    // was already open.
    for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent())
        tree_view->expand(ancestor);
    // The model re-sorts a freshly loaded folder on a zero-time timer of its own, which
    // moves rows after this scroll; scroll again once that has run.
    const QPersistentModelIndex target(index);
    // The persistent index follows its row through the re-sort, where a plain QModelIndex could
    // end up naming another row. The comparison with the current index avoids pulling the view
    // back when another row has been selected meanwhile, and the window as context cancels the
    // call if it is destroyed first.
    QTimer::singleShot(1, this, [this, target] {
        if (target.isValid() && tree_view->currentIndex() == target)
            tree_view->scrollTo(target);
    });
}

void Folvane::on_directory_loaded(const QString& path)
{
    const QString loaded = absolute_clean_path(path);
    // Recorded even when nothing is pending, so a later request_tree_expand can tell at once that
    // its way is already listed.
    _tree_loaded_folders.insert(loaded);
    // Folders whose path does not begin the pending target are ignored. With "/a/b/c" pending, the
    // loading of "/a" or "/a/b" repeats the expansion, while that of "/x" does not.
    if (pending_expand_path.isEmpty() || !pending_expand_path.startsWith(loaded))
        return;
    const QString target = pending_expand_path;
    const QModelIndex index = dir_model->index(target);
    if (!index.isValid())
        return;
    expand_to_index(index);
    // The request ends once the target itself has loaded or every folder above it has. Until then
    // it is kept, and the next folder on the way scrolls to the target again.
    if (loaded == target || way_is_loaded(target, _tree_loaded_folders))
        pending_expand_path.clear();
}

std::unique_ptr<QMenu> Folvane::build_tree_menu(const QPoint& position)
{
    const QModelIndex index = tree_view->indexAt(position);
    if (!index.isValid())
        return nullptr;
    // Rows of the tree are folders inside the model, so the add action is always offered here,
    // unlike for the parent row of the middle list.
    return make_path_menu(*this, dir_model->filePath(index), true);
}

void Folvane::show_tree_menu(const QPoint& position)
{
    if (std::unique_ptr<QMenu> menu = build_tree_menu(position))
        menu->exec(tree_view->viewport()->mapToGlobal(position));
}

void Folvane::refresh_current_view()
{
    const QString lang = current_lang;
    const bool japanese = is_japanese_ui(lang);
    const QString busy_text = japanese ? QStringLiteral("🔄 更新中...") : QStringLiteral("🔄 Refreshing...");
    const QString done_text = japanese ? QStringLiteral("🔄 更新完了！") : QStringLiteral("🔄 Refreshed!");
    if (btn_refresh) {
        btn_refresh->setText(busy_text);
        // Stays disabled until the timer at the end fires, so clicks on the button cannot start a
        // second refresh in between.
        btn_refresh->setEnabled(false);
    }

    if (dir_model) {
        // Two different roots in a row guarantee that at least one of the calls is a real change,
        // which the model would otherwise skip.
        dir_model->setRootPath(QStringLiteral("/"));
        dir_model->setRootPath(QString());
    }

    if (fs_exists(current_middle_folder))
        update_middle_file_list(current_middle_folder);

    if (fs_exists(current_target_path)) {
        // Taken before load_target, which can change current_index while it opens the book.
        const int kept_index = current_index;
        // The book is reopened the way it was opened: a single file opened directly would
        // otherwise be handed to the archive reader.
        load_target(current_target_path, current_target_is_direct);
        // The reader returns to the same page only if the list still has it: a kept index of 12 is
        // dropped when the list now holds 10 pages, and the position load_target chose stands.
        if (!loaded_images_map.isEmpty() && kept_index >= 0 && kept_index < loaded_images_map.size()) {
            current_index = kept_index;
            update_view();
        }
    }

    QTimer::singleShot(50, this, &Folvane::force_restore_focus);

    if (btn_refresh) {
        btn_refresh->setText(done_text);
        // The finished text shows for 800 ms before the normal label returns and the button can be
        // clicked again.
        QTimer::singleShot(800, this, [this, lang] {
            btn_refresh->setText(ui_text(lang, QStringLiteral("btn_refresh")));
            btn_refresh->setEnabled(true);
        });
    }
}

// ---------------------------------------------------------------- quick-access groups

QuickAccessGroups Folvane::read_quick_access_groups() const
{
    const QString key = QString::fromLatin1(SettingsKey::ComboFavoritesGroupsJson);
    // The groups are parsed from the settings on every call and no copy is kept in the window.
    // Each edit therefore reads them, changes its own copy and must write that copy back to have
    // any effect.
    return parse_quick_access_groups(settings->value(key, settings_default(key)));
}

void Folvane::write_quick_access_groups(const QuickAccessGroups& groups)
{
    settings->setValue(QString::fromLatin1(SettingsKey::ComboFavoritesGroupsJson), quick_access_groups_text(groups));
}

QString Folvane::current_quick_access_group() const
{
    // For an editable combo box this is the text being typed, which need not be the name of a
    // stored group yet.
    return combo_quick_access->currentText().trimmed();
}

namespace {

void fill_path_list(QListWidget* list, const QStringList& paths)
{
    list->clear();
    list->addItems(paths);
}

}  // namespace

void Folvane::restore_quick_access_groups()
{
    const QuickAccessGroups groups =
        seeded_quick_access_groups(read_quick_access_groups(), QDir::toNativeSeparators(QDir::homePath()));
    // The seeded groups are stored before the widgets are filled, because later selections read
    // the groups from the settings rather than from this local copy.
    write_quick_access_groups(groups);
    {
        // Clearing and filling the combo box changes its current index. Were
        // on_quick_access_group_selected to run for that, it would store the first group as the
        // last used one before that setting is read below.
        const QSignalBlocker blocker(combo_quick_access);
        combo_quick_access->clear();
        const QStringList names = groups.keys();
        combo_quick_access->addItems(names);
        const qsizetype last = names.indexOf(read_text(*settings, SettingsKey::LastQuickAccessGroup));
        // With groups A, B and C and B stored as last used, index 1 is selected. A name that is no
        // longer there gives -1 and falls back to the first group.
        combo_quick_access->setCurrentIndex(last >= 0 ? int(last) : 0);
    }
    // Filled by hand, since the blocked signals could not trigger it.
    fill_path_list(quick_access_list, groups.value(combo_quick_access->currentText()));
}

void Folvane::on_quick_access_group_selected(int index)
{
    // The index is -1 when the combo box has no current entry, for instance after it was emptied.
    if (index < 0)
        return;
    const QString name = combo_quick_access->itemText(index);
    fill_path_list(quick_access_list, read_quick_access_groups().value(name));
    settings->setValue(QString::fromLatin1(SettingsKey::LastQuickAccessGroup), name);
}

void Folvane::on_quick_access_group_renamed()
{
    const int index = combo_quick_access->currentIndex();
    if (index < 0)
        return;
    const QString new_name = combo_quick_access->currentText().trimmed();
    if (new_name.isEmpty())
        return;
    // While an entry is being edited, currentText gives the typed text and itemText still gives
    // the old name, so comparing them reveals a rename. Both the trimming and the case-sensitive
    // comparison matter: "Comics " counts as no change, "comics" as a new name.
    const QString old_name = combo_quick_access->itemText(index);
    if (old_name == new_name)
        return;

    QuickAccessGroups groups = read_quick_access_groups();
    const QString last_key = QString::fromLatin1(SettingsKey::LastQuickAccessGroup);
    switch (rename_quick_access_group(groups, old_name, new_name)) {
    case GroupRename::Renamed: {
        write_quick_access_groups(groups);
        // The last used group is remembered by name, so it has to follow the rename or the next
        // start would not find it.
        settings->setValue(last_key, new_name);
        const QSignalBlocker blocker(combo_quick_access);
        combo_quick_access->clear();
        combo_quick_access->addItems(groups.keys());
        // Reselecting by index shows the renamed group only as long as the rename leaves it at its
        // old place among the keys.
        combo_quick_access->setCurrentIndex(index);
        break;
    }
    case GroupRename::Unchanged:
        // An entry confirmed with Return that has not received a path yet is not a stored
        // group; only its entry is renamed, unless another entry has the name.
        if (combo_quick_access->findText(new_name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            const QSignalBlocker blocker(combo_quick_access);
            combo_quick_access->setItemText(index, new_name);
            settings->setValue(last_key, new_name);
            break;
        }
        [[fallthrough]];
    case GroupRename::NameTaken: {
        // Two groups may not share a name; the edit is undone and both keep their paths.
        const QSignalBlocker blocker(combo_quick_access);
        // itemText was never changed by the typing, so putting the old name back into the edit
        // field is all the undo needed; nothing has been written to the settings on this path.
        combo_quick_access->setEditText(old_name);
        break;
    }
    }
}

void Folvane::remove_current_quick_access_group()
{
    const QString name = current_quick_access_group();
    if (name.isEmpty())
        return;
    QuickAccessGroups groups = read_quick_access_groups();
    // find returns a pointer into the local copy, so clearing through it empties the group there
    // and the write stores it. The group keeps its name and its place in the combo box; only its
    // paths go.
    if (QStringList* paths = groups.find(name)) {
        paths->clear();
        write_quick_access_groups(groups);
    }
    quick_access_list->clear();
    force_restore_focus();
}

void Folvane::add_to_quick_access(const QString& path)
{
    // Repeats the conditions under which the menu disables its action, because the path may have
    // vanished since the menu was built and this method can also be called directly.
    if (!fs_exists(path) || fs_path_has_escapes(path))
        return;
    const QString name = current_quick_access_group();
    if (name.isEmpty())
        return;
    QuickAccessGroups groups = read_quick_access_groups();
    add_quick_access_path(groups, name, path);
    write_quick_access_groups(groups);
    // Refilled from the copy just written, so the list shows the stored order without reading the
    // settings again.
    fill_path_list(quick_access_list, groups.value(name));
}

void Folvane::remove_item_from_current_quick_access(const QString& path)
{
    const QString name = current_quick_access_group();
    if (name.isEmpty() || path.isEmpty())
        return;
    QuickAccessGroups groups = read_quick_access_groups();
    // Nothing is written when the group did not hold the path, but the list is refilled either way
    // so that it matches the store.
    if (remove_quick_access_path(groups, name, path))
        write_quick_access_groups(groups);
    fill_path_list(quick_access_list, groups.value(name));
    force_restore_focus();
}

void Folvane::on_quick_access_clicked(QListWidgetItem* item)
{
    if (!item)
        return;
    // Here the row's text is the path itself, as fill_path_list adds the bare strings; the middle
    // list keeps its paths in UserRole instead.
    const QString path = item->text();
    if (!QFileInfo::exists(path))
        return;
    // Unlike a click in the middle list, a file also moves the tree and the list, because its
    // folder need not be the one shown.
    request_tree_expand(path);
    update_middle_file_list(path);
    // A single image, video or text file opens directly, as from the middle list.
    open_browser_path(path);
}

std::unique_ptr<QMenu> Folvane::build_quick_access_menu(const QPoint& position)
{
    QListWidgetItem* item = quick_access_list->itemAt(position);
    if (!item)
        return nullptr;
    const QString path = item->text();
    const QString lang = current_lang;
    auto menu = std::make_unique<QMenu>(this);
    // An entry whose target has disappeared cannot be opened, but it still gets the remove action
    // below, which is how a dead entry leaves the group.
    if (QFileInfo::exists(path)) {
        QAction* open = menu->addAction(ui_text(lang, QStringLiteral("menu_open_folder")));
        connect(open, &QAction::triggered, this, [this, path] { open_in_file_manager(path); });
    }
    QAction* remove = menu->addAction(ui_text(lang, QStringLiteral("menu_remove_qa")));
    // The path is copied into the handler because removing it refills the list and deletes the
    // item it was read from.
    connect(remove, &QAction::triggered, this, [this, path] { remove_item_from_current_quick_access(path); });
    return menu;
}

void Folvane::show_quick_access_menu(const QPoint& position)
{
    if (std::unique_ptr<QMenu> menu = build_quick_access_menu(position))
        menu->exec(quick_access_list->viewport()->mapToGlobal(position));
}
