// Tests of page bytes by page type, the per-thread handle pools and their clear, and the
// UnRAR library reader (against the counting copy of the stand-in library).
#include "app/constants.h"
#include "pipeline/page_bytes.h"
#include "platform/rar_reader.h"
#include "support/archive_fixtures.h"
#include "support/rar4_writer.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

namespace {

// Both the RAR tool and the counting library are looked up next to the test program. A
// QCoreApplication must exist by then.
QString bin_dir()
{
    return QCoreApplication::applicationDirPath();
}

QString counting_library()
{
    return bin_dir() + QStringLiteral("/libunrar_counting.so");
}

// Collects what is written to standard output while alive.
class StdoutCapture {
public:
    // Redirects the descriptor itself, not a stream object, so output is caught by whatever route
    // it reaches standard output.
    StdoutCapture() : file_(QDir::tempPath() + QStringLiteral("/stdout_XXXXXX"))
    {
        file_.open();
        // Text already buffered is flushed first, or it would end up in the capture.
        std::fflush(stdout);
        // Keeps a second descriptor for the real standard output, which finish() needs to put it
        // back.
        saved_ = dup(STDOUT_FILENO);
        dup2(file_.handle(), STDOUT_FILENO);
    }
    // Call this once: it puts the real standard output back and closes the saved descriptor. Tests
    // call it before their checks where they can, because a failing QVERIFY returns at once.
    QByteArray finish()
    {
        // Output still in the stdio buffer belongs to the capture, so it is flushed before the
        // descriptor is switched back.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        // The duplicated descriptor shares its file position with file_, so after the writes it
        // stands at the end and has to be rewound.
        file_.seek(0);
        return file_.readAll();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

// Looks into the same library file that the reader under test loads. The system maps one file once
// per process, so the counters seen here are those the reader's calls advance. They cover the
// whole process and last across tests, hence the reset() before a measurement.
struct CountingLibrary {
    QLibrary library{counting_library()};
    int (*opens)() = nullptr;
    const char* (*tested)() = nullptr;
    void (*reset)() = nullptr;

    bool load()
    {
        if (!library.load())
            return false;
        opens = reinterpret_cast<int (*)()>(library.resolve("quillory_unrar_count_opens"));
        tested = reinterpret_cast<const char* (*)()>(library.resolve("quillory_unrar_tested_members"));
        reset = reinterpret_cast<void (*)()>(library.resolve("quillory_unrar_count_reset"));
        // A library without one of the three counting functions is refused, so the pointers can be
        // called without a check once load() has returned true.
        return opens && tested && reset;
    }
    QStringList tested_members() const
    {
        // The names come as one text with a line for each, in the order the members were tested.
        // Empty parts are dropped, so no names give an empty list and not a list with one empty
        // entry.
        return QString::fromUtf8(tested()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// Builds a page as the tests need it: a page in a file has file_path, a nested one has a buffer,
// and field_rules sets both to see which wins. A null member stays null in internal_path, which
// the reader treats differently from an empty one.
PageNode node_of(const QString& type, const QString& file_path, const QString& member,
                 SharedBytes buffer = nullptr)
{
    PageNode n;
    n.type = page_type_from_name(type);
    // The display name is the part after the last slash, so "p/03.jpg" gives "03.jpg". A name
    // without a slash is taken whole.
    n.display_name = member.section(QLatin1Char('/'), -1);
    n.file_path = file_path;
    n.internal_path = member;
    n.raw_bytes_source = std::move(buffer);
    return n;
}

}  // namespace

// The fixtures are made once in initTestCase() and shared. Each test creates its own
// PageBytesReader, so its pools, caches and open counts start from nothing, and the exact numbers
// in the checks depend on that.
class TestPageBytes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bytes_by_type_data();
    void bytes_by_type();
    void field_rules();
    void without_the_7z_reader();
    void unsafe_7z_member_goes_to_the_command_line();
    void unsafe_nested_7z_member_gives_nothing();
    void pools_open_once_per_thread_and_archive();
    void clear_while_another_thread_reads();
    void library_caches_members_before_the_wanted_one();
    void library_cache_limit();
    void library_names_and_paths();
    void library_stored_data_checked();
    void library_nested_copies();
    void library_absent_or_refusing();
    void tool_copies_of_nested_rars_stay_in_the_private_folder();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    // Contents of the shared archives. Index i below 6 is the member "p/0(i+1).jpg", and index 6
    // is the odd name.
    QList<FixtureMember> pages_;
    SharedBytes zip_buffer_;
    SharedBytes sevenzip_buffer_;
    SharedBytes rar_buffer_;
    // Set when a 7z tool was found. The tests and rows that need one are skipped otherwise.
    bool have_7z_ = false;
    // HAS_7Z_READER is global, so its value is kept here while a test changes it.
    bool saved_has_7z_ = true;
};

void TestPageBytes::initTestCase()
{
    QVERIFY(dir_.isValid());
    set_rar_tool_path(bin_dir() + QStringLiteral("/unrar"));
    // The last argument of noisy_jpeg differs for each page, so that a mixed-up member shows as
    // wrong bytes. Page numbers are padded to two digits: i = 2 gives "p/03.jpg".
    for (int i = 0; i < 6; ++i)
        pages_.append({QStringLiteral("p/%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')), noisy_jpeg(60, 40, 500 + i)});
    // A leading dash looks like a switch on a command line, and the brackets and the star look
    // like a pattern. The reader has to treat all of them as plain characters.
    pages_.append({QStringLiteral("-odd [1] *.jpg"), QByteArray("odd name")});

    QVERIFY(write_archive_with_libarchive(path("book.zip"), "zip", "zip:compression=deflate", pages_));
    // The loose file holds the same bytes as page 0, so the local file row can use the same index
    // as the archive rows.
    QVERIFY(write_file_bytes(path("loose.jpg"), pages_[0].data));
    QList<Rar4Member> rar_members;
    for (const FixtureMember& m : std::as_const(pages_))
        rar_members.append({m.name, m.data});
    QVERIFY(write_rar4_file(path("book.rar"), rar_members));
    // The buffer holds the same members as book.rar, so a nested read and a file read can be
    // checked against the same pages.
    rar_buffer_ = std::make_shared<const QByteArray>(write_rar4_archive(rar_members));
    zip_buffer_ = std::make_shared<const QByteArray>(read_file_bytes(path("book.zip")));

    have_7z_ = !seven_zip_tool().isEmpty();
    if (have_7z_) {
        QVERIFY(write_tree(path("tree"), pages_));
        // -ms=on makes the archive solid, so a later member depends on the data before it. -spd
        // turns off wildcard matching and -- ends the switches, which lets the odd name through
        // literally. The tool runs inside the tree so that member names are stored relative to it.
        QVERIFY(run_seven_zip({"a", "-t7z", "-m0=LZMA2", "-ms=on", "-spd", "--", path("book.7z"), "p", "-odd [1] *.jpg"},
                              path("tree")));
        // Holds the folder p alone, without the odd name, so the rows that use this archive must
        // ask for a numbered page.
        QVERIFY(run_seven_zip({"a", "-t7z", "-m0=Deflate64", path("d64.7z"), "p"}, path("tree")));
        // With -mhe=off the list of names stays readable and the contents alone are encrypted, so
        // the member is found but cannot be read.
        QVERIFY(run_seven_zip({"a", "-t7z", "-psecret", "-mhe=off", path("locked.7z"), "p"}, path("tree")));
        sevenzip_buffer_ = std::make_shared<const QByteArray>(read_file_bytes(path("book.7z")));
    }
    // A ZIP local header takes 30 bytes and the name "p/01.jpg" another 8, so offsets 40 and 41
    // lie just behind the first member's name. XOR with a non-zero value is certain to change both
    // bytes. The directory at the end of the file stays as it was.
    QByteArray damaged = read_file_bytes(path("book.zip"));
    damaged[40] = char(damaged[40] ^ 0x5A);
    damaged[41] = char(damaged[41] ^ 0x5A);
    QVERIFY(write_file_bytes(path("damaged.zip"), damaged));
    QVERIFY(write_archive_with_libarchive(path("locked.zip"), "zip", "zip:encryption=zipcrypt", pages_, "secret"));
}

void TestPageBytes::init()
{
    saved_has_7z_ = HAS_7Z_READER;
}

void TestPageBytes::cleanup()
{
    // cleanup() also runs after a failed or skipped test, so a changed flag cannot leak into the
    // next one.
    HAS_7Z_READER = saved_has_7z_;
}

void TestPageBytes::bytes_by_type_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");    // fixture file name, empty for none
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("buffer");  // "zip", "7z", "rar" or empty
    QTest::addColumn<int>("page");        // index into pages_, -1: empty bytes expected
    QTest::addColumn<bool>("needs_7z");

    QTest::newRow("local file") << "local_file" << "loose.jpg" << "" << "" << 0 << false;
    QTest::newRow("local file missing") << "local_file" << "absent.jpg" << "" << "" << -1 << false;
    QTest::newRow("root_zip") << "root_zip" << "book.zip" << "p/03.jpg" << "" << 2 << false;
    QTest::newRow("root_zip odd name") << "root_zip" << "book.zip" << "-odd [1] *.jpg" << "" << 6 << false;
    // A member that is not there, a damaged or encrypted one and an absent archive all look the
    // same to the caller: empty bytes, no exception.
    QTest::newRow("root_zip missing member") << "root_zip" << "book.zip" << "p/99.jpg" << "" << -1 << false;
    QTest::newRow("root_zip damaged") << "root_zip" << "damaged.zip" << "p/01.jpg" << "" << -1 << false;
    QTest::newRow("root_zip encrypted") << "root_zip" << "locked.zip" << "p/01.jpg" << "" << -1 << false;
    QTest::newRow("root_zip no archive") << "root_zip" << "absent.zip" << "p/01.jpg" << "" << -1 << false;
    QTest::newRow("zip_data") << "zip_data" << "" << "p/05.jpg" << "zip" << 4 << false;
    QTest::newRow("zip_data missing member") << "zip_data" << "" << "nope.jpg" << "zip" << -1 << false;
    QTest::newRow("root_rar") << "root_rar" << "book.rar" << "p/02.jpg" << "" << 1 << false;
    QTest::newRow("root_rar odd name") << "root_rar" << "book.rar" << "-odd [1] *.jpg" << "" << 6 << false;
    QTest::newRow("root_rar missing member") << "root_rar" << "book.rar" << "p/77.jpg" << "" << -1 << false;
    QTest::newRow("rar_data") << "rar_data" << "" << "p/06.jpg" << "rar" << 5 << false;
    QTest::newRow("root_7z solid") << "root_7z" << "book.7z" << "p/04.jpg" << "" << 3 << true;
    QTest::newRow("root_7z odd name") << "root_7z" << "book.7z" << "-odd [1] *.jpg" << "" << 6 << true;
    QTest::newRow("root_7z deflate64 via command line") << "root_7z" << "d64.7z" << "p/02.jpg" << "" << 1 << true;
    QTest::newRow("root_7z missing member") << "root_7z" << "book.7z" << "p/00.jpg" << "" << -1 << true;
    QTest::newRow("root_7z encrypted") << "root_7z" << "locked.7z" << "p/01.jpg" << "" << -1 << true;
    QTest::newRow("cli_7z") << "cli_7z" << "d64.7z" << "p/06.jpg" << "" << 5 << true;
    QTest::newRow("cli_7z wildcard name") << "cli_7z" << "book.7z" << "-odd [1] *.jpg" << "" << 6 << true;
    QTest::newRow("7z_data") << "7z_data" << "" << "p/01.jpg" << "7z" << 0 << true;
    QTest::newRow("7z_data missing member") << "7z_data" << "" << "p/50.jpg" << "7z" << -1 << true;
    // The file and the member both exist here, so the empty result comes from the page type alone.
    QTest::newRow("placeholder") << "root_rar_nested" << "book.zip" << "p/01.jpg" << "" << -1 << false;
    // The type decides before the path is looked at: loose.jpg can be read, yet a text page has no
    // bytes.
    QTest::newRow("text page") << "text_page" << "loose.jpg" << "" << "" << -1 << false;
}

void TestPageBytes::bytes_by_type()
{
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(QString, member);
    QFETCH(QString, buffer);
    QFETCH(int, page);
    QFETCH(bool, needs_7z);
    if (needs_7z && !have_7z_)
        QSKIP("no 7z tool");
    // Stays null for rows that name no buffer, as for a page that lives in a file.
    SharedBytes bytes;
    if (buffer == QLatin1String("zip"))
        bytes = zip_buffer_;
    else if (buffer == QLatin1String("7z"))
        bytes = sevenzip_buffer_;
    else if (buffer == QLatin1String("rar"))
        bytes = rar_buffer_;
    PageBytesReader reader(counting_library());
    const PageNode node = node_of(type, file.isEmpty() ? QString() : path(file), member, bytes);
    const QByteArray got = reader.extract_bytes_from_node(node);
    // Failure is expected as empty bytes, so no page in pages_ may itself be empty.
    if (page < 0)
        QVERIFY(got.isEmpty());
    else
        QCOMPARE(got, pages_[page].data);
    // The same read again (pooled reader, cache or decoder already in place).
    QCOMPARE(reader.extract_bytes_from_node(node), got);
}

void TestPageBytes::field_rules()
{
    PageBytesReader reader(counting_library());
    // A page with no fields set is a valid argument and gives nothing.
    QVERIFY(reader.extract_bytes_from_node(PageNode()).isEmpty());

    // Bytes already attached to a page win over its source. The archive named here does not exist,
    // and the open count of 0 shows that it was not even tried.
    PageNode cached = node_of("root_zip", path("absent.zip"), "x.jpg");
    cached.cached_bytes = "pre-read";
    QCOMPARE(reader.extract_bytes_from_node(cached), QByteArray("pre-read"));
    QCOMPARE(reader.archive_reader_opens(), 0);

    // Empty cached bytes count as absent.
    PageNode empty_cache = node_of("root_zip", path("book.zip"), "p/01.jpg");
    empty_cache.cached_bytes = QByteArray("");
    QCOMPARE(reader.extract_bytes_from_node(empty_cache), pages_[0].data);

    // A file page that also carries a buffer reads the file.
    const auto other = std::make_shared<const QByteArray>(QByteArray("not a zip"));
    // Had the buffer been used, "not a zip" would have given no page at all.
    QCOMPARE(reader.extract_bytes_from_node(node_of("root_zip", path("book.zip"), "p/02.jpg", other)), pages_[1].data);

    // No internal_path: nothing, the archive is not opened; an empty one reaches the reader.
    reader.clear_archive_handle_pool();
    // Earlier reads have already opened archives, so the checks below compare against this count
    // and not against zero.
    const int opens = reader.archive_reader_opens();
    QVERIFY(reader.extract_bytes_from_node(node_of("root_zip", path("book.zip"), QString())).isEmpty());
    QCOMPARE(reader.archive_reader_opens(), opens);
    // QStringLiteral("") is empty but not null. It passes the field check, the archive is opened
    // once, and no member of that name is found.
    QVERIFY(reader.extract_bytes_from_node(node_of("root_zip", path("book.zip"), QStringLiteral(""))).isEmpty());
    QCOMPARE(reader.archive_reader_opens(), opens + 1);
    // The reader stays in the pool although the member was not found, so another request for this
    // archive need not open it again.
    QCOMPARE(reader.pooled_reader_count(), 1);
}

void TestPageBytes::without_the_7z_reader()
{
    if (!have_7z_)
        QSKIP("no 7z tool");
    // Stands for a machine without the built-in 7z reader. An archive on disk still gives its
    // page, while one held in memory gives nothing. cleanup() restores the flag.
    HAS_7Z_READER = false;
    PageBytesReader reader(counting_library());
    QCOMPARE(reader.extract_bytes_from_node(node_of("root_7z", path("book.7z"), "p/02.jpg")), pages_[1].data);
    QVERIFY(reader.extract_bytes_from_node(node_of("7z_data", QString(), "p/02.jpg", sevenzip_buffer_)).isEmpty());
}

void TestPageBytes::unsafe_7z_member_goes_to_the_command_line()
{
    if (!have_7z_)
        QSKIP("no 7z tool");
    PageBytesReader reader(counting_library());
    StdoutCapture capture;
    const QByteArray got = reader.extract_bytes_from_node(node_of("root_7z", path("book.7z"), "../p/01.jpg"));
    // The capture ends before the first check, so a failing check cannot leave standard output
    // redirected.
    const QByteArray out = capture.finish();
    QVERIFY(got.isEmpty());
    // The whole output is compared, so the message must appear once, name the archive and have
    // nothing after its line break. The page exists as "p/01.jpg", but the climbing name must not
    // be tidied up to match it.
    QCOMPARE(QString::fromUtf8(out),
             QStringLiteral("❌ root_7z (ファイルパス: %1) 展開中に例外が発生しました:\n").arg(path("book.7z")));
}

void TestPageBytes::unsafe_nested_7z_member_gives_nothing()
{
    if (!have_7z_)
        QSKIP("no 7z tool");
    PageBytesReader reader(counting_library());
    StdoutCapture capture;
    // The same name inside a buffer also gives nothing. The message speaks of data in memory
    // because there is no archive path to name.
    const QByteArray got = reader.extract_bytes_from_node(node_of("7z_data", QString(), "../p/01.jpg", sevenzip_buffer_));
    const QByteArray out = capture.finish();
    QVERIFY(got.isEmpty());
    QCOMPARE(QString::fromUtf8(out), QStringLiteral("❌ 7z_data (メモリ内バイナリ) 展開中に例外が発生しました:\n"));
}

void TestPageBytes::pools_open_once_per_thread_and_archive()
{
    PageBytesReader reader(counting_library());
    const PageNode first = node_of("root_zip", path("book.zip"), "p/01.jpg");
    const PageNode second = node_of("root_zip", path("book.zip"), "p/02.jpg");
    const PageNode nested = node_of("zip_data", QString(), "p/03.jpg", zip_buffer_);
    QCOMPARE(reader.extract_bytes_from_node(first), pages_[0].data);
    QCOMPARE(reader.extract_bytes_from_node(second), pages_[1].data);
    QCOMPARE(reader.extract_bytes_from_node(nested), pages_[2].data);
    // The two pages of book.zip share one reader and the buffer needs another, so three reads make
    // two opens.
    QCOMPARE(reader.archive_reader_opens(), 2);

    QByteArray on_thread;
    // A second thread does not borrow the first one's reader for book.zip. It opens its own, once
    // for both pages, which takes the count from 2 to 3.
    QThread* thread = QThread::create([&] {
        on_thread = reader.extract_bytes_from_node(first) + reader.extract_bytes_from_node(second);
    });
    thread->start();
    // Waiting for the thread also makes its result readable here without a lock.
    QVERIFY(thread->wait(30000));
    delete thread;
    QCOMPARE(on_thread, pages_[0].data + pages_[1].data);
    QCOMPARE(reader.archive_reader_opens(), 3);
    QCOMPARE(reader.registered_pool_count(), 2);
    // The readers of the finished thread are still counted: two from this thread and one from the
    // other.
    QCOMPARE(reader.pooled_reader_count(), 3);

    reader.clear_archive_handle_pool();
    // The clear empties the pools of both threads, not just the caller's. The pools themselves
    // stay registered, so their number remains 2 however often it is repeated.
    QCOMPARE(reader.pooled_reader_count(), 0);
    QCOMPARE(reader.registered_pool_count(), 2);
    reader.clear_archive_handle_pool();
    QCOMPARE(reader.registered_pool_count(), 2);
    QCOMPARE(reader.extract_bytes_from_node(second), pages_[1].data);
    // The read after the clear has to open book.zip again, which makes the fourth open.
    QCOMPARE(reader.archive_reader_opens(), 4);

    // Reading through the library never opens a RAR reader; without it the reader is used.
    QCOMPARE(reader.extract_bytes_from_node(node_of("root_rar", path("book.rar"), "p/01.jpg")), pages_[0].data);
    QCOMPARE(reader.extract_bytes_from_node(node_of("rar_data", QString(), "p/01.jpg", rar_buffer_)), pages_[0].data);
    QCOMPARE(reader.archive_reader_opens(), 4);
    PageBytesReader without_library(path("no-library.so"));
    QCOMPARE(without_library.extract_bytes_from_node(node_of("root_rar", path("book.rar"), "p/01.jpg")),
             pages_[0].data);
    QCOMPARE(without_library.extract_bytes_from_node(node_of("rar_data", QString(), "p/04.jpg", rar_buffer_)),
             pages_[3].data);
    // One open for the file and one for the buffer: without the library, RAR pages go through
    // pooled readers like the other formats.
    QCOMPARE(without_library.archive_reader_opens(), 2);
}

void TestPageBytes::clear_while_another_thread_reads()
{
    PageBytesReader reader(path("no-library.so"));  // RAR pages then go through the tool
    // One page for each kind of source: ZIP and RAR, in a file and in memory. The list of expected
    // pages below follows the same order.
    QList<PageNode> nodes{node_of("root_zip", path("book.zip"), "p/01.jpg"),
                          node_of("zip_data", QString(), "p/02.jpg", zip_buffer_),
                          node_of("root_rar", path("book.rar"), "p/03.jpg"),
                          node_of("rar_data", QString(), "p/04.jpg", rar_buffer_)};
    const QList<int> expected_page{0, 1, 2, 3};
    std::atomic<bool> stop{false};
    // The test macros are kept out of the worker. It only counts, and the counters are judged
    // after it has ended.
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};
    QThread* thread = QThread::create([&] {
        while (!stop.load()) {
            for (int i = 0; i < nodes.size(); ++i) {
                const QByteArray got = reader.extract_bytes_from_node(nodes[i]);
                // An interrupted read gives nothing; any bytes must be the page's own.
                if (!got.isEmpty() && got != pages_[expected_page[i]].data)
                    wrong.fetch_add(1);
                reads.fetch_add(1);
            }
        }
    });
    thread->start();
    for (int round = 0; round < 40; ++round) {
        const int before = reads.load();
        // Each round waits for at least one more finished read. Without this, all 40 clears could
        // be over before the worker had started, and none would fall among its reads.
        QTRY_VERIFY_WITH_TIMEOUT(reads.load() > before, 30000);
        reader.clear_archive_handle_pool();
    }
    // The worker looks at the flag once per pass over the four pages, so it finishes the current
    // pass before it ends.
    stop.store(true);
    QVERIFY(thread->wait(60000));
    delete thread;
    QCOMPARE(wrong.load(), 0);
    reader.clear_archive_handle_pool();
    // With the worker gone nothing can refill a pool, so the last clear must leave none open.
    QCOMPARE(reader.pooled_reader_count(), 0);
    // Everything still works after the storm.
    QCOMPARE(reader.extract_bytes_from_node(nodes[2]), pages_[2].data);
}

void TestPageBytes::library_caches_members_before_the_wanted_one()
{
    CountingLibrary counting;
    QVERIFY(counting.load());
    QList<Rar4Member> members;
    // Ten members of 100 bytes, each filled with its own letter. Member number n sits at index n -
    // 1, and equal sizes let the cache's bytes be counted in hundreds.
    for (int i = 1; i <= 10; ++i)
        members.append({QStringLiteral("m%1.bin").arg(i, 2, 10, QLatin1Char('0')), QByteArray(100, char('a' + i))});
    QVERIFY(write_rar4_file(path("ten.rar"), members));
    PageBytesReader reader(counting_library());
    counting.reset();
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("ten.rar"), "m05.bin"), members[4].data);
    // The library passes members in archive order, so asking for the fifth decodes the four before
    // it as well. All five are kept, 500 bytes in all, after a single open.
    QCOMPARE(counting.tested_members(), (QStringList{"m01.bin", "m02.bin", "m03.bin", "m04.bin", "m05.bin"}));
    QCOMPARE(counting.opens(), 1);
    QCOMPARE(reader.rar_dll_page_cache_size(), 5);
    QCOMPARE(reader.rar_dll_page_cache_bytes(), 500);
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("ten.rar"), "m03.bin"), members[2].data);
    // m03 was decoded on the way to m05, so it comes from the cache and the archive stays closed.
    QCOMPARE(counting.opens(), 1);
    // Already cached members are skipped on the next pass.
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("ten.rar"), "m07.bin"), members[6].data);
    // The log goes on from the first call, so its first five names are skipped.
    QCOMPARE(counting.tested_members().mid(5), (QStringList{"m06.bin", "m07.bin"}));
    // A missing member passes the whole archive, caching on the way.
    QVERIFY(reader._extract_rar_bytes_via_dll(path("ten.rar"), "m99.bin").isEmpty());
    // The search for m99 decodes the three members not yet cached, m08 to m10, before it gives up.
    QCOMPARE(reader.rar_dll_page_cache_size(), 10);

    reader.clear_archive_handle_pool();
    QCOMPARE(reader.rar_dll_page_cache_size(), 0);
    QCOMPARE(reader.rar_dll_page_cache_bytes(), 0);
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("ten.rar"), "m01.bin"), members[0].data);
    // Four passes opened the archive: for m05, for m07, for m99 and for m01 after the clear. The
    // clear had dropped the cached m01.
    QCOMPARE(counting.opens(), 4);
}

