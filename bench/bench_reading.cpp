// Reading pace: a 300-page CBZ of 2480 x 3508 JPEG scans, opened as the reader opens a book,
// turned every 150 ms with ordinary updates. Reports the share of turns whose page was
// ready within one frame, why the others were not, and the resident memory at the end of
// each of two passes over the same pages against the bound the picture caches allow.
//
// Usage: bench_reading [work-folder] [--folder]
//   work-folder: the book is made there on first run and reused afterwards;
//   --folder: also read the same pages as a folder of loose JPEG files.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/manga_canvas_view.h"
#include "pipeline/jpeg_decode.h"
#include "pipeline/preload_worker.h"
#include "platform/libarchive_common.h"
#include "support/display_fixtures.h"

namespace {

constexpr int kPages = 300;
constexpr int kTurnMs = 150;
constexpr int kFrameMs = 17;
constexpr QSize kPageSize(2480, 3508);

long status_mb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

long rss_mb() { return status_mb("VmRSS:"); }
long peak_rss_mb() { return status_mb("VmHWM:"); }

// Restarts the kernel's peak-RSS count (Linux 4.0 and later), so the peak covers reading only.
void reset_peak_rss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString page_name(int i)
{
    return QStringLiteral("page_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
}

// Writes the pages as JPEG files into `folder` and, member by member, into a deflated ZIP
// at `cbz`, so no more than one page is held in memory at a time.
bool make_book(const QString& folder, const QString& cbz)
{
    QDir().mkpath(folder);
    const QImage base = make_scan_image(kPageSize, 11);
    libarchive_common::Utf8Locale locale;
    struct archive* a = archive_write_new();
    bool ok = archive_write_set_format_zip(a) == ARCHIVE_OK
              && archive_write_open_filename(a, QFile::encodeName(cbz + QStringLiteral(".part")).constData())
                     == ARCHIVE_OK;
    for (int i = 0; ok && i < kPages; ++i) {
        QImage page = base;
        QPainter painter(&page);
        painter.fillRect(100 + (i % 20) * 100, 200, 300, 300, QColor::fromHsv((i * 13) % 360, 255, 255));
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ok = page.save(&buffer, "JPEG", 90);
        QFile file(QDir(folder).filePath(page_name(i)));
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, page_name(i).toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, jpeg.size());
        archive_entry_set_mtime(e, 1600000000, 0);
        ok = ok && archive_write_header(a, e) == ARCHIVE_OK
             && archive_write_data(a, jpeg.constData(), size_t(jpeg.size())) == jpeg.size();
        archive_entry_free(e);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok && QFile::rename(cbz + QStringLiteral(".part"), cbz);
}

// Opens a book the way the reader does and waits for its page list.
bool open_book(Folvane& w, const QString& path)
{
    w.load_target(path);
    QElapsedTimer clock;
    clock.start();
    while ((w.is_archive_loading || w.loaded_images_map.size() != kPages) && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !w.is_archive_loading && w.loaded_images_map.size() == kPages;
}

// True when the canvas shows the picture the caches hold for the current page.
bool current_page_shown(Folvane& w)
{
    const qint64 shown = w.manga_display->left_item->pixmap().cacheKey();
    const std::optional<PixmapCacheEntry> entry = w.pixmap_cache.value(w.cache_key_for(w.current_index));
    if (entry && !entry->left.isNull() && entry->left.cacheKey() == shown)
        return true;
    const QPixmap pooled = w._preload_raw_pixmap_pool.value(w.current_index);
    return !pooled.isNull() && pooled.cacheKey() == shown;
}

QString queue_text(Folvane& w)
{
    QStringList parts;
    for (int i : w.preload_worker->queued_indexes())
        parts.append(QString::number(i));
    return parts.join(QLatin1Char(' '));
}

bool held(Folvane& w, int index)
{
    return w._preload_raw_pixmap_pool.contains(index) || w.pixmap_cache.contains(w.cache_key_for(index));
}

// Every picture the preload thread delivered: page index and when, on the run clock.
struct DeliveryLog {
    QMutex mutex;
    QElapsedTimer clock;
    QList<QPair<int, qint64>> deliveries;
};

struct Pass {
    int ready = 0;
    int counted = 0;
    // Misses by the state of the new page at the moment of the turn.
    int miss_queued = 0;      // still waiting in the queue
    int miss_in_progress = 0;  // neither held nor queued: being decoded
    int miss_held = 0;         // held, yet not on the canvas within the frame
    QList<double> late_ms;     // for misses: arrival on the canvas after the turn
    QList<double> turn_gui_ms;  // time spent in next_page()
    QList<double> frame_ms;     // time until the page was on the canvas, for ready turns
    int delivered = 0;
    int redecoded = 0;                // deliveries of a page already delivered in this pass
    QList<double> delivery_gap_ms;    // between consecutive deliveries
};

Pass read_through(Folvane& w, DeliveryLog& log)
{
    Pass pass;
    {
        QMutexLocker lock(&log.mutex);
        log.deliveries.clear();
    }
    // Every pass starts the same way: page 0 is shown and read for one turn interval.
    w.current_index = 0;
    w.update_view(true);
    QElapsedTimer first;
    first.start();
    while (first.elapsed() < kTurnMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    for (int turn = 1; turn < kPages; ++turn) {
        QElapsedTimer clock;
        clock.start();
        const int target = w.current_index + 1;
        const bool was_held = held(w, target);
        const bool was_queued = w.preload_worker->is_queued(target);
        QElapsedTimer gui;
        gui.start();
        w.next_page();
        const double gui_ms = gui.nsecsElapsed() / 1e6;
        bool ready = current_page_shown(w);
        while (!ready && clock.elapsed() < kFrameMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            ready = current_page_shown(w);
        }
        const double shown_ms = clock.nsecsElapsed() / 1e6;
        bool late_seen = ready;
        double late = 0;
        while (clock.elapsed() < kTurnMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (!late_seen && current_page_shown(w)) {
                late_seen = true;
                late = clock.nsecsElapsed() / 1e6;
            }
        }
        if (std::getenv("BENCH_TRACE"))
            std::printf("turn %d -> %d: %s held=%d queued=%d late=%.0f queue=[%s]\n", turn, target,
                        ready ? "ready" : "MISS", was_held, was_queued, late, qPrintable(queue_text(w)));
        if (turn > 3) {
            ++pass.counted;
            pass.turn_gui_ms.append(gui_ms);
            if (ready) {
                ++pass.ready;
                pass.frame_ms.append(shown_ms);
            } else {
                if (was_held)
                    ++pass.miss_held;
                else if (was_queued)
                    ++pass.miss_queued;
                else
                    ++pass.miss_in_progress;
                pass.late_ms.append(late_seen ? late : double(kTurnMs));
            }
        }
    }
    QMutexLocker lock(&log.mutex);
    QSet<int> seen;
    QList<qint64> gaps;
    for (qsizetype k = 0; k < log.deliveries.size(); ++k) {
        if (seen.contains(log.deliveries[k].first))
            ++pass.redecoded;
        seen.insert(log.deliveries[k].first);
        if (k > 0)
            gaps.append(log.deliveries[k].second - log.deliveries[k - 1].second);
    }
    pass.delivered = int(log.deliveries.size());
    for (qint64 g : gaps)
        pass.delivery_gap_ms.append(double(g));
    return pass;
}

// Lets the preloader finish what the last turn asked for, so both passes end alike.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct CacheCensus {
    int pool = 0;
    int view = 0;
    int distinct = 0;
    double mb = 0;
};

// The pictures both caches and the canvas keep alive, each shared picture counted once.
CacheCensus census(Folvane& w)
{
    CacheCensus c;
    QSet<qint64> seen;
    auto add = [&](const QPixmap& p) {
        if (p.isNull() || seen.contains(p.cacheKey()))
            return;
        seen.insert(p.cacheKey());
        c.mb += double(p.width()) * p.height() * p.depth() / 8 / (1024.0 * 1024.0);
    };
    c.pool = int(w._preload_raw_pixmap_pool.size());
    for (const QPixmap& p : std::as_const(w._preload_raw_pixmap_pool))
        add(p);
    for (int key : w.pixmap_cache.keys()) {
        ++c.view;
        const PixmapCacheEntry e = *w.pixmap_cache.value(key);
        add(e.left);
        add(e.right);
    }
    add(w.manga_display->left_item->pixmap());
    add(w.manga_display->right_item->pixmap());
    c.distinct = int(seen.size());
    return c;
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(p * (v.size() - 1) + 0.5))];
}

void report_pass(const char* name, const Pass& p)
{
    const double pct = p.counted ? 100.0 * p.ready / p.counted : 0.0;
    std::printf("  %s: ready within one frame on %d of %d turns (%.1f %%, target >= 95 %%)\n", name, p.ready,
                p.counted, pct);
    std::printf("    misses: %d queued, %d being decoded, %d held but not shown; late by median %.0f ms\n",
                p.miss_queued, p.miss_in_progress, p.miss_held, median(p.late_ms));
    std::printf("    GUI time in next_page(): median %.2f ms, 95th %.2f ms; ready turns shown after median %.2f ms\n",
                median(p.turn_gui_ms), percentile(p.turn_gui_ms, 0.95), median(p.frame_ms));
    std::printf("    preload thread: %d pictures delivered (%d of a page already delivered), median %.0f ms apart\n",
                p.delivered, p.redecoded, median(p.delivery_gap_ms));
}

void report_census(const char* when, long rss, const CacheCensus& c)
{
    std::printf("  RSS %s: %ld MB (pool %d pages, view cache %d entries, %d distinct pictures = %.0f MB)\n", when,
                rss, c.pool, c.view, c.distinct, c.mb);
}

// What one preload task costs here: bytes and decode of a few pages, on this thread.
double page_cost_ms(Folvane& w, double* bytes_ms)
{
    QList<double> total;
    QList<double> extract;
    for (int i = 100; i < 112; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray bytes = w.extract_single_page_bytes(i);
        extract.append(clock.nsecsElapsed() / 1e6);
        const QImage image = decode_page_image(bytes);
        total.append(clock.nsecsElapsed() / 1e6);
        if (image.isNull())
            return -1;
    }
    *bytes_ms = median(extract);
    return median(total);
}

bool run_book(Folvane& w, const QString& path, const char* label)
{
    DeliveryLog log;
    log.clock.start();
    const QMetaObject::Connection tap = QObject::connect(
        w.preload_worker.get(), &PreloadWorker::data_ready, w.preload_worker.get(),
        [&log](int index, const QImage&, quint64, quint64) {
            QMutexLocker lock(&log.mutex);
            log.deliveries.append({index, log.clock.elapsed()});
        },
        Qt::DirectConnection);
    if (!open_book(w, path)) {
        std::printf("%s: the book did not open\n", label);
        return false;
    }
    const long rss_open = rss_mb();
    reset_peak_rss();
    const Pass first = read_through(w, log);
    settle();
    const long rss_first = rss_mb();
    const CacheCensus census_first = census(w);
    const Pass second = read_through(w, log);
    settle();
    const long rss_second = rss_mb();
    const CacheCensus census_second = census(w);
    const long peak = peak_rss_mb();
    double bytes_ms = 0;
    const double cost_ms = page_cost_ms(w, &bytes_ms);

    const double page_mb = double(kPageSize.width()) * kPageSize.height() * 4 / (1024.0 * 1024.0);
    const int ahead = read_int(*w.settings, SettingsKey::PreloadPageCount);
    const int pool_window = ahead + 10;  // current - 4 ... current + ahead + 5
    const int bound_pages = pool_window + w.memory_cache_limit;
    std::printf("%s: %d pages of %dx%d JPEG, a turn every %d ms, ordinary updates only\n", label, kPages,
                kPageSize.width(), kPageSize.height(), kTurnMs);
    std::printf("  one page: %.0f ms to read and decode (%.0f ms of it reading the bytes), %.0f %% of a turn\n",
                cost_ms, bytes_ms, 100.0 * cost_ms / kTurnMs);
    report_pass("pass 1", first);
    report_pass("pass 2", second);
    std::printf("  RSS with the book open on page 1: %ld MB\n", rss_open);
    report_census("at the end of pass 1", rss_first, census_first);
    report_census("at the end of pass 2", rss_second, census_second);
    std::printf("  peak RSS while reading: %ld MB\n", peak);
    std::printf("  bound on cached pictures: pool window %d + view cache %d entries = %d pages x %.1f MB = %.0f MB, "
                "within the picture budget of %.0f MB shared with the decodes in flight\n",
                pool_window, w.memory_cache_limit, bound_pages, page_mb, bound_pages * page_mb,
                double(w.page_cache.budget()->limit()) / 1e6);
    std::printf("  RSS growth from the end of pass 1 to the end of pass 2: %+ld MB\n", rss_second - rss_first);
    std::fflush(stdout);
    QObject::disconnect(tap);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_test_process();
    QApplication app(argc, argv);
    QString work;
    bool with_folder = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--folder"))
            with_folder = true;
        else
            work = arg;
    }
    QTemporaryDir temp;
    if (work.isEmpty())
        work = temp.path();
    const QString folder = QDir(work).filePath(QStringLiteral("reading_pages"));
    const QString cbz = QDir(work).filePath(QStringLiteral("reading_book.cbz"));
    if (!QFileInfo::exists(cbz) || QDir(folder).entryList(QDir::Files).size() != kPages) {
        std::printf("writing %d pages of %dx%d JPEG and a CBZ of them...\n", kPages, kPageSize.width(),
                    kPageSize.height());
        std::fflush(stdout);
        if (!make_book(folder, cbz)) {
            std::printf("could not write the book\n");
            return 2;
        }
    }
    std::printf("book: %s (%.0f MB, deflated ZIP)\n", qPrintable(cbz), QFileInfo(cbz).size() / 1e6);

    DisplayTestWindow env;
    Folvane& w = *env.window;
    w.settings->setValue(SettingsKey::KeepPageUntilLoaded, true);
    w.resize(1400, 900);
    w.show();

    bool ok = run_book(w, cbz, "CBZ");
    if (with_folder)
        ok = run_book(w, folder, "folder") && ok;
    return ok ? 0 : 1;
}
