// Folvane: orderly shut-down.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "catalogue/archive_load_worker.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_worker.h"

void Folvane::closeEvent(QCloseEvent* event)
{
    if (preload_worker && preload_worker->isRunning())
        preload_worker->stop();
    if (load_thread && load_thread->isRunning()) {
        if (load_worker)
            load_worker->stop();
        load_thread->quit();
        load_thread->wait();
    }
    if (_file_ops_running && file_ops_thread) {
        file_ops_thread->quit();
        file_ops_thread->wait();
    }
    if (video_player)
        video_player->stop();
    clear_archive_handle_pool();

    QSet<QString> handled;
    for (const PageNode& node : loaded_images_map) {
        if (!node.is_temp_file || node.temp_file_path.isEmpty() || handled.contains(node.temp_file_path))
            continue;
        if (QFile::exists(node.temp_file_path))
            QFile::remove(node.temp_file_path);
        handled.insert(node.temp_file_path);
    }

    settings->setValue(SettingsKey::IsRightToLeft, is_right_to_left);
    settings->setValue(SettingsKey::AppThemeIdx, combo_theme->currentIndex());
    settings->setValue(SettingsKey::LastPath, current_target_path);
    settings->setValue(SettingsKey::LastIndex, current_index);
    settings->sync();
    QMainWindow::closeEvent(event);
}
