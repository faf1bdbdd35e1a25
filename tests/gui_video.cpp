// Video pages and clip export on a real X server with real clips made by ffmpeg: playback
// without a sound device, the seek bar and title, temporary copies of archived videos,
// the end of media, leaving the page, and exports against a stub and the real ffmpeg.
#include <QtTest>

#include <QMediaPlayer>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QVideoFrame>
#include <QVideoSink>
#include <unistd.h>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/click_warp_slider.h"
#include "platform/program_facilities.h"
#include "support/catalogue_fixtures.h"
#include "support/display_fixtures.h"

namespace {

// Runs a tool to its end; true on exit code 0.
bool run_tool(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    // ffmpeg reads commands from standard input while it runs. The null device keeps it from
    // waiting on, or swallowing, the test's own input.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is ruled out first. A
    // tool that never started or ran past two minutes has already returned false above.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

// The clips are made once in initTestCase() and shared, while init() gives each test and data row
// its own window and folder. A test usually builds a page list with book() or an archive with
// write_cbz(), goes to the video with show_page() and then watches the player. Export tests put a
// stub ffmpeg on PATH or use the real one. cleanup() restores PATH and CURRENT_DIR, which several
// tests change for the whole process.
class VideoTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loose_video_plays_with_title_and_seek_bar_data();
    void loose_video_plays_with_title_and_seek_bar();
    void further_updates_do_not_restart_playback();
    void archived_video_is_copied_once_and_reused_data();
    void archived_video_is_copied_once_and_reused();
    void each_book_plays_its_own_copy();
    void video_after_a_nested_archive_plays_its_own_copy();
    void failed_copy_is_tried_once_and_leaves_the_folder_small_data();
    void failed_copy_is_tried_once_and_leaves_the_folder_small();
    void book_change_keeps_a_copy_an_export_reads();
    void unplayable_video_page_turns_like_an_image_page_data();
    void unplayable_video_page_turns_like_an_image_page();
    void end_of_media_data();
    void end_of_media();
    void leaving_stops_player_and_restores_page_controls();
    void mute_button_drives_audio_output();
    void clip_export_passes_the_ten_arguments();
    void short_or_backward_clip_starts_nothing_data();
    void short_or_backward_clip_starts_nothing();
    void missing_ffmpeg_box_data();
    void missing_ffmpeg_box();
    void ffmpeg_that_cannot_start_gets_error_box();
    void real_ffmpeg_copies_streams();
    void real_ffmpeg_failure_gets_error_box();
    void shutdown_waits_for_export_or_removes_partial_clip_data();
    void shutdown_waits_for_export_or_removes_partial_clip();

private:
    PageList book(const QString& video_path);
    void show_page(int index);
    // Puts a stub ffmpeg first on PATH that writes its arguments, one a line, to args_file
    // and then runs `then` (shell text).
    void install_stub_ffmpeg(const QString& then = QStringLiteral("exit 0"));
    // Plays the current video, then pauses it at or after `at_least_ms`.
    void pause_at(qint64 at_least_ms);
    // Opens a book through the window and waits for its scan.
    bool open_book(const QString& path);
    // A stored CBZ of `members` in the test folder.
    QString write_cbz(const QString& name, const QList<FixtureMember>& members);
    // The frame size of the clip the player shows; invalid while it shows none.
    QSize shown_frame_size() const;
    // The bytes of every file under the window's private folder of temporary copies.
    qint64 temporary_copy_bytes() const;

    // Full paths found at the start, so the tools can still be run after a test has changed PATH.
    QString ffmpeg;
    QString ffprobe;
    // Lives as long as the test object and is treated as read-only by the tests. Files that a test
    // writes belong in `files`.
    QTemporaryDir clips;
    std::unique_ptr<DisplayTestWindow> env;
    std::unique_ptr<QTemporaryDir> files;
    // Borrowed from env, and null outside a test.
    Folvane* w = nullptr;
    QByteArray saved_path;
    QString saved_current_dir;
    // The stub ffmpeg writes its arguments here. The file appears only when complete, so its
    // existence is also the sign that an export has started.
    QString args_file;
};

void VideoTest::initTestCase()
{
    prepare_test_process();
    ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    // Skipping inside initTestCase() skips all the tests of the class.
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        QSKIP("ffmpeg and ffprobe are needed to make the test clips (scripts/install-deps.sh installs them)");
    const QStringList video_in{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=160x120:rate=25:duration=3")};
    const QStringList audio_in{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:duration=3")};
    struct Clip {
        const char* name;
        QStringList codecs;
    };
    // "-g 10" puts a key frame at least every 10 frames, that is every 0.4 s at 25 frames a
    // second. A stream copy can only start from a key frame, so this keeps the exported length
    // close to the one asked for.
    const QList<Clip> made{
        {"clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac"}},
        {"clip.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac"}},
        {"clip.webm", {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libvorbis"}},
    };
    for (const Clip& clip : made) {
        QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
        // ffmpeg takes options by position: both inputs come first, then the codec options for the
        // output, and the output file last.
        args << video_in << audio_in << clip.codecs << QStringLiteral("-shortest") << clips.filePath(QString::fromLatin1(clip.name));
        QVERIFY2(run_tool(ffmpeg, args), clip.name);
    }
    // Another clip, told apart by its frame size and duration.
    QVERIFY(run_tool(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=96x64:rate=25:duration=2"), QStringLiteral("-c:v"),
                              QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                              clips.filePath(QStringLiteral("other.mp4"))}));
    // Two ways of being no video: bytes that no demuxer recognises, and no bytes at all.
    QVERIFY(write_file_bytes(clips.filePath(QStringLiteral("junk.mp4")), QByteArray(4096, 'j')));
    QVERIFY(write_file_bytes(clips.filePath(QStringLiteral("empty.mp4")), QByteArray()));
    // Remembered before any test replaces them; cleanup() puts them back.
    saved_path = qgetenv("PATH");
    saved_current_dir = CURRENT_DIR;
}

void VideoTest::init()
{
    files = std::make_unique<QTemporaryDir>();
    env = std::make_unique<DisplayTestWindow>();
    w = env->window.get();
    w->setGeometry(200, 100, 1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Clips are exported into the folder set for screenshots. It is not created here, so the
    // export has to make it.
    w->settings->setValue(QString::fromLatin1(SettingsKey::ScreenshotPath), files->filePath(QStringLiteral("clips")));
    args_file = files->filePath(QStringLiteral("args.txt"));
}

void VideoTest::cleanup()
{
    w = nullptr;
    // The window goes before the folder, because its pages and its player may still use files in
    // there.
    env.reset();
    files.reset();
    // Done here and not at the end of the tests that change them, because cleanup() also runs
    // after a failed check.
    qputenv("PATH", saved_path);
    CURRENT_DIR = saved_current_dir;
}

PageList VideoTest::book(const QString& video_path)
{
    // The video is page 1 of three, with an image on either side, so turning away in both
    // directions can be tested.
    PageList pages;
    pages.append(local_page(write_image(files->path(), QStringLiteral("a.png"), QSize(60, 90), Qt::red)));
    PageNode video = local_page(video_path);
    pages.append(video);
    pages.append(local_page(write_image(files->path(), QStringLiteral("c.png"), QSize(60, 90), Qt::blue)));
    return pages;
}

void VideoTest::show_page(int index)
{
    // Sets the index directly and forces an update, which passes by the page-turning controls.
    // Tests of those controls use keys, slider or wheel instead.
    w->current_index = index;
    w->update_view(true);
}

void VideoTest::install_stub_ffmpeg(const QString& then)
{
    const QString bin = files->filePath(QStringLiteral("stub-bin"));
    QVERIFY(QDir().mkpath(bin));
    // The arguments go to a ".part" file that is then renamed, so a waiting test never reads half
    // a list. `then` runs after that, so args_file can exist while the stub is still busy. arg()
    // fills both places in one pass, so a percent sign in `then` is left alone.
    QVERIFY(write_script(QDir(bin).filePath(QStringLiteral("ffmpeg")),
                         QStringLiteral("printf '%s\\n' \"$@\" > '%1.part'\nmv '%1.part' '%1'\n%2\n").arg(args_file, then)));
    // The old PATH stays behind the stub's folder because the script itself needs mv and sleep.
    qputenv("PATH", bin.toUtf8() + ':' + saved_path);
}

void VideoTest::pause_at(qint64 at_least_ms)
{
    // Playback goes on between this check and the pause, so the final position can lie beyond
    // `at_least_ms`. Callers that need the exact value read it after this returns.
    QTRY_VERIFY_WITH_TIMEOUT(w->video_player->position() >= at_least_ms, 20000);
    w->toggle_video_playback();
    QTRY_COMPARE(w->video_player->playbackState(), QMediaPlayer::PausedState);
}

bool VideoTest::open_book(const QString& path)
{
    w->load_target(path);
    // Waits up to 30 seconds and returns false if the scan is still running by then.
    return QTest::qWaitFor([this] { return !w->is_archive_loading; }, 30000);
}

QString VideoTest::write_cbz(const QString& name, const QList<FixtureMember>& members)
{
    const QString path = files->filePath(name);
    // An empty path reports failure. Members are stored without compression, so their bytes appear
    // unchanged in the archive; the damaged-member test finds the clip that way.
    return write_archive_with_libarchive(path, QStringLiteral("zip"), QStringLiteral("zip:compression=store"), members)
               ? path
               : QString();
}

QSize VideoTest::shown_frame_size() const
{
    // The video objects are made only when the first video page needs them, so the widget can
    // still be null here.
    if (!w->video_widget)
        return QSize();
    const QVideoFrame frame = w->video_widget->videoSink()->videoFrame();
    return frame.isValid() ? frame.size() : QSize();
}

qint64 VideoTest::temporary_copy_bytes() const
{
    // The folder exists only once a copy was needed, and no folder counts as 0 bytes.
    if (!w->_video_temp_dir)
        return 0;
    qint64 total = 0;
    QDirIterator it(w->_video_temp_dir->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

namespace {

// The files this process holds open that were deleted meanwhile and whose name has `part`.
QStringList open_deleted_files(const QString& part)
{
    // Deleting a file that is still open leaves its disk space in use, and a check on its path
    // cannot see that. Linux marks such a descriptor's link with " (deleted)", which is what this
    // looks for.
    QStringList found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because a link whose target was deleted counts as broken, and QDir
    // leaves broken links out otherwise.
    for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
        // A descriptor may have been closed since the listing, such as the one used for reading
        // the folder itself. readlink() adds no terminator, so the length is passed on below.
        if (length <= 0)
            continue;
        const QString name = QFile::decodeName(QByteArray(target, int(length)));
        if (name.contains(part) && name.endsWith(QLatin1String(" (deleted)")))
            found.append(name);
    }
    return found;
}

}  // namespace

void VideoTest::each_book_plays_its_own_copy()
{
    // Both books hold the video under the same name and at the same page index, so their copies
    // would get the same file name. Only the contents differ: 160 x 120 for 3 seconds against 96 x
    // 64 for 2 seconds.
    const QByteArray first_clip = read_file_bytes(clips.filePath(QStringLiteral("clip.mp4")));
    const QByteArray second_clip = read_file_bytes(clips.filePath(QStringLiteral("other.mp4")));
    const QString first = write_cbz(QStringLiteral("First.cbz"), {FixtureMember{QStringLiteral("01.png"), page_picture(1)},
                                                                  FixtureMember{QStringLiteral("op.mp4"), first_clip}});
    const QString second = write_cbz(QStringLiteral("Second.cbz"), {FixtureMember{QStringLiteral("01.png"), page_picture(2)},
                                                                    FixtureMember{QStringLiteral("op.mp4"), second_clip}});
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    QVERIFY(open_book(first));
    show_page(1);
    QTRY_COMPARE_WITH_TIMEOUT(shown_frame_size(), QSize(160, 120), 20000);
    QTRY_VERIFY(w->video_player->duration() > 2500);

    QVERIFY(open_book(second));
    QCOMPARE(names_of(w->loaded_images_map), (QStringList{QStringLiteral("01.png"), QStringLiteral("op.mp4")}));
    show_page(1);
    QTRY_COMPARE_WITH_TIMEOUT(shown_frame_size(), QSize(96, 64), 20000);
    // The lower bound rules out a duration that is not known yet. The limit of 2500 ms lies
    // between the two clips' 3000 and 2000.
    QTRY_VERIFY(w->video_player->duration() > 0 && w->video_player->duration() < 2500);
    const QString copy = w->loaded_images_map.at(1).temp_file_path;
    QCOMPARE(sha256_hex(read_file_bytes(copy)), sha256_hex(second_clip));

    // An image-only book: the copies are deleted, and none stays open in the player.
    const QString folder = files->filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(folder));
    write_image(folder, QStringLiteral("a.png"), QSize(60, 90), Qt::red);
    w->load_target(folder);
    // The path has to be gone as soon as load_target() returns, but the player may let go of its
    // open file later, so only the next check is retried.
    QVERIFY(!QFileInfo::exists(copy));
    QTRY_COMPARE(open_deleted_files(QStringLiteral("temp_vpage_")), QStringList());
}

void VideoTest::video_after_a_nested_archive_plays_its_own_copy()
{
    const QString inner = files->filePath(QStringLiteral("inner.zip"));
    QVERIFY(write_archive_with_libarchive(inner, QStringLiteral("zip"), QStringLiteral("zip:compression=store"),
                                          picture_members({QStringLiteral("n1.png"), QStringLiteral("n2.png")})));
    // Four pages at first: 01.png is 0, 02.zip is 1, a/op.mp4 is 2 and b/op.mp4 is 3. Both videos
    // share a base name, so a copy looked up by page index and name alone would be the wrong one
    // after the pages move.
    const QString cbz = write_cbz(
        QStringLiteral("Nested.cbz"),
        {FixtureMember{QStringLiteral("01.png"), page_picture(1)},
         FixtureMember{QStringLiteral("02.zip"), read_file_bytes(inner)},
         FixtureMember{QStringLiteral("a/op.mp4"), read_file_bytes(clips.filePath(QStringLiteral("clip.mp4")))},
         FixtureMember{QStringLiteral("b/op.mp4"), read_file_bytes(clips.filePath(QStringLiteral("other.mp4")))}});
    QVERIFY(open_book(cbz));
    QCOMPARE(w->loaded_images_map.last().internal_path, QStringLiteral("b/op.mp4"));
    const int second_video = int(w->loaded_images_map.size()) - 1;
    show_page(second_video);
    QTRY_COMPARE_WITH_TIMEOUT(shown_frame_size(), QSize(96, 64), 20000);

    // The nested archive opens into two pages: every later page moves on by one.
    show_page(1);
    // second_video is 3, so 5 pages are expected once the nested archive has opened. Index 3 now
    // means a/op.mp4, and b/op.mp4 has moved to 4.
    QTRY_COMPARE(w->loaded_images_map.size(), qsizetype(second_video + 2));
    QCOMPARE(w->loaded_images_map.at(second_video).internal_path, QStringLiteral("a/op.mp4"));
    QCOMPARE(w->loaded_images_map.at(second_video + 1).internal_path, QStringLiteral("b/op.mp4"));
    // The counter tells a new copy from a reused one: one more for a/op.mp4, shown for the first
    // time, and none for b/op.mp4, which was copied under its old index.
    const int started = w->video_copy.copies_started();
    show_page(second_video);
    QTRY_COMPARE_WITH_TIMEOUT(shown_frame_size(), QSize(160, 120), 20000);
    QCOMPARE(w->video_copy.copies_started(), started + 1);
    // The video seen before keeps its own copy.
    show_page(second_video + 1);
    QTRY_COMPARE_WITH_TIMEOUT(shown_frame_size(), QSize(96, 64), 20000);
    QCOMPARE(w->video_copy.copies_started(), started + 1);
}

void VideoTest::failed_copy_is_tried_once_and_leaves_the_folder_small_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("inflation bomb") << QStringLiteral("bomb");
    QTest::newRow("damaged member") << QStringLiteral("damaged");
    QTest::newRow("7z inflation bomb") << QStringLiteral("7z bomb");
}

void VideoTest::failed_copy_is_tried_once_and_leaves_the_folder_small()
{
    QFETCH(QString, kind);
    QString cbz = files->filePath(QStringLiteral("Broken.cbz"));
    if (kind == QLatin1String("7z bomb")) {
        // Only this row needs a 7z reader, so it is skipped alone and the zip rows still run.
        if (!HAS_7Z_READER)
            QSKIP("this build has no 7z reader");
        cbz = files->filePath(QStringLiteral("Broken.cb7"));
        QVERIFY(write_archive_with_libarchive(cbz, QStringLiteral("7zip"), QString(),
                                              {FixtureMember{QStringLiteral("01.png"), page_picture(1)},
                                               FixtureMember{QStringLiteral("op.mp4"), QByteArray(256 << 20, '\0')}}));
        // Checks the fixture itself: 256 MiB must have shrunk below 2 MiB, or the row would not be
        // testing extreme compression.
        QVERIFY(QFileInfo(cbz).size() < (2 << 20));
    } else if (kind == QLatin1String("bomb")) {
        // 256 MiB that deflate to a few hundred kilobytes: no video shrinks like that.
        QVERIFY(write_archive_with_libarchive(cbz, QStringLiteral("zip"), QStringLiteral("zip:compression=deflate"),
                                              {FixtureMember{QStringLiteral("01.png"), page_picture(1)},
                                               FixtureMember{QStringLiteral("op.mp4"), QByteArray(256 << 20, '\0')}}));
        QVERIFY(QFileInfo(cbz).size() < (2 << 20));
    } else {
        const QByteArray clip = read_file_bytes(clips.filePath(QStringLiteral("clip.mp4")));
        QVERIFY(!write_cbz(QStringLiteral("Broken.cbz"), {FixtureMember{QStringLiteral("01.png"), page_picture(1)},
                                                          FixtureMember{QStringLiteral("op.mp4"), clip}})
                     .isEmpty());
        // One byte in the middle of the stored clip no longer matches the member's checksum.
        QByteArray book = read_file_bytes(cbz);
        // The clip's bytes stand unchanged in the stored archive, so 64 bytes from its middle are
        // enough to find the place. Changing data there leaves the archive's own headers intact,
        // so the book still opens and only the copy fails.
        const qsizetype at = book.indexOf(clip.mid(clip.size() / 2, 64));
        QVERIFY(at > 0);
        // XOR with a value other than 0 changes the byte whatever it was.
        book[at] = char(book.at(at) ^ 0x5a);
        QVERIFY(write_file_bytes(cbz, book));
    }
    QVERIFY(open_book(cbz));
    // Counts are compared with this starting value, so the test does not depend on how many copies
    // opening the book may have started.
    const int started = w->video_copy.copies_started();
    show_page(1);
    QCOMPARE(w->video_copy.copies_started(), started + 1);
    QTRY_VERIFY(!w->video_copy.is_running());
    // Less than 1 MiB may remain. For the inflating rows that is under 1/256 of the full member,
    // so the partial copy was either cut short or removed.
    QVERIFY2(temporary_copy_bytes() < (1 << 20), qPrintable(QString::number(temporary_copy_bytes())));

    // Later view updates leave the failed copy alone.
    for (int i = 0; i < 3; ++i) {
        w->update_view();
        w->update_view(true);
    }
    // A resize and a visit to another page are further ways to trigger a view update. The events
    // are processed before counting, so that updates still in the queue have had their chance to
    // start a copy.
    w->resize(w->width() - 40, w->height() - 30);
    show_page(0);
    show_page(1);
    QCoreApplication::processEvents();
    QCOMPARE(w->video_copy.copies_started(), started + 1);
    QVERIFY(!QFileInfo::exists(w->loaded_images_map.at(1).temp_file_path));
    // The player gets no source, yet the page still shows the player side of the stack, not the
    // previous image.
    QVERIFY(w->video_player->source().isEmpty());
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 1);
    QVERIFY(temporary_copy_bytes() < (1 << 20));

    // Opened again, the book is a new book: its copy is tried once more.
    QVERIFY(open_book(cbz));
    show_page(1);
    // Two in all: the one failed attempt from the first opening and one new attempt for the
    // reopened book.
    QCOMPARE(w->video_copy.copies_started(), started + 2);
}

void VideoTest::book_change_keeps_a_copy_an_export_reads()
{
    const QString marker = files->filePath(QStringLiteral("source-seen"));
    // The stub reads its source ($4) only after a while, as a long export would.
    install_stub_ffmpeg(QStringLiteral("sleep 1; if [ -f \"$4\" ]; then echo kept > '%1'; fi").arg(marker));
    const QString cbz = write_cbz(QStringLiteral("Export.cbz"),
                                  {FixtureMember{QStringLiteral("01.png"), page_picture(1)},
                                   FixtureMember{QStringLiteral("op.mp4"), read_file_bytes(clips.filePath(QStringLiteral("clip.mp4")))}});
    QVERIFY(open_book(cbz));
    show_page(1);
    pause_at(1000);
    const QString copy = w->loaded_images_map.at(1).temp_file_path;
    // Sets the start mark by hand, so a single click on the record button ends the segment and
    // starts the export. It runs from 0 to the paused position, at least 1000 ms.
    w->video_record_start_ms = 0;
    // The result is reported in a modal box, so the watcher has to be in place before the export
    // starts.
    ModalWatcher boxes;
    w->btn_video_record->click();
    QTRY_VERIFY(QFileInfo::exists(args_file));
    // Index 3 is the fourth argument, after "-ss", the start time and "-i". The export must read
    // the temporary copy, not the archive.
    QCOMPARE(QString::fromUtf8(read_file_bytes(args_file)).split(QLatin1Char('\n')).value(3), copy);

    const QString folder = files->filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(folder));
    write_image(folder, QStringLiteral("a.png"), QSize(60, 90), Qt::red);
    // The book changes while the stub is still asleep. The copy has to outlive its book until the
    // export has read it.
    w->load_target(folder);
    QVERIFY(QFileInfo::exists(copy));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.titles, QStringList{QStringLiteral("Success")}, 20000);
    // The stub writes the marker only if its source still existed after the wait, so the content
    // proves more than the Success box does.
    QCOMPARE(read_file_bytes(marker), QByteArray("kept\n"));
    // Once the export is over, nothing needs the copy any longer and it has to go, though the book
    // change is long past.
    QTRY_VERIFY(!QFileInfo::exists(copy));
}