void TestPageBytes::library_cache_limit()
{
    CountingLibrary counting;
    QVERIFY(counting.load());
    QList<Rar4Member> members;
    for (int i = 1; i <= 8; ++i)
        members.append({QStringLiteral("c%1.bin").arg(i), QByteArray(100, char('k' + i))});
    QVERIFY(write_rar4_file(path("limit.rar"), members));
    PageBytesReader reader(counting_library());
    // The limit is tested before a member is added, not after. At 400 bytes the cache is still
    // under 401, so one more member of 100 bytes goes in and the total ends at 500.
    reader.set_rar_dll_page_cache_limit(401);
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("limit.rar"), "c3.bin"), members[2].data);
    QCOMPARE(reader.rar_dll_page_cache_bytes(), 300);
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("limit.rar"), "c4.bin"), members[3].data);
    QCOMPARE(reader.rar_dll_page_cache_bytes(), 400);  // one byte below the limit
    counting.reset();
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("limit.rar"), "c8.bin"), members[7].data);
    // c5 still fits (the total passes the limit); after it only the wanted member is decoded.
    QCOMPARE(counting.tested_members(), (QStringList{"c5.bin", "c8.bin"}));
    QCOMPARE(reader.rar_dll_page_cache_bytes(), 500);
    // c8 is decoded and returned but not kept: the cache still holds c1 to c5. c6 and c7 were
    // passed over without decoding, since they could no longer be stored.
    QCOMPARE(reader.rar_dll_page_cache_size(), 5);
}

