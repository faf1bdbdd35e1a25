// Video page and clip export rules that need no window: time label, seeking, muting, the
// temporary copy's name, same-file checks, titles, clip names, ffmpeg's command line and
// the search for ffmpeg.
#include <QtTest>

#include <limits>
#include <clocale>

#include "display/clip_export.h"
#include "display/video_rules.h"
#include "support/archive_fixtures.h"
#include "support/window_fixture.h"

// Checks the video page's and clip export's helper functions by calling them directly and
// comparing their results with fixed values. QtTest runs the private slots in turn, and a slot
// ending in _data first fills a table for the test of the same name, which then runs once per row
// and fetches its columns by name. Tests that need real files build them in their own
// QTemporaryDir, so they share no files. Two tests change process-wide state, the locale in one
// and PATH in the other, and put it back because the remaining tests run in the same process.
class VideoRulesTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this slot once, before the first test, so the process setup is done by the time
    // any helper runs.
    void initTestCase() { prepare_test_process(); }
    void time_label_data();
    void time_label();
    void skip_is_kept_within_the_video_data();
    void skip_is_kept_within_the_video();
    void mute_and_unmute_data();
    void mute_and_unmute();
    void temp_copy_name_stays_in_its_folder_data();
    void temp_copy_name_stays_in_its_folder();
    void copy_limit_follows_archive_and_free_space_data();
    void copy_limit_follows_archive_and_free_space();
    void free_space_is_read_from_the_folder_itself();
    void same_file_is_decided_by_canonical_path();
    void window_title_names_book_and_video();
    void clip_name_and_arguments();
    void clip_arguments_use_a_point_in_a_german_locale();
    void clip_folder_falls_back_to_program_folder();
    void ffmpeg_is_found_on_path_then_in_program_folder();
    void box_texts_are_japanese_only_for_japanese();
};

void VideoRulesTest::time_label_data()
{
    // QtTest checks the type of each streamed value against its column, which is why plain numbers
    // are wrapped in qint64 in the rows below.
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("label");
    QTest::newRow("start, unknown length") << qint64(0) << qint64(0) << QStringLiteral("00:00 / 00:00");
    // Times are milliseconds and part seconds are dropped, not rounded: 187999 ms is 187 whole
    // seconds, so 03:07, where rounding would give 03:08.
    QTest::newRow("truncated seconds") << qint64(187999) << qint64(765000) << QStringLiteral("03:07 / 12:45");
    // Minutes run on past 59 and past two digits with no hours field: 7507 s is 125 * 60 + 7, so
    // 125:07.
    QTest::newRow("past 100 minutes") << qint64(7507000) << qint64(7507999) << QStringLiteral("125:07 / 125:07");
    QTest::newRow("negative counts as 0") << qint64(-5) << qint64(1000) << QStringLiteral("00:00 / 00:01");
}

void VideoRulesTest::time_label()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(QString, label);
    QCOMPARE(video_time_label(position, duration), label);
}

void VideoRulesTest::skip_is_kept_within_the_video_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("forward inside") << qint64(1000) << qint64(60000) << qint64(10000) << qint64(11000);
    // 55000 + 10000 would be 65000, so the result stops at the duration, 60000.
    QTest::newRow("forward near the end") << qint64(55000) << qint64(60000) << qint64(10000) << qint64(60000);
    QTest::newRow("back inside") << qint64(30000) << qint64(60000) << qint64(-10000) << qint64(20000);
    // 4000 - 10000 is negative, so the result stops at 0.
    QTest::newRow("back near the start") << qint64(4000) << qint64(60000) << qint64(-10000) << qint64(0);
    // A duration of 0 stands for a length not known yet. The upper bound is then 0 as well, so a
    // forward skip stays at the start.
    QTest::newRow("forward, length unknown") << qint64(0) << qint64(0) << qint64(10000) << qint64(0);
}

void VideoRulesTest::skip_is_kept_within_the_video()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(qint64, delta);
    QFETCH(qint64, expected);
    QCOMPARE(video_skip_position(position, duration, delta), expected);
}

