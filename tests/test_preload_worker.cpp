// The preloader's own rules, without a window: the queue and its window around the reading
// index, starting the thread, what each task reports and with which generations, and the
// tasks in hand. Results are watched as the window gets them, queued onto this thread.
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include "pipeline/preload_worker.h"
#include "support/display_fixtures.h"
#include "support/fake_page_source.h"

namespace {

PageNode page_node()
{
    PageNode node;
    node.type = PageType::LocalFile;
    return node;
}

// The worker's results re-sent on the GUI thread, as a queued connection hands them on.
class QueuedResults : public QObject {
    Q_OBJECT
signals:
    void data_ready(int index, const QImage& image, quint64 book_generation, quint64 list_generation);
    void page_failed(int index, quint64 book_generation, quint64 list_generation);
};

// A worker over a fake source. The worker is stopped, after any held read is let go, before
// the source goes, so the preload thread never reads a source being destroyed.
struct Preloader {
    Preloader()
    {
        QObject::connect(&worker, &PreloadWorker::data_ready, &results, &QueuedResults::data_ready,
                         Qt::QueuedConnection);
        QObject::connect(&worker, &PreloadWorker::page_failed, &results, &QueuedResults::page_failed,
                         Qt::QueuedConnection);
    }
    ~Preloader()
    {
        source.release();
        worker.stop();
    }
    // The indexes of the results of `spy`, in arrival order.
    static QList<int> indexes(const QSignalSpy& spy)
    {
        QList<int> out;
        for (const QList<QVariant>& args : spy)
            out.append(args.at(0).toInt());
        return out;
    }

    FakePageSource source;
    PreloadWorker worker{&source};
    QueuedResults results;
    QSignalSpy pictures{&results, &QueuedResults::data_ready};
    QSignalSpy failures{&results, &QueuedResults::page_failed};
};

}  // namespace

class PreloadWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void queue_keeps_request_order_within_window_data();
    void queue_keeps_request_order_within_window();
    void move_back_widens_window_behind();
    void request_for_no_page_is_ignored();
    void first_request_starts_low_priority_thread();
    void pages_without_picture_are_reported_failed();
    void results_carry_generations_of_record_read();
    void task_in_hand_until_received();
    void decodes_reserve_the_picture_budget();
};

void PreloadWorkerTest::queue_keeps_request_order_within_window_data()
{
    QTest::addColumn<QList<int>>("requests");
    QTest::addColumn<QList<int>>("queue");
    QTest::addColumn<int>("removed");
    // The current page, `ahead` pages after it, then the two before, as a trigger asks.
    auto trigger_order = [](int ahead, int last_kept) {
        QList<int> order;
        for (int i = 20; i <= 20 + ahead && i <= last_kept; ++i)
            order.append(i);
        return order << 19 << 18;
    };
    // The reading index is 20: the window runs from 18 to 32.
    QTest::newRow("ten ahead and two back, in request order") << trigger_order(10, 99) << trigger_order(10, 99) << 25;
    QTest::newRow("fifteen ahead: 33 to 35 fall outside the window")
        << trigger_order(15, 99) << trigger_order(15, 32) << 25;
    QTest::newRow("the latest request is kept outside the window") << QList<int>{20, 40} << QList<int>{20, 40} << 40;
    QTest::newRow("and dropped by the next request") << QList<int>{20, 40, 21} << QList<int>{20, 21} << 20;
    QTest::newRow("asking again moves a page to the end") << QList<int>{20, 21, 20} << QList<int>{21, 20} << 21;
}

void PreloadWorkerTest::queue_keeps_request_order_within_window()
{
    QFETCH(QList<int>, requests);
    QFETCH(QList<int>, queue);
    QFETCH(int, removed);
    Preloader preloader;
    preloader.worker.set_autostart(false);
    preloader.source.set_reading_index(20);
    for (int index : std::as_const(requests))
        preloader.worker.request_preload(index, page_node());
    QCOMPARE(preloader.worker.queued_indexes(), queue);
    for (int index : std::as_const(queue))
        QVERIFY(preloader.worker.is_queued(index));

    preloader.worker.remove_queued_task(removed);
    queue.removeAll(removed);
    QCOMPARE(preloader.worker.queued_indexes(), queue);
    QVERIFY(!preloader.worker.is_queued(removed));

    preloader.worker.clear_queue();
    QVERIFY(preloader.worker.queued_indexes().isEmpty());
    QVERIFY(!preloader.worker.isRunning());
}