void TestPageBytes::library_names_and_paths()
{
    CountingLibrary counting;
    QVERIFY(counting.load());
    QVERIFY(write_rar4_file(path("names.rar"), {{QStringLiteral("dir/Page.jpg"), QByteArray("page")},
                                                {QStringLiteral("表紙/カバー.jpg"), QByteArray("cover")}}));
    PageBytesReader reader(counting_library());
    // A backslash in the wanted name matches the slash in the archive, for plain and for Japanese
    // names alike.
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("names.rar"), "dir\\Page.jpg"), QByteArray("page"));
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("names.rar"), QStringLiteral("表紙\\カバー.jpg")),
             QByteArray("cover"));
    // Letter case counts: "page.jpg" is not "Page.jpg". A null name finds nothing.
    QVERIFY(reader._extract_rar_bytes_via_dll(path("names.rar"), "dir/page.jpg").isEmpty());
    QVERIFY(reader._extract_rar_bytes_via_dll(path("names.rar"), QString()).isEmpty());
    counting.reset();
    // The cache is keyed by the path as given: another spelling of the same file opens it.
    QCOMPARE(reader._extract_rar_bytes_via_dll(dir_.path() + QStringLiteral("/./names.rar"), "dir/Page.jpg"),
             QByteArray("page"));
    QCOMPARE(counting.opens(), 1);
    // Samples: compressed members through the library.
    const QString samples = QString::fromLocal8Bit(qgetenv("QUILLORY_FIXTURES_DIR")) + QStringLiteral("/rar");
    if (!QFileInfo::exists(samples + QStringLiteral("/rar4-normal.rar")))
        QSKIP("RAR samples missing (QUILLORY_FIXTURES_DIR)");
    // The expected contents are given as SHA-256 sums, so a single wrong byte in the decoded
    // member shows.
    QCOMPARE(sha256_hex(reader._extract_rar_bytes_via_dll(samples + QStringLiteral("/rar4-normal.rar"),
                                                          "testdir\\LibarchiveAddingTest.html")),
             QStringLiteral("ee16390e87152d7dec632ae2b37566da6135966e46b5166e6f40a1c827fa61ad"));
    QCOMPARE(sha256_hex(reader._extract_rar_bytes_via_dll(samples + QStringLiteral("/rar5-solid.rar"), "test4.bin")),
             QStringLiteral("2627f40180217252956edb9a426e8d3e344adaf89019d3bccbe04f6c3416dcdd"));
    // Encrypted and truncated archives give empty bytes, as a member that is not there does.
    QVERIFY(reader._extract_rar_bytes_via_dll(samples + QStringLiteral("/rar4-encrypted.rar"), "b.txt").isEmpty());
    QVERIFY(reader._extract_rar_bytes_via_dll(samples + QStringLiteral("/rar5-encrypted.rar"), "d.txt").isEmpty());
    QVERIFY(reader._extract_rar_bytes_via_dll(samples + QStringLiteral("/rar4-truncated.rar"), "test").isEmpty());
    // The encrypted member falls back to the tool, which cannot read it either.
    QVERIFY(reader.extract_bytes_from_node(node_of("root_rar", samples + QStringLiteral("/rar4-encrypted.rar"), "b.txt"))
                .isEmpty());
}

