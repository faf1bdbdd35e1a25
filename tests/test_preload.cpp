// Background preloading as the window drives it: the trigger's request order, pool trimming,
// spread pairs, stale results, and list edits racing the preload thread. The preloader's own
// queue, thread and result rules are tested over a fake page source in test_preload_worker.
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_plan.h"
#include "pipeline/preload_worker.h"
#include "support/display_fixtures.h"

// Each test gets a fresh window and a fresh directory of generated images. Tests with autostart
// off leave the preload queue standing and read it, or hand results straight to the arrival slots.
// The others let the real thread run and wait on the event loop until its results land. What is
// checked is mostly the window's raw pixmap pool, its pixmap cache and the worker's queue, which
// the trigger and the arrival slots change together.
class PreloadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepare_test_process(); }
    void init();
    void cleanup();
    void request_order_around_current_data();
    void request_order_around_current();
    void trigger_trims_pool_and_pauses_while_held();
    void first_trigger_starts_thread_and_fills_pool();
    void spread_pair_pushed_when_both_halves_arrived();
    void stale_results_are_dropped();
    void skip_test_matches_entry_flags();
    void list_edits_and_book_changes_during_preloading();
    void page_in_hand_is_not_asked_for_again();
    void plan_walk_ends_past_the_book_data();
    void plan_walk_ends_past_the_book();
    void huge_stored_count_still_shows_the_first_page();

private:
    PageList pages(int count, QSize size = QSize(40, 60));
    // Owns the window; w below is a borrowed pointer into it, valid from init() to cleanup().
    std::unique_ptr<DisplayTestWindow> env;
    std::unique_ptr<QTemporaryDir> files;
    Folvane* w = nullptr;
};

void PreloadTest::init()
{
    env = std::make_unique<DisplayTestWindow>();
    w = env->window.get();
    files = std::make_unique<QTemporaryDir>();
}

void PreloadTest::cleanup()
{
    // The window goes before the directory, so the page files are still on disk for as long as the
    // window exists.
    w = nullptr;
    env.reset();
    files.reset();
}