void PreloadWorkerTest::move_back_widens_window_behind()
{
    Preloader preloader;
    preloader.worker.set_autostart(false);
    preloader.source.set_reading_index(50);
    preloader.worker.request_preload(60, page_node());
    preloader.source.set_reading_index(40);  // moved back: window 28 .. 42
    preloader.worker.request_preload(30, page_node());
    QCOMPARE(preloader.worker.queued_indexes(), (QList<int>{30}));
    preloader.worker.request_preload(41, page_node());  // same current: 38 .. 52 again
    QCOMPARE(preloader.worker.queued_indexes(), (QList<int>{41}));
}

void PreloadWorkerTest::request_for_no_page_is_ignored()
{
    Preloader preloader;
    preloader.worker.request_preload(0, PageNode{});
    QVERIFY(preloader.worker.queued_indexes().isEmpty());
    QVERIFY(!preloader.worker.isRunning());
}

void PreloadWorkerTest::first_request_starts_low_priority_thread()
{
    Preloader preloader;
    for (int i = 0; i < 5; ++i)
        preloader.source.set_page(i, png_bytes(QSize(10 + i, 20), QColor::fromHsv(i * 60, 200, 200)));
    preloader.source.set_generations(3, 7);
    QVERIFY(!preloader.worker.isRunning());
    preloader.worker.request_preload(0, page_node());
    QVERIFY(preloader.worker.isRunning());
    QCOMPARE(preloader.worker.priority(), QThread::LowPriority);
    for (int i = 1; i < 5; ++i)
        preloader.worker.request_preload(i, page_node());

    QTRY_COMPARE(preloader.pictures.size(), 5);
    QCOMPARE(Preloader::indexes(preloader.pictures), (QList<int>{0, 1, 2, 3, 4}));
    for (const QList<QVariant>& args : std::as_const(preloader.pictures)) {
        const int index = args.at(0).toInt();
        const QImage image = args.at(1).value<QImage>();
        QCOMPARE(image.size(), QSize(10 + index, 20));
        QCOMPARE(image.pixel(0, 0), QColor::fromHsv(index * 60, 200, 200).rgb());
        QCOMPARE(args.at(2).toULongLong(), 3ull);
        QCOMPARE(args.at(3).toULongLong(), 7ull);
        QCOMPARE(preloader.source.reads_of(index), 1);
    }
    QVERIFY(preloader.failures.isEmpty());

    // A stopped worker is not started again by a request.
    preloader.worker.stop();
    preloader.worker.request_preload(0, page_node());
    QVERIFY(!preloader.worker.isRunning());
}

void PreloadWorkerTest::pages_without_picture_are_reported_failed()
{
    Preloader preloader;
    const QByteArray picture = png_bytes(QSize(8, 8), Qt::blue);
    preloader.source.set_page(0, picture);
    preloader.source.set_page(2, QByteArray("not a picture"));
    preloader.source.set_throwing(3);
    preloader.source.set_page(4, picture);
    preloader.source.set_generations(2, 9);
    // Page 1 has no bytes; 2 does not decode; reading 3 throws. The thread goes on to 4.
    for (int i = 0; i < 5; ++i)
        preloader.worker.request_preload(i, page_node());
    QTRY_COMPARE(preloader.pictures.size() + preloader.failures.size(), 5);
    QCOMPARE(Preloader::indexes(preloader.pictures), (QList<int>{0, 4}));
    QCOMPARE(Preloader::indexes(preloader.failures), (QList<int>{1, 2, 3}));
    for (const QList<QVariant>& args : std::as_const(preloader.failures)) {
        QCOMPARE(args.at(1).toULongLong(), 2ull);
        QCOMPARE(args.at(2).toULongLong(), 9ull);
    }
    QVERIFY(preloader.worker.isRunning());
}

