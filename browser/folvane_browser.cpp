// Folvane: middle file list, folder tree, quick-access groups, file mode and window drops.
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>

#include "app/folvane.h"
#include "app/translations.h"
#include "browser/file_mode_views.h"

// Holds the browsing state in members and pushes it to the widgets: the folder of the middle list,
// the path the tree is to expand, and the file-mode and sort-order flags. Each toggle flips its
// flag first and then derives the button text from it, so the button and the state agree. A sort
// change sends the current folder through the middle-list update again.
void Folvane::update_middle_file_list(const QString& path)
{
    QFileInfo info(path);
    // A path that no longer exists leaves both the current folder and the list as they were.
    if (!info.exists())
        return;
    // A file stands for its folder: "/a/b.jpg" gives "/a", while the folder "/a/b" gives itself.
    current_middle_folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    file_list_widget->clear();
}

void Folvane::request_tree_expand(const QString& path)
{
    // Made absolute now, so a later change of the working directory cannot alter which path is
    // meant.
    pending_expand_path = QFileInfo(path).absoluteFilePath();
}

void Folvane::apply_tree_filter_config() {}
void Folvane::refresh_current_view() {}

void Folvane::toggle_file_mode()
{
    is_file_mode = !is_file_mode;
    btn_file_mode->setText(::tr(current_lang, is_file_mode ? QStringLiteral("btn_file_mode_on")
                                                         : QStringLiteral("btn_file_mode_off")));
    btn_file_mode->setChecked(is_file_mode);
    apply_file_mode_visual_state();
    update_view(true);
}

void Folvane::apply_file_mode_visual_state()
{
    for (QWidget* w : {sidebar_widget, middle_container, right_canvas_container}) {
        w->setProperty("class", is_file_mode ? QStringLiteral("file_mode_active") : QString());
        // Qt does not evaluate style sheet selectors again when a dynamic property changes;
        // without unpolish and polish the widgets would keep the look of the previous mode.
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
    }
}

void Folvane::file_list_item_clicked(QListWidgetItem*) {}
void Folvane::on_tree_clicked(const QModelIndex&) {}
void Folvane::on_directory_loaded(const QString&) {}
void Folvane::on_sort_axis_changed(int) {}

void Folvane::toggle_sort_order()
{
    is_sort_descending = !is_sort_descending;
    btn_sort_order->setText(is_sort_descending ? QStringLiteral("🔽") : QStringLiteral("🔼"));
    update_middle_file_list(current_middle_folder);
}

void Folvane::collapse_all_tree() {}
void Folvane::navigate_to_parent_tree() {}
void Folvane::navigate_up_tree() {}
void Folvane::navigate_down_tree() {}
void Folvane::navigate_enter_tree() {}
void Folvane::load_target_from_current_tree() {}
void Folvane::on_quick_access_group_selected(int) {}
void Folvane::on_quick_access_group_renamed() {}
void Folvane::remove_current_quick_access_group() {}
void Folvane::on_quick_access_clicked(QListWidgetItem*) {}
void Folvane::show_tree_menu(const QPoint&) {}
void Folvane::show_file_list_menu(const QPoint&) {}
void Folvane::show_quick_access_menu(const QPoint&) {}
void Folvane::open_in_file_manager(const QString&) {}

bool Folvane::determine_drop_is_move(QDropEvent*)
{
    return false;
}

void Folvane::copy_or_move_files(const QStringList&, const QString&, bool) {}

QString Folvane::_ask_collision_choice(const QString&)
{
    return QStringLiteral("skip");
}

void Folvane::on_file_ops_finished(bool) {}

void Folvane::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only if the enter event was accepted, so a drag
    // without URLs ends here.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Folvane::dropEvent(QDropEvent* event)
{
    event->ignore();
}
