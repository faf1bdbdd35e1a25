// Folvane: orderly shut-down when the main window closes.
#include <QCloseEvent>
#include <QFile>
#include <QSet>
#include <QUrl>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "pipeline/preload_worker.h"

void Folvane::closeEvent(QCloseEvent* event)
{
    // Reading threads end before the archive handles they may use are closed. None of
    // the waits needs the GUI thread: stop flags and quit are set before each wait, and
    // results travel as queued signals.
    if (preload_worker->isRunning())
        preload_worker->stop();
    archive_scan.stop();
    // A copy or move runs to its end. The owner waits for its thread, not for the running
    // flag: the flag drops when the result arrives, possibly before the thread has ended.
    file_ops.stop();
    if (video_player)
        video_player->stop();
    // Exports are waited for up to their shut-down wait, the rest stopped; no result box.
    clip_exports.finish();
    clear_archive_handle_pool();
    remove_page_temp_files();
    save_shutdown_state();
    QMainWindow::closeEvent(event);
}

void Folvane::remove_page_temp_files()
{
    // Nothing may hold a copy open or go on writing one once it is deleted: the copy
    // thread is stopped (its partial file goes with it) and the player lets go first. A
    // member read whole through the pooled readers gives up at once when they are cleared.
    if (video_copy.is_running())
        clear_archive_handle_pool();
    video_copy.stop();
    _video_copy_states.clear();
    if (player_holds_video_copy()) {
        video_player->stop();
        video_player->setSource(QUrl());
    }
    // A shared copy taken under the list's lock, walked const, so the walk cannot detach
    // (write) the list the preload thread reads.
    const PageList pages = book.pages_snapshot();
    QSet<QString> handled;
    for (const PageNode& node : pages) {
        if (!node.is_temp_file || node.temp_file_path.isEmpty() || handled.contains(node.temp_file_path))
            continue;
        handled.insert(node.temp_file_path);
        // A copy a clip export still reads goes when that export has ended.
        if (clip_exports.remove_when_unread(node.temp_file_path))
            continue;
        // A file that cannot be removed is left behind; the walk goes on.
        remove_video_copy(node.temp_file_path);
    }
}

void Folvane::save_shutdown_state()
{
    flush_page_history();
    settings->setValue(SettingsKey::IsRightToLeft, is_right_to_left);
    settings->setValue(SettingsKey::AppThemeIdx, combo_theme ? combo_theme->currentIndex() : 0);
    settings->setValue(SettingsKey::LastPath, current_target_path);
    settings->setValue(SettingsKey::LastIndex, current_index);
    // A store that cannot be written is not reported at shut-down; the window closes all the same.
    settings->sync();
}