// Stored members are read straight from the file: their bytes must come out whole across
// the library's read pieces, a damaged member must fail its CRC, and a file rewritten in
// place must be read anew rather than through what was learnt of the old one.
void TestPageBytes::library_stored_data_checked()
{
    // 307217 bytes, chosen with an odd remainder so that the end does not fall on a round block
    // size. The i / 977 term shifts the pattern as it goes on, so a piece that is repeated, lost
    // or swapped changes the result.
    QByteArray large(300 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 131 + i / 977) & 0xFF);
    const QList<Rar4Member> members{{QStringLiteral("a/empty.bin"), QByteArray()},
                                    {QStringLiteral("a/one.bin"), QByteArray("1")},
                                    {QStringLiteral("a/large.bin"), large},
                                    {QStringLiteral("a/last.bin"), QByteArray(70, 'z')}};
    QVERIFY(write_rar4_file(path("stored.rar"), members));
    QByteArray damaged = read_file_bytes(path("stored.rar"));
    // Stored data stands in the archive uncompressed, so its first 64 bytes can be searched for. A
    // result of 0 or -1 would mean that the layout is not the one expected.
    const qsizetype at = damaged.indexOf(large.left(64));
    QVERIFY(at > 0);
    // One bit is flipped well inside the member, 200000 of 307217 bytes in. The size and the start
    // are still right, so the checksum over the whole member has to find it.
    damaged[at + 200000] = char(damaged[at + 200000] ^ 0x01);
    QVERIFY(write_file_bytes(path("stored-damaged.rar"), damaged));

    PageBytesReader reader(counting_library());
    // The empty member is left out because its correct result looks the same as a failure.
    for (const Rar4Member& m : members.mid(1))
        QCOMPARE(reader._extract_rar_bytes_via_dll(path("stored.rar"), m.name), m.data);
    reader.clear_archive_handle_pool();
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("stored.rar"), "a/last.bin"), members[3].data);
    // a/last.bin is the last member, so one pass caches all four, the empty one included.
    QCOMPARE(reader.rar_dll_page_cache_size(), 4);

    QVERIFY(reader._extract_rar_bytes_via_dll(path("stored-damaged.rar"), "a/large.bin").isEmpty());
    // The pass goes on beyond the damaged member, so one bad page does not cost the pages behind
    // it.
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("stored-damaged.rar"), "a/last.bin"), members[3].data);
    // The damaged member was never cached, so it fails again; the others were.
    QVERIFY(reader._extract_rar_bytes_via_dll(path("stored-damaged.rar"), "a/large.bin").isEmpty());
    // Four members come from the intact archive and three from the damaged one: empty.bin, one.bin
    // and last.bin.
    QCOMPARE(reader.rar_dll_page_cache_size(), 4 + 3);

    // Same path, different layout: a/large.bin now follows 5000 bytes of new data, so an offset
    // remembered from the old file would give the wrong bytes.
    QList<Rar4Member> rewritten{{QStringLiteral("a/new.bin"), QByteArray(5000, 'n')}, members[2]};
    QVERIFY(write_rar4_file(path("stored.rar"), rewritten));
    // Cached members are keyed by path, so those of the old file have to be dropped first.
    // Otherwise a/last.bin, which the new file lacks, could still be served.
    reader.clear_archive_handle_pool();
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("stored.rar"), "a/large.bin"), large);
    QCOMPARE(reader._extract_rar_bytes_via_dll(path("stored.rar"), "a/new.bin"), rewritten[0].data);
    QVERIFY(reader._extract_rar_bytes_via_dll(path("stored.rar"), "a/last.bin").isEmpty());
}