void VideoTest::loose_video_plays_with_title_and_seek_bar_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("mp4") << QStringLiteral("clip.mp4");
    QTest::newRow("mkv") << QStringLiteral("clip.mkv");
    QTest::newRow("webm") << QStringLiteral("clip.webm");
}

void VideoTest::loose_video_plays_with_title_and_seek_bar()
{
    QFETCH(QString, name);
    // Right-to-left reading and spreads are switched on so that the video page has something to
    // override: the seek bar must run left to right, and the counter must name one page.
    w->is_right_to_left = true;
    w->spread_mode = true;
    w->set_page_list(book(clips.filePath(name)));
    w->current_target_path = clips.path();
    show_page(1);

    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 1);
    QVERIFY(w->lbl_page_counter->isHidden());
    QVERIFY(w->lbl_video_time->isVisible());
    QVERIFY(w->video_mini_controls->isVisible());
    QVERIFY(!w->shortcut_left->isEnabled() && !w->shortcut_right->isEnabled());
    QVERIFY(!w->page_slider->invertedAppearance());
    QCOMPARE(w->btn_video_play_pause->text(), QStringLiteral("⏸️"));
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[2 / 3]"));
    QCOMPARE(w->windowTitle(),
             QStringLiteral("Quillory Viewer v4.6.0 - [2/3] %1 ＞ %2").arg(QFileInfo(clips.path()).fileName(), name));

    // Playback runs without any sound device; the seek bar and the time label follow it.
    QTRY_VERIFY_WITH_TIMEOUT(w->video_player->position() > 300, 20000);
    // On a video page the slider counts milliseconds. The clip lasts about 3000, with 100 either
    // way for container rounding.
    QTRY_VERIFY(w->page_slider->maximum() >= 2900 && w->page_slider->maximum() <= 3100);
    QTRY_VERIFY(w->page_slider->value() > 0);
    QTRY_VERIFY(w->lbl_video_time->text().endsWith(QStringLiteral(" / 00:03")));
    QTRY_VERIFY(w->video_widget->hasFocus());
    // A held handle is left where the user holds it.
    w->page_slider->setSliderDown(true);
    // Signals are blocked so that this setValue() only moves the handle and is not taken as a
    // seek.
    w->page_slider->blockSignals(true);
    w->page_slider->setValue(10);
    w->page_slider->blockSignals(false);
    const qint64 before = w->video_player->position();
    // Waits for another 100 ms of playback, so position changes have arrived while the handle was
    // held. If one of them moved the slider, the next check would find something other than 10.
    QTRY_VERIFY(w->video_player->position() > before + 100);
    QCOMPARE(w->page_slider->value(), 10);
    w->page_slider->setSliderDown(false);
}

