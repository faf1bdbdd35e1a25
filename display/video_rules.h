// Rules of video pages that need no widget: the time label, seeking, muting, the
// temporary copy's name, same-file checks and the window title.
#pragma once

#include <QString>

// "MM:SS / MM:SS" of a position and a duration in milliseconds; minutes have at least two
// digits ("125:07"), negative times count as 0.
QString video_time_label(qint64 position_ms, qint64 duration_ms);

// The position after a jump of delta_ms (negative = backwards), kept within 0 and the
// duration. A duration that is not known yet (0) keeps a forward jump at 0.
qint64 video_skip_position(qint64 position_ms, qint64 duration_ms, qint64 delta_ms);

// One press of the mute button: the volume slider's new value, the value an unmute will
// restore and the speaker icon.
struct MuteStep {
    int slider_value = 0;
    int pre_mute_volume = 50;
    QString icon;
};
MuteStep video_mute_step(int slider_value, int pre_mute_volume);
// The speaker icon for a volume value: "🔇" at 0, else "🔊".
QString video_volume_icon(int value);

// "temp_vpage_" + index + "_" + the display name's last path component (control
// characters as "_"), so the name always names a file directly inside the folder it is
// joined to.
QString video_temp_copy_name(int index, const QString& display_name);

// The most bytes the temporary copy of a video member may hold: `ratio_bound` of its
// archive (the book file, or the nested archive's bytes) of `container_bytes`, and what
// the temporary folder can take with `free_bytes` available, a reserve left (negative:
// the free space cannot be told, and only the archive bounds the copy). 0 or less: no
// copy at all.
qint64 video_copy_byte_limit(qint64 container_bytes, qint64 free_bytes);

// The bytes an unprivileged writer may still put in the file system holding `folder`, by
// statvfs(2) of the folder itself; -1 when that cannot be told.
qint64 free_bytes_in_folder(const QString& folder);
// Video streams are entropy-coded already and deflate by a few percent at most: a member
// may inflate to 4 times its whole archive plus some headroom for small clips with
// highly compressible containers, and no more.
inline constexpr qint64 VIDEO_INFLATION_RATIO = 4;
inline constexpr qint64 VIDEO_INFLATION_SLACK_BYTES = qint64(8) << 20;
// Room the copies leave free in the temporary folder.
inline constexpr qint64 VIDEO_TEMP_RESERVE_BYTES = qint64(64) << 20;

// True when two local paths name the same file: canonical paths when both exist, else
// the cleaned absolute paths, compared case-sensitively. Two empty paths are the same.
bool same_video_file(const QString& a, const QString& b);

// "Quillory Viewer v4.6.0 - [3/12] Vol1 ＞ op.mp4": the book's name (the file's base name
// without its last extension, or the folder's name) is prefixed when book_path exists.
QString video_window_title(const QString& base_title, int index, int total, const QString& display_name,
                           const QString& book_path);
