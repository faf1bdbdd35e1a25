// Rules of clip export that need no widget: finding ffmpeg, the clip's folder, name and
// command line, and the texts of its boxes.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The record button's idle and armed looks.
extern const QString CLIP_BUTTON_IDLE_TEXT;   // "🎬"
extern const QString CLIP_BUTTON_ARMED_TEXT;  // "💾"
extern const QString CLIP_BUTTON_ARMED_STYLE;

// Clips of this length or shorter (and backward ranges) are not exported.
inline constexpr qint64 CLIP_MIN_LENGTH_MS = 100;

// The ffmpeg program: "ffmpeg" on the executable search path, else the one in
// program_folder when it is a regular file; nullopt when neither exists.
std::optional<QString> find_ffmpeg_in(const QString& program_folder);

// The folder clips are written to, always absolute: `setting` (a relative one inside
// program_folder) created with its missing parents, or program_folder when the setting
// is empty or cannot be created.
QString clip_output_folder(const QString& setting, const QString& program_folder);

// "clip_" + stem + "_" + start s + "s-" + end s + "s_" + yyyyMMdd_hhmmss + ".mp4", the
// seconds whole (truncated) and the end being start + length.
QString clip_file_name(const QString& source_path, qint64 start_ms, qint64 length_ms, const QDateTime& now);

// The ffmpeg arguments that copy [start, start + length) of source into output without
// re-encoding. The seconds are written with three decimals and a point in every locale.
QStringList clip_ffmpeg_arguments(qint64 start_ms, qint64 length_ms, const QString& source,
                                  const QString& output);

// The box texts; Japanese for "日本語", English for every other language.
QString ffmpeg_missing_title(const QString& lang);
QString ffmpeg_missing_text(const QString& lang, const QString& program_folder);
QString clip_success_text(const QString& lang, const QString& output_path);
QString clip_failure_text(const QString& lang);