void VideoTest::further_updates_do_not_restart_playback()
{
    w->set_page_list(book(clips.filePath(QStringLiteral("clip.mkv"))));
    show_page(1);
    QTRY_VERIFY_WITH_TIMEOUT(w->video_player->position() > 500, 20000);
    // Created after playback has begun, so the first load is not counted and a single further
    // source change fails the test.
    QSignalSpy sources(w->video_player, &QMediaPlayer::sourceChanged);
    const qint64 before = w->video_player->position();
    w->update_view();
    w->update_view(true);
    w->resize(w->width() - 40, w->height() - 30);
    w->toggle_sidebar();
    // Lets updates queued by the resize and the sidebar run before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(sources.count(), 0);
    QCOMPARE(w->video_player->playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(w->video_player->position() >= before);

    // The same file written another way is still the same file.
    PageList pages = w->loaded_images_map;
    // No folder "sub" exists, so the path leads to the clip only once it is tidied as text.
    // Compared letter by letter it would look like a new source and restart playback.
    pages[1].file_path = clips.path() + QStringLiteral("/./sub/../clip.mkv");
    w->set_page_list(pages);
    show_page(1);
    QCOMPARE(sources.count(), 0);
    QCOMPARE(w->video_player->playbackState(), QMediaPlayer::PlayingState);
}

void VideoTest::archived_video_is_copied_once_and_reused_data()
{
    QTest::addColumn<QString>("options");
    QTest::newRow("stored") << QStringLiteral("zip:compression=store");
    QTest::newRow("deflated") << QStringLiteral("zip:compression=deflate");
}

void VideoTest::archived_video_is_copied_once_and_reused()
{
    QFETCH(QString, options);
    const QByteArray bytes = read_file_bytes(clips.filePath(QStringLiteral("clip.mp4")));
    const QString cbz = files->filePath(QStringLiteral("Vol1.cbz"));
    QVERIFY(write_archive_with_libarchive(cbz, QStringLiteral("zip"), options,
                                          {FixtureMember{QStringLiteral("01.png"), page_picture(1)},
                                           FixtureMember{QStringLiteral("movies/Op.mp4"), bytes}}));
    // The pages are built by hand instead of scanned, so the test starts at the step where a video
    // inside an archive needs a copy.
    PageNode image;
    image.type = PageType::RootZip;
    image.display_name = QStringLiteral("01.png");
    image.file_path = cbz;
    image.internal_path = QStringLiteral("01.png");
    PageNode video = image;
    video.display_name = QStringLiteral("movies/Op.mp4");
    video.internal_path = QStringLiteral("movies/Op.mp4");
    w->set_page_list({image, video});
    w->current_target_path = cbz;
    show_page(1);

    // The path of the copy is recorded in the page list before the copy is complete, so it can be
    // read here without waiting.
    const PageNode recorded = w->loaded_images_map.at(1);
    QVERIFY(recorded.is_temp_file);
    // The copy is written on its own thread; the player starts once it is whole.
    QTRY_COMPARE_WITH_TIMEOUT(w->video_player->source(), QUrl::fromLocalFile(recorded.temp_file_path), 20000);
    QCOMPARE(w->video_copy.copies_started(), 1);
    // The name is made of the page index and the member's base name; the folder "movies/" is
    // dropped.
    QCOMPARE(QFileInfo(recorded.temp_file_path).fileName(), QStringLiteral("temp_vpage_1_Op.mp4"));
    QCOMPARE(sha256_hex(read_file_bytes(recorded.temp_file_path)), sha256_hex(bytes));
    QCOMPARE(w->windowTitle(), QStringLiteral("Quillory Viewer v4.6.0 - [2/2] Vol1 ＞ movies/Op.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(w->video_player->position() > 300, 20000);

    // The second visit plays the copy: the book itself is gone by then.
    const QDateTime written = QFileInfo(recorded.temp_file_path).lastModified();
    // With the archive gone, a second copy could not succeed. The unchanged time stamp and the
    // count of 1 show that the first one was used again.
    QVERIFY(QFile::remove(cbz));
    show_page(0);
    QCOMPARE(w->video_player->playbackState(), QMediaPlayer::StoppedState);
    show_page(1);
    QCOMPARE(w->loaded_images_map.at(1).temp_file_path, recorded.temp_file_path);
    QCOMPARE(QFileInfo(recorded.temp_file_path).lastModified(), written);
    QCOMPARE(w->video_player->source(), QUrl::fromLocalFile(recorded.temp_file_path));
    QCOMPARE(w->video_copy.copies_started(), 1);
    w->toggle_video_playback();
    QTRY_VERIFY_WITH_TIMEOUT(w->video_player->position() > 300, 20000);

    // The shell deletes the copy with the book.
    w->close();
    QVERIFY(!QFileInfo::exists(recorded.temp_file_path));
}

void VideoTest::unplayable_video_page_turns_like_an_image_page_data()
{
    QTest::addColumn<bool>("archived");
    QTest::addColumn<QString>("loose_name");
    QTest::newRow("archive that cannot be read") << true << QString();
    QTest::newRow("loose file that is no video") << false << QStringLiteral("junk.mp4");
    QTest::newRow("empty loose file") << false << QStringLiteral("empty.mp4");
}

void VideoTest::unplayable_video_page_turns_like_an_image_page()
{
    QFETCH(bool, archived);
    QFETCH(QString, loose_name);
    // An earlier video plays first; its picture must not stand for the broken page.
    PageList pages = book(clips.filePath(QStringLiteral("clip.mp4")));
    PageNode broken = local_page(clips.filePath(loose_name));
    if (archived) {
        broken.type = PageType::RootZip;
        broken.file_path = files->filePath(QStringLiteral("missing.cbz"));
        broken.internal_path = QStringLiteral("broken.mp4");
        broken.display_name = QStringLiteral("broken.mp4");
    }
    // The pages are now a.png, the working clip, the broken page at 2 and c.png at 3, so turning
    // forward from the broken page must give 3.
    pages.insert(2, broken);
    w->is_right_to_left = true;
    w->set_page_list(pages);
    w->update_slider_range();
    show_page(1);
    QTRY_VERIFY_WITH_TIMEOUT(w->video_player->position() > 100, 20000);
    show_page(2);
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 1);

    if (archived) {
        // The page is marked as having a temporary file and has a path for it even though the copy
        // fails, so the mark alone does not mean that the file exists.
        const PageNode recorded = w->loaded_images_map.at(2);
        QVERIFY(recorded.is_temp_file);
        QCOMPARE(QFileInfo(recorded.temp_file_path).fileName(), QStringLiteral("temp_vpage_2_broken.mp4"));
        QVERIFY(!QFileInfo::exists(recorded.temp_file_path));
        QVERIFY(w->video_player->source().isEmpty());
    } else {
        // A loose file is handed to the player as it is, so the failure shows up as its media
        // status. In the archived case there is no file to hand over and the source stays empty.
        QTRY_COMPARE_WITH_TIMEOUT(w->video_player->mediaStatus(), QMediaPlayer::InvalidMedia, 20000);
    }
    // No frame of the earlier video stays in the page area.
    QTRY_VERIFY(!w->video_widget->videoSink()->videoFrame().isValid());
    // With no playable video the slider goes back to counting pages from 1, so index 2 is shown as
    // 3.
    QTRY_COMPARE(w->page_slider->value(), 3);

    // Left turns forward in right-to-left reading, the slider jumps back.
    QTest::keyClick(w->video_widget, Qt::Key_Left);
    QCOMPARE(w->current_index, 3);
    show_page(2);
    // Slider value 1 is the first page, index 0. If the slider were still a seek bar, this would
    // leave the page where it is.
    w->page_slider->setValue(1);
    QCOMPARE(w->current_index, 0);
    show_page(2);
    // An angle of -120 is one notch of a common mouse wheel towards the user, which must turn one
    // page forward, from 2 to 3.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    QCOMPARE(w->current_index, 3);
}

void VideoTest::end_of_media_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<bool>("slideshow");
    QTest::newRow("looping") << true << false;
    QTest::newRow("looping off") << false << false;
    QTest::newRow("slideshow running") << false << true;
}

void VideoTest::end_of_media()
{
    QFETCH(bool, loop);
    QFETCH(bool, slideshow);
    w->is_slideshow_loop = loop;
    w->btn_slideshow_toggle->setChecked(slideshow);
    w->set_page_list(book(clips.filePath(QStringLiteral("clip.mp4"))));
    show_page(1);
    // A seek is taken once the clip plays.
    QTRY_VERIFY_WITH_TIMEOUT(w->video_player->position() > 100, 20000);
    // The spy has to exist before the seek. EndOfMedia may last only a moment when the clip loops,
    // and a later check of the current status could miss it.
    QSignalSpy statuses(w->video_player, &QMediaPlayer::mediaStatusChanged);
    // Jumps to 2500 of about 3000 ms, so the end comes after half a second of real playback.
    w->video_player->setPosition(2500);
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(QVariantList{QVariant::fromValue(QMediaPlayer::EndOfMedia)}), 20000);

    if (slideshow) {
        // A running slideshow treats the end of the clip as its time to turn: index 2 is the image
        // after the video.
        QCOMPARE(w->current_index, 2);
        QCOMPARE(w->canvas_stacked_widget->currentIndex(), 0);
        QCOMPARE(w->video_player->playbackState(), QMediaPlayer::StoppedState);
    } else if (loop) {
        QCOMPARE(w->current_index, 1);
        QTRY_COMPARE(w->video_player->playbackState(), QMediaPlayer::PlayingState);
        // A position below 2500 means that playback went back to before the point it was sent to,
        // and one above 100 that it is moving again.
        QTRY_VERIFY(w->video_player->position() > 100 && w->video_player->position() < 2500);
    } else {
        QCOMPARE(w->current_index, 1);
        QCOMPARE(w->video_player->mediaStatus(), QMediaPlayer::EndOfMedia);
        QVERIFY(w->video_player->playbackState() != QMediaPlayer::PlayingState);
    }
}