void VideoRulesTest::mute_and_unmute_data()
{
    QTest::addColumn<QList<int>>("presses");  // -1 = press the button, else drag the slider there
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("icon");
    QTest::newRow("mute at 70") << QList<int>{70, -1} << 0 << QStringLiteral("🔇");
    QTest::newRow("mute then unmute keeps 70") << QList<int>{70, -1, -1} << 70 << QStringLiteral("🔊");
    // Pressing the button at 0 unmutes even though nothing was muted before. No volume has been
    // kept by a press yet, so the starting value of 50 comes back.
    QTest::newRow("dragged to 0, never muted") << QList<int>{0, -1} << 50 << QStringLiteral("🔊");
    // Dragging does not touch the kept volume. The first press keeps 30 and goes to 0, the second
    // returns to 30, the drag sets 0, and the last press brings back 30 rather than 50.
    QTest::newRow("dragged to 0 after a mute at 30") << QList<int>{30, -1, -1, 0, -1} << 30 << QStringLiteral("🔊");
}

void VideoRulesTest::mute_and_unmute()
{
    QFETCH(QList<int>, presses);
    QFETCH(int, slider);
    QFETCH(QString, icon);
    // value plays the slider and kept the volume remembered for unmuting. Both start at 50, and
    // the loop carries them from one press to the next as the caller of video_mute_step must.
    int value = 50;
    int kept = 50;
    QString shown = video_volume_icon(value);
    for (int press : presses) {
        // A drag changes only the slider and its icon. kept is left alone here, so a later unmute
        // still returns to the volume held at the last mute.
        if (press >= 0) {
            value = press;
            shown = video_volume_icon(value);
            continue;
        }
        // The step returns the new slider value, the volume to keep and the icon together. All
        // three are taken over, since the next press depends on the first two.
        const MuteStep step = video_mute_step(value, kept);
        value = step.slider_value;
        kept = step.pre_mute_volume;
        shown = step.icon;
    }
    QCOMPARE(value, slider);
    QCOMPARE(shown, icon);
}

void VideoRulesTest::temp_copy_name_stays_in_its_folder_data()
{
    QTest::addColumn<QString>("display_name");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain, case kept") << QStringLiteral("Intro.mp4") << QStringLiteral("temp_vpage_4_Intro.mp4");
    QTest::newRow("archive folders dropped") << QStringLiteral("clips/op.mkv") << QStringLiteral("temp_vpage_4_op.mkv");
    // Only the part after the last separator survives, so the ../ steps never reach the file name.
    QTest::newRow("climbing out") << QStringLiteral("../../etc/x.mp4") << QStringLiteral("temp_vpage_4_x.mp4");
    // Backslashes count as separators too, although on this platform they are legal in file names.
    QTest::newRow("backslashes") << QStringLiteral("..\\..\\x.mp4") << QStringLiteral("temp_vpage_4_x.mp4");
    // The last part here is "..", which names a folder and not a file, so the fixed word video
    // takes its place.
    QTest::newRow("dot-dot name") << QStringLiteral("a/..") << QStringLiteral("temp_vpage_4_video");
    QTest::newRow("control characters") << QStringLiteral("a\nb.mp4") << QStringLiteral("temp_vpage_4_a_b.mp4");
}

void VideoRulesTest::temp_copy_name_stays_in_its_folder()
{
    QFETCH(QString, display_name);
    QFETCH(QString, name);
    const QString made = video_temp_copy_name(4, display_name);
    QCOMPARE(made, name);
    // cleanPath resolves any .. left in the name. If one had survived, the parent checked next
    // would no longer be /private.
    const QString joined = QDir::cleanPath(QStringLiteral("/private/") + made);
    QCOMPARE(QFileInfo(joined).path(), QStringLiteral("/private"));
}

