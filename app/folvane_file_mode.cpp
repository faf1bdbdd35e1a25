// Folvane: file mode, its frame, and the copies and moves that drops start.
#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include "app/folvane.h"
#include "app/theme_style.h"
#include "app/translations.h"
#include "browser/copy_planner.h"
#include "browser/file_mode_views.h"
#include "browser/file_ops_worker.h"
#include "platform/fs_names.h"
#include "platform/log_line.h"
#include "platform/ui_language.h"

namespace {

CollisionChoice choice_from_text(const QString& text)
{
    if (text == QLatin1String("overwrite_all"))
        return CollisionChoice::OverwriteAll;
    if (text == QLatin1String("skip"))
        return CollisionChoice::Skip;
    if (text == QLatin1String("skip_all"))
        return CollisionChoice::SkipAll;
    return CollisionChoice::Overwrite;
}

QString failure_heading(const QString& lang)
{
    if (is_japanese_ui(lang))
        return QStringLiteral("次の項目はコピーまたは移動できませんでした:");
    return QStringLiteral("These items could not be copied or moved:");
}

}  // namespace

void Folvane::toggle_file_mode()
{
    is_file_mode = !is_file_mode;
    btn_file_mode->setText(ui_text(current_lang, is_file_mode ? QStringLiteral("btn_file_mode_on")
                                                         : QStringLiteral("btn_file_mode_off")));
    btn_file_mode->setChecked(is_file_mode);
    apply_file_mode_visual_state();
    update_view(true);
}

void Folvane::apply_file_mode_visual_state()
{
    for (QWidget* w : {sidebar_widget, middle_container, right_canvas_container}) {
        if (!w)
            continue;
        w->setProperty("class", is_file_mode ? QStringLiteral("file_mode_active") : QString());
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
    }
    // The canvas fills the page column edge to edge and would paint over the column's frame:
    // in file mode the column keeps the frame's width free around it. Laid out at once, so
    // the page shown when file mode ends is fitted to the canvas's full size.
    if (right_canvas_container && right_canvas_container->layout()) {
        const int inset = is_file_mode ? FILE_MODE_FRAME_WIDTH : 0;
        right_canvas_container->layout()->setContentsMargins(inset, inset, inset, inset);
        right_canvas_container->layout()->activate();
    }
}

bool Folvane::determine_drop_is_move(QDropEvent* event)
{
    return file_mode_drop::is_move(event->source(), event->proposedAction(), tree_view, file_list_widget);
}

QString Folvane::drop_tree_path(const QModelIndex& index) const
{
    return dir_model ? dir_model->filePath(index) : QString();
}

bool Folvane::drop_from_own_view(const QObject* source) const
{
    return source && (source == tree_view || source == file_list_widget);
}

void Folvane::drop_files(QDropEvent* event, const QStringList& paths, const QString& dest_folder)
{
    const bool is_move = determine_drop_is_move(event);
    copy_or_move_files(paths, dest_folder, is_move);
}

QString Folvane::_normcase_path_for_compare(const QString& path)
{
    return normcase_path_for_compare(path);
}

void Folvane::copy_or_move_files(const QStringList& file_paths, const QString& dest_folder, bool is_move)
{
    if (file_paths.isEmpty() || !fs_is_dir(dest_folder))
        return;
    if (_file_ops_running)
        return;
    // The open book's archive must not stay open while it may be moved or replaced.
    clear_archive_handle_pool();

    const CopyPlan plan = plan_copy_or_move(
        file_paths, dest_folder, is_move, current_target_path, current_middle_folder,
        [this](const Collision& collision) { return choice_from_text(_ask_collision_choice(collision)); });
    for (const QString& line : plan.log_lines)
        print_line(line);

    if (!plan.skipped_recursive.isEmpty()) {
        QMessageBox warning(QMessageBox::Warning, ui_text(current_lang, QStringLiteral("file_mode_collision_title")),
                            fs_display_name(plan.skipped_recursive.join(QLatin1Char('\n'))), QMessageBox::Ok, this);
        warning.exec();
    }
    if (plan.ops.isEmpty())
        return;

    _file_ops_running = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    _file_ops_plan = plan.ops;
    _file_ops_outcomes.clear();
    _file_ops_same_drop_skipped = plan.skipped_same_drop;
    QList<FileOp> ops;
    for (const PlannedOp& step : plan.ops)
        ops.append(step.op);

    auto worker = std::make_unique<FileOpsWorker>(ops, file_ops_io);
    connect(worker.get(), &FileOpsWorker::outcomes, this,
            [this](const QList<FileOpOutcome>& outcomes) { _file_ops_outcomes = outcomes; });
    connect(worker.get(), &FileOpsWorker::finished, this, &Folvane::on_file_ops_finished);
    file_ops.start(std::move(worker));
}

QString Folvane::_ask_collision_choice(const QString& filename)
{
    return _ask_collision_choice(Collision{filename, Collision::Kind::Existing, false, false});
}