void VideoTest::leaving_stops_player_and_restores_page_controls()
{
    w->is_right_to_left = true;
    w->set_page_list(book(clips.filePath(QStringLiteral("clip.webm"))));
    show_page(1);
    QTRY_COMPARE(w->video_player->playbackState(), QMediaPlayer::PlayingState);
    // The checks below mirror those for entering a video page: counter, shortcuts and inverted
    // slider come back, and the slider shows page 3 for index 2.
    show_page(2);
    QCOMPARE(w->video_player->playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 0);
    QVERIFY(w->lbl_page_counter->isVisible());
    QVERIFY(w->lbl_video_time->isHidden());
    QVERIFY(w->video_mini_controls->isHidden());
    QVERIFY(w->shortcut_left->isEnabled() && w->shortcut_right->isEnabled());
    QVERIFY(w->page_slider->invertedAppearance());
    QCOMPARE(w->page_slider->value(), 3);
}

void VideoTest::mute_button_drives_audio_output()
{
    w->ensure_video_objects();  // as the first video page does; the controls show only there
    w->video_volume_slider->setValue(70);
    // The slider's 0 to 100 maps to a volume of 0 to 1, so 70 gives 0.7. QCOMPARE compares floats
    // with a tolerance, so rounding does not matter.
    QCOMPARE(w->audio_output->volume(), 0.7f);
    w->btn_video_mute->click();
    QCOMPARE(w->video_volume_slider->value(), 0);
    QCOMPARE(w->audio_output->volume(), 0.0f);
    QCOMPARE(w->btn_video_mute->text(), QStringLiteral("🔇"));
    // The second click has to bring back the 70 from before muting, so that value must be
    // remembered while the slider stands at 0.
    w->btn_video_mute->click();
    QCOMPARE(w->video_volume_slider->value(), 70);
    QCOMPARE(w->audio_output->volume(), 0.7f);
    QCOMPARE(w->btn_video_mute->text(), QStringLiteral("🔊"));
}

