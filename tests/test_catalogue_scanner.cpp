// Tests of the archive scanner: formats, member rules, pre-read limits, fallbacks, damage.
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/constants.h"
#include "app/startup.h"
#include "catalogue/archive_load_worker.h"
#include "catalogue/natural_sort.h"
#include "platform/rar_reader.h"
#include "support/catalogue_fixtures.h"

namespace {

// Lower-case with the leading dot. The test rows below depend on what is absent as well: ".tif"
// and ".pdf" are not in the set, so "x.tif" and "notes.pdf" must be dropped, while ".txt" and
// ".mp4" count as pages.
QSet<QString> page_extensions()
{
    return {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp", ".avif", ".tiff",
            ".mp4", ".m4v",  ".mov", ".avi", ".webm", ".mkv", ".txt", ".md"};
}

// A default ScanResult has an empty page list, which is also a valid outcome for a damaged book. A
// test that expects no pages therefore has to check finished too, or a scan that emitted nothing
// would look the same.
struct ScanResult {
    bool finished = false;
    bool errored = false;
    PageList pages;
    int page_limit = 0;
};

// Runs a scan on the calling thread and collects what it emitted.
ScanResult scan(const QString& path, int mem_limit_mb = 1000)
{
    ArchiveLoadWorker worker(path, page_extensions(), mem_limit_mb);
    // Both spies must be connected before run(), which does its work on this thread and has
    // returned by the time the counts are read. No event loop or waiting is needed.
    QSignalSpy finished(&worker, &ArchiveLoadWorker::finished);
    QSignalSpy errored(&worker, &ArchiveLoadWorker::error_occurred);
    worker.run();
    ScanResult result;
    // Exactly one emission counts as finished; a scan that emitted twice would be reported as not
    // finished. The same check guards the at(0) access below, which needs a recorded emission.
    result.finished = finished.count() == 1;
    result.errored = errored.count() > 0;
    if (result.finished)
        result.pages = finished.at(0).at(0).value<PageList>();
    // The limit depends on the book, so it is taken from the worker after the run. The rows below
    // expect 2 when either the name or the content is RAR, and 30 otherwise.
    result.page_limit = worker.pre_extract_page_limit;
    return result;
}

// Folds type and display name into one string such as "root_zip:9.jpg", so a single QCOMPARE
// covers the order, the container type and the name of the whole list, and a failure shows them in
// readable form.
QStringList described(const PageList& pages)
{
    QStringList out;
    for (const PageNode& p : pages)
        out.append(page_type_name(p.type) + QLatin1Char(':') + p.display_name);
    return out;
}

// With the variable unset the result is just "/rar"; rar_samples() then finds no sample there and
// skips instead of failing.
QString fixtures_rar_dir()
{
    return qEnvironmentVariable("QUILLORY_FIXTURES_DIR") + QStringLiteral("/rar");
}

}  // namespace