void VideoRulesTest::same_file_is_decided_by_canonical_path()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Movie.mp4"));
    QVERIFY(write_file_bytes(file, "x"));
    const QString link = dir.filePath(QStringLiteral("link.mp4"));
    QVERIFY(QFile::link(file, link));
    // The folder sub is never created, so sub/.. has to cancel out even though it cannot be
    // followed on disk.
    QVERIFY(same_video_file(file, dir.path() + QStringLiteral("/./sub/../Movie.mp4")));
    QVERIFY(same_video_file(file, dir.path() + QStringLiteral("//Movie.mp4")));
    QVERIFY(same_video_file(file, link));
    // Two empty paths count as the same file, while an empty path against a real one does not.
    QVERIFY(same_video_file(QString(), QString()));
    QVERIFY(!same_video_file(file, QString()));
    // Letter case names another file on this platform, existing or not.
    QVERIFY(!same_video_file(file, dir.filePath(QStringLiteral("movie.mp4"))));
    // With both spellings on disk the answer must still be no, so the result above did not depend
    // on movie.mp4 being absent.
    QVERIFY(write_file_bytes(dir.filePath(QStringLiteral("movie.mp4")), "y"));
    QVERIFY(!same_video_file(file, dir.filePath(QStringLiteral("movie.mp4"))));
}

void VideoRulesTest::window_title_names_book_and_video()
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("Vol1.zip"));
    QVERIFY(write_file_bytes(book, "PK"));
    const QString base = QStringLiteral("Quillory Viewer v4.6.0");
    // The index counts from 0 and is shown from 1, so 2 of 12 becomes [3/12]. A book that is a
    // file loses its extension.
    QCOMPARE(video_window_title(base, 2, 12, QStringLiteral("op.mp4"), book),
             QStringLiteral("Quillory Viewer v4.6.0 - [3/12] Vol1 ＞ op.mp4"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Series.v2")));
    // A folder keeps its whole name, since .v2 is no extension there, and the trailing slash must
    // not leave the name empty.
    QCOMPARE(video_window_title(base, 0, 1, QStringLiteral("a.mkv"), dir.filePath(QStringLiteral("Series.v2/"))),
             QStringLiteral("Quillory Viewer v4.6.0 - [1/1] Series.v2 ＞ a.mkv"));
    // A book that is no longer on disk is left out along with its separator, giving the same title
    // as an empty book path.
    QCOMPARE(video_window_title(base, 0, 1, QStringLiteral("a.mkv"), dir.filePath(QStringLiteral("gone.zip"))),
             QStringLiteral("Quillory Viewer v4.6.0 - [1/1] a.mkv"));
    QCOMPARE(video_window_title(base, 0, 1, QStringLiteral("a.mkv"), QString()),
             QStringLiteral("Quillory Viewer v4.6.0 - [1/1] a.mkv"));
}

void VideoRulesTest::clip_name_and_arguments()
{
    const QDateTime at(QDate(2025, 3, 2), QTime(14, 3, 9));
    // The arguments are start and length in milliseconds, but the name shows start and end: 12500
    // + 34750 = 47250, so 12s-47s.
    QCOMPARE(clip_file_name(QStringLiteral("D:\\v/movie.mkv"), 12500, 34750, at),
             QStringLiteral("clip_movie_12s-47s_20250302_140309.mp4"));
    // The end is added up in milliseconds before truncating: 999 + 102 = 1101 gives 1s. Truncating
    // each part first would give 0s-0s.
    QCOMPARE(clip_file_name(QStringLiteral("/tmp/x/temp_vpage_4_Intro.mp4"), 999, 102, at),
             QStringLiteral("clip_temp_vpage_4_Intro_0s-1s_20250302_140309.mp4"));
    // The order matters to ffmpeg: -ss before -i seeks in the input, and -t is a length, not an
    // end time. With -c copy the streams are not re-encoded, and -y overwrites without a prompt
    // that nobody could answer.
    const QStringList expected{QStringLiteral("-ss"), QStringLiteral("12.500"), QStringLiteral("-i"),
                               QStringLiteral("/v/movie.mkv"), QStringLiteral("-t"), QStringLiteral("34.750"),
                               QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-y"),
                               QStringLiteral("/out/clip.mp4")};
    QCOMPARE(clip_ffmpeg_arguments(12500, 34750, QStringLiteral("/v/movie.mkv"), QStringLiteral("/out/clip.mp4")),
             expected);
    // Milliseconds are padded to three digits: 101 ms is 0.101, and large starts stay in plain
    // seconds without a group separator.
    QCOMPARE(clip_ffmpeg_arguments(1234567, 101, QStringLiteral("s"), QStringLiteral("o")).mid(0, 6),
             (QStringList{QStringLiteral("-ss"), QStringLiteral("1234.567"), QStringLiteral("-i"), QStringLiteral("s"),
                          QStringLiteral("-t"), QStringLiteral("0.101")}));
}

void VideoRulesTest::clip_arguments_use_a_point_in_a_german_locale()
{
    // A default-constructed QLocale copies the current default, so it has to be taken before
    // setDefault changes it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The C library's numeric locale too, where the machine has it.
    const QByteArray c_previous = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns null and changes nothing when the locale is not installed. The old name
    // was copied into a QByteArray first, because this call may overwrite the string the query
    // returned.
    const bool c_german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const QStringList args = clip_ffmpeg_arguments(12500, 34750, QStringLiteral("/v/m.mkv"), QStringLiteral("/o.mp4"));
    // Both locales are restored before the comparisons, since a failing QCOMPARE returns from the
    // test at once and would skip anything placed after it.
    std::setlocale(LC_NUMERIC, c_previous.constData());
    QLocale::setDefault(previous);
    QCOMPARE(args.at(1), QStringLiteral("12.500"));
    QCOMPARE(args.at(5), QStringLiteral("34.750"));
    if (!c_german)
        qInfo("de_DE.UTF-8 is not installed here; only Qt's default locale was German");
}

void VideoRulesTest::clip_folder_falls_back_to_program_folder()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    const QString nested = dir.filePath(QStringLiteral("a/b/c"));
    // The call itself creates the missing a/b/c, parents included, as the next check confirms.
    QCOMPARE(clip_output_folder(nested, program), nested);
    QVERIFY(QFileInfo(nested).isDir());
    QCOMPARE(clip_output_folder(nested, program), nested);  // an existing folder is fine
    QCOMPARE(clip_output_folder(QString(), program), program);
    const QString file = dir.filePath(QStringLiteral("a-file"));
    QVERIFY(write_file_bytes(file, "x"));
    // A plain file sits where the folder should be, so it cannot be used, and below it no folder
    // can be created either. Both cases fall back to the program folder.
    QCOMPARE(clip_output_folder(file, program), program);
    QCOMPARE(clip_output_folder(file + QStringLiteral("/below"), program), program);
}