QString Folvane::_ask_collision_choice(const Collision& collision)
{
    const QString lang = current_lang;
    const bool same_drop = collision.kind == Collision::Kind::SameDrop;
    QString text = ui_text(lang, same_drop ? QStringLiteral("file_mode_same_drop_msg")
                                           : QStringLiteral("file_mode_collision_msg"))
                       .replace(QStringLiteral("{}"), fs_display_name(collision.name));
    if (collision.src_is_dir != collision.dest_is_dir)
        text += QLatin1Char('\n') + ui_text(lang, collision.dest_is_dir ? QStringLiteral("file_mode_collision_folder_by_file")
                                                                        : QStringLiteral("file_mode_collision_file_by_folder"));
    QMessageBox box(this);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(ui_text(lang, QStringLiteral("file_mode_collision_title")));
    box.setText(text);
    box.addButton(ui_text(lang, QStringLiteral("file_mode_btn_overwrite")), QMessageBox::AcceptRole);
    // The answers for all the rest of the drop are not offered where they would not hold.
    QPushButton* overwrite_all = same_drop ? nullptr
                                           : box.addButton(ui_text(lang, QStringLiteral("file_mode_btn_overwrite_all")),
                                                           QMessageBox::YesRole);
    QPushButton* skip = box.addButton(ui_text(lang, QStringLiteral("file_mode_btn_skip")), QMessageBox::RejectRole);
    QPushButton* skip_all = same_drop ? nullptr
                                      : box.addButton(ui_text(lang, QStringLiteral("file_mode_btn_skip_all")),
                                                      QMessageBox::NoRole);
    // Escape and the close button count as the skip button.
    box.setEscapeButton(skip);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr || clicked == skip)
        return QStringLiteral("skip");
    if (clicked == overwrite_all)
        return QStringLiteral("overwrite_all");
    if (clicked == skip_all)
        return QStringLiteral("skip_all");
    return QStringLiteral("overwrite");
}

void Folvane::_carry_page_history_after_move(const PlannedOp& step)
{
    const QString open_before = current_target_path;
    page_history.rename(*settings, [&](const QString& key) -> std::optional<QString> {
        if (!open_before.isEmpty() && key == open_before && step.target_after)
            return step.target_after;
        return moved_spelling(key, step);
    });
    // The page on show is what the open book's history holds, whatever other spelling of it
    // the history had.
    if (step.target_after && current_index >= 0)
        page_history.record(*settings, *step.target_after, current_index);
}

void Folvane::_rebase_open_paths_after_move(const PlannedOp& step)
{
    if (step.target_after)
        current_target_path = *step.target_after;
    if (step.middle_after)
        current_middle_folder = *step.middle_after;
}

void Folvane::on_file_ops_finished(bool did_anything)
{
    _file_ops_running = false;
    QApplication::restoreOverrideCursor();

    QStringList failures;
    // Each step's new paths were planned from the paths as they were before the drop. Once a
    // step has moved the open book (or the listed folder), no later step can move it again:
    // a later item that held its old place no longer holds it, and none can hold the
    // destination folder.
    bool target_moved = false;
    bool middle_moved = false;
    for (int i = 0; i < _file_ops_plan.size(); ++i) {
        const PlannedOp& step = _file_ops_plan.at(i);
        const FileOpOutcome outcome = i < _file_ops_outcomes.size() ? _file_ops_outcomes.at(i) : FileOpOutcome{};
        // Only a move that has happened re-points the open paths and the page history.
        if (outcome.done && step.op.action == QLatin1String("move")) {
            PlannedOp done = step;
            if (target_moved)
                done.target_after.reset();
            if (middle_moved)
                done.middle_after.reset();
            target_moved = target_moved || done.target_after.has_value();
            middle_moved = middle_moved || done.middle_after.has_value();
            _carry_page_history_after_move(done);
            _rebase_open_paths_after_move(done);
        }
        if (!outcome.error.isEmpty() || !outcome.done)
            failures.append(fs_display_name(item_name_of(step.op.src)) + QStringLiteral(": ") +
                            (outcome.error.isEmpty() ? QStringLiteral("not done") : outcome.error));
    }
    for (const QString& src : std::as_const(_file_ops_same_drop_skipped))
        failures.append(fs_display_name(src) + QStringLiteral(": ") +
                        ui_text(current_lang, QStringLiteral("file_mode_same_drop_skipped")));
    _file_ops_plan.clear();
    _file_ops_outcomes.clear();
    _file_ops_same_drop_skipped.clear();
    flush_page_history();

    if (did_anything)
        refresh_current_view();

    if (!failures.isEmpty()) {
        // Shown without blocking, once per drop; the log lines were written by the worker.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("⚠️"),
                                    failure_heading(current_lang) + QStringLiteral("\n\n") +
                                        failures.join(QLatin1Char('\n')),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("file_ops_failure_box"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}
