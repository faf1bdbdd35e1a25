// Folvane: video pages (player, seek bar, controls) and clip export through ffmpeg.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <sys/stat.h>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/click_warp_slider.h"
#include "display/clip_export.h"
#include "display/video_rules.h"
#include "pipeline/page_bytes.h"
#include "platform/fs_names.h"
#include "platform/log_line.h"

namespace {

constexpr qint64 VIDEO_SKIP_MS = 10000;

void log_temp_write_error(const QString& error)
{
    print_line(QStringLiteral("[VIDEO_TEMP_WRITE_ERROR] ") + error);
}

// The bytes of the archive a member is read from: the nested archive held in memory, or
// the book file; 0 when neither can be told. Bytes the scan kept of the member itself
// are what is bounded, never the bound.
qint64 container_bytes(const PageNode& node)
{
    if (node.raw_bytes_source)
        return node.raw_bytes_source->size();
    struct stat st {};
    return node.file_path.isEmpty() || !fs_stat(node.file_path, &st) ? 0 : qint64(st.st_size);
}

}  // namespace

// ---------------------------------------------------------------- video pages

QString Folvane::video_page_local_path(int index)
{
    if (index < 0 || index >= loaded_images_map.size())
        return QString();
    const PageNode node = loaded_images_map.at(index);
    if (node.type == PageType::LocalFile)
        return node.file_path;
    if (!node.temp_file_path.isEmpty()) {
        switch (_video_copy_states.value(node.temp_file_path, VideoCopyState::Complete)) {
        case VideoCopyState::Copying:
        case VideoCopyState::Failed:
            return QString();
        case VideoCopyState::Complete:
            if (QFileInfo::exists(node.temp_file_path))
                return node.temp_file_path;
            break;
        }
    }

    if (!_video_temp_dir) {
        _video_temp_dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("quillory-XXXXXX")));
        if (!_video_temp_dir->isValid()) {
            log_temp_write_error(_video_temp_dir->errorString());
            _video_temp_dir.reset();
            return QString();
        }
    }
    // Each copy has a folder of its own, so no two records (of two books, or before and
    // after the list shifted) ever share a path, and the player always sees a new source
    // for another record's copy.
    const quint64 serial = ++_video_copy_serial;
    const QString folder = _video_temp_dir->filePath(QString::number(serial));
    const QString path = QDir(folder).filePath(video_temp_copy_name(index, node.display_name));
    edit_page_at(index, [&path](PageNode& record) {
        record.is_temp_file = true;
        record.temp_file_path = path;
    });
    // A copy still running is stopped by the new one; its record may try again later.
    video_copy.stop();
    _video_copy_states.removeIf([](const auto& entry) { return entry.value() == VideoCopyState::Copying; });
    if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        log_temp_write_error(QStringLiteral("cannot create the folder ") + folder);
        _video_copy_states.insert(path, VideoCopyState::Failed);
        return QString();
    }
    _video_copy_states.insert(path, VideoCopyState::Copying);
    const qint64 free_bytes = free_bytes_in_folder(folder);
    VideoCopyRequest request{serial, node, path, video_copy_byte_limit(container_bytes(node), free_bytes)};
    video_copy.start_copy(
        request, [bytes = page_bytes.get()](const PageNode& record) { return bytes->extract_bytes_from_node(record); },
        this, [this](quint64 done_serial, const QString& done_path, bool complete, const QString& error) {
            _on_video_copy_finished(done_serial, done_path, complete, error);
        });
    return QString();
}

void Folvane::_on_video_copy_finished(quint64 serial, const QString& path, bool complete, const QString& error)
{
    // A copy stopped since (another copy, another book) has no say any more.
    const auto state = _video_copy_states.find(path);
    if (serial != _video_copy_serial || state == _video_copy_states.end() || state.value() != VideoCopyState::Copying)
        return;
    state.value() = complete ? VideoCopyState::Complete : VideoCopyState::Failed;
    if (!error.isEmpty())
        log_temp_write_error(error);
    if (complete && video_showing() && current_index >= 0 && current_index < loaded_images_map.size()
        && loaded_images_map.at(current_index).temp_file_path == path)
        show_video_page(loaded_images_map.at(current_index));
}

