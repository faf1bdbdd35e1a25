// Video page timing: a repeated view update on the video page being shown against a view
// update on a cached image page, and the first frame of a 200 MB video stored in a CBZ
// against bsdtar writing the member to a file plus the first frame of that file played
// directly; with the resident memory the first visit adds; and the longest gap between GUI
// timer ticks while a 1 GiB stored member is copied, against an idle window.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/folvane.h"
#include "support/display_fixtures.h"

namespace {

// Takes its own copy, so the caller's samples keep the order they were measured in. The vector
// must hold at least one value. An even count gives the upper of the two middle values: 200
// samples give index 100, the 101st smallest, and 5 samples give index 2, the true middle.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Blocks until the program ends, so a clock around a call also counts starting the process. A
// program that cannot start, crashes, returns a nonzero code or runs longer than ten minutes gives
// false.
bool run(const QString& program, const QStringList& args, const QString& stdout_file = QString())
{
    QProcess p;
    // With an empty standard input the program cannot wait for, or swallow, keys typed in the
    // terminal.
    p.setStandardInputFile(QProcess::nullDevice());
    // QProcess hands the file straight to the child, so a large member never passes through this
    // process's memory. An existing file is truncated first.
    if (!stdout_file.isEmpty())
        p.setStandardOutputFile(stdout_file);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Resident memory of this process in kB as the Linux kernel reports it, or 0 when it cannot be
// read. Callers use the difference of two readings.
qint64 resident_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:  123456 kB" loses its six-character label, is trimmed, and gives
    // 123456 as its first word.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Shows page `index` of `pages` in a fresh window and returns the milliseconds until the
// video widget holds its first frame (-1 when none arrives).
double first_frame_ms(const PageList& pages, int index, qint64* rss_growth_kb = nullptr)
{
    DisplayTestWindow env;
    Folvane& w = *env.window;
    w.resize(1200, 800);
    w.show();
    w.set_page_list(pages);
    // Handles the events that showing the window and setting the list have queued, so that work
    // falls before the memory reading and the clock.
    QCoreApplication::processEvents();
    bool got = false;
    const qint64 rss_before = resident_kb();
    QElapsedTimer t;
    t.start();
    // The player and its video widget are made for the first video page: that is part of
    // the first visit, and the frame signal must be connected before any frame can come.
    w.ensure_video_objects();
    // The signal can also carry an empty frame, so only a valid one counts; once set, the flag
    // stays set whatever follows.
    QObject::connect(w.video_widget->videoSink(), &QVideoSink::videoFrameChanged, &w,
                     [&got](const QVideoFrame& frame) { got = got || frame.isValid(); });
    w.current_index = index;
    w.update_view(true);
    if (qEnvironmentVariableIsSet("BENCH_VIDEO_TRACE"))
        std::printf("  update_view returned after %.1f ms\n", t.nsecsElapsed() / 1e6);
    // Frames reach the widget through the event loop, so events must be handled while waiting. The
    // wait is given up after a minute.
    while (!got && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = got ? t.nsecsElapsed() / 1e6 : -1;
    // Read before the player is stopped, so the growth includes the player, its widget and
    // whatever buffers playback still holds.
    if (rss_growth_kb)
        *rss_growth_kb = resident_kb() - rss_before;
    w.video_player->stop();
    w.close();
    return ms;
}

// Waits until the window's copy thread has ended.
void wait_for_copy(Folvane& w)
{
    while (w.video_copy.is_running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // One more round runs what was still queued when the thread ended; callers that time the copy
    // include it.
    QCoreApplication::processEvents();
}

// Result of one tick_gaps() run, in milliseconds. The elapsed time starts just before the begin
// step, so it serves as the duration of the work being watched.
struct TickGaps {
    double longest_ms = 0;
    double elapsed_ms = 0;
};

// The longest time between two ticks of a 5 ms timer on the GUI thread from just before
// `begin` until `done` holds; `begin` itself counts as part of a gap.
TickGaps tick_gaps(const std::function<void()>& begin, const std::function<bool()>& done)
{
    TickGaps gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    // The default coarse type lets Qt shift ticks a little, which would blur gaps of a few
    // milliseconds.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    // Each tick measures the time since the one before: ticks at 5, 10 and 42 ms leave a longest
    // gap of 32 ms. A blocked GUI thread cannot deliver the tick, so the block shows up as a gap.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.longest_ms = std::max(gaps.longest_ms, (now - last) / 1e6);
        last = now;
    });
    // Started before the begin step, so a step that holds the thread delays the first tick and is
    // counted.
    tick.start();
    begin();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The stretch from the last tick to the end has no tick to close it; without this step a block
    // just before the finish would be lost.
    const qint64 now = clock.nsecsElapsed();
    gaps.longest_ms = std::max(gaps.longest_ms, (now - last) / 1e6);
    gaps.elapsed_ms = now / 1e6;
    return gaps;
}

}  // namespace

// Runs three measurements in turn, each with windows of its own. The exit code is 1 when a tool is
// absent or an input cannot be made, and 0 once all figures are printed, whether or not they meet
// their targets.
int main(int argc, char** argv)
{
    // Qt reads this variable when the application object is constructed, so it must be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_test_process();
    QApplication app(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    if (ffmpeg.isEmpty() || bsdtar.isEmpty()) {
        std::printf("ffmpeg and bsdtar are needed; run scripts/install-deps.sh\n");
        return 1;
    }
    // Holds every clip and book, and deletes what is left when main returns.
    QTemporaryDir dir;
    const QString image = write_image(dir.path(), QStringLiteral("01.png"), QSize(600, 900), Qt::darkCyan);

    // Repeated view updates.
    const QString small = dir.filePath(QStringLiteral("small.mp4"));
    // Twenty seconds of test pattern leave the clip plenty to play after the point where the timed
    // updates begin.
    if (!run(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=25:duration=20"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), small})) {
        std::printf("ffmpeg could not make the clips\n");
        return 1;
    }
    {
        DisplayTestWindow env;
        Folvane& w = *env.window;
        w.resize(1200, 800);
        w.show();
        w.set_page_list(PageList{local_page(image), local_page(small)});
        w.current_index = 0;
        w.update_view(true);
        QCoreApplication::processEvents();
        std::vector<double> image_updates;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            w.update_view();
            image_updates.push_back(t.nsecsElapsed() / 1e6);
        }
        w.current_index = 1;
        w.update_view(true);
        QElapsedTimer playing;
        playing.start();
        // Timing starts once playback has passed 200 ms, so the updates meet a running video
        // rather than one still loading; after 30 seconds it starts regardless.
        while (w.video_player->position() < 200 && playing.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        std::vector<double> video_updates;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            w.update_view();
            video_updates.push_back(t.nsecsElapsed() / 1e6);
        }
        const double ref = median(image_updates);
        const double vid = median(video_updates);
        std::printf("view update, cached image page (median of 200): %.3f ms\n", ref);
        std::printf("view update, video page being shown (median of 200): %.3f ms\n", vid);
        std::printf("ratio video / image: %.2f (target <= 2)\n", vid / ref);
        w.video_player->stop();
    }

    // First visit of a 200 MB archived video.
    const QString big = dir.filePath(QStringLiteral("op.mp4"));
    // Random grey frames hardly compress, which makes the file large: 38 s at 25 frames per second
    // is 950 frames of 640 x 480 bytes, about 292 MB before encoding. The source never ends, so
    // the -t option sets the length.
    if (!run(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-s"),
                      QStringLiteral("640x480"), QStringLiteral("-r"), QStringLiteral("25"), QStringLiteral("-i"),
                      QStringLiteral("/dev/urandom"), QStringLiteral("-t"), QStringLiteral("38"), QStringLiteral("-c:v"),
                      QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("1"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuvj420p"), big})) {
        std::printf("ffmpeg could not make the large clip\n");
        return 1;
    }
    const QString cbz = dir.filePath(QStringLiteral("book.cbz"));
    // Changing into the folder with -C keeps the member names bare, and the internal paths of the
    // page nodes below must match them exactly.
    if (!run(bsdtar, {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("--options"),
                      QStringLiteral("zip:compression=store"), QStringLiteral("-cf"), cbz, QStringLiteral("-C"), dir.path(),
                      QStringLiteral("01.png"), QStringLiteral("op.mp4")})) {
        std::printf("bsdtar could not make the book\n");
        return 1;
    }
    // The size is taken now because the loose clip is deleted next; from there on the video exists
    // only inside the book.
    const qint64 video_size = QFileInfo(big).size();
    QFile::remove(big);
    PageNode cover;
    cover.type = PageType::RootZip;
    cover.display_name = QStringLiteral("01.png");
    cover.file_path = cbz;
    cover.internal_path = QStringLiteral("01.png");
    PageNode video = cover;
    video.display_name = QStringLiteral("op.mp4");
    video.internal_path = QStringLiteral("op.mp4");
    const QString extracted = dir.filePath(QStringLiteral("extracted.mp4"));
    // Warm the page cache so neither side pays for the first read from disk.
    run(bsdtar, {QStringLiteral("-xOf"), cbz, QStringLiteral("op.mp4")}, QStringLiteral("/dev/null"));

    constexpr int runs = 5;
    std::vector<double> reference;
    std::vector<double> archived;
    qint64 largest_growth_kb = 0;
    for (int i = 0; i < runs; ++i) {
        // Deleted before the clock starts, so bsdtar writes a new file each round and its time
        // does not include truncating the old one.
        QFile::remove(extracted);
        // Each side starts with no dirty pages waiting, so neither pays for the other's writes.
        run(QStringLiteral("sync"), {});
        QElapsedTimer t;
        t.start();
        run(bsdtar, {QStringLiteral("-xOf"), cbz, QStringLiteral("op.mp4")}, extracted);
        const double extract_ms = t.nsecsElapsed() / 1e6;
        if (qEnvironmentVariableIsSet("BENCH_VIDEO_TRACE"))
            std::printf("  bsdtar took %.1f ms\n", extract_ms);
        // The cover comes first in both lists, so both sides open a two-page list and go to index
        // 1.
        const double direct_ms = first_frame_ms(PageList{cover, local_page(extracted)}, 1);
        // The reference is the sum of two separate timings; building the window between them is in
        // neither, just as it is left out of the archived visit.
        reference.push_back(extract_ms + direct_ms);

        qint64 growth = 0;
        run(QStringLiteral("sync"), {});
        archived.push_back(first_frame_ms(PageList{cover, video}, 1, &growth));
        // The largest growth is kept rather than the median, so the target applies to the worst
        // visit.
        largest_growth_kb = std::max(largest_growth_kb, growth);
    }
    std::vector<double> copies;
    for (int i = 0; i < runs; ++i) {
        DisplayTestWindow env;
        env.window->set_page_list(PageList{cover, video});
        run(QStringLiteral("sync"), {});
        QElapsedTimer t;
        t.start();
        // Asks for the local path without showing the page, so the figure holds the copy but no
        // player or first frame.
        env.window->video_page_local_path(1);
        wait_for_copy(*env.window);
        copies.push_back(t.nsecsElapsed() / 1e6);
    }
    const double ref = median(reference);
    const double ours = median(archived);
    std::printf("writing the temporary copy alone (median of %d): %.1f ms\n", runs, median(copies));
    std::printf("video member: %.1f MB, stored in a CBZ\n", video_size / 1048576.0);
    std::printf("bsdtar -xOf to a file + first frame of the file (median of %d): %.1f ms\n", runs, ref);
    std::printf("first visit of the archived page to its first frame (median of %d): %.1f ms\n", runs, ours);
    std::printf("ratio archived / reference: %.2f (target <= 1.5)\n", ours / ref);
    std::printf("resident memory added by a first visit (largest of %d): %.1f MB (target < 64 MB)\n", runs,
                largest_growth_kb / 1024.0);
    // Both files go before the next part, which needs about 2 GiB while the loose member and its
    // book exist together.
    QFile::remove(extracted);
    QFile::remove(cbz);

    // The window while a 1 GiB stored member is copied. The member's bytes are noise (a
    // random mebibyte repeated), so it is copied whole and then found unplayable.
    const QString huge = dir.filePath(QStringLiteral("huge.mp4"));
    {
        // Both files close at the end of this block, which flushes the last buffered bytes before
        // bsdtar reads the member.
        QFile noise(QStringLiteral("/dev/urandom"));
        QFile out(huge);
        if (!noise.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            std::printf("cannot write the 1 GiB member\n");
            return 1;
        }
        const QByteArray block = noise.read(qint64(1) << 20);
        for (int i = 0; i < 1024; ++i)
            out.write(block);
    }
    const QString huge_cbz = dir.filePath(QStringLiteral("huge.cbz"));
    if (!run(bsdtar, {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("--options"),
                      QStringLiteral("zip:compression=store"), QStringLiteral("-cf"), huge_cbz, QStringLiteral("-C"),
                      dir.path(), QStringLiteral("01.png"), QStringLiteral("huge.mp4")})) {
        std::printf("bsdtar could not make the 1 GiB book\n");
        return 1;
    }
    QFile::remove(huge);
    PageNode huge_video = cover;
    huge_video.file_path = huge_cbz;
    huge_video.display_name = QStringLiteral("huge.mp4");
    huge_video.internal_path = QStringLiteral("huge.mp4");
    // Only the archive changes; the internal path 01.png stays valid because the new book stores
    // the same image under that name.
    PageNode huge_cover = cover;
    huge_cover.file_path = huge_cbz;
    {
        DisplayTestWindow env;
        Folvane& w = *env.window;
        w.resize(1200, 800);
        w.show();
        w.set_page_list(PageList{huge_cover, huge_video});
        // The window rests on the image page first, so the idle reading is taken with no video
        // asked for.
        w.current_index = 0;
        w.update_view(true);
        QCoreApplication::processEvents();
        run(QStringLiteral("sync"), {});
        QElapsedTimer idle_clock;
        idle_clock.start();
        // The same timer and event loop with nothing to do show the gaps that scheduling alone
        // causes on this machine.
        const TickGaps idle = tick_gaps([] {}, [&idle_clock] { return idle_clock.elapsed() >= 2000; });
        const TickGaps copying = tick_gaps(
            [&w] {
                // Turning the page inside the measured step makes any time update_view() holds the
                // GUI thread count as a gap. The copy must be running when this returns, as the
                // wait ends as soon as none is.
                w.current_index = 1;
                w.update_view(true);
            },
            [&w] { return !w.video_copy.is_running(); });
        // The rate divides 1024 MB by the whole elapsed time, page turn included: 2000 ms would
        // print 512 MB/s.
        std::printf("1 GiB stored member copied in %.0f ms (%.0f MB/s)\n", copying.elapsed_ms,
                    1024.0 / (copying.elapsed_ms / 1000.0));
        std::printf("longest gap between 5 ms GUI ticks, idle window for 2 s (reference): %.1f ms\n", idle.longest_ms);
        std::printf("longest gap between 5 ms GUI ticks while the copy is written: %.1f ms (target < 50 ms)\n",
                    copying.longest_ms);
        w.close();
    }
    return 0;
}
