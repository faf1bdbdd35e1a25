// Folvane: video pages (player, seek bar, controls) and clip export through ffmpeg.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <exception>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/click_warp_slider.h"
#include "display/clip_export.h"
#include "display/video_rules.h"
#include "platform/fs_names.h"
#include "platform/log_line.h"
#include "platform/zip_reader.h"

namespace {

constexpr qint64 VIDEO_SKIP_MS = 10000;

void log_temp_write_error(const QString& error)
{
    print_line(QStringLiteral("[VIDEO_TEMP_WRITE_ERROR] ") + error);
}

// Creates `path` (it must not exist yet) on the first block and appends every block; a
// member that hands over no block leaves no file.
class ExclusiveCopy {
public:
    explicit ExclusiveCopy(const QString& path) : file_(path) {}

    bool append(const char* data, qint64 size)
    {
        if (!file_.isOpen() && !file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            error_ = file_.errorString();
            return false;
        }
        if (file_.write(data, size) != size) {
            error_ = file_.errorString();
            return false;
        }
        return true;
    }

    // Closes the copy; a copy that did not end complete is removed, so it is never taken
    // for a finished one later. Returns true when a complete file was written.
    bool finish(bool complete)
    {
        if (!file_.isOpen())
            return false;
        if (complete && !file_.flush()) {
            error_ = file_.errorString();
            complete = false;
        }
        file_.close();
        if (!complete)
            file_.remove();
        return complete;
    }

    QString error() const { return error_; }
    bool started() const { return file_.isOpen(); }

private:
    QFile file_;
    QString error_;
};

// Copies a ZIP member straight from the archive in blocks. nullopt when the page is not a
// ZIP member (the caller reads it whole instead).
std::optional<bool> stream_zip_member(const PageNode& node, ExclusiveCopy& copy, QString* error)
{
    ZipReader reader;
    if (node.type == PageType::RootZip) {
        if (node.file_path.isEmpty() || node.internal_path.isNull())
            return std::nullopt;
        if (!reader.open_file(node.file_path))
            return false;
    } else if (node.type == PageType::ZipData && node.raw_bytes_source) {
        if (!reader.open_bytes(node.raw_bytes_source))
            return false;
    } else {
        return std::nullopt;
    }
    const bool read = reader.read_to(node.internal_path, [&copy](const char* data, qint64 size) {
        return copy.append(data, size);
    });
    // A member that cannot be read at all counts as empty bytes: no file, no line.
    if (!read && copy.started())
        *error = copy.error().isEmpty() ? QStringLiteral("cannot read member %1").arg(node.internal_path)
                                        : copy.error();
    return copy.finish(read);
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
    if (!node.temp_file_path.isEmpty() && QFileInfo::exists(node.temp_file_path))
        return node.temp_file_path;

    if (!_video_temp_dir) {
        _video_temp_dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("quillory-XXXXXX")));
        if (!_video_temp_dir->isValid()) {
            log_temp_write_error(_video_temp_dir->errorString());
            _video_temp_dir.reset();
            return QString();
        }
    }
    const QString path = _video_temp_dir->filePath(video_temp_copy_name(index, node.display_name));
    if (!QFileInfo::exists(path)) {
        try {
            ExclusiveCopy copy(path);
            QString error;
            std::optional<bool> streamed;
            if (node.cached_bytes.isEmpty())
                streamed = stream_zip_member(node, copy, &error);
            if (!streamed) {
                const QByteArray bytes = extract_bytes_from_node(node);
                if (!bytes.isEmpty()) {
                    const bool ok = copy.append(bytes.constData(), bytes.size());
                    copy.finish(ok);
                    if (!ok)
                        error = copy.error();
                }
            }
            if (!error.isEmpty())
                log_temp_write_error(error);
        } catch (const std::exception& e) {
            log_temp_write_error(QString::fromUtf8(e.what()));
        }
    }
    edit_page_at(index, [&path](PageNode& record) {
        record.is_temp_file = true;
        record.temp_file_path = path;
    });
    return path;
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
    const QString source = node.type == PageType::LocalFile ? node.file_path : node.temp_file_path;
    if (!fs_exists(source))
        return;

    const QString folder = clip_output_folder(read_text(*settings, QString::fromLatin1(SettingsKey::ScreenshotPath)),
                                              CURRENT_DIR);
    const QString output =
        QDir(folder).filePath(clip_file_name(source, start, length, QDateTime::currentDateTime()));

    clip_exports.start(*ffmpeg, clip_ffmpeg_arguments(start, length, source, output), output, this,
                       [this, output](int exit_code) { _on_ffmpeg_finished(exit_code, output); });
}

void Folvane::_on_ffmpeg_finished(int exit_code, const QString& output_path)
{
    if (exit_code == 0)
        QMessageBox::information(this, QStringLiteral("Success"), clip_success_text(current_lang, output_path));
    else
        QMessageBox::warning(this, QStringLiteral("Error"), clip_failure_text(current_lang));
}