void VideoTest::clip_export_passes_the_ten_arguments()
{
    // The default stub exits with 0 and writes no clip, so the Success box at the end depends on
    // the exit of the process alone.
    install_stub_ffmpeg();
    const QString source = clips.filePath(QStringLiteral("clip.mkv"));
    w->set_page_list(book(source));
    show_page(1);
    pause_at(200);

    ModalWatcher boxes;
    w->current_lang = QStringLiteral("English");
    // The first click marks the start and the second one exports. The mark is read from the window
    // because the pause may have come later than 200 ms.
    w->btn_video_record->click();
    QVERIFY(w->video_record_start_ms);
    const qint64 start = *w->video_record_start_ms;
    QCOMPARE(w->btn_video_record->text(), QStringLiteral("💾"));
    QCOMPARE(w->btn_video_record->styleSheet(),
             QStringLiteral("background-color: #CC0000; color: white; font-weight: bold;"));
    w->video_player->setPosition(2750);
    QTRY_VERIFY(w->video_player->position() >= 2700);
    // Read while paused, so the window sees the same position when the button is clicked on the
    // next line.
    const qint64 end = w->video_player->position();
    w->btn_video_record->click();
    QCOMPARE(w->btn_video_record->text(), QStringLiteral("🎬"));
    QCOMPARE(w->btn_video_record->styleSheet(), QString());
    QVERIFY(!w->video_record_start_ms);

    QTRY_VERIFY(QFileInfo::exists(args_file));
    const QStringList args = QString::fromUtf8(read_file_bytes(args_file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(args.size(), 10);
    // Times are passed in seconds with three decimals: a start of 240 ms becomes "0.240".
    QCOMPARE(args.mid(0, 4), (QStringList{QStringLiteral("-ss"), QString::number(start / 1000.0, 'f', 3),
                                          QStringLiteral("-i"), source}));
    // "-t" takes a length, not an end time. From 240 to 2750 ms that is 2510 ms, or "2.510".
    QCOMPARE(args.mid(4, 5), (QStringList{QStringLiteral("-t"), QString::number((end - start) / 1000.0, 'f', 3),
                                          QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-y")}));
    const QFileInfo output(args.at(9));
    QCOMPARE(output.absolutePath(), files->filePath(QStringLiteral("clips")));
    QVERIFY(QFileInfo(output.absolutePath()).isDir());
    // The file name uses whole seconds by integer division: 240 ms gives 0s and 2750 ms gives 2s,
    // so the name starts with "clip_clip_0s-2s_".
    QVERIFY(QRegularExpression(QStringLiteral("^clip_clip_%1s-%2s_\\d{8}_\\d{6}\\.mp4$").arg(start / 1000).arg(end / 1000))
                .match(output.fileName())
                .hasMatch());
    QTRY_COMPARE(boxes.titles, QStringList{QStringLiteral("Success")});
    QCOMPARE(boxes.texts.value(0), QStringLiteral("🎉 Segment exported with lossless stream!\n📂 Path: ") + args.at(9));
}

void VideoTest::short_or_backward_clip_starts_nothing_data()
{
    QTest::addColumn<qint64>("offset");  // mark = position - offset
    // Sits right on the limit: a segment has to be longer than 100 ms to be exported.
    QTest::newRow("exactly 100 ms") << qint64(100);
    QTest::newRow("50 ms") << qint64(50);
    QTest::newRow("no time at all") << qint64(0);
    // The negative offset puts the mark 800 ms after the position, which gives a negative length.
    QTest::newRow("sought backwards") << qint64(-800);
}

void VideoTest::short_or_backward_clip_starts_nothing()
{
    QFETCH(qint64, offset);
    install_stub_ffmpeg();
    w->set_page_list(book(clips.filePath(QStringLiteral("clip.mp4"))));
    show_page(1);
    pause_at(1000);
    // The position is read while paused, so the length the click works with is `offset`.
    w->video_record_start_ms = w->video_player->position() - offset;
    w->btn_video_record->setText(QStringLiteral("💾"));
    w->btn_video_record->click();
    QCOMPARE(w->btn_video_record->text(), QStringLiteral("🎬"));
    QCOMPARE(w->btn_video_record->styleSheet(), QString());
    QVERIFY(!w->video_record_start_ms);
    // A running export would be a QProcess below the window, so none there means that nothing was
    // started.
    QVERIFY(w->findChildren<QProcess*>().isEmpty());
}

void VideoTest::missing_ffmpeg_box_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text_start");
    QTest::newRow("Japanese") << QStringLiteral("日本語") << QStringLiteral("🎥 ffmpeg が見つかりません")
                              << QStringLiteral("部分録画（切り出し）機能を利用するには 'ffmpeg' が必要です。");
    QTest::newRow("German reads English") << QStringLiteral("Deutsch") << QStringLiteral("🎥 ffmpeg Missing")
                                          << QStringLiteral("The utility 'ffmpeg' is required");
}

void VideoTest::missing_ffmpeg_box()
{
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, text_start);
    // ffmpeg must be found neither on PATH nor in the program folder. The test's own folder serves
    // as PATH because no ffmpeg lies directly in it.
    qputenv("PATH", files->path().toUtf8());
    CURRENT_DIR = files->filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(CURRENT_DIR));
    w->current_lang = lang;
    w->set_page_list(book(clips.filePath(QStringLiteral("clip.mp4"))));
    show_page(1);
    ModalWatcher boxes;
    w->btn_video_record->click();
    QTRY_COMPARE(boxes.titles, QStringList{title});
    QVERIFY(boxes.texts.value(0).startsWith(text_start));
    QVERIFY(boxes.texts.value(0).contains(QStringLiteral("📂 ") + CURRENT_DIR + QStringLiteral("\n\n")));
    // ffmpeg is looked for on the first click, before a start is marked, so the user does not
    // learn only after recording that the segment cannot be saved.
    QVERIFY(!w->video_record_start_ms);
    QCOMPARE(w->btn_video_record->text(), QStringLiteral("🎬"));

    // Following the box's advice, the file it names in that folder, is enough.
    QVERIFY(write_script(QDir(CURRENT_DIR).filePath(QStringLiteral("ffmpeg")), QStringLiteral("exit 0\n")));
    QVERIFY(boxes.texts.value(0).contains(QStringLiteral("'ffmpeg'")));
    // The search is made anew on each call, so a file added while the program runs is found
    // without a restart.
    QVERIFY(w->ensure_ffmpeg_installed());
}

void VideoTest::ffmpeg_that_cannot_start_gets_error_box()
{
    qputenv("PATH", files->path().toUtf8());
    CURRENT_DIR = files->filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(CURRENT_DIR));
    // A file that is there but cannot be run.
    QVERIFY(write_file_bytes(QDir(CURRENT_DIR).filePath(QStringLiteral("ffmpeg")), "not a program"));
    w->current_lang = QStringLiteral("English");
    w->set_page_list(book(clips.filePath(QStringLiteral("clip.mp4"))));
    show_page(1);
    pause_at(500);
    // The mark at 0 and a position of at least 500 ms make the segment long enough, so the click
    // gets as far as starting the process.
    w->video_record_start_ms = 0;
    ModalWatcher boxes;
    w->btn_video_record->click();
    // The file is found, so the box about a missing ffmpeg does not appear. The failed start is
    // reported like a failed export.
    QTRY_COMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
    QCOMPARE(boxes.texts.value(0), QStringLiteral("❌ Failed to export segment. Check file format or FFmpeg."));
}

void VideoTest::real_ffmpeg_copies_streams()
{
    const QString source = clips.filePath(QStringLiteral("clip.mkv"));
    w->current_lang = QStringLiteral("日本語");
    w->set_page_list(book(source));
    show_page(1);
    pause_at(300);
    // Seeking while paused gives steady marks, near 600 and 2500 ms, so about 1.9 seconds are
    // asked for.
    w->video_player->setPosition(600);
    QTRY_VERIFY(w->video_player->position() >= 550);
    ModalWatcher boxes;
    w->btn_video_record->click();
    w->video_player->setPosition(2500);
    QTRY_VERIFY(w->video_player->position() >= 2450);
    w->btn_video_record->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.titles.isEmpty(), 60000);
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Success")});
    const QString prefix = QStringLiteral("🎉 部分動画を無劣化で切り出しました！\n📂 保存先: ");
    QVERIFY(boxes.texts.value(0).startsWith(prefix));
    const QString output = boxes.texts.value(0).mid(prefix.size());
    QVERIFY(QFileInfo(output).isFile());

    // Lists the codec names in stream order. When ffprobe fails the list is empty, so two failures
    // would compare as equal; the second check below rules that out by naming the source's codecs.
    const auto codecs = [this](const QString& path) {
        QByteArray out;
        run_tool(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                           QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                 &out);
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QCOMPARE(codecs(output), codecs(source));
    QCOMPARE(codecs(source), (QStringList{QStringLiteral("h264"), QStringLiteral("aac")}));
    QByteArray duration;
    QVERIFY(run_tool(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                               QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), output},
                     &duration));
    // The range around 1.9 seconds is wide because a copied stream starts at a key frame, not at
    // the exact mark. It still stays below the full 3 seconds, so a copy of the whole clip would
    // fail.
    QVERIFY2(duration.trimmed().toDouble() > 1.5 && duration.trimmed().toDouble() < 2.8, duration.constData());
}