void TestPageBytes::library_nested_copies()
{
    CountingLibrary counting;
    QVERIFY(counting.load());
    PageBytesReader reader(counting_library());
    QCOMPARE(reader._extract_nested_rar_bytes_via_dll(rar_buffer_, "p/01.jpg"), pages_[0].data);
    QCOMPARE(reader._extract_nested_rar_bytes_via_dll(rar_buffer_, "p/02.jpg"), pages_[1].data);
    QStringList copies = reader.nested_rar_temp_files();
    // The library reads files, so a nested archive is copied to disk. Two pages from the same
    // buffer share one copy.
    QCOMPARE(copies.size(), 1);
    const QString first_copy = copies.first();
    QVERIFY(first_copy.endsWith(QLatin1String(".rar")));
    // The copy's folder must not be readable by the group or by others, nor writable by others. An
    // empty permission set is what remains when none of these bits is set.
    QCOMPARE(QFileInfo(QFileInfo(first_copy).absolutePath()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    // Takes the copy away behind the reader's back, as a cleaner of temporary files might. The
    // next page must still arrive, from a fresh copy under a new name that replaces the old entry
    // and is not added to it.
    QVERIFY(QFile::remove(first_copy));
    QCOMPARE(reader._extract_nested_rar_bytes_via_dll(rar_buffer_, "p/03.jpg"), pages_[2].data);
    copies = reader.nested_rar_temp_files();
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first() != first_copy);
    QVERIFY(QFileInfo::exists(copies.first()));

    // A new buffer gets its own copy.
    const auto other = std::make_shared<const QByteArray>(write_rar4_archive({{"x.jpg", "x"}}));
    QCOMPARE(reader.extract_bytes_from_node(node_of("rar_data", QString(), "x.jpg", other)), QByteArray("x"));
    QCOMPARE(reader.nested_rar_temp_files().size(), 2);

    reader.clear_archive_handle_pool();
    QVERIFY(reader.nested_rar_temp_files().isEmpty());
    // The clear deletes the copies from the disk and does not just forget their names.
    QVERIFY(!QFileInfo::exists(copies.first()));
}

void TestPageBytes::library_absent_or_refusing()
{
    {
        StdoutCapture capture;
        PageBytesReader reader(path("no-library.so"));
        QVERIFY(reader._extract_rar_bytes_via_dll(path("book.rar"), "p/01.jpg").isEmpty());
        QVERIFY(reader._extract_nested_rar_bytes_via_dll(rar_buffer_, "p/01.jpg").isEmpty());
        QVERIFY(!reader.unrar_library_loaded());
        // A library that is not there is an ordinary case: the calls give nothing and print
        // nothing.
        QCOMPARE(capture.finish(), QByteArray());
    }
    {
        // A file that is no library: the load-failure line, once.
        QVERIFY(write_file_bytes(path("broken.so"), QByteArray("not a library")));
        StdoutCapture capture;
        PageBytesReader reader(path("broken.so"));
        QVERIFY(reader._extract_rar_bytes_via_dll(path("book.rar"), "p/01.jpg").isEmpty());
        // The second call must not try to report the failure again, so the line is counted after
        // both.
        QVERIFY(reader._extract_rar_bytes_via_dll(path("book.rar"), "p/02.jpg").isEmpty());
        const QString out = QString::fromUtf8(capture.finish());
        QCOMPARE(out.count(QStringLiteral("❌ unrar.dll のロードに失敗しました: ")), 1);
        // The page itself still comes through the RAR tool.
        QCOMPARE(reader.extract_bytes_from_node(node_of("root_rar", path("book.rar"), "p/01.jpg")), pages_[0].data);
    }
    {
        StdoutCapture capture;
        PageBytesReader reader(counting_library());
        QVERIFY(reader.unrar_library_loaded());
        // Comparing the whole output also proves that the success line is printed once and is the
        // only output.
        QCOMPARE(QString::fromUtf8(capture.finish()),
                 QStringLiteral("✅ unrar.dll を正常にロードしました: ") + counting_library() + QLatin1Char('\n'));
    }
}

void TestPageBytes::tool_copies_of_nested_rars_stay_in_the_private_folder()
{
    // Temporary files go where TMPDIR points; only the reader's private folder may appear.
    QTemporaryDir temp_root;
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The end of the test relies on this difference to restore the right state.
    const QByteArray old_tmpdir = qgetenv("TMPDIR");
    // temp_root already exists, so it lies in the usual place, and whatever is created from here
    // on lands inside it.
    qputenv("TMPDIR", temp_root.path().toUtf8());
    {
        // The scope ends the reader while TMPDIR still points at temp_root.
        PageBytesReader reader(path("no-library.so"));
        QCOMPARE(reader.extract_bytes_from_node(node_of("rar_data", QString(), "p/02.jpg", rar_buffer_)),
                 pages_[1].data);
        // Hidden entries are listed too, so a stray dot file next to the private folder would
        // raise the count above 1.
        const QFileInfoList top = QDir(temp_root.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(top.size(), 1);
        QVERIFY(top.first().isDir());
        QCOMPARE(top.first().permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // The RAR tool needs a file just as the library does, so the buffer is written out once
        // here as well.
        QCOMPARE(QDir(top.first().filePath()).entryList(QDir::Files).size(), 1);

        reader.clear_archive_handle_pool();
        // The clear must remove this copy although no library was loaded.
        QVERIFY(QDir(top.first().filePath()).entryList(QDir::Files).isEmpty());
    }
    if (old_tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", old_tmpdir);
}

// These tests open no window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestPageBytes)
#include "test_page_bytes.moc"