namespace {

// Gives an empty array when the file cannot be opened, so the caller has to check for that before
// using the bytes.
QByteArray read_file_bytes_for_test(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Files are reused when they already exist, so a second call in the same test yields the same
// paths, and a different size then has no effect on them. Pages beyond those already written are
// still created.
PageList PreloadTest::pages(int count, QSize size)
{
    PageList list;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QString path = files->filePath(name);
        // The hue moves 37 degrees per page, so neighbours differ clearly: page 9 has hue 333 and
        // page 10 has 370 % 360 = 10. The list edit test relies on this to notice a picture filed
        // one index off.
        if (!QFile::exists(path))
            path = write_image(files->path(), name, size, QColor::fromHsv((i * 37) % 360, 200, 200), "JPEG");
        list.append(local_page(path));
    }
    return list;
}

void PreloadTest::request_order_around_current_data()
{
    QTest::addColumn<int>("ahead");
    QTest::addColumn<QList<int>>("queue");
    QList<int> ten;
    // Expected order: the current page, the pages ahead in reading order, then the two behind,
    // nearest first. With 10 ahead from page 20 that is 20 to 30, then 19 and 18.
    for (int i = 20; i <= 30; ++i)
        ten.append(i);
    ten << 19 << 18;
    QList<int> fifteen;
    // Asking for 15 would reach page 35, but the queue is expected to stop at 32, which is 12 past
    // the current page.
    for (int i = 20; i <= 32; ++i)
        fifteen.append(i);
    fifteen << 19 << 18;
    QTest::newRow("n = 10") << 10 << ten;
    QTest::newRow("n = 15: 33 to 35 fall outside the window") << 15 << fifteen;
}

void PreloadTest::request_order_around_current()
{
    QFETCH(int, ahead);
    QFETCH(QList<int>, queue);
    // With autostart off the trigger only fills the queue. A running thread would take entries out
    // before the comparison could see them.
    w->preload_worker->set_autostart(false);
    w->settings->setValue(SettingsKey::PreloadPageCount, ahead);
    w->set_page_list(pages(100, QSize(8, 8)));
    w->current_index = 20;
    w->_trigger_preload_next_pages(20);
    QCOMPARE(w->preload_worker->queued_indexes(), queue);
}

void PreloadTest::trigger_trims_pool_and_pauses_while_held()
{
    w->preload_worker->set_autostart(false);
    w->set_page_list(pages(100, QSize(8, 8)));
    // From page 20 the pool keeps nothing before 20 - 4 = 16, so 16 sits exactly on the lower edge
    // and 10 falls below it. 40 lies too far ahead.
    for (int i : {10, 16, 40})
        w->_preload_raw_pixmap_pool.insert(i, QPixmap(2, 2));
    w->current_index = 20;

    w->current_repeat_direction = -1;  // a held arrow key: nothing changes
    w->_trigger_preload_next_pages(20);
    QCOMPARE(w->_preload_raw_pixmap_pool.size(), 3);
    QVERIFY(w->preload_worker->queued_indexes().isEmpty());

    // The same call with no key held now does both jobs: it trims the pool and queues the current
    // page.
    w->current_repeat_direction = 0;
    w->_trigger_preload_next_pages(20);
    QCOMPARE(w->_preload_raw_pixmap_pool.keys(), QList<int>{16});
    QVERIFY(!w->preload_worker->is_queued(16));
    QVERIFY(w->preload_worker->is_queued(20));
}

void PreloadTest::first_trigger_starts_thread_and_fills_pool()
{
    w->set_page_list(pages(5));
    w->current_index = 0;
    // Setting the page list alone must not start the thread; the first trigger does.
    QVERIFY(!w->preload_worker->isRunning());
    w->_trigger_preload_next_pages(0);
    QVERIFY(w->preload_worker->isRunning());
    // Results come from another thread and are delivered through the event loop, so the check has
    // to keep spinning it rather than compare once.
    QTRY_COMPARE(w->_preload_raw_pixmap_pool.size(), 5);
    QVERIFY(w->pixmap_cache.contains(4));
}

void PreloadTest::spread_pair_pushed_when_both_halves_arrived()
{
    w->preload_worker->set_autostart(false);
    w->set_page_list(pages(10));
    w->spread_mode = true;
    w->current_index = 4;
    QImage page(10, 10, QImage::Format_RGB32);
    page.fill(Qt::red);
    // A result carries the book and list generations it was read under. Passing the current ones
    // makes these hand-made results count as fresh.
    const quint64 book = w->book_generation();
    const quint64 list = w->list_generation();
    // The second half of the pair 4 and 5 arrives first. It must wait in the pool, since a spread
    // entry cannot be built until page 4 is there too, and the finished entry is filed under 4,
    // the first index of the pair.
    w->_on_preload_bytes_ready(5, page, book, list);
    QVERIFY(w->_preload_raw_pixmap_pool.contains(5));
    QVERIFY(!w->pixmap_cache.contains(4));
    w->_on_preload_bytes_ready(4, page, book, list);
    QVERIFY(w->pixmap_cache.contains(4));
    const PixmapCacheEntry entry = *w->pixmap_cache.value(4);
    QVERIFY(entry.spread && !entry.left.isNull() && !entry.right.isNull());

    // The generations are still current here, so it is the index alone, 120 in a book of ten, that
    // has to get this result refused.
    w->_on_preload_bytes_ready(120, page, book, list);  // outside the book
    QVERIFY(!w->_preload_raw_pixmap_pool.contains(120));
}

void PreloadTest::stale_results_are_dropped()
{
    w->preload_worker->set_autostart(false);
    w->set_page_list(pages(10));
    w->current_index = 0;
    QImage page(10, 10, QImage::Format_RGB32);
    page.fill(Qt::red);
    quint64 book = w->book_generation();
    quint64 list = w->list_generation();

    // An expansion at 5 moves every page from 5 on; results read before it name old pages.
    PageNode a = w->loaded_images_map.at(5);
    // One page becomes three, so the list grows from ten to twelve and the old page 7 now sits at
    // 9. A result for 7 read earlier would therefore put the wrong picture at 7.
    w->replace_page_at(5, PageList{a, a, a});
    w->_on_preload_bytes_ready(7, page, book, list);
    QVERIFY(!w->_preload_raw_pixmap_pool.contains(7));
    w->_on_preload_bytes_ready(3, page, book, list);  // before the edit: still that page
    QVERIFY(w->_preload_raw_pixmap_pool.contains(3));
    // Same index and same image as the refused call, but stamped with the new list generation,
    // which shows that the stamp decided the outcome.
    w->_on_preload_bytes_ready(7, page, book, w->list_generation());
    QVERIFY(w->_preload_raw_pixmap_pool.contains(7));

    // A result of the previous book is dropped whatever its index.
    book = w->book_generation();
    list = w->list_generation();
    w->set_page_list(pages(10));
    w->_on_preload_bytes_ready(2, page, book, list);
    // An empty pool also means that pages 3 and 7, stored above, went away with the old book.
    QVERIFY(w->_preload_raw_pixmap_pool.isEmpty());
    // Failures follow the same rule: a failed read from the old book must not mark page 2 of the
    // new one as impossible to preload.
    w->_on_preload_page_failed(2, book, list);
    QVERIFY(!w->page_never_preloaded(2));
}

void PreloadTest::skip_test_matches_entry_flags()
{
    w->preload_worker->set_autostart(false);
    w->set_page_list(pages(10));
    w->page_shift = true;  // single mode with shift still set
    w->current_index = 3;
    // A preload arrival's single-page entry carries (false, false); the view cannot use it,
    // so the trigger must still ask for the page.
    QPixmap p(2, 2);
    w->pixmap_cache.insert(3, PixmapCacheEntry{p, QPixmap(), false, false});
    // Page 3 is in the cache, so a trigger that only looked for the key would skip it. The entry's
    // flags have to match the view's current mode as well.
    w->_trigger_preload_next_pages(3);
    QVERIFY(w->preload_worker->is_queued(3));
}

void PreloadTest::list_edits_and_book_changes_during_preloading()
{
    const PageList book_a = pages(60);
    w->settings->setValue(SettingsKey::KeepPageUntilLoaded, true);
    w->set_page_list(book_a);
    // The rounds mix three events at different intervals: a page turn every round, a page doubled
    // in rounds 1, 5, 9 and so on, and a new book in rounds 8, 17, 26 and 35. The shortest book
    // has 36 pages, so the edit position, round % 10, stays in range.
    for (int round = 0; round < 40; ++round) {
        w->current_index = (round * 7) % int(w->loaded_images_map.size());
        w->update_view(round % 3 == 0);
        if (round % 4 == 1) {
            const PageNode node = w->loaded_images_map.at(round % 10);
            w->replace_page_at(round % 10, PageList{node, node});
        }
        if (round % 9 == 8)
            w->set_page_list(book_a.mid(0, 30 + round % 20));
        // Gives results up to 5 ms to be delivered between edits, so that some of them can be read
        // under one list and arrive under the next.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Results keep arriving; each one lands on the list it was read from or is dropped.
    // Every page has its own colour, so a picture filed under a shifted index shows the
    // colour of another page.
    QTRY_VERIFY(w->preload_worker->queued_indexes().isEmpty());
    // An empty queue does not mean that the last results were delivered; this handles those
    // already posted.
    QCoreApplication::processEvents();
    // The reference colour comes from the file now listed at that index. The last book is set in
    // round 35 and page 7 is doubled in round 37, so index 43 ends up holding p0042.jpg; a picture
    // of p0043.jpg there would be one page off.
    auto page_colour = [this](int index) {
        const QImage image(w->loaded_images_map.at(index).file_path);
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    // Allows 12 levels per channel for small differences in decoding and conversion, far less than
    // the gap between neighbouring pages.
    auto same_colour = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
            && std::abs(a.blue() - b.blue()) <= 12;
    };
    auto centre = [](const QPixmap& pixmap) {
        const QImage image = pixmap.toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    int checked = 0;
    for (auto it = w->_preload_raw_pixmap_pool.constBegin(); it != w->_preload_raw_pixmap_pool.constEnd(); ++it) {
        QVERIFY(it.key() < w->loaded_images_map.size());
        QVERIFY2(same_colour(centre(it.value()), page_colour(it.key())), qPrintable(QString::number(it.key())));
        ++checked;
    }
    for (const int key : w->pixmap_cache.keys()) {
        const std::optional<PixmapCacheEntry> entry = w->pixmap_cache.value(key);
        QVERIFY(entry && key < w->loaded_images_map.size());
        if (!entry->left.isNull())
            QVERIFY2(same_colour(centre(entry->left), page_colour(key)), qPrintable(QString::number(key)));
    }
    // Without this the test would pass on an empty pool, where the loop compares nothing.
    QVERIFY(checked > 0);
}

void PreloadTest::page_in_hand_is_not_asked_for_again()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a named pipe");
#else
    // Page 1 is read from a pipe, so the preload thread holds it until the test writes.
    PageList list = pages(3);
    const QString pipe = files->filePath(QStringLiteral("held.jpg"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The pipe stands in for page 1 only. Its content will be the bytes of page 0's file, so the
    // page decodes normally once they are written.
    list[1] = local_page(pipe);
    const QByteArray jpeg = read_file_bytes_for_test(list[0].file_path);
    QVERIFY(!jpeg.isEmpty());
    // Releases a thread still waiting on the pipe when a check below fails.
    struct PipeRelease {
        QString path;
        // Runs on an early return as well, before cleanup() destroys the window. Opening and
        // closing the write end gives a blocked reader its end of file. With O_NONBLOCK the open
        // fails at once when nobody is reading, so the normal path does not hang here.
        ~PipeRelease()
        {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    } release{pipe};

    // Connected before the list is set, so that no arrival is missed in the count at the end.
    QSignalSpy arrivals(w->preload_worker.get(), &PreloadWorker::data_ready);
    w->set_page_list(list);
    w->current_index = 0;
    w->_trigger_preload_next_pages(0);
    QTRY_VERIFY(w->_preload_raw_pixmap_pool.contains(0));
    // Page 1 has left the queue but has no result yet: the thread holds it, and page 2 waits
    // behind it.
    QTRY_COMPARE(w->preload_worker->queued_indexes(), QList<int>{2});
    QVERIFY(w->preload_worker->is_in_hand(1));

    // The reader turns onto the page being read: it is not queued a second time.
    w->current_index = 1;
    w->_trigger_preload_next_pages(1);
    QCOMPARE(w->preload_worker->queued_indexes(), QList<int>{2});

    QFile writer(pipe);
    QVERIFY(writer.open(QIODevice::WriteOnly));
    QCOMPARE(writer.write(jpeg), jpeg.size());
    // Closing matters as much as writing: the reader sees the end of the file only once the write
    // end is closed.
    writer.close();
    QTRY_VERIFY(w->_preload_raw_pixmap_pool.contains(1) && w->_preload_raw_pixmap_pool.contains(2));
    QVERIFY(!w->preload_worker->is_in_hand(1));
    // Counts the arrivals whose first argument is page 1. A second request would have produced a
    // second one.
    int page_one = 0;
    for (const QList<QVariant>& args : std::as_const(arrivals))
        page_one += args.at(0).toInt() == 1;
    QCOMPARE(page_one, 1);
    QVERIFY(w->pixmap_cache.contains(1));
#endif
}

void PreloadTest::plan_walk_ends_past_the_book_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("ahead");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<int>("page_count");
    QTest::addColumn<QList<int>>("targets");
    QTest::addColumn<int>("keep_last");
    // The extreme counts are where current + ahead would overflow an int if it were added without
    // care.
    const int huge = std::numeric_limits<int>::max();
    const int lowest = std::numeric_limits<int>::min();
    QTest::newRow("single, every page ahead")
        << 3 << huge << false << 10 << QList<int>{3, 4, 5, 6, 7, 8, 9, 2, 1} << huge;
    // Pairs are asked for in steps of two: 2 and 3, 4 and 5, then 6 alone because the book has
    // seven pages, and last the pair behind, 0 and 1.
    QTest::newRow("spread, every pair ahead") << 2 << huge << true << 7 << QList<int>{2, 3, 4, 5, 6, 0, 1} << huge;
    QTest::newRow("single, at the last page") << 9 << huge << false << 10 << QList<int>{9, 8, 7} << huge;
    // A negative count still yields the current page and the two behind it. The upper pool bound
    // is current + ahead + 5, here 5 + lowest + 5 = lowest + 10, while in the rows above it stops
    // at the largest int.
    QTest::newRow("lowest count: current and back")
        << 5 << lowest << false << 10 << QList<int>{5, 4, 3} << lowest + 10;
}

void PreloadTest::plan_walk_ends_past_the_book()
{
    QFETCH(int, current);
    QFETCH(int, ahead);
    QFETCH(bool, spread);
    QFETCH(int, page_count);
    QFETCH(QList<int>, targets);
    QFETCH(int, keep_last);
    int pairs_asked = 0;
    // Counting the calls measures the length of the walk, which the target list alone cannot show,
    // since steps outside the book add no pages.
    const auto pair_of = [&](int index) {
        ++pairs_asked;
        return visible_pages(index, page_count, spread, false, false);
    };
    QCOMPARE(preload_targets(current, ahead, spread ? 2 : 1, page_count, pair_of), targets);
    // The walk goes no further than one step past the end, whatever count it is handed.
    QVERIFY2(pairs_asked <= page_count + 4, qPrintable(QString::number(pairs_asked)));

    // The lower bound is not clamped to the book: for current 2 it is -2, which is harmless
    // because it is only compared with page indexes.
    const IndexRange keep = preload_pool_keep_range(current, ahead);
    QCOMPARE(keep.first, current - 4);
    QCOMPARE(keep.last, keep_last);
}

void PreloadTest::huge_stored_count_still_shows_the_first_page()
{
    // As a hand-edited settings file holds it: text.
    w->settings->setValue(SettingsKey::PreloadPageCount, QStringLiteral("2147483647"));
    for (const auto& [name, colour] : {std::pair{"a.png", QColor(Qt::cyan)}, {"b.png", QColor(Qt::magenta)},
                                       {"c.png", QColor(Qt::yellow)}})
        write_image(files->path(), QString::fromLatin1(name), QSize(40, 60), colour);
    w->load_target(files->path());
    // The page is shown some time after load_target() is called, so wait for a picture before
    // reading its colour.
    QTRY_VERIFY(!w->manga_display->left_item->pixmap().isNull());
    const QImage shown = w->manga_display->left_item->pixmap().toImage();
    // The names sort as a, b, c, so cyan proves that the first page is shown and not merely some
    // page.
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::cyan));
    // The rest of the book is preloaded.
    QTRY_VERIFY(w->_preload_raw_pixmap_pool.contains(1) && w->_preload_raw_pixmap_pool.contains(2));
}

// Supplies main() and runs init() and cleanup() around each test and each data row. The class is
// declared in a .cpp file, so its generated meta-object code has to be included below.
QTEST_MAIN(PreloadTest)
#include "test_preload.moc"