void VideoTest::real_ffmpeg_failure_gets_error_box()
{
    // The junk file is a "video page" the back end cannot play; ffmpeg cannot cut it either.
    w->current_lang = QStringLiteral("English");
    w->set_page_list(book(clips.filePath(QStringLiteral("junk.mp4"))));
    show_page(1);
    // With the position at 0 the segment measures 5000 ms. That passes the length check, so the
    // real ffmpeg is started and fails on its input.
    w->video_record_start_ms = -5000;  // the mark of an earlier page; the position here is 0
    ModalWatcher boxes;
    w->btn_video_record->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.titles.isEmpty(), 60000);
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
    QCOMPARE(boxes.texts.value(0), QStringLiteral("❌ Failed to export segment. Check file format or FFmpeg."));
}

void VideoTest::shutdown_waits_for_export_or_removes_partial_clip_data()
{
    QTest::addColumn<QString>("stub");
    QTest::addColumn<int>("wait_ms");
    QTest::addColumn<bool>("kept");
    // The stub writes half a clip, then takes its time before finishing it.
    QTest::newRow("finishes within the wait")
        << QStringLiteral("eval out=\\${$#}; echo half > \"$out\"; sleep 0.3; echo whole >> \"$out\"") << 30000 << true;
    // "exec" replaces the shell with sleep, so stopping the process stops the sleep too and no
    // child of the shell is left behind. In both rows the eval puts the last argument, the output
    // path, into "out".
    QTest::newRow("stopped at the end of the wait")
        << QStringLiteral("eval out=\\${$#}; echo half > \"$out\"; exec sleep 60") << 300 << false;
}

