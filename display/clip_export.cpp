// Rules of clip export that need no widget.
#include "display/clip_export.h"

#include "display/capture_rules.h"
#include "platform/fs_names.h"
#include "platform/ui_language.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Decides how a clip is exported without running anything itself: which ffmpeg to use, where the
// clip goes, what it is called and which arguments cut it, along with the message texts. Times
// come in as milliseconds and leave as whole seconds in the file name but with three decimals in
// the arguments. The messages name the same local program file that find_ffmpeg_in looks for,
// through one shared constant.
const QString CLIP_BUTTON_IDLE_TEXT = QStringLiteral("🎬");
const QString CLIP_BUTTON_ARMED_TEXT = QStringLiteral("💾");
const QString CLIP_BUTTON_ARMED_STYLE =
    QStringLiteral("background-color: #CC0000; color: white; font-weight: bold;");

namespace {

// QString::number never uses the locale, so the point survives any LC_NUMERIC.
QString seconds_text(qint64 ms)
{
    // Dividing as double keeps the milliseconds: 1500 becomes "1.500".
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

// The file looked for in the program folder.
#ifdef Q_OS_WIN
const QString FFMPEG_LOCAL_NAME = QStringLiteral("ffmpeg.exe");
#else
// Used both for the search and for the message texts, so the user is told the name that will be
// found.
const QString FFMPEG_LOCAL_NAME = QStringLiteral("ffmpeg");
#endif

// A box text with the file name the program really looks for on this platform.
QString with_local_name(QString text)
{
    // The texts are written with the Windows name; where the local name is the same, the
    // replacement changes nothing.
    return text.replace(QLatin1String("ffmpeg.exe"), FFMPEG_LOCAL_NAME);
}

}  // namespace

std::optional<QString> find_ffmpeg_in(const QString& program_folder)
{
    // The search path wins over the program folder, so a local copy is used only when no installed
    // ffmpeg is found.
    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!on_path.isEmpty())
        return on_path;
    const QString& local_name = FFMPEG_LOCAL_NAME;
    if (program_folder.isEmpty())
        return std::nullopt;
    const QFileInfo local(QDir(program_folder).filePath(local_name));
    // The isFile test keeps a folder that happens to be called ffmpeg from being taken for the
    // program.
    if (local.exists() && local.isFile())
        return local.absoluteFilePath();
    return std::nullopt;
}

QString clip_output_folder(const QString& setting, const QString& program_folder)
{
    const QString folder = resolve_screenshot_folder(setting, program_folder);
    // mkpath also succeeds when the folder already exists, so one call covers both cases. An empty
    // setting must be stopped before it and go to the fallback.
    if (!folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return folder;
    // absolutePath keeps the promise of an absolute result even when program_folder is relative.
    return QDir(program_folder).absolutePath();
}

QString clip_file_name(const QString& source_path, qint64 start_ms, qint64 length_ms, const QDateTime& now)
{
    const qint64 start_s = start_ms / 1000;
    // The sum is taken before the division, so the fractions count together: start 1500 and length
    // 2700 give 4200, hence "1s-4s", where dividing each first would end at 3.
    const qint64 end_s = (start_ms + length_ms) / 1000;
    return QStringLiteral("clip_%1_%2s-%3s_%4.mp4")
        .arg(fs_display_name(QFileInfo(source_path).completeBaseName()))
        .arg(start_s)
        .arg(end_s)
        .arg(now.toString(QStringLiteral("yyyyMMdd_hhmmss")));
}

QStringList clip_ffmpeg_arguments(qint64 start_ms, qint64 length_ms, const QString& source,
                                  const QString& output)
{
    // -ss stands before -i, so it seeks in the source, and -t is a length, not an end time. The
    // stream copy avoids re-encoding, and -y overwrites without a question, which nobody could
    // answer in a process without input.
    return {QStringLiteral("-ss"), seconds_text(start_ms), QStringLiteral("-i"), source,
            QStringLiteral("-t"), seconds_text(length_ms), QStringLiteral("-c"), QStringLiteral("copy"),
            QStringLiteral("-y"), output};
}

QString ffmpeg_missing_title(const QString& lang)
{
    return with_local_name(is_japanese_ui(lang) ? QStringLiteral("🎥 ffmpeg.exe が見つかりません")
                                                : QStringLiteral("🎥 ffmpeg.exe Missing"));
}

QString ffmpeg_missing_text(const QString& lang, const QString& program_folder)
{
    // The folder is added outside with_local_name, so a path that itself contains "ffmpeg.exe" is
    // shown unaltered.
    if (is_japanese_ui(lang))
        return with_local_name(QStringLiteral("部分録画（切り出し）機能を利用するには 'ffmpeg.exe' が必要です。\n\n"
                                              "以下のアプリフォルダ（同階層）の中に 'ffmpeg.exe' を配置してください：\n📂 "))
               + program_folder
               + with_local_name(QStringLiteral("\n\n※公式より Windows 用の ffmpeg.exe を入手して配置してください。"));
    return with_local_name(QStringLiteral("The utility 'ffmpeg.exe' is required to use the clip-recording feature.\n\n"
                                          "Please place 'ffmpeg.exe' into the following application folder:\n📂 "))
           + program_folder
           + with_local_name(QStringLiteral("\n\nYou can obtain 'ffmpeg.exe' from the official FFmpeg website."));
}

QString clip_success_text(const QString& lang, const QString& output_path)
{
    return (is_japanese_ui(lang) ? QStringLiteral("🎉 部分動画を無劣化で切り出しました！\n📂 保存先: ")
                           : QStringLiteral("🎉 Segment exported with lossless stream!\n📂 Path: "))
           + output_path;
}

QString clip_failure_text(const QString& lang)
{
    return is_japanese_ui(lang) ? QStringLiteral("❌ 動画切り出しに失敗しました。ファイル形式またはFFmpegの設定を確認してください。")
                          : QStringLiteral("❌ Failed to export segment. Check file format or FFmpeg.");
}