// Qt Test calls the private slots by itself. A slot ending in _data fills the table for the slot
// of the same name without that ending, which then runs once per row and reads its columns by name
// with QFETCH.
class TestCatalogueScanner : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and deleted with the test object. Books written straight into it need
    // names no other test uses, or one test would overwrite the book of another.
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // Keep this ahead of set_rar_tool_path(), whose argument is built from CURRENT_DIR. The
        // metatypes also have to be registered before the first scan, because QSignalSpy can
        // record custom argument types only when Qt's meta-type system knows them.
        init_program_constants();
        register_metatypes();
        set_rar_tool_path(CURRENT_DIR + QStringLiteral("/unrar"));
        QVERIFY(dir.isValid());
    }

    // Runs after each test function and each data row, also when a check failed or the test was
    // skipped. That restores the global which seven_zip_without_reader_uses_command_line() clears,
    // so later tests see the reader again.
    void cleanup() { HAS_7Z_READER = true; }

    void member_rules_and_formats_data()
    {
        // The values of a row are streamed in the order of these columns, and the column names
        // must match the QFETCH names in the test.
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("page_limit");

        // Digits compare as numbers, so 9 comes before 10. Sorting uses the whole member path,
        // which puts "a/1.jpg" last, although its display name is just "1.jpg".
        QTest::newRow("natural order") << "order.cbz" << "zip" << QStringList{"10.jpg", "9.jpg", "a/1.jpg"}
                                       << QStringList{"root_zip:9.jpg", "root_zip:10.jpg", "root_zip:1.jpg"} << 30;
        // The content decides the reader, hence root_zip, but the .cbr name is enough to lower the
        // read-ahead limit to 2. The next row is the reverse: RAR content under a .cbz name also
        // gets 2.
        QTest::newRow("ZIP named .cbr") << "zip.cbr" << "zip" << QStringList{"p2.jpg", "p1.jpg"}
                                        << QStringList{"root_zip:p1.jpg", "root_zip:p2.jpg"} << 2;
        QTest::newRow("RAR named .cbz") << "rar.cbz" << "rar4" << QStringList{"p1.jpg", "p2.png"}
                                        << QStringList{"root_rar:p1.jpg", "root_rar:p2.png"} << 2;
        QTest::newRow("7z") << "book.cb7" << "7zip" << QStringList{"b.jpg", "a.jpg"}
                            << QStringList{"root_7z:a.jpg", "root_7z:b.jpg"} << 30;
        // The name wins here: an .epub finishes with no pages although its content is a ZIP with a
        // picture in it.
        QTest::newRow("EPUB holding a ZIP") << "book.epub" << "zip" << QStringList{"p1.jpg"} << QStringList{} << 30;
        // Two separate rules are covered: anything below __MACOSX is dropped whatever its name,
        // and so is a file starting with "._" in any folder.
        QTest::newRow("macOS metadata") << "mac.zip" << "zip"
                                        << QStringList{"__MACOSX/._001.jpg", "__MACOSX/x.jpg", "._002.jpg", "001.jpg"}
                                        << QStringList{"root_zip:001.jpg"} << 30;
        QTest::newRow("RAR macOS metadata and folders")
            << "mac.cbr" << "rar4" << QStringList{"__MACOSX/x.jpg", "dir/", "dir/._y.jpg", "dir/p.jpg"}
            << QStringList{"root_rar:p.jpg"} << 2;
        // ".jpg" is an extension with no base name and "page.jpg." ends in a dot, so neither is a
        // page. "Scan.JPG" shows that case is ignored both when matching the extension and when
        // sorting, as it lands after "readme.txt".
        QTest::newRow("extension edge cases")
            << "odd.zip" << "zip"
            << QStringList{".jpg", "page.jpg.", "Scan.JPG", "readme.txt", "clip.mp4", "notes.pdf", "x.tif", "sub/"}
            << QStringList{"root_zip:clip.mp4", "root_zip:readme.txt", "root_zip:Scan.JPG"} << 30;
        // The trailing slash makes "a.jpg/" a folder, and a folder is no page even when its name
        // has a page extension.
        QTest::newRow("folder entry named like a page") << "dirs.7z" << "7zip" << QStringList{"a.jpg/", "b.jpg"}
                                                        << QStringList{"root_7z:b.jpg"} << 30;
        // The order follows "Vol 1", "Vol 2", "Vol 3". Sorted by display name, both placeholders
        // would come first, since "Book.zip / ..." precedes "p.jpg". The placeholder type is
        // root_rar_nested even though the outer book is a ZIP.
        QTest::newRow("nested placeholder sorted by path")
            << "Book.zip" << "zip" << QStringList{"Vol 2/extra.cbz", "Vol 1/p.jpg", "Vol 3/inner.7z"}
            << QStringList{"root_zip:p.jpg", "root_rar_nested:Book.zip / extra.cbz [Nested Archive]",
                           "root_rar_nested:Book.zip / inner.7z [Nested Archive]"}
            << 30;
    }

    void member_rules_and_formats()
    {
        QFETCH(QString, book);
        QFETCH(QString, format);
        QFETCH(QStringList, members);
        QFETCH(QStringList, expected);
        QFETCH(int, page_limit);
        // The book's file name appears in the expected display names and in the hierarchy, so it
        // cannot be altered to make it unique. Each row gets a folder of its own instead, named
        // with the hash of its tag, which also avoids characters a path might not allow.
        const QString folder = dir.filePath(QString::number(QTest::currentDataTag() ? qHash(QString::fromUtf8(QTest::currentDataTag())) : 0));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + book;
        QVERIFY(write_book(path, format, picture_members(members)));
        const ScanResult result = scan(path);
        QVERIFY(result.finished);
        QVERIFY(!result.errored);
        QCOMPARE(described(result.pages), expected);
        QCOMPARE(result.page_limit, page_limit);
        for (const PageNode& page : result.pages) {
            QCOMPARE(page.file_path, path);
            QCOMPARE(page.hierarchy, QStringList{QFileInfo(path).fileName()});
            QVERIFY(!page.is_temp_file);
            // Holds because no row has more page members than its limit: the rows with limit 2
            // have at most two pages. A third page in one of them would stay unread and fail here.
            if (page.type != PageType::NestedPlaceholder)
                QVERIFY2(!page.cached_bytes.isEmpty(), qPrintable(page.internal_path));
        }
    }

    void placeholder_fields()
    {
        const QString path = dir.filePath(QStringLiteral("Book.zip"));
        const QByteArray inner = book_bytes("zip", picture_members({"1.jpg"}));
        // "Extras/bonus.cbz" sorts before "p.jpg", which is why the placeholder is expected at
        // index 0.
        QVERIFY(write_book(path, "zip", {FixtureMember{"Extras/bonus.cbz", inner}, FixtureMember{"p.jpg", page_picture(1)}}));
        const ScanResult result = scan(path);
        QCOMPARE(result.pages.size(), 2);
        const PageNode& placeholder = result.pages.at(0);
        QCOMPARE(placeholder.display_name, QStringLiteral("Book.zip / bonus.cbz [Nested Archive]"));
        QCOMPARE(placeholder.internal_path, QStringLiteral("Extras/bonus.cbz"));
        QCOMPARE(placeholder.hierarchy, QStringList{"Book.zip"});
        QCOMPARE(placeholder.sub_ext, QStringLiteral(".cbz"));
        QVERIFY(placeholder.is_unextracted);
        QCOMPARE(placeholder.container_type, PageType::RootZip);
        // The size of the inner book is known although its bytes were not read; the empty
        // cached_bytes below confirms the latter.
        QCOMPARE(placeholder.member_size, inner.size());
        QVERIFY(placeholder.cached_bytes.isEmpty());
    }

    // A file that is no archive is not an error: the scan still finishes once, with an empty list
    // and the limit of 30.
    void not_an_archive()
    {
        const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
        QVERIFY(write_file_bytes(pdf, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n"));
        const ScanResult result = scan(pdf);
        QVERIFY(result.finished);
        QVERIFY(result.pages.isEmpty());
        QCOMPARE(result.page_limit, 30);
    }

    // The first 30 page members in archive order are read ahead; a placeholder between
    // them neither counts nor is read.
    void page_limit_counts_archive_order()
    {
        QList<FixtureMember> members;
        // Written in descending order so that archive order and list order are opposites: p00 is
        // first in the list but last in the archive. Reading ahead in list order would leave p30
        // without bytes instead.
        for (int i = 30; i >= 0; --i) {
            members.append(FixtureMember{QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), page_picture(i)});
            // The nested book follows p20, the 11th page. If it counted towards the limit, p01
            // would become the 31st entry and lose its bytes as well.
            if (i == 20)
                members.append(FixtureMember{"nested.cbz", book_bytes("zip", picture_members({"x.jpg"}))});
        }
        const QString path = dir.filePath(QStringLiteral("limit.cbz"));
        QVERIFY(write_book(path, "zip", members));
        const ScanResult result = scan(path);
        // 31 pages, p30 down to p00, plus one placeholder.
        QCOMPARE(result.pages.size(), 32);
        for (const PageNode& page : result.pages) {
            if (page.type == PageType::NestedPlaceholder) {
                QVERIFY(page.cached_bytes.isEmpty());
                continue;
            }
            // Archive order runs from p30 down to p00: only p00 is the 31st page member.
            QCOMPARE(page.cached_bytes.isEmpty(), page.display_name == QLatin1String("p00.jpg"));
        }
    }

    void rar_book_reads_two_pages_ahead()
    {
        QStringList names;
        // Gives p10, p9, ... p1 in the archive. The two members read ahead are therefore p10 and
        // p9, which end up last in the sorted list, as p9 and then p10.
        for (int i = 1; i <= 10; ++i)
            names.append(QStringLiteral("p%1.jpg").arg(11 - i));
        const QString path = dir.filePath(QStringLiteral("ten.cbr"));
        QVERIFY(write_book(path, "rar4", picture_members(names)));
        const ScanResult result = scan(path);
        QCOMPARE(result.pages.size(), 10);
        QStringList cached;
        for (const PageNode& page : result.pages)
            if (!page.cached_bytes.isEmpty())
                cached.append(page.display_name);
        QCOMPARE(cached, (QStringList{"p9.jpg", "p10.jpg"}));
    }

    // Budget 1 MB: a 600 KB member fits, a second one no longer fits what is left and is
    // not read, a small one after it still is.
    void memory_budget()
    {
        // The fill is not picture data, which does not matter here: the scan caches a member's
        // bytes without decoding them.
        auto blob = [](int kib, char fill) { return QByteArray(kib * 1024, fill); };
        const QString path = dir.filePath(QStringLiteral("budget.zip"));
        QVERIFY(write_book(path, "zip",
                           {FixtureMember{"a.jpg", blob(600, 'a')}, FixtureMember{"b.jpg", blob(600, 'b')},
                            FixtureMember{"c.jpg", blob(100, 'c')}, FixtureMember{"d.jpg", blob(400, 'd')}}));
        // Built by hand instead of through scan(), because the worker's counters are checked after
        // the run.
        ArchiveLoadWorker worker(path, page_extensions(), 1);
        QSignalSpy finished(&worker, &ArchiveLoadWorker::finished);
        worker.run();
        QCOMPARE(finished.count(), 1);
        const PageList pages = finished.at(0).at(0).value<PageList>();
        QCOMPARE(pages.size(), 4);
        QCOMPARE(pages[0].cached_bytes.size(), 600 * 1024);
        QVERIFY(pages[1].cached_bytes.isEmpty());
        QCOMPARE(pages[2].cached_bytes.size(), 100 * 1024);
        // a and c together use 700 KB, and 400 KB more would pass the budget. With four members
        // the limit of 30 pages plays no part.
        QVERIFY(pages[3].cached_bytes.isEmpty());
        QCOMPARE(worker.current_mem_used, qint64(700 * 1024));
        // The two members skipped for lack of memory are counted too, so this is not the number of
        // pages that hold bytes.
        QCOMPARE(worker.extracted_pages_count, 4);
    }

    // The first pages of a deflated book are read ahead on several threads: each page gets
    // its own member's bytes, and a damaged member among them is left to be read on demand.
    void pre_read_pages_carry_their_own_bytes()
    {
        QList<FixtureMember> members;
        for (int i = 0; i < 40; ++i) {
            // Each member has its own length and its own seed, so bytes handed to the wrong page
            // cannot compare equal, and the content is the same on each run. The uninitialised
            // array is fully overwritten by the loop below.
            QByteArray content(3000 + 97 * i, Qt::Uninitialized);
            QRandomGenerator rng(quint32(i + 1));
            for (char& c : content)
                c = char(rng.bounded(64));  // compresses, but not to nothing
            members.append(FixtureMember{QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), content});
        }
        const QString path = dir.filePath(QStringLiteral("deflated.cbz"));
        QVERIFY(write_archive_with_libarchive(path, "zip", "zip:compression=deflate", members));
        // Damage p07's compressed data: its checksum no longer matches.
        QByteArray bytes = read_file_bytes(path);
        // indexOf finds the first occurrence, the name in the member's local header, which comes
        // before the directory at the end of a ZIP. The content is 3000 + 97 * 7 = 3679 bytes and
        // uses 64 byte values, so it stays far longer than 220 bytes when compressed, and the
        // damaged range lies inside it.
        const qsizetype header = bytes.indexOf("p07.jpg");
        QVERIFY(header > 0);
        // XOR with a non-zero value changes each of the 20 bytes for certain, which overwriting
        // with a constant would not.
        for (qsizetype k = header + 200; k < header + 220; ++k)
            bytes[k] = char(bytes[k] ^ 0x5A);
        QVERIFY(write_file_bytes(path, bytes));

        const ScanResult result = scan(path);
        QCOMPARE(result.pages.size(), 40);
        for (int i = 0; i < 40; ++i) {
            const PageNode& page = result.pages.at(i);
            // The zero-padded names sort in archive order, so index i is the same member in both
            // lists.
            QCOMPARE(page.internal_path, members.at(i).name);
            // The damaged page keeps its place in the list and still uses up one of the 30
            // read-ahead places: p30 is not read in its stead.
            if (i == 7 || i >= 30)
                QVERIFY2(page.cached_bytes.isEmpty(), qPrintable(page.internal_path));
            else
                QVERIFY2(page.cached_bytes == members.at(i).data, qPrintable(page.internal_path));
        }
    }

    void seven_zip_without_reader_uses_command_line()
    {
        if (seven_zip_tool().isEmpty())
            QSKIP("no 7z executable on the search path");
        const QString path = dir.filePath(QStringLiteral("cli.cb7"));
        QVERIFY(write_book(path, "7zip",
                           {FixtureMember{"b/2.jpg", page_picture(1)}, FixtureMember{"a.jpg", page_picture(2)},
                            FixtureMember{"inner.cbz", book_bytes("zip", picture_members({"x.jpg"}))}}));
        // Makes the scanner fall back to the 7z executable, hence the check for it above.
        // cleanup() sets the flag back.
        HAS_7Z_READER = false;
        const ScanResult result = scan(path);
        // On this path the nested book is left out instead of becoming a placeholder, and no page
        // is read ahead. The order still follows the full path: "a.jpg", then "b/2.jpg".
        QCOMPARE(described(result.pages), (QStringList{"cli_7z:a.jpg", "cli_7z:2.jpg"}));
        for (const PageNode& page : result.pages)
            QVERIFY(page.cached_bytes.isEmpty());
        QCOMPARE(result.pages.at(1).internal_path, QStringLiteral("b/2.jpg"));
    }

    void zip_name_the_zip_reader_cannot_open()
    {
        if (seven_zip_tool().isEmpty())
            QSKIP("no 7z executable on the search path");
        const QString path = dir.filePath(QStringLiteral("tarball.zip"));
        // A tar archive under a .zip name: the ZIP reader cannot open it, but the 7z executable
        // can, so the pages come back as cli_7z.
        QVERIFY(write_archive_with_libarchive(path, "ustar", QString(), picture_members({"p2.jpg", "p1.jpg"})));
        const ScanResult result = scan(path);
        QCOMPARE(described(result.pages), (QStringList{"cli_7z:p1.jpg", "cli_7z:p2.jpg"}));
    }

    // Damaged, truncated and encrypted books end with a (possibly empty) page list, never
    // an error or a crash.
    void damaged_books_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QByteArray>("bytes");
        // An upper bound, not an exact count: how much of a damaged book can still be listed is
        // left open. Where it is 0 the list must be empty.
        QTest::addColumn<int>("max_pages");

        const QByteArray zip = book_bytes("zip", picture_members({"p1.jpg", "p2.jpg", "p3.jpg"}));
        const QByteArray seven = book_bytes("7zip", picture_members({"p1.jpg", "p2.jpg", "p3.jpg"}));
        const QByteArray rar = book_bytes("rar4", picture_members({"p1.jpg", "p2.jpg", "p3.jpg"}));
        QTest::newRow("ZIP truncated") << "t.cbz" << zip.left(zip.size() / 2) << 3;
        QTest::newRow("ZIP magic only") << "m.cbz" << QByteArray("PK\x03\x04", 4) << 0;
        QByteArray flipped = zip;
        // Inverts the last 60 bytes, where a ZIP keeps the end of its directory and the record
        // that locates it. The member data at the front stays intact, so up to three pages may
        // still be found.
        for (qsizetype i = flipped.size() - 60; i < flipped.size(); ++i)
            flipped[i] = char(~flipped[i]);
        QTest::newRow("ZIP directory damaged") << "d.cbz" << flipped << 3;
        // A 7z archive keeps its header at the end, so half a file has no member names left,
        // unlike a RAR, which stores a header ahead of each member.
        QTest::newRow("7z truncated") << "t.cb7" << seven.left(seven.size() / 2) << 0;
        QTest::newRow("7z magic only") << "m.cb7" << QByteArray("7z\xBC\xAF\x27\x1C", 6) << 0;
        QTest::newRow("RAR truncated") << "t.cbr" << rar.left(rar.size() / 2) << 3;
        // The length must be given: the signature ends in a zero byte, which a QByteArray built
        // from the bare literal would drop.
        QTest::newRow("RAR magic only") << "m.cbr" << QByteArray("Rar!\x1a\x07\x00", 7) << 0;
        QTest::newRow("empty file") << "e.cbz" << QByteArray() << 0;
    }

    void damaged_books()
    {
        QFETCH(QString, book);
        QFETCH(QByteArray, bytes);
        QFETCH(int, max_pages);
        const QString path = dir.filePath(QStringLiteral("damaged_") + book);
        QVERIFY(write_file_bytes(path, bytes));
        const ScanResult result = scan(path);
        QVERIFY(result.finished);
        QVERIFY(!result.errored);
        QVERIFY(result.pages.size() <= max_pages);
    }

    // ZIP encryption of this kind covers the content and leaves the names readable, so the pages
    // are listed in order but without bytes.
    void encrypted_zip_lists_pages_without_bytes()
    {
        const QString path = dir.filePath(QStringLiteral("locked.cbz"));
        QVERIFY(write_archive_with_libarchive(path, "zip", "zip:encryption=zipcrypt", picture_members({"p1.jpg", "p2.jpg"}),
                                              "secret"));
        const ScanResult result = scan(path);
        QCOMPARE(described(result.pages), (QStringList{"root_zip:p1.jpg", "root_zip:p2.jpg"}));
        for (const PageNode& page : result.pages)
            QVERIFY(page.cached_bytes.isEmpty());
    }

    void encrypted_7z_headers()
    {
        if (seven_zip_tool().isEmpty())
            QSKIP("no 7z executable on the search path");
        QTemporaryDir tree;
        QVERIFY(write_tree(tree.path(), picture_members({"p1.jpg", "p2.jpg"})));
        const QString path = dir.filePath(QStringLiteral("locked.cb7"));
        // -mhe=on encrypts the archive header along with the content. Without the password not
        // even the names can be read, so the list is empty, in contrast to the locked ZIP above.
        QVERIFY(run_seven_zip({"a", "-psecret", "-mhe=on", "--", path, "p1.jpg", "p2.jpg"}, tree.path()));
        const ScanResult result = scan(path);
        QVERIFY(result.finished);
        QVERIFY(result.pages.isEmpty());
    }

    // The shared RAR samples: compressed, solid, encrypted, truncated.
    void rar_samples_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QStringList>("expected");
        // Two pages with the same display name both stay in the list; entries are not merged by
        // name.
        QTest::newRow("basic") << "rar4-basic.rar" << QStringList{"root_rar:test.txt", "root_rar:test.txt"};
        QTest::newRow("RAR 4 encrypted") << "rar4-encrypted.rar"
                                         << QStringList{"root_rar:a.txt", "root_rar:b.txt", "root_rar:c.txt", "root_rar:d.txt"};
        QTest::newRow("RAR 5 encrypted") << "rar5-encrypted.rar"
                                         << QStringList{"root_rar:a.txt", "root_rar:b.txt", "root_rar:c.txt", "root_rar:d.txt"};
        QTest::newRow("truncated") << "rar4-truncated.rar" << QStringList{};
        QTest::newRow("RAR 5 solid, no page members") << "rar5-solid.rar" << QStringList{};
        QTest::newRow("unicode names") << "rar5-unicode-names.rar" << QStringList{"root_rar:Ⓗⓐⓡⓓ Ⓛⓘⓝⓚ.txt", "root_rar:𝒮𝓎𝓂𝒷𝑜𝓁𝒾𝒸 𝐿𝒾𝓃𝓀.txt", "root_rar:👋🌎.txt"};
    }

    void rar_samples()
    {
        QFETCH(QString, sample);
        QFETCH(QStringList, expected);
        const QString path = fixtures_rar_dir() + QLatin1Char('/') + sample;
        if (!QFileInfo::exists(path))
            QSKIP("RAR samples missing");
        const ScanResult result = scan(path);
        QVERIFY(result.finished);
        QVERIFY(!result.errored);
        QStringList got = described(result.pages);
        // For this sample the expected names are written in the order of QStringList::sort(),
        // which compares UTF-16 code units, so the test does not depend on how the scanner orders
        // such characters.
        if (sample == QLatin1String("rar5-unicode-names.rar"))
            got.sort();
        QCOMPARE(got, expected);
        QCOMPARE(result.page_limit, 2);
        // The first page of an encrypted sample must carry 18 bytes even though the test supplies
        // no password. From index 2 on the read-ahead limit of 2 leaves pages empty; index 1 is
        // not checked.
        if (sample.contains(QLatin1String("encrypted"))) {
            QCOMPARE(result.pages.at(0).cached_bytes.size(), 18);
            for (int i = 2; i < result.pages.size(); ++i)
                QVERIFY(result.pages.at(i).cached_bytes.isEmpty());
        }
    }

    // The page the window shows first comes decoded with the list when its bytes were
    // pre-read, in every format and whatever the archive order; not when the window opens
    // a nested archive at or before it (the pages behind it move), when it is no picture,
    // or when its bytes are not pre-read or do not decode. The list is the same either way.
    void shown_page_comes_decoded_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("names");  // ".cbz" members are nested books
        QTest::addColumn<QStringList>("damaged");  // members whose bytes are no picture
        QTest::addColumn<int>("history_index");
        QTest::addColumn<int>("shown");  // its index in the list, or -1 for none

        const QStringList three{"p1.png", "p2.png", "p3.png"};
        QTest::newRow("ZIP, first page") << "zip" << three << QStringList() << 0 << 0;
        QTest::newRow("ZIP, saved page") << "zip" << three << QStringList() << 2 << 2;
        // An index past the end is brought back to the last page: 7 becomes 2 in a list of three.
        QTest::newRow("ZIP, saved page past the end") << "zip" << three << QStringList() << 7 << 2;
        // The list order is p1, p2, p10, so index 0 is the third member of the archive. The index
        // refers to the sorted list.
        QTest::newRow("ZIP, first page last in the archive")
            << "zip" << QStringList{"p10.png", "p2.png", "p1.png"} << QStringList() << 0 << 0;
        QTest::newRow("ZIP, nested book after the page")
            << "zip" << QStringList{"p1.png", "z.cbz"} << QStringList() << 0 << 0;
        // Index 1 is p1.png, but the window opens a.cbz at index 0 first, and its pages would push
        // p1.png further back. No picture is sent for a position that will not hold.
        QTest::newRow("ZIP, nested book before the page")
            << "zip" << QStringList{"a.cbz", "p1.png"} << QStringList() << 1 << -1;
        QTest::newRow("ZIP, nested book shown first") << "zip" << QStringList{"a.cbz", "p1.png"} << QStringList() << 0 << -1;
        QTest::newRow("ZIP, text first") << "zip" << QStringList{"a.txt", "p1.png"} << QStringList{"a.txt"} << 0 << -1;
        QTest::newRow("ZIP, video first") << "zip" << QStringList{"a.mp4", "p1.png"} << QStringList{"a.mp4"} << 0 << -1;
        QTest::newRow("ZIP, damaged first page") << "zip" << three << QStringList{"p1.png"} << 0 << -1;
        QTest::newRow("7z, first page") << "7zip" << three << QStringList() << 0 << 0;
        QTest::newRow("RAR, first page") << "rar4" << three << QStringList() << 0 << 0;
        // RAR reads two pages ahead, p1 and p2, so the bytes of p3 at index 2 are not at hand to
        // decode.
        QTest::newRow("RAR, saved page not pre-read") << "rar4" << three << QStringList() << 2 << -1;
    }

    void shown_page_comes_decoded()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, names);
        QFETCH(QStringList, damaged);
        QFETCH(int, history_index);
        QFETCH(int, shown);
        QList<FixtureMember> members = picture_members(names);
        for (FixtureMember& member : members) {
            // Replaces the data under a .cbz name with a real ZIP, so the member is a nested book
            // in content as well as in name.
            if (member.name.endsWith(QLatin1String(".cbz")))
                member.data = book_bytes("zip", picture_members({"n1.png"}));
            if (damaged.contains(member.name))
                member.data = QByteArray("not a picture");
        }
        // The suffix is the fixture's format name, so RAR and 7z books end in ".rar4" and ".7zip".
        // These are not the usual extensions, and the scanner has to recognise the content.
        const QString path = dir.filePath(QStringLiteral("shown_%1.%2").arg(QTest::currentDataTag()).arg(format));
        QVERIFY(write_book(path, format, members));

        ArchiveLoadWorker worker(path, page_extensions());
        QStringList decoded_names;
        // Has to be set before run(). The callback notes which pages it was asked to decode, and
        // decoded_names must stay alive until run() returns because it is captured by reference.
        worker.decode_shown_page(history_index, [&decoded_names](const PageNode& page, const QByteArray& bytes) {
            decoded_names.append(page.display_name);
            return QImage::fromData(bytes);
        });
        QSignalSpy finished(&worker, &ArchiveLoadWorker::finished);
        worker.run();
        QCOMPARE(finished.count(), 1);
        const PageList pages = finished.at(0).at(0).value<PageList>();
        const ShownPagePicture picture = finished.at(0).at(1).value<ShownPagePicture>();

        QStringList in_order = names;
        natural_stable_sort(in_order);
        // Reduces a placeholder name such as "Book.zip / z.cbz [Nested Archive]" to "z.cbz" so
        // that it can be compared with the member name. This comes before the early return below,
        // so the list is checked for rows without a picture too.
        QCOMPARE(names_of(pages).replaceInStrings(QRegularExpression(".* / (.*) \\[Nested Archive\\]"), "\\1"), in_order);
        QCOMPARE(picture.index, qsizetype(shown));
        if (shown < 0) {
            QVERIFY(picture.image.isNull());
            return;
        }
        // One entry only: the decoder ran once, for the shown page, and not for the other pages
        // read ahead.
        QCOMPARE(decoded_names, QStringList{pages.at(shown).display_name});
        // The members are in archive order and the pages are sorted, so the member is looked up by
        // name and not by index. It is certain to be found, as the list comparison above has
        // already matched the names.
        const FixtureMember& member = *std::find_if(members.begin(), members.end(), [&](const FixtureMember& m) {
            return m.name == pages.at(shown).display_name;
        });
        QCOMPARE(picture.image, QImage::fromData(member.data));
    }

    void stop_before_run_emits_nothing()
    {
        const QString path = dir.filePath(QStringLiteral("stop.cbz"));
        QVERIFY(write_book(path, "zip", picture_members({"p1.jpg"})));
        ArchiveLoadWorker worker(path, page_extensions());
        QSignalSpy finished(&worker, &ArchiveLoadWorker::finished);
        QSignalSpy errored(&worker, &ArchiveLoadWorker::error_occurred);
        // The book itself is valid, so the silence comes from stop() alone. A stopped scan emits
        // neither signal, not even finished with an empty list, so a caller cannot wait for one.
        worker.stop();
        worker.run();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(errored.count(), 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below
// it; without that the test would not link.
QTEST_MAIN(TestCatalogueScanner)
#include "test_catalogue_scanner.moc"