void VideoTest::shutdown_waits_for_export_or_removes_partial_clip()
{
    QFETCH(QString, stub);
    QFETCH(int, wait_ms);
    QFETCH(bool, kept);
    install_stub_ffmpeg(stub);
    w->set_page_list(book(clips.filePath(QStringLiteral("clip.mp4"))));
    show_page(1);
    pause_at(1000);
    w->video_record_start_ms = 0;
    // The longest that closing may wait for a running export. 30000 ms is ample for the stub's 0.3
    // seconds, while 300 ms runs out long before its 60.
    w->clip_exports.shutdown_wait_ms = wait_ms;
    ModalWatcher boxes;
    w->btn_video_record->click();
    QTRY_VERIFY(QFileInfo::exists(args_file));
    const QString output = QString::fromUtf8(read_file_bytes(args_file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts).last();
    // The arguments are written before the output, so this second wait is what makes sure that
    // half a clip exists when the window closes.
    QTRY_VERIFY(QFileInfo::exists(output));
    // close() has to return with the matter settled, so the checks that follow do not retry. A
    // clip is kept only if its export finished, and a stopped one must leave no half file.
    w->close();
    QCOMPARE(QFileInfo::exists(output), kept);
    if (kept)
        QCOMPARE(read_file_bytes(output), QByteArray("half\nwhole\n"));
    QVERIFY(w->findChildren<QProcess*>().isEmpty());
    // No result is announced during shutdown, since a modal box would hold up the closing.
    QVERIFY(boxes.titles.isEmpty());
}

int main(int argc, char** argv)
{
    // The test machines have no GPU: frames are drawn without OpenGL, so mesa's software
    // driver, which keeps allocations past its unloading at exit, is never loaded.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // The variable is set before this line because the platform plugin reads it at start. A value
    // already in the environment is kept, so a run can still choose another driver.
    QApplication app(argc, argv);
    VideoTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "gui_video.moc"