void VideoRulesTest::ffmpeg_is_found_on_path_then_in_program_folder()
{
    QTemporaryDir dir;
    const QString on_path = dir.filePath(QStringLiteral("bin"));
    const QString program = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(on_path) && QDir().mkpath(program));
    const QByteArray old_path = qgetenv("PATH");
    // PATH now holds only the empty bin folder, so an ffmpeg installed on the machine cannot
    // affect the results.
    qputenv("PATH", on_path.toUtf8());

    QCOMPARE(find_ffmpeg_in(program), std::nullopt);
    QVERIFY(QDir(program).mkdir(QStringLiteral("ffmpeg")));  // a folder is not the program
    QCOMPARE(find_ffmpeg_in(program), std::nullopt);
    QVERIFY(QDir(program).rmdir(QStringLiteral("ffmpeg")));
    QVERIFY(write_file_bytes(QDir(program).filePath(QStringLiteral("ffmpeg")), "x"));
    QCOMPARE(find_ffmpeg_in(program), std::optional<QString>(QDir(program).filePath(QStringLiteral("ffmpeg"))));
    // Both places now hold an ffmpeg, and the one on PATH must win over the one in the program
    // folder.
    QVERIFY(write_script(QDir(on_path).filePath(QStringLiteral("ffmpeg")), QStringLiteral("exit 0\n")));
    QCOMPARE(find_ffmpeg_in(program), std::optional<QString>(QDir(on_path).filePath(QStringLiteral("ffmpeg"))));

    qputenv("PATH", old_path);
}