bool Folvane::player_holds_video_copy() const
{
    if (!video_player || !_video_temp_dir)
        return false;
    const QString source = video_player->source().toLocalFile();
    return !source.isEmpty() && source.startsWith(_video_temp_dir->path() + QLatin1Char('/'));
}

void Folvane::release_stale_video_source()
{
    // A loose file is never deleted under the player; show_video_page replaces it when
    // another page is shown.
    if (!player_holds_video_copy())
        return;
    if (video_showing() && current_index >= 0 && current_index < loaded_images_map.size()
        && loaded_images_map.at(current_index).temp_file_path == video_player->source().toLocalFile())
        return;
    video_player->stop();
    video_player->setSource(QUrl());
}

bool Folvane::video_showing() const
{
    return canvas_stacked_widget && canvas_stacked_widget->currentIndex() == 1;
}

bool Folvane::video_media_ready() const
{
    if (!video_showing())
        return false;
    // A source the back end failed on keeps its error until another source is set, also
    // after the player was stopped and its status moved on.
    const QMediaPlayer::MediaStatus status = video_player->mediaStatus();
    return status != QMediaPlayer::NoMedia && status != QMediaPlayer::InvalidMedia
           && video_player->error() == QMediaPlayer::NoError;
}

void Folvane::show_video_page(const PageNode& shown)
{
    // The record may be edited below; work on a copy.
    const PageNode node = shown;
    ensure_video_objects();
    canvas_stacked_widget->setCurrentIndex(1);
    shortcut_left->setEnabled(false);
    shortcut_right->setEnabled(false);
    lbl_page_counter->hide();
    lbl_video_time->show();
    video_mini_controls->show();
    page_slider->setInvertedAppearance(false);

    // "a/./b/../c" names c, whether or not b exists.
    const QString named = node.type == PageType::LocalFile ? node.file_path : video_page_local_path(current_index);
    const QString file = named.isEmpty() ? QString() : QDir::cleanPath(named);
    if (fs_exists(file)) {
        if (!same_video_file(file, fs_path_from_url(video_player->source()))) {
            video_player->setSource(fs_url_for_path(file));
            video_player->play();
            btn_video_play_pause->setText(QStringLiteral("⏸️"));
        }
    } else if (!video_player->source().isEmpty()) {
        // Nothing to play: the player lets go of the earlier video, so its picture does
        // not stand for this page and the keys turn pages again.
        video_player->stop();
        video_player->setSource(QUrl());
    }

    if (video_media_ready()) {
        const bool was_blocked = page_slider->blockSignals(true);
        page_slider->setMinimum(0);
        page_slider->setMaximum(int(std::clamp<qint64>(video_player->duration(), 0, INT_MAX)));
        page_slider->setValue(int(std::clamp<qint64>(video_player->position(), 0, INT_MAX)));
        page_slider->blockSignals(was_blocked);
    } else {
        show_unplayable_video_position();
    }
    const int total = int(loaded_images_map.size());
    lbl_page_counter->setText(page_counter_text(current_index, total));
    setWindowTitle(
        video_window_title(WINDOW_TITLE, current_index, total, node.display_name, fs_display_name(current_target_path)));
    QTimer::singleShot(100, this, &Folvane::force_restore_focus);
}

void Folvane::show_unplayable_video_position()
{
    page_slider->setInvertedAppearance(is_right_to_left);
    update_page_position();
}

void Folvane::_on_video_position_changed(qint64 position)
{
    if (!video_media_ready())
        return;
    const qint64 duration = video_player->duration();
    const bool was_blocked = page_slider->blockSignals(true);
    page_slider->setMinimum(0);
    page_slider->setMaximum(int(std::clamp<qint64>(duration, 0, INT_MAX)));
    if (!page_slider->isSliderDown())
        page_slider->setValue(int(std::clamp<qint64>(position, 0, INT_MAX)));
    page_slider->blockSignals(was_blocked);
    lbl_video_time->setText(video_time_label(position, duration));
}

