// The open book without a window: what each list change does to the generations, which
// preload results an edit makes stale, and snapshots read on another thread.
#include <QtTest>

#include <QElapsedTimer>
#include <QThread>
#include <atomic>

#include "catalogue/open_book.h"
#include "support/catalogue_fixtures.h"

namespace {

PageNode page(const QString& name)
{
    PageNode node;
    node.type = PageType::LocalFile;
    node.display_name = name;
    node.file_path = QStringLiteral("/nowhere/") + name;
    return node;
}

PageList pages(int count, const QString& prefix = QStringLiteral("p"))
{
    PageList list;
    for (int i = 0; i < count; ++i)
        list.append(page(prefix + QString::number(i)));
    return list;
}

}  // namespace

class OpenBookTest : public QObject {
    Q_OBJECT
private slots:
    void list_changes_and_generations();
    void stale_results_data();
    void stale_results();
    void snapshots_on_another_thread_match_their_generations();
};

void OpenBookTest::list_changes_and_generations()
{
    OpenBook book;
    QCOMPARE(book.book_generation(), quint64(0));
    QVERIFY(!book.snapshot(0));

    book.set_pages(pages(3));
    QCOMPARE(book.book_generation(), quint64(1));
    QCOMPARE(book.list_generation(), quint64(1));
    QCOMPARE(book.count_snapshot(), 3);

    // A replacement moves the later pages and counts as a change of the list only.
    QVERIFY(book.replace_at(1, PageList{page(QStringLiteral("x")), page(QStringLiteral("y"))}));
    QCOMPARE(names_of(book.pages()), (QStringList{"p0", "x", "y", "p2"}));
    QCOMPARE(book.book_generation(), quint64(1));
    QCOMPARE(book.list_generation(), quint64(2));

    // Outside the list nothing changes.
    QVERIFY(!book.replace_at(4, pages(1)));
    QVERIFY(!book.replace_at(-1, pages(1)));
    QCOMPARE(book.count_snapshot(), 4);
    QCOMPARE(book.list_generation(), quint64(2));

    // An edit in place keeps the page where it is: no generation changes.
    book.edit_at(2, [](PageNode& node) { node.is_temp_file = true; });
    book.edit_at(9, [](PageNode&) { QFAIL("edited a page outside the list"); });
    QCOMPARE(book.list_generation(), quint64(2));

    quint64 read_book = 0;
    quint64 read_list = 0;
    const std::optional<PageNode> copy = book.snapshot(2, &read_book, &read_list);
    QVERIFY(copy && copy->is_temp_file);
    QCOMPARE(copy->display_name, QStringLiteral("y"));
    QCOMPARE(read_book, quint64(1));
    QCOMPARE(read_list, quint64(2));
    // The generations are given even for an index outside the list.
    read_list = 0;
    QVERIFY(!book.snapshot(4, nullptr, &read_list));
    QCOMPARE(read_list, quint64(2));
    QCOMPARE(names_of(book.pages_snapshot()), names_of(book.pages()));

    book.set_pages(pages(2, QStringLiteral("q")));
    QCOMPARE(book.book_generation(), quint64(2));
    QCOMPARE(book.list_generation(), quint64(3));
    QCOMPARE(names_of(book.pages()), (QStringList{"q0", "q1"}));
}

void OpenBookTest::stale_results_data()
{
    // Book 1 (list 1), an edit at 5 (list 2), an edit at 2 (list 3); with `second_book`
    // then book 2 (list 4) and an edit at 10 (list 5).
    QTest::addColumn<bool>("second_book");
    QTest::addColumn<int>("index");
    QTest::addColumn<quint64>("book");
    QTest::addColumn<quint64>("list");
    QTest::addColumn<bool>("stale");
    QTest::newRow("before both edits, before both indexes") << false << 1 << quint64(1) << quint64(1) << false;
    QTest::newRow("before both edits, at the second edit") << false << 2 << quint64(1) << quint64(1) << true;
    QTest::newRow("before both edits, after both indexes") << false << 7 << quint64(1) << quint64(1) << true;
    QTest::newRow("between the edits, moved by the second") << false << 4 << quint64(1) << quint64(2) << true;
    QTest::newRow("between the edits, before the second") << false << 1 << quint64(1) << quint64(2) << false;
    QTest::newRow("current list") << false << 15 << quint64(1) << quint64(3) << false;
    QTest::newRow("previous book, its last list") << true << 0 << quint64(1) << quint64(3) << true;
    QTest::newRow("previous book, the current list generation") << true << 15 << quint64(1) << quint64(5) << true;
    QTest::newRow("new book, before its edit") << true << 9 << quint64(2) << quint64(4) << false;
    QTest::newRow("new book, at its edit") << true << 10 << quint64(2) << quint64(4) << true;
    QTest::newRow("new book, current list") << true << 15 << quint64(2) << quint64(5) << false;
}

void OpenBookTest::stale_results()
{
    QFETCH(bool, second_book);
    QFETCH(int, index);
    QFETCH(quint64, book);
    QFETCH(quint64, list);
    QFETCH(bool, stale);
    OpenBook open;
    open.set_pages(pages(20));
    QVERIFY(open.replace_at(5, pages(3)));
    open.record_edit(5);
    QVERIFY(open.replace_at(2, pages(2)));
    open.record_edit(2);
    if (second_book) {
        open.set_pages(pages(20));
        QVERIFY(open.replace_at(10, pages(2)));
        open.record_edit(10);
    }
    QCOMPARE(open.list_generation(), quint64(second_book ? 5 : 3));
    QCOMPARE(open.result_is_stale(index, book, list), stale);
}

void OpenBookTest::snapshots_on_another_thread_match_their_generations()
{
    // The page at 0 is named after the number of replacements made so far, so a reader
    // that got a record of one list with the generation of another sees the names differ.
    OpenBook book;
    book.set_pages(pages(4));
    const quint64 first_list = book.list_generation();
    constexpr int edits = 3000;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    QThread* reader = QThread::create([&] {
        while (!done.load()) {
            quint64 list = 0;
            const std::optional<PageNode> node = book.snapshot(0, nullptr, &list);
            const QString expected = list == first_list ? QStringLiteral("p0") : QString::number(list - first_list);
            if (!node || node->display_name != expected)
                ++mismatches;
            ++reads;
        }
    });
    reader->start();
    // On a loaded machine the reader may start late: the edits begin once it reads.
    QElapsedTimer waited;
    waited.start();
    while (reads.load() == 0 && waited.elapsed() < 10000)
        QThread::yieldCurrentThread();
    for (int i = 1; i <= edits; ++i) {
        book.replace_at(0, PageList{page(QString::number(i))});
        if (i % 100 == 0)
            QThread::yieldCurrentThread();
    }
    done = true;
    QVERIFY(reader->wait(10000));
    delete reader;
    QCOMPARE(mismatches.load(), 0);
    QVERIFY(reads.load() > 0);
    QCOMPARE(book.list_generation(), first_list + edits);
}

QTEST_MAIN(OpenBookTest)
#include "test_catalogue_open_book.moc"