void VideoRulesTest::copy_limit_follows_archive_and_free_space_data()
{
    constexpr qint64 MiB = qint64(1) << 20;
    constexpr qint64 plenty = qint64(1) << 50;
    QTest::addColumn<qint64>("container");
    QTest::addColumn<qint64>("free_space");
    QTest::addColumn<qint64>("limit");
    // The expected limits here fit four times the container plus 8 MiB: 4 * 200 + 8 = 808.
    QTest::newRow("a stored video fits") << 200 * MiB << plenty << 808 * MiB;
    QTest::newRow("a tiny archive still holds a small clip") << qint64(0) << plenty << 8 * MiB;
    // Free space is the lower bound here, less a reserve of 64 MiB: 1024 - 64 = 960, well under
    // what the archive's size would allow.
    QTest::newRow("free space bounds a large archive") << 4096 * MiB << 1024 * MiB << 960 * MiB;
    QTest::newRow("no room beyond the reserve") << 10 * MiB << 64 * MiB << qint64(0);
    // Less free space than the reserve gives 0, never a negative limit.
    QTest::newRow("a full disk") << 10 * MiB << qint64(0) << qint64(0);
    // -1 means unknown and not full, so only the archive's size sets the limit.
    // free_bytes_in_folder gives this value for a missing folder.
    QTest::newRow("free space that cannot be told") << 200 * MiB << qint64(-1) << 808 * MiB;
    // Four times this size does not fit in a qint64. The result must still be the free-space
    // bound, not a wrapped or negative number.
    QTest::newRow("a size that would overflow") << std::numeric_limits<qint64>::max() / 2 << plenty
                                                << plenty - 64 * MiB;
}

void VideoRulesTest::copy_limit_follows_archive_and_free_space()
{
    QFETCH(qint64, container);
    QFETCH(qint64, free_space);
    QFETCH(qint64, limit);
    QCOMPARE(video_copy_byte_limit(container, free_space), limit);
}

void VideoRulesTest::free_space_is_read_from_the_folder_itself()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder's own file system answers, wherever its mount table entry is (a chroot or
    // a container may show none).
    QVERIFY(free_bytes_in_folder(dir.path()) > 0);
    QCOMPARE(free_bytes_in_folder(dir.filePath(QStringLiteral("missing"))), qint64(-1));
}

void VideoRulesTest::box_texts_are_japanese_only_for_japanese()
{
    QCOMPARE(ffmpeg_missing_title(QStringLiteral("日本語")), QStringLiteral("🎥 ffmpeg が見つかりません"));
    QCOMPARE(clip_success_text(QStringLiteral("日本語"), QStringLiteral("/c.mp4")),
             QStringLiteral("🎉 部分動画を無劣化で切り出しました！\n📂 保存先: /c.mp4"));
    QVERIFY(ffmpeg_missing_text(QStringLiteral("日本語"), QStringLiteral("/prog")).contains(QStringLiteral("📂 /prog\n\n※")));
    // Every language other than Japanese in this list gets the same English texts.
    for (const QString lang : {QStringLiteral("English"), QStringLiteral("Français"), QStringLiteral("Español"),
                               QStringLiteral("Deutsch")}) {
        QCOMPARE(ffmpeg_missing_title(lang), QStringLiteral("🎥 ffmpeg Missing"));
        QCOMPARE(ffmpeg_missing_text(lang, QStringLiteral("/prog")),
                 QStringLiteral("The utility 'ffmpeg' is required to use the clip-recording feature.\n\n"
                                "Please place 'ffmpeg' into the following application folder:\n📂 /prog\n\n"
                                "You can obtain 'ffmpeg' from the official FFmpeg website."));
        QCOMPARE(clip_success_text(lang, QStringLiteral("/c.mp4")),
                 QStringLiteral("🎉 Segment exported with lossless stream!\n📂 Path: /c.mp4"));
        QCOMPARE(clip_failure_text(lang), QStringLiteral("❌ Failed to export segment. Check file format or FFmpeg."));
    }
}

QTEST_MAIN(VideoRulesTest)
#include "test_video_rules.moc"