void Folvane::_on_video_media_status_changed(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia && video_showing()) {
        // A file the back end cannot play leaves the slider to the pages.
        show_unplayable_video_position();
        return;
    }
    if (status != QMediaPlayer::EndOfMedia)
        return;
    if (is_slideshow_loop) {
        video_player->setPosition(0);
        video_player->play();
    }
    if (btn_slideshow_toggle->isChecked())
        slideshow_next();
}

void Folvane::skip_video_backward()
{
    if (!video_player)
        return;
    video_player->setPosition(video_skip_position(video_player->position(), video_player->duration(), -VIDEO_SKIP_MS));
}

void Folvane::skip_video_forward()
{
    if (!video_player)
        return;
    video_player->setPosition(video_skip_position(video_player->position(), video_player->duration(), VIDEO_SKIP_MS));
}

void Folvane::toggle_video_playback()
{
    if (!video_player)
        return;
    if (video_player->playbackState() == QMediaPlayer::PlayingState) {
        video_player->pause();
        btn_video_play_pause->setText(QStringLiteral("▶️"));
    } else {
        video_player->play();
        btn_video_play_pause->setText(QStringLiteral("⏸️"));
    }
}

void Folvane::toggle_video_mute()
{
    const MuteStep step = video_mute_step(video_volume_slider->value(), pre_mute_volume);
    pre_mute_volume = step.pre_mute_volume;
    video_volume_slider->setValue(step.slider_value);
    btn_video_mute->setText(step.icon);
}

void Folvane::on_video_volume_changed(int value)
{
    if (audio_output)
        audio_output->setVolume(float(value) / 100.0f);
    btn_video_mute->setText(video_volume_icon(value));
}

// ---------------------------------------------------------------- clip export

std::optional<QString> Folvane::find_ffmpeg_exe() const
{
    return find_ffmpeg_in(CURRENT_DIR);
}

bool Folvane::ensure_ffmpeg_installed()
{
    if (find_ffmpeg_exe())
        return true;
    QMessageBox::warning(this, ffmpeg_missing_title(current_lang),
                         ffmpeg_missing_text(current_lang, QDir(CURRENT_DIR).absolutePath()));
    return false;
}

void Folvane::toggle_video_segment_record()
{
    if (!video_player || !ensure_ffmpeg_installed())
        return;
    if (!video_record_start_ms) {
        video_record_start_ms = video_player->position();
        btn_video_record->setText(CLIP_BUTTON_ARMED_TEXT);
        btn_video_record->setStyleSheet(CLIP_BUTTON_ARMED_STYLE);
        return;
    }
    const qint64 end = video_player->position();
    const qint64 start = *video_record_start_ms;
    video_record_start_ms.reset();
    btn_video_record->setText(CLIP_BUTTON_IDLE_TEXT);
    btn_video_record->setStyleSheet(QString());

    const qint64 length = end - start;
    if (length <= CLIP_MIN_LENGTH_MS)
        return;
    const std::optional<QString> ffmpeg = find_ffmpeg_exe();
    if (!ffmpeg || loaded_images_map.isEmpty() || current_index < 0 || current_index >= loaded_images_map.size())
        return;
    const PageNode& node = loaded_images_map.at(current_index);
    const QString named = node.type == PageType::LocalFile ? node.file_path : node.temp_file_path;
    if (named.isEmpty() || !fs_exists(named))
        return;
    // Absolute paths only: a name that begins with "-" is never taken for an option.
    const QString source = QFileInfo(named).absoluteFilePath();

    const QString folder = clip_output_folder(read_text(*settings, QString::fromLatin1(SettingsKey::ScreenshotPath)),
                                              CURRENT_DIR);
    const QString output =
        QDir(folder).filePath(clip_file_name(source, start, length, QDateTime::currentDateTime()));

    clip_exports.start(
        *ffmpeg, clip_ffmpeg_arguments(start, length, source, output), output, this,
        [this, output](int exit_code) { _on_ffmpeg_finished(exit_code, output); },
        node.type == PageType::LocalFile ? QString() : node.temp_file_path);
}

void Folvane::_on_ffmpeg_finished(int exit_code, const QString& output_path)
{
    if (exit_code == 0)
        QMessageBox::information(this, QStringLiteral("Success"), clip_success_text(current_lang, output_path));
    else
        QMessageBox::warning(this, QStringLiteral("Error"), clip_failure_text(current_lang));
}
