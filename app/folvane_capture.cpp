// Folvane: screenshots of the whole view and of a dragged rectangle, and the screenshot folder.
#include <QDir>
#include <QFileInfo>
#include <QVideoFrame>
#include <QVideoSink>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/capture_rules.h"
#include "display/manga_canvas_view.h"
#include "platform/fs_names.h"
#include "platform/log_line.h"

namespace {

// The paused or playing video's current frame as a picture; null when the sink has none.
QPixmap current_video_frame(QVideoWidget* video_widget)
{
    QVideoSink* sink = video_widget ? video_widget->videoSink() : nullptr;
    if (!sink)
        return QPixmap();
    const QVideoFrame frame = sink->videoFrame();
    if (!frame.isValid())
        return QPixmap();
    return QPixmap::fromImage(frame.toImage());
}

}  // namespace

void Folvane::capture_entire_view()
{
    if (loaded_images_map.isEmpty())
        return;
    QPixmap pixmap;
    if (video_showing()) {
        pixmap = current_video_frame(video_widget);
        // The hidden canvas still holds an earlier page: it is not what is on screen.
        if (pixmap.isNull()) {
            print_line(QStringLiteral("[SCREENSHOT] ⚠️ no video frame on screen: nothing saved"));
            QTimer::singleShot(50, this, &Folvane::force_restore_focus);
            return;
        }
    } else {
        pixmap = manga_display->viewport()->grab();
    }
    save_screenshot_pixmap(pixmap, QStringLiteral("full"));
    QTimer::singleShot(50, this, &Folvane::force_restore_focus);
}

void Folvane::start_range_capture()
{
    if (loaded_images_map.isEmpty())
        return;
    if (video_showing()) {
        video_player->pause();
        btn_video_play_pause->setText(QStringLiteral("▶️"));
        // The still frame goes on the canvas, fitted like a single page, to be dragged over.
        const QPixmap frame = current_video_frame(video_widget);
        if (!frame.isNull()) {
            manga_display->update_canvas(frame, QPixmap(), false, false);
            canvas_stacked_widget->setCurrentIndex(0);
        }
    }
    manga_display->enter_sniper_mode();
}

void Folvane::save_screenshot_pixmap(const QPixmap& pixmap, const QString& prefix)
{
    const QString format = read_text(*settings, QString::fromLatin1(SettingsKey::ScreenshotFormat));
    const QString folder =
        prepare_screenshot_folder(read_text(*settings, QString::fromLatin1(SettingsKey::ScreenshotPath)), CURRENT_DIR);
    const QDateTime when = screenshot_clock ? screenshot_clock() : QDateTime::currentDateTime();
    // The book's name as shown: the picture is saved by Qt, which cannot spell other bytes.
    const QString path = QDir(folder).filePath(
        screenshot_file_name(prefix, fs_display_name(current_target_path), current_index, format, when));
    if (!pixmap.save(path, screenshot_writer_format(format).constData()))
        return;
    print_line(QStringLiteral("[SCREENSHOT] 💾 保存成功: ") + path);
}

void Folvane::open_screenshot_folder_in_finder()
{
    const QString folder =
        resolve_screenshot_folder(read_text(*settings, QString::fromLatin1(SettingsKey::ScreenshotPath)), CURRENT_DIR);
    if (!ensure_folder_exists(folder))
        return;
    open_in_file_manager(QFileInfo(folder).absoluteFilePath());
}