void PreloadWorkerTest::results_carry_generations_of_record_read()
{
    Preloader preloader;
    preloader.source.set_page(0, png_bytes(QSize(8, 8), Qt::green));
    preloader.source.hold_page(0);
    preloader.worker.request_preload(0, page_node());
    QVERIFY(preloader.source.wait_until_held());
    QVERIFY(preloader.worker.is_in_hand(0));

    // The list is edited while the page is read: the task, asked for under the old list,
    // no longer counts as in hand, and the result names the list it was read from.
    preloader.source.set_generations(2, 5);
    QVERIFY(!preloader.worker.is_in_hand(0));
    preloader.source.release();
    QVERIFY(preloader.pictures.wait());
    QCOMPARE(preloader.pictures.size(), 1);
    QCOMPARE(preloader.pictures.at(0).at(2).toULongLong(), 2ull);
    QCOMPARE(preloader.pictures.at(0).at(3).toULongLong(), 5ull);
}

void PreloadWorkerTest::task_in_hand_until_received()
{
    Preloader preloader;
    for (int i = 0; i < 3; ++i)
        preloader.source.set_page(i, png_bytes(QSize(8, 8), Qt::red));
    preloader.source.hold_page(1);
    for (int i = 0; i < 3; ++i)
        preloader.worker.request_preload(i, page_node());
    QVERIFY(preloader.source.wait_until_held());
    QTRY_COMPARE(Preloader::indexes(preloader.pictures), QList<int>{0});
    QCOMPARE(preloader.worker.queued_indexes(), QList<int>{2});

    // A result sent stays in hand until the window takes it; the page being read is in hand.
    QVERIFY(preloader.worker.is_in_hand(0));
    QVERIFY(preloader.worker.is_in_hand(1));
    QVERIFY(!preloader.worker.is_in_hand(2));
    preloader.worker.mark_received(0);
    QVERIFY(!preloader.worker.is_in_hand(0));
    QVERIFY(preloader.worker.is_in_hand(1));

    preloader.source.release();
    QTRY_COMPARE(Preloader::indexes(preloader.pictures), (QList<int>{0, 1, 2}));
    QVERIFY(preloader.worker.is_in_hand(1));
    preloader.worker.mark_received(1);
    preloader.worker.mark_received(2);
    QVERIFY(!preloader.worker.is_in_hand(1));
    QVERIFY(!preloader.worker.is_in_hand(2));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(preloader.source.reads_of(i), 1);
    QVERIFY(preloader.failures.isEmpty());
}

// A decode reserves its picture's bytes before it starts and holds them until the window
// takes the result; a picture the budget has no room for is not decoded but reported, so
// the window makes it itself after making room.
void PreloadWorkerTest::decodes_reserve_the_picture_budget()
{
    const qint64 page = 100 * 100 * 4;
    auto budget = std::make_shared<PictureBudget>(2 * page + page / 2);
    Preloader preloader;
    preloader.worker.set_picture_budget(budget);
    for (int i = 0; i < 4; ++i)
        preloader.source.set_page(i, png_bytes(QSize(100, 100), Qt::blue));
    budget->set_cached(page / 2);
    for (int i = 0; i < 3; ++i)
        preloader.worker.request_preload(i, page_node());
    QTRY_COMPARE(Preloader::indexes(preloader.pictures).size() + Preloader::indexes(preloader.failures).size(), 3);
    QCOMPARE(Preloader::indexes(preloader.pictures), (QList<int>{0, 1}));
    QCOMPARE(Preloader::indexes(preloader.failures), QList<int>{2});
    QCOMPARE(budget->in_flight(), 2 * page);

    preloader.worker.mark_received(0);
    QCOMPARE(budget->in_flight(), page);
    preloader.worker.request_preload(3, page_node());
    QTRY_COMPARE(Preloader::indexes(preloader.pictures), (QList<int>{0, 1, 3}));
    preloader.worker.stop();
    QCOMPARE(budget->in_flight(), 0);
}

QTEST_GUILESS_MAIN(PreloadWorkerTest)
#include "test_preload_worker.moc"
