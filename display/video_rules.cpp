// Rules of video pages that need no widget.
#include "display/video_rules.h"

#include "platform/fs_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <sys/statvfs.h>

namespace {

// Decides times, seek targets, mute steps, file names, copy limits and window titles for video
// pages by plain calculation, with no state kept between calls. The byte limit is pure arithmetic
// on two sizes, so the caller measures the free space first and passes it in. Only the free-space
// query, the path comparison and the title's book check ask the file system.
QString minutes_seconds(qint64 ms)
{
    const qint64 whole = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString comparable_path(const QString& path)
{
    // An empty path stays empty, so it matches only another empty path.
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // The canonical path resolves symbolic links but is empty for a file that does not exist,
    // hence the fallback to the cleaned absolute path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

QString video_time_label(qint64 position_ms, qint64 duration_ms)
{
    return minutes_seconds(position_ms) + QStringLiteral(" / ") + minutes_seconds(duration_ms);
}

qint64 video_skip_position(qint64 position_ms, qint64 duration_ms, qint64 delta_ms)
{
    const qint64 target = position_ms + delta_ms;
    // Only the bound the jump moves towards is applied: 95000 + 10000 in a 100000 ms video gives
    // 100000, and 4000 - 10000 gives 0.
    return delta_ms >= 0 ? std::min(duration_ms, target) : std::max<qint64>(0, target);
}

QString video_volume_icon(int value)
{
    return value == 0 ? QStringLiteral("🔇") : QStringLiteral("🔊");
}

MuteStep video_mute_step(int slider_value, int pre_mute_volume)
{
    // At 70 the first press returns slider 0 and remembers 70; a second press with (0, 70) then
    // returns 70.
    if (slider_value > 0)
        return {0, slider_value, video_volume_icon(0)};
    return {pre_mute_volume, pre_mute_volume, video_volume_icon(pre_mute_volume)};
}

QString video_temp_copy_name(int index, const QString& display_name)
{
    // The member's own file name, without the folders of its archive path.
    QString name = display_name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    // A display name ending in a separator, such as "d/", has an empty last component, so index 3
    // gives "temp_vpage_3_video".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("video");
    return QStringLiteral("temp_vpage_%1_%2").arg(index).arg(name);
}

qint64 video_copy_byte_limit(qint64 container_bytes, qint64 free_bytes)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const qint64 container = std::max<qint64>(0, container_bytes);
    // Dividing the maximum first tests for overflow without overflowing. A 10 MiB archive gives 4
    // * 10 + 8 = 48 MiB.
    const qint64 plausible = container > (most - VIDEO_INFLATION_SLACK_BYTES) / VIDEO_INFLATION_RATIO
                                 ? most
                                 : container * VIDEO_INFLATION_RATIO + VIDEO_INFLATION_SLACK_BYTES;
    if (free_bytes < 0)
        return plausible;
    // With 100 MiB free, 36 MiB remain above the reserve, which cuts that 48 MiB to 36.
    const qint64 room = free_bytes < VIDEO_TEMP_RESERVE_BYTES ? 0 : free_bytes - VIDEO_TEMP_RESERVE_BYTES;
    return std::min(plausible, room);
}

qint64 free_bytes_in_folder(const QString& folder)
{
    struct statvfs st {};
    if (::statvfs(fs_path_bytes(folder).constData(), &st) != 0)
        return -1;
    const unsigned long long blocks = st.f_bavail;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is 0.
    const unsigned long long size = st.f_frsize ? st.f_frsize : st.f_bsize;
    constexpr unsigned long long most = std::numeric_limits<qint64>::max();
    return size != 0 && blocks > most / size ? qint64(most) : qint64(blocks * size);
}

bool same_video_file(const QString& a, const QString& b)
{
    // Equal cleaned paths name one file without asking the file system; repeated view
    // updates on one video page take this way.
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    return comparable_path(a) == comparable_path(b);
}

QString video_window_title(const QString& base_title, int index, int total, const QString& display_name,
                           const QString& book_path)
{
    QString name = display_name;
    if (!book_path.isEmpty()) {
        // Cleaning drops a trailing slash, without which fileName() of a folder path would be
        // empty.
        const QFileInfo book(QDir::cleanPath(book_path));
        if (book.exists()) {
            const QString book_name = book.isFile() ? book.completeBaseName() : book.fileName();
            name = book_name + QStringLiteral(" ＞ ") + name;
        }
    }
    // The index counts from 0, so 2 is shown as 3. The name goes in last, so a "%1" inside it is
    // not taken for a placeholder.
    return QStringLiteral("%1 - [%2/%3] %4").arg(base_title).arg(index + 1).arg(total).arg(name);
}
