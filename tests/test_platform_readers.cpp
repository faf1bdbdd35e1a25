// Tests of the platform readers: ZIP, 7z, the RAR tool and RAR reader, and the RAR 4 writer.
#include "platform/rar_reader.h"
#include "platform/sevenzip_header.h"
#include "platform/sevenzip_reader.h"
#include "platform/zip_reader.h"
#include "support/archive_fixtures.h"
#include "support/catalogue_fixtures.h"
#include "support/hostile_books.h"
#include "support/rar4_writer.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <zlib.h>
#include <QtTest>
#include <zlib.h>
#include <atomic>
#include <thread>

#include <archive.h>
#include <archive_entry.h>

namespace {

// The unrar program is expected in the same directory as the test executable. applicationDirPath
// needs a live application object, which the main macro at the end creates before a slot runs.
QString build_bin()
{
    return QCoreApplication::applicationDirPath();
}

// Gives an empty string when the variable is unset or empty, so callers have to test for that or
// for the file itself before they rely on a sample.
QString fixtures_rar_dir()
{
    const QByteArray root = qgetenv("QUILLORY_FIXTURES_DIR");
    return root.isEmpty() ? QString() : QString::fromLocal8Bit(root) + QStringLiteral("/rar");
}

// The order is part of the contract: zip_members_and_bytes picks the two pages by index 1 and 2.
// The list mixes a folder, nested files, an empty file, a non-ASCII path and a name starting with
// a dash, which a command line could take for a switch.
QList<FixtureMember> sample_members()
{
    return {{QStringLiteral("pages"), {}, true},
            {QStringLiteral("pages/001.jpg"), noisy_jpeg(40, 30, 1)},
            {QStringLiteral("pages/002.jpg"), noisy_jpeg(40, 30, 2)},
            {QStringLiteral("empty.txt"), QByteArray()},
            {QStringLiteral("表紙/カバー.png"), QByteArray("cover bytes")},
            {QStringLiteral("-dash.jpg"), QByteArray("dash")}};
}

// Every member as libarchive itself reads it: name -> bytes.
QMap<QString, QByteArray> read_with_libarchive(const QString& path)
{
    // The map is keyed by name, so two members of one name would collapse into one entry. The
    // caller compares its size with the number of members written, which works only while fixture
    // names are distinct.
    QMap<QString, QByteArray> out;
    struct archive* a = archive_read_new();
    archive_read_support_format_all(a);
    // A file that libarchive can't open gives an empty map, which the caller's size check turns
    // into a failure.
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
        archive_read_free(a);
        return out;
    }
    struct archive_entry* e = nullptr;
    // The loop stops at the end of the archive, but also at any status below ARCHIVE_OK, a warning
    // included. Members after that point are then missing from the map.
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        const char* utf8 = archive_entry_pathname_utf8(e);
        QByteArray data;
        char buf[8192];
        la_ssize_t n = 0;
        // Zero means the end of the member and a negative value an error. Both end the loop, so a
        // failed read leaves partial bytes for the caller's comparisons to catch.
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0)
            data.append(buf, n);
        // The UTF-8 name is null when libarchive can't convert the stored one; the unconverted
        // name is used then.
        out.insert(QString::fromUtf8(utf8 ? utf8 : archive_entry_pathname(e)), data);
    }
    archive_read_free(a);
    return out;
}

}  // namespace

// Qt Test runs initTestCase once, then the other slots in the order declared. A slot ending in
// _data fills a table, and the slot without that ending runs once for each row. The slots share
// the temporary directory, the path of the RAR tool and the 7z cache limit. The last two are
// settings outside this object, so a test that changes them puts them back for those that follow.
class TestPlatformReaders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void zip_members_and_bytes_data();
    void zip_members_and_bytes();
    void zip_member_copied_in_blocks_data();
    void zip_member_copied_in_blocks();
    void zip_legacy_japanese_names();
    void zip_failures_data();
    void zip_failures();
    void sevenzip_solid_any_order_data();
    void sevenzip_solid_any_order();
    void sevenzip_extract_and_failures();
    void sevenzip_reads_on_two_threads();
    void rar4_writer_read_by_libarchive();
    void rar_tool_command_lines();
    void rar_reader_on_samples_data();
    void rar_reader_on_samples();
    void rar_reader_from_bytes_and_failures();
    void hostile_members_read_as_damaged_data();
    void hostile_members_read_as_damaged();
    void sevenzip_headers_against_the_listing_bounds_data();
    void sevenzip_headers_against_the_listing_bounds();
    void listings_past_the_member_bound_are_refused();
    void page_bound_refuses_what_no_page_is();
    void rar_listing_never_forges_members_data();
    void rar_listing_never_forges_members();
    void rar_members_without_type_bits_are_files();
    void rar_copies_of_bytes_stay_in_a_private_folder();

private:
    // Holds the fixtures of every slot until the test object is destroyed. Files outlive the slot
    // that wrote them, so tests use names of their own or write the file afresh before reading it.
    QTemporaryDir dir_;
};

void TestPlatformReaders::initTestCase()
{
    // A failure here stops the whole run, since the other slots would have nowhere to write.
    QVERIFY(dir_.isValid());
    // The RAR reader does its work through this tool. Without a valid path even an archive held in
    // memory fails to open, as rar_reader_from_bytes_and_failures shows.
    set_rar_tool_path(build_bin() + QStringLiteral("/unrar"));
}

void TestPlatformReaders::zip_members_and_bytes_data()
{
    // The rows cross two compression methods with two ways of opening, because a fault in one
    // pairing could stay hidden behind the other three.
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("from_bytes");
    QTest::newRow("stored, file") << "zip:compression=store" << false;
    QTest::newRow("deflated, file") << "zip:compression=deflate" << false;
    QTest::newRow("stored, bytes") << "zip:compression=store" << true;
    QTest::newRow("deflated, bytes") << "zip:compression=deflate" << true;
}

void TestPlatformReaders::zip_members_and_bytes()
{
    QFETCH(QString, options);
    QFETCH(bool, from_bytes);
    // The row's name goes into the file name, as in "book_stored, file.zip", so no row reads an
    // archive left by another.
    const QString path = dir_.filePath(QStringLiteral("book_%1.zip").arg(QTest::currentDataTag()));
    const QList<FixtureMember> members = sample_members();
    QVERIFY(write_archive_with_libarchive(path, QStringLiteral("zip"), options, members));
    ZipReader reader;
    QVERIFY(from_bytes ? reader.open_bytes(std::make_shared<const QByteArray>(read_file_bytes(path)))
                       : reader.open_file(path));
    // Listed members are compared with the fixture index by index, so the reader has to keep the
    // order of the archive as well as its names.
    const QList<ArchiveMember> listed = reader.members();
    QCOMPARE(listed.size(), members.size());
    for (int i = 0; i < members.size(); ++i) {
        // ZIP marks a folder by a trailing slash and the reader keeps it, so the fixture's "pages"
        // is expected as "pages/".
        const QString expected_name = members[i].is_dir ? members[i].name + QLatin1Char('/') : members[i].name;
        QCOMPARE(listed[i].name, expected_name);
        QCOMPARE(listed[i].is_dir, members[i].is_dir);
        if (!members[i].is_dir) {
            QCOMPARE(listed[i].size, qint64(members[i].data.size()));
            const auto data = reader.read(members[i].name);
            // The optional must hold a value even for empty.txt: an empty member is an empty
            // array, while no value means that the read failed.
            QVERIFY2(data, qPrintable(members[i].name));
            QCOMPARE(*data, members[i].data);
        }
    }
    // Reads in any order give the same bytes.
    QCOMPARE(reader.read(QStringLiteral("pages/002.jpg")).value_or(QByteArray()), members[2].data);
    // After the loop has reached the last member, this goes back from the second page to the
    // first, which a reader that can only move forward would fail.
    QCOMPARE(reader.read(QStringLiteral("pages/001.jpg")).value_or(QByteArray()), members[1].data);
    // Names are matched with regard to case, so the same path in capitals finds nothing.
    QVERIFY(!reader.read(QStringLiteral("PAGES/001.jpg")));
}

void TestPlatformReaders::zip_member_copied_in_blocks_data()
{
    QTest::addColumn<QString>("options");
    QTest::newRow("stored") << "zip:compression=store";
    QTest::newRow("deflated") << "zip:compression=deflate";
}

void TestPlatformReaders::zip_member_copied_in_blocks()
{
    QFETCH(QString, options);
    const QString path = dir_.filePath(QStringLiteral("blocks_%1.zip").arg(QTest::currentDataTag()));
    // Random-looking picture data hardly compresses, and doubling it puts the member well over the
    // 1 MiB block limit tested below. It therefore can't arrive in a single block under either
    // method.
    QByteArray video = noisy_jpeg(1600, 1600, 3);
    video += video;  // several megabytes
    // A small member comes first, so the video's data doesn't start at the front of the archive
    // and the reader has to find its offset.
    QVERIFY(write_archive_with_libarchive(path, QStringLiteral("zip"), options,
                                          {{QStringLiteral("a.png"), QByteArray("x")}, {QStringLiteral("v/op.mp4"), video}}));
    ZipReader reader;
    QVERIFY(reader.open_file(path));
    QByteArray copied;
    qint64 largest = 0;
    // The sink appends each block during the call and returns true to ask for the next one. It
    // also notes the largest block seen.
    QVERIFY(reader.read_to(QStringLiteral("v/op.mp4"), [&](const char* data, qint64 size) {
        largest = std::max(largest, size);
        copied.append(data, size);
        return true;
    }));
    QCOMPARE(copied, video);
    // No block may exceed 1048576 bytes. This is what keeps the memory for copying a long video
    // independent of its length.
    QVERIFY2(largest <= (qint64(1) << 20), qPrintable(QString::number(largest)));
    // A sink that gives up ends the copy as a failure.
    QVERIFY(!reader.read_to(QStringLiteral("v/op.mp4"), [](const char*, qint64) { return false; }));
    // A name that isn't in the archive is a failure even though the sink would accept anything.
    QVERIFY(!reader.read_to(QStringLiteral("missing.mp4"), [](const char*, qint64) { return true; }));
}

void TestPlatformReaders::zip_legacy_japanese_names()
{
    // Names written in the Japanese Windows code page without the UTF-8 flag.
    const QString path = dir_.filePath(QStringLiteral("sjis.zip"));
    // In this code page 表 is the bytes 95 5C and ソ is 83 5C, and 5C alone is a backslash. A reader
    // that treats backslashes as separators before decoding would split these names in the middle
    // of a character.
    const QList<FixtureMember> members{{QStringLiteral("表紙.jpg"), QByteArray("cover")},
                                       {QStringLiteral("ソフト/第１話.png"), QByteArray("page one")}};
    QVERIFY(write_archive_with_libarchive(path, QStringLiteral("zip"), QStringLiteral("zip:hdrcharset=CP932"), members));
    ZipReader reader;
    QVERIFY(reader.open_file(path));
    const QList<ArchiveMember> listed = reader.members();
    QCOMPARE(listed.size(), 2);
    // raw_name keeps the bytes as stored, while name holds the decoded text. Comparing the raw
    // bytes also proves that the fixture really was written in the code page and not in UTF-8.
    QCOMPARE(listed[0].raw_name, QByteArray("\x95\x5c\x8e\x86.jpg"));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(listed[i].name, members[i].name);
        // The decoded name is also the key for reading, so a name taken from the listing can be
        // passed straight back.
        QCOMPARE(reader.read(listed[i].name).value_or(QByteArray()), members[i].data);
    }
}

void TestPlatformReaders::zip_failures_data()
{
    // The kind names both the fixture file and the change made to it. Every kind must end without
    // page bytes, whether opening or reading is what fails.
    QTest::addColumn<QString>("kind");
    QTest::newRow("truncated archive") << "truncated";
    QTest::newRow("damaged member data") << "damaged";
    // The data inflates to the right size; only the checksum tells.
    QTest::newRow("checksum does not match") << "checksum";
    QTest::newRow("encrypted member") << "encrypted";
    QTest::newRow("not an archive") << "garbage";
}

void TestPlatformReaders::zip_failures()
{
    QFETCH(QString, kind);
    const QString path = dir_.filePath(QStringLiteral("bad_%1.zip").arg(kind));
    const QByteArray page = noisy_jpeg(64, 64, 7);
    // Only the encrypted kind gets a password and the zipcrypt option. The others start as the
    // same healthy deflated archive and are altered afterwards.
    QVERIFY(write_archive_with_libarchive(path, QStringLiteral("zip"),
                                          kind == QLatin1String("encrypted") ? QStringLiteral("zip:encryption=zipcrypt")
                                                                             : QStringLiteral("zip:compression=deflate"),
                                          {{QStringLiteral("a.jpg"), page}},
                                          kind == QLatin1String("encrypted") ? QStringLiteral("secret") : QString()));
    QByteArray bytes = read_file_bytes(path);
    // Cutting 30 bytes removes the whole 22-byte end record and what lies just before it, so the
    // directory can't be found the normal way. For the damaged kind, offset 60 is past the 30-byte
    // local header and the 5-byte name "a.jpg", and the exclusive-or is certain to change the
    // byte.
    if (kind == QLatin1String("truncated"))
        bytes.chop(30);
    else if (kind == QLatin1String("damaged"))
        bytes[60] = char(bytes[60] ^ 0x55);
    else if (kind == QLatin1String("garbage"))
        bytes = QByteArray(4096, 'x');
    else if (kind == QLatin1String("checksum")) {
        // Every copy of the member's CRC (local header, data descriptor, central directory).
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(page.constData()), uInt(page.size())));
        // ZIP stores numbers with the low byte first, so a CRC of 0x11223344 is searched for as 44
        // 33 22 11, and flipping the low bit turns the first byte into 45.
        QByteArray stored(4, '\0');
        qToLittleEndian(crc, stored.data());
        int copies = 0;
        for (qsizetype at = bytes.indexOf(stored); at >= 0; at = bytes.indexOf(stored, at + 4), ++copies)
            bytes[at] = char(bytes[at] ^ 0x01);
        // Fewer than two hits would mean that a record still carries the right CRC, and a reader
        // that trusts that one could pass the member.
        QVERIFY(copies >= 2);
    }
    QVERIFY(write_file_bytes(path, bytes));
    ZipReader reader;
    if (!reader.open_file(path))
        return;  // refusing to open is a failure too
    // Both ways of reading are checked, since whole reads and streamed copies each have to report
    // the failure to their caller.
    QVERIFY(!reader.read(QStringLiteral("a.jpg")));
    QVERIFY(!reader.read_to(QStringLiteral("a.jpg"), [](const char*, qint64) { return true; }));
}

void TestPlatformReaders::sevenzip_solid_any_order_data()
{
    // The limit is in bytes. It may change how often data is decoded again but never what a read
    // returns, so every row runs the same reads.
    QTest::addColumn<qint64>("cache_limit");
    QTest::addColumn<bool>("from_bytes");
    QTest::newRow("roomy cache") << qint64(64 << 20) << false;
    QTest::newRow("cache for three pages") << qint64(3 * 5000) << false;
    QTest::newRow("no cache, bytes") << qint64(0) << true;
}

void TestPlatformReaders::sevenzip_solid_any_order()
{
    QFETCH(qint64, cache_limit);
    QFETCH(bool, from_bytes);
    // Without the tool the row is reported as skipped and not as failed, so the suite still runs
    // on a machine that lacks 7z.
    if (seven_zip_tool().isEmpty())
        QSKIP("no 7z tool to make the fixture");
    const QString tree = dir_.filePath(QStringLiteral("tree7z"));
    QList<FixtureMember> members;
    // Numbers are padded to three digits, so 7 becomes p/007.jpg. Each page has its own seed, so
    // returning a neighbour's bytes would show up as a mismatch.
    for (int i = 0; i < 12; ++i)
        members.append({QStringLiteral("p/%1.jpg").arg(i, 3, 10, QLatin1Char('0')), noisy_jpeg(50, 40, 100 + i)});
    QVERIFY(write_tree(tree, members));
    const QString archive = dir_.filePath(QStringLiteral("solid_%1.7z").arg(cache_limit));
    // -ms=on packs the files into one solid block, where reaching a member means decoding those
    // before it. The tool runs inside the tree, so the stored names begin with "p/".
    QVERIFY(run_seven_zip({"a", "-t7z", "-m0=LZMA2", "-ms=on", archive, "p"}, tree));
    set_sevenzip_member_cache_limit(cache_limit);
    // All twelve pages occur. The order starts at the last page, has short runs forwards (3, 4)
    // and backwards (7, 6, 5), repeats page 0 at once, and returns to page 11 after many others,
    // when a small cache may have dropped it.
    const std::vector<int> order{11, 3, 4, 10, 0, 0, 7, 6, 5, 2, 1, 8, 9, 11};
    SevenZipReader reader;
    QVERIFY(from_bytes ? reader.open_bytes(std::make_shared<const QByteArray>(read_file_bytes(archive)))
                       : reader.open_file(archive));
    QCOMPARE(reader.members().size(), members.size() + 1);  // the folder "p" too
    for (const int i : order) {
        const auto data = reader.read(members[i].name);
        QVERIFY2(data, qPrintable(members[i].name));
        QCOMPARE(*data, members[i].data);
    }
    // The decode state and the limit are shared beyond this reader, so both are reset before the
    // next row or slot. 256 MiB is the value the 7z tests leave behind.
    release_sevenzip_decode_state();
    set_sevenzip_member_cache_limit(256LL << 20);
}

void TestPlatformReaders::sevenzip_reads_on_two_threads()
{
    // Two threads read one solid book at once, each in its own order, with a small member
    // cache, and a release runs meanwhile: every read that gives bytes gives the right ones,
    // and the release cuts short at most the one read each thread has under way.
    if (seven_zip_tool().isEmpty())
        QSKIP("no 7z tool to make the fixture");
    const QString tree = dir_.filePath(QStringLiteral("tree7z_threads"));
    QList<FixtureMember> members;
    for (int i = 0; i < 24; ++i)
        members.append({QStringLiteral("p/%1.jpg").arg(i, 3, 10, QLatin1Char('0')), noisy_jpeg(60, 50, 300 + i)});
    QVERIFY(write_tree(tree, members));
    const QString archive = dir_.filePath(QStringLiteral("threads.7z"));
    QVERIFY(run_seven_zip({"a", "-t7z", "-m0=LZMA2", "-ms=on", archive, "p"}, tree));
    // Room for about four of the 24 pages, measured by the first, so the threads keep pushing each
    // other's pages out of the cache.
    set_sevenzip_member_cache_limit(4 * members[0].data.size());

    // The threads only count, and the test thread judges the counts after joining. A QVERIFY
    // inside the lambda would return from the lambda alone, not from the test.
    std::atomic<int> wrong{0};
    std::atomic<int> empty{0};
    auto reader_loop = [&](bool backwards) {
        // Each thread has a reader of its own; what they contend for is the decode state and
        // member cache behind the free functions.
        SevenZipReader reader;
        if (!reader.open_file(archive)) {
            // A failed open counts as wrong, or a thread that read nothing would leave both
            // counters at zero and look like a success.
            wrong.fetch_add(1);
            return;
        }
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < members.size(); ++k) {
                // With 24 pages the backward thread turns k = 0 into page 23 and k = 23 into page
                // 0, so the two meet in the middle of each round if they keep pace.
                const FixtureMember& m = members[backwards ? members.size() - 1 - k : k];
                const auto data = reader.read(m.name);
                // A read without a value is counted apart from wrong bytes, because the release
                // may interrupt a read but may not corrupt one.
                if (!data)
                    empty.fetch_add(1);
                else if (*data != m.data)
                    wrong.fetch_add(1);
            }
    };
    std::thread forwards(reader_loop, false);
    std::thread backwards(reader_loop, true);
    // Nothing synchronises this call with the threads. It can fall before, between or during
    // reads, and the checks below hold for each of these timings.
    release_sevenzip_decode_state();
    // Both joins have to come before the counters are read and before the function returns: the
    // threads use its local variables by reference, and destroying a joinable std::thread ends the
    // program.
    forwards.join();
    backwards.join();
    QCOMPARE(wrong.load(), 0);
    // One interrupted read for each of the two threads is the most that a single release can cause
    // out of their 144 reads.
    QVERIFY2(empty.load() <= 2, qPrintable(QString::number(empty.load())));
    release_sevenzip_decode_state();
    set_sevenzip_member_cache_limit(256LL << 20);
}

void TestPlatformReaders::sevenzip_extract_and_failures()
{
    if (seven_zip_tool().isEmpty())
        QSKIP("no 7z tool to make the fixtures");
    const QString tree = dir_.filePath(QStringLiteral("tree7x"));
    QVERIFY(write_tree(tree, {{QStringLiteral("a/b/1.jpg"), QByteArray("one")}, {QStringLiteral("2.jpg"), "two"}}));
    const QString archive = dir_.filePath(QStringLiteral("x.7z"));
    QVERIFY(run_seven_zip({"a", "-t7z", archive, "a", "2.jpg"}, tree));
    SevenZipReader reader;
    QVERIFY(reader.open_file(archive));
    QTemporaryDir out;
    // Extraction succeeds although one of the names isn't in the archive: unknown names are passed
    // over, and the checks below confirm that no file is made for them. Callers who need each file
    // must look for it themselves.
    QVERIFY(reader.extract({QStringLiteral("a/b/1.jpg"), QStringLiteral("missing.jpg")}, out.path()));
    QCOMPARE(read_file_bytes(out.filePath(QStringLiteral("a/b/1.jpg"))), QByteArray("one"));
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("missing.jpg"))));

    const QString encrypted = dir_.filePath(QStringLiteral("enc.7z"));
    QVERIFY(run_seven_zip({"a", "-t7z", "-psecret", encrypted, "2.jpg"}, tree));
    SevenZipReader locked;
    // Here only the data is encrypted. The names can still be readable, so opening may succeed,
    // and the failure then has to come from the read.
    if (locked.open_file(encrypted))
        QVERIFY(!locked.read(QStringLiteral("2.jpg")));
    const QString encrypted_headers = dir_.filePath(QStringLiteral("ench.7z"));
    QVERIFY(run_seven_zip({"a", "-t7z", "-psecret", "-mhe=on", encrypted_headers, "2.jpg"}, tree));
    // -mhe=on encrypts the header too, which leaves no listing to read, so opening itself must
    // fail.
    QVERIFY(!SevenZipReader().open_file(encrypted_headers));

    // 7z keeps its header at the end of the file, so half of the archive has lost it. Either a
    // refused open or a failed read is accepted.
    QByteArray damaged = read_file_bytes(archive);
    damaged.truncate(damaged.size() / 2);
    QVERIFY(write_file_bytes(dir_.filePath(QStringLiteral("damaged.7z")), damaged));
    SevenZipReader broken;
    if (broken.open_file(dir_.filePath(QStringLiteral("damaged.7z"))))
        QVERIFY(!broken.read(QStringLiteral("2.jpg")));
}

void TestPlatformReaders::rar4_writer_read_by_libarchive()
{
    // 👋 needs a surrogate pair in UTF-16, which tests the writer's Unicode names beyond plain
    // two-byte characters. The backslash name is expected back with a slash, since RAR 4 uses the
    // backslash as its path separator.
    const QList<Rar4Member> members{{QStringLiteral("folder"), {}, true},
                                    {QStringLiteral("folder/001.jpg"), noisy_jpeg(30, 30, 9)},
                                    {QStringLiteral("empty.bin"), QByteArray()},
                                    {QStringLiteral("第1巻/表紙 👋.png"), QByteArray("unicode")},
                                    {QStringLiteral("back\\slash.txt"), QByteArray("bs")}};
    const QString path = dir_.filePath(QStringLiteral("written.rar"));
    QVERIFY(write_rar4_file(path, members));
    // Reading the result with libarchive checks the writer against code that shares nothing with
    // it. The later RAR tests build their archives with this writer, so its mistakes would
    // otherwise look like faults of the reader.
    const QMap<QString, QByteArray> read = read_with_libarchive(path);
    // value() below gives an empty array for an absent name too, so this count is what proves that
    // empty.bin was read at all.
    QCOMPARE(read.size(), members.size());
    QCOMPARE(read.value(QStringLiteral("folder/001.jpg")), members[1].data);
    QCOMPARE(read.value(QStringLiteral("empty.bin")), QByteArray());
    QCOMPARE(read.value(QStringLiteral("第1巻/表紙 👋.png")), QByteArray("unicode"));
    QCOMPARE(read.value(QStringLiteral("back/slash.txt")), QByteArray("bs"));
    // A folder may come back with or without its trailing slash, and both are accepted.
    QVERIFY(read.contains(QStringLiteral("folder")) || read.contains(QStringLiteral("folder/")));
    QProcess bsdtar;
    bsdtar.start(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), path});
    // This is also false when bsdtar can't be started, so the program has to be on the search path
    // for this test to pass.
    QVERIFY(bsdtar.waitForFinished(30000));
    QCOMPARE(bsdtar.exitCode(), 0);
}

void TestPlatformReaders::rar_tool_command_lines()
{
    const QString path = dir_.filePath(QStringLiteral("tool.rar"));
    // One name has a leading dash inside a folder and one is Japanese. The dash member's data
    // contains a zero byte, and its length of 10 is given explicitly because a plain C string
    // would end after "dash".
    QVERIFY(write_rar4_file(path, {{QStringLiteral("d"), {}, true},
                                   {QStringLiteral("d/-x.jpg"), QByteArray("dash\0bytes", 10)},
                                   {QStringLiteral("名前.png"), QByteArray("jp")}}));
    // Returns the exit code, or -1 when the tool can't be started or doesn't finish within 30
    // seconds. In that case out keeps what the previous call left in it.
    auto run = [&](const QStringList& args, QByteArray* out) {
        QProcess p;
        // With the null device as input, a question from the tool meets the end of its input and
        // can't hang the test.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(build_bin() + QStringLiteral("/unrar"), args);
        if (!p.waitForFinished(30000))
            return -1;
        *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    QByteArray out;
    QCOMPARE(run({"lb", "--", path}, &out), 0);
    // The bare listing is one name a line in archive order, with folders not marked in any way.
    // Telling a folder from a file takes the technical listing below.
    QCOMPARE(out, QByteArray("d\nd/-x.jpg\n") + QStringLiteral("名前.png\n").toUtf8());
    QCOMPARE(run({"lt", "--", path}, &out), 0);
    // The indentation and field names are matched exactly, because parse_rar_technical_listing is
    // fed text of this same shape.
    QVERIFY(out.contains("        Name: d\n        Type: Directory\n"));
    QVERIFY(out.contains("        Name: d/-x.jpg\n        Type: File\n"));
    // -inul silences the tool's messages, so standard output carries the member's bytes and
    // nothing else. The double dash ends the switches, which keeps later arguments from being read
    // as such.
    QCOMPARE(run({"p", "-inul", "--", path, "d/-x.jpg"}, &out), 0);
    QCOMPARE(out, QByteArray("dash\0bytes", 10));
    QCOMPARE(run({"p", "-inul", path, QStringLiteral("名前.png")}, &out), 0);
    QCOMPARE(out, QByteArray("jp"));
    // An absent member must give both an error code and no output, so that a caller can't mistake
    // it for an empty file.
    QVERIFY(run({"p", "-inul", "--", path, "absent.png"}, &out) != 0);
    QVERIFY(out.isEmpty());
    QVERIFY(run({"lb", "--", dir_.filePath(QStringLiteral("nothing.rar"))}, &out) != 0);
}

void TestPlatformReaders::rar_reader_on_samples_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("sha256");  // empty: the member gives nothing

    // Contents are pinned by hash, so a row needs only the sample file and no second copy of the
    // expected data. The "best" and "normal" rows share one hash: the same page packed at two
    // levels must unpack to the same bytes.
    QTest::newRow("rar4 basic") << "rar4-basic.rar" << "testdir/test.txt"
                                << "5a5f16e01faf8adf92eb4499a2d3e93010c4b41dbb7f698f4a8466d9f58e6dd2";
    QTest::newRow("rar4 best") << "rar4-best.rar" << "LibarchiveAddingTest.html"
                               << "ee16390e87152d7dec632ae2b37566da6135966e46b5166e6f40a1c827fa61ad";
    QTest::newRow("rar4 normal") << "rar4-normal.rar" << "testdir/LibarchiveAddingTest.html"
                                 << "ee16390e87152d7dec632ae2b37566da6135966e46b5166e6f40a1c827fa61ad";
    QTest::newRow("rar4 filter") << "rar4-filter.rar" << "bsdcat.exe"
                                 << "a961532b3a196e0b2c0126ad6f35d511c9fdfeadacbe78a1b15dc221251ad9a2";
    QTest::newRow("rar4 japanese") << "rar4-japanese-names.rar"
                                   << QStringLiteral("表だよ/漢字長いファイル名long-filename-in-漢字.txt")
                                   << "7faabe854be71defacd1fd3b0403f2c54f446dd60a46db60b7d823cf988a6deb";
    QTest::newRow("rar4 japanese top") << "rar4-japanese-names.rar" << QStringLiteral("abcdefghijklmnopqrsテスト.txt")
                                       << "84674f2bcd7325f909505e1532c6a07fdd33d441168618f5aa24f8346f6bec6e";
    // This sample holds a plain and an encrypted member. The plain one must still read, so one
    // locked member doesn't make the whole archive useless.
    QTest::newRow("rar4 encrypted, plain member") << "rar4-encrypted.rar" << "a.txt"
                                                  << "02dc86d8b326a1cd07526f75b66bb7207c43376b21d9ac2c20bfedf510898861";
    QTest::newRow("rar4 encrypted member") << "rar4-encrypted.rar" << "b.txt" << "";
    QTest::newRow("rar5 compressed") << "rar5-compressed.rar" << "test.bin"
                                     << "588870a2dade35c2650fbb7898c9a9c7f21fce7c281198604e8d0c9737f2c375";
    // The last member of a solid archive depends on the data of those before it, so this row fails
    // if the earlier members aren't decoded first.
    QTest::newRow("rar5 solid last") << "rar5-solid.rar" << "test6.bin"
                                     << "0b79ce23670b7c2e5a0d4b62f0de7b0c745522be9ed6a9ec70da6991c2f010f2";
    QTest::newRow("rar5 multiple") << "rar5-multiple.rar" << "test3.bin"
                                   << "5e621f2b6ce8fed758c3df8221f994eda55d1e432c7cc4349c34a30ec2e1c43d";
    QTest::newRow("rar5 stored") << "rar5-stored.rar" << "helloworld.txt"
                                 << "fef9ad8cf601b43f76c6320075f62267c6e5c0a526d750a70b80c919a4a0aad8";
    QTest::newRow("rar5 unicode") << "rar5-unicode-names.rar" << QStringLiteral("👋🌎.txt")
                                  << "315f5bdb76d078c43b8ac0064e4a0164612b1fce77c869345bfc94c75894edd3";
    QTest::newRow("rar5 encrypted member") << "rar5-encrypted.rar" << "d.txt" << "";
}

void TestPlatformReaders::rar_reader_on_samples()
{
    QFETCH(QString, archive);
    QFETCH(QString, member);
    QFETCH(QString, sha256);
    const QString path = fixtures_rar_dir() + QLatin1Char('/') + archive;
    // An unset variable would turn the path into one at the root of the file system, so emptiness
    // is tested before existence.
    if (fixtures_rar_dir().isEmpty() || !QFileInfo::exists(path))
        QSKIP("RAR samples missing (QUILLORY_FIXTURES_DIR)");
    RarReader reader;
    QVERIFY(reader.open_file(path));
    bool listed = false;
    for (const ArchiveMember& m : reader.members())
        listed = listed || m.name == member;
    // The name must be listed even in the rows whose content can't be read: encrypted members stay
    // visible.
    QVERIFY2(listed, qPrintable(member));
    const auto data = reader.read(member);
    // For a locked member both no value and an empty array count as giving nothing. In the other
    // rows a failed read is hashed as empty data and shows up as a mismatch.
    if (sha256.isEmpty())
        QVERIFY(!data || data->isEmpty());
    else
        QCOMPARE(sha256_hex(data.value_or(QByteArray())), sha256);
}

void TestPlatformReaders::rar_reader_from_bytes_and_failures()
{
    // The folder is written after the file inside it, so index 1 is the folder, and the reader
    // can't count on folders coming first.
    const QByteArray bytes = write_rar4_archive({{QStringLiteral("a/1.jpg"), QByteArray("first")},
                                                 {QStringLiteral("a"), {}, true}});
    RarReader reader;
    QVERIFY(reader.open_bytes(std::make_shared<const QByteArray>(bytes)));
    QCOMPARE(reader.read(QStringLiteral("a/1.jpg")).value_or(QByteArray()), QByteArray("first"));
    // Reading a folder gives no value, unlike an empty file, which gives an empty array.
    QVERIFY(!reader.read(QStringLiteral("a")));
    QCOMPARE(reader.members().at(1).is_dir, true);
    QCOMPARE(reader.bare_names().value_or(QStringList()), (QStringList{"a/1.jpg", "a"}));

    RarReader garbage;
    QVERIFY(!garbage.open_bytes(std::make_shared<const QByteArray>(QByteArray(100, 'z'))));
    const QString truncated = fixtures_rar_dir() + QStringLiteral("/rar4-truncated.rar");
    // This sample is optional: the check is passed over when the file isn't there, and the rest of
    // the slot still runs.
    if (QFileInfo::exists(truncated)) {
        RarReader broken;
        QVERIFY(!broken.open_file(truncated));
    }
    // The healthy bytes from above now fail to open, so a missing tool is reported at opening and
    // not only at the first read. The path is restored at the end because later slots need the
    // real tool.
    set_rar_tool_path(dir_.filePath(QStringLiteral("no-such-tool")));
    RarReader toolless;
    QVERIFY(!toolless.open_bytes(std::make_shared<const QByteArray>(bytes)));
    set_rar_tool_path(build_bin() + QStringLiteral("/unrar"));
}

void TestPlatformReaders::hostile_members_read_as_damaged_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("archive");
    // An empty name means that the archive has no second member to compare, as in the 7z row.
    QTest::addColumn<QString>("good");     // a member that reads whole, or empty
    QTest::addColumn<QString>("hostile");  // a member that reads as nothing
    // The declared size is 2^40 bytes, or 1 TiB, far more than the archive holds. Reserving memory
    // on the strength of the header would fail before the first byte was decoded.
    QTest::newRow("ZIP64 declaring 2^40") << "zip" << zip_declaring_huge_member(quint64(1) << 40) << "p1.png"
                                          << "p2.jpg";
    QTest::newRow("ZIP64 declaring 2^61") << "zip" << zip_declaring_huge_member(quint64(1) << 61) << "p1.png"
                                          << "p2.jpg";
    QTest::newRow("declares 705, inflates to 64 MiB") << "zip" << zip_inflation_bomb(qint64(64) << 20) << "p1.png"
                                                      << "bomb.jpg";
    QTest::newRow("7z declaring 2^40") << "7z" << seven_zip_declaring(quint64(1) << 40) << "" << "p1.jpg";
}

void TestPlatformReaders::hostile_members_read_as_damaged()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, archive);
    QFETCH(QString, good);
    QFETCH(QString, hostile);
    // These archives are built in code, so an empty one is an error of the fixture and fails here;
    // it isn't skipped as a missing tool would be.
    QVERIFY(!archive.isEmpty());
    const auto bytes = std::make_shared<const QByteArray>(archive);
    const QString path = dir_.filePath(QStringLiteral("hostile.") + format);
    QVERIFY(write_file_bytes(path, archive));
    for (const bool from_file : {true, false}) {
        // Each format is opened through its own class and then read through ArchiveReader, so the
        // two checks at the end are the same for both.
        std::unique_ptr<ArchiveReader> reader;
        if (format == QLatin1String("zip")) {
            auto zip = std::make_unique<ZipReader>();
            QVERIFY(from_file ? zip->open_file(path) : zip->open_bytes(bytes));
            reader = std::move(zip);
        } else {
            auto seven = std::make_unique<SevenZipReader>();
            // Opening must succeed in these rows: a false size condemns one member, not the
            // listing.
            QVERIFY(from_file ? seven->open_file(path) : seven->open_bytes(bytes));
            reader = std::move(seven);
        }
        // The bad member is read first, so the good read after it also proves that a refusal
        // leaves the reader usable.
        QVERIFY(!reader->read(hostile));
        if (!good.isEmpty())
            QCOMPARE(reader->read(good).value_or(QByteArray()), page_picture(1));
    }
}

namespace {

// An archive of two pages made by the 7z tool with `switches`; empty without the tool.
QByteArray made_by_7z_tool(const QString& folder, const QStringList& switches)
{
    // The tool runs inside this folder and packs ".", which puts the two pages at the top level;
    // the rows below expect exactly two members. A failed write gives an empty result as well, and
    // the test then skips the row.
    const QString in = folder + QStringLiteral("/in");
    const QString archive = folder + QStringLiteral("/tool.7z");
    if (!write_tree(in, picture_members({"p1.png", "p2.png"})) ||
        !run_seven_zip(QStringList{QStringLiteral("a")} + switches + QStringList{QStringLiteral("--"), archive, QStringLiteral(".")}, in))
        return {};
    return read_file_bytes(archive);
}

}  // namespace

void TestPlatformReaders::sevenzip_headers_against_the_listing_bounds_data()
{
    QTest::addColumn<QByteArray>("archive");
    // The enum is carried as an int, which QCOMPARE can print when a row fails.
    QTest::addColumn<int>("check");    // SevenZipHeaderCheck
    QTest::addColumn<int>("members");  // listed when the check passes
    const int within = int(SevenZipHeaderCheck::Within);
    const int hostile = int(SevenZipHeaderCheck::Hostile);
    const int unreadable = int(SevenZipHeaderCheck::Unreadable);
    QTest::newRow("libarchive's own archive") << book_bytes("7zip", sample_members())
                                              << within << int(sample_members().size());
    QTest::newRow("7-Zip, LZMA header") << made_by_7z_tool(dir_.filePath("tool_lzma"), {}) << within << 2;
    // -mhc=off leaves the header uncompressed, so the check has to count files both in plain
    // headers and in packed ones.
    QTest::newRow("7-Zip, plain header") << made_by_7z_tool(dir_.filePath("tool_plain"), {"-mhc=off"}) << within << 2;
    QTest::newRow("7-Zip, LZMA2 solid") << made_by_7z_tool(dir_.filePath("tool_lzma2"), {"-m0=lzma2", "-ms=on"})
                                        << within << 2;
    // The bound is inclusive: 1000000 files pass and are all listed, while 1000001 in the next row
    // are refused.
    QTest::newRow("a million empty files, the bound") << seven_zip_declaring_files(1000000, true) << within << 1000000;
    QTest::newRow("one file past the bound") << seven_zip_declaring_files(1000001, true) << hostile << 0;
    QTest::newRow("20 million, packed header") << seven_zip_declaring_files(20000000, true) << hostile << 0;
    QTest::newRow("20 million, plain header") << seven_zip_declaring_files(20000000, false) << hostile << 0;
    QTest::newRow("100 million, packed header") << seven_zip_declaring_files(100000000, true) << hostile << 0;
    // The decoder would allocate the dictionary its coder declares before reading a byte.
    QTest::newRow("header coder with a 64 MiB dictionary") << seven_zip_declaring_files(1000, true, 64u << 20)
                                                            << within << 1000;
    // 0xF5000000 is 4110417920 bytes. With only 1000 files the count is well within bounds, so the
    // dictionary alone decides this row.
    QTest::newRow("header coder with a 3.8 GiB dictionary") << seven_zip_declaring_files(1000, true, 0xF5000000u)
                                                             << hostile << 0;
    // The count of 20 million would be hostile if it could be read. With three bytes missing the
    // answer must be unreadable, because no count is taken from a broken header.
    QByteArray cut = seven_zip_declaring_files(20000000, true);
    cut.chop(3);
    QTest::newRow("truncated header") << cut << unreadable << 0;
    QByteArray bad_crc = seven_zip_declaring_files(20000000, true);
    // Offset 40 lies behind the 32-byte start header of a 7z file, so the signature stays intact
    // and the damage is in what follows it.
    bad_crc[40] = char(bad_crc[40] ^ 0x55);
    QTest::newRow("packed header damaged") << bad_crc << unreadable << 0;
    QTest::newRow("not a 7z") << QByteArray(64, 'x') << unreadable << 0;
    // Neither this check nor libarchive can read an encrypted header; it is not hostile.
    QTest::newRow("7-Zip, encrypted header") << made_by_7z_tool(dir_.filePath("tool_locked"), {"-psecret", "-mhe=on"})
                                             << unreadable << 0;
}

// libarchive fills a record for every declared file before the first one is read: the
// check refuses such a header before it is handed over, from a file and from memory.
void TestPlatformReaders::sevenzip_headers_against_the_listing_bounds()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, check);
    QFETCH(int, members);
    // Only the rows made by the 7z tool can be empty, so without it the rows built in code still
    // run.
    if (archive.isEmpty())
        QSKIP("no 7z executable to make the archive");
    const QString path = dir_.filePath(QStringLiteral("header.7z"));
    QVERIFY(write_file_bytes(path, archive));
    // The check is asked directly from memory and from a file, and must give the same verdict both
    // ways.
    QCOMPARE(int(check_sevenzip_header_bytes(archive)), check);
    QCOMPARE(int(check_sevenzip_header_file(path)), check);
    for (const bool from_file : {true, false}) {
        SevenZipReader reader;
        const bool opened = from_file ? reader.open_file(path) : reader.open_bytes(std::make_shared<const QByteArray>(archive));
        // Both hostile and unreadable headers fail to open. Only the flag on the next line tells
        // them apart, so a caller that wants to explain a refusal has to ask for it.
        QCOMPARE(opened, check == int(SevenZipHeaderCheck::Within));
        QCOMPARE(reader.refused_as_hostile(), check == int(SevenZipHeaderCheck::Hostile));
        if (opened)
            QCOMPARE(reader.members().size(), members);
    }
}

void TestPlatformReaders::listings_past_the_member_bound_are_refused()
{
    // A central directory that declares more bytes than any book's is not read.
    QByteArray zip = hand_made_zip({stored_piece(QStringLiteral("p1.png"), page_picture(1))});
    // The end record is the last 22 bytes, as this archive has no comment, and the directory's
    // size is the 4-byte field at offset 12 within it. The value written is just one past the
    // bound.
    qToLittleEndian<quint32>(quint32(ZIP_MAX_DIRECTORY_BYTES + 1), zip.data() + zip.size() - 22 + 12);
    ZipReader reader;
    QVERIFY(!reader.open_bytes(std::make_shared<const QByteArray>(zip)));
    // The flag separates a refused size from ordinary damage, which also makes opening fail.
    QVERIFY(reader.listing_over_bounds());
    // The same reader opens a healthy archive next, which shows that the flag describes the latest
    // open and is cleared by a good one.
    QVERIFY(reader.open_bytes(std::make_shared<const QByteArray>(
        hand_made_zip({stored_piece(QStringLiteral("p1.png"), page_picture(1))}))));
    QVERIFY(!reader.listing_over_bounds());

    // A RAR listing keeps one member past the bound, which tells the reader it was cut.
    QByteArray listing;
    const QByteArray block = "        Name: p.jpg\n        Type: File\n\n";
    // The text holds over MAX_ARCHIVE_MEMBERS blocks, so its room is reserved at once and the
    // appends don't keep reallocating it.
    listing.reserve(block.size() * (MAX_ARCHIVE_MEMBERS + 10));
    for (qsizetype i = 0; i < MAX_ARCHIVE_MEMBERS + 10; ++i)
        listing += block;
    // Ten blocks too many still give just one extra member, so parsing stops early and the result
    // can't grow with the input. All blocks share one name, so repeated names are kept as separate
    // members.
    QCOMPARE(parse_rar_technical_listing(listing).size(), MAX_ARCHIVE_MEMBERS + 1);
}

// A member of zeros inflates 1000:1: under the page bound it is given up once past its
// ratio allowance, while the general bound (and a streamed copy) still reads it whole.
// Members that real pages are made of read the same under both.
void TestPlatformReaders::page_bound_refuses_what_no_page_is()
{
    const qint64 size = qint64(64) << 20;
    ZipReader zeros;
    QVERIFY(zeros.open_bytes(std::make_shared<const QByteArray>(zip_of_zero_members(1, size))));
    // Without a bound argument the general one applies, and all 67108864 zeros come back.
    QCOMPARE(zeros.read(QStringLiteral("z1.jpg")).value_or(QByteArray()).size(), size);
    QVERIFY(!zeros.read(QStringLiteral("z1.jpg"), nullptr, PAGE_MEMBER_BOUND));
    qint64 streamed = 0;
    const auto count = [&streamed](const char*, qint64 n) {
        streamed += n;
        return true;
    };
    QVERIFY(!zeros.read_to(QStringLiteral("z1.jpg"), count, nullptr, PAGE_MEMBER_BOUND));
    // Some blocks reach the sink before the ratio gives the member away, but fewer than 32 MiB. A
    // caller whose copy returns false must therefore discard what it has already written.
    QVERIFY(streamed < size / 2);
    // The counter still holds the blocks of the refused copy, which would spoil the comparison of
    // the full one.
    streamed = 0;
    QVERIFY(zeros.read_to(QStringLiteral("z1.jpg"), count));
    QCOMPARE(streamed, size);
    // An ordinary page in the same archive passes under the page bound, so the refusal concerns
    // the member and not the reader.
    QVERIFY(zeros.read(QStringLiteral("p1.png"), nullptr, PAGE_MEMBER_BOUND));

    // A declared size past the bound is refused before anything is inflated.
    QVERIFY(!zeros.read(QStringLiteral("z1.jpg"), nullptr, MemberBound{size - 1, 0, 0}));

    // Noise stored (1:1) and a smooth gradient deflated (far under 100:1) pass.
    QImage gradient(3000, 1000, QImage::Format_RGB888);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x % 256, y % 256, (x / 7 + y / 5) % 256));
    // A row is 3000 pixels of 3 bytes, or 9000 bytes, which is already a multiple of four. QImage
    // adds no padding, and the array is a copy of exactly 9000000 bytes.
    const QByteArray raw(reinterpret_cast<const char*>(gradient.constBits()), gradient.sizeInBytes());
    const QByteArray noise = noisy_jpeg(3000, 3000, 5);
    const QString path = dir_.filePath(QStringLiteral("pages.zip"));
    QVERIFY(write_archive_with_libarchive(path, QStringLiteral("zip"), QStringLiteral("zip:compression=deflate"),
                                          {{QStringLiteral("gradient.bmp"), raw}, {QStringLiteral("noise.jpg"), noise}}));
    ZipReader pages;
    QVERIFY(pages.open_file(path));
    QCOMPARE(pages.read(QStringLiteral("gradient.bmp"), nullptr, PAGE_MEMBER_BOUND).value_or(QByteArray()), raw);
    QCOMPARE(pages.read(QStringLiteral("noise.jpg"), nullptr, PAGE_MEMBER_BOUND).value_or(QByteArray()), noise);
}

void TestPlatformReaders::rar_listing_never_forges_members_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("names");
    // A block is a run of indented fields ended by a blank line. Most rows put a malformed block
    // for b between these two healthy ones and expect only b to vanish, so parsing has to recover
    // at c.
    const QByteArray a = "        Name: a.jpg\n        Type: File\n        Size: 5\n\n";
    const QByteArray c = "        Name: c.jpg\n        Type: File\n        Size: 7\n\n";
    // Begins by ending the line of whatever text was put in front of it, then finishes the block
    // with ordinary fields. The rows can thus insert text in the middle of a block.
    const QByteArray rest = "\n        Type: File\n        Size: 9\n\n";
    QTest::newRow("plain") << QByteArray("\nArchive: x.rar\n\n") + a + c << QStringList{"a.jpg", "c.jpg"};
    // Carriage returns must not end up in the names. The folder's block has no size, so a size
    // isn't needed for a member to be listed.
    QTest::newRow("folder and CRLF")
        << QByteArray("        Name: d\r\n        Type: Directory\r\n\r\n") + a << QStringList{"d", "a.jpg"};
    QTest::newRow("stray line") << a + "        Name: b\n../../etc/passwd.jpg" + rest + c
                                << QStringList{"a.jpg", "c.jpg"};
    // With two name lines in one block neither name is taken, because nothing tells which is the
    // real one.
    QTest::newRow("second name line") << a + "        Name: b\n        Name: ../../etc/passwd.jpg" + rest + c
                                      << QStringList{"a.jpg", "c.jpg"};
    QTest::newRow("repeated field") << a + "        Name: b\n        Type: Directory" + rest + c
                                    << QStringList{"a.jpg", "c.jpg"};
    // A type does follow later in this block, so it is the order of the fields that makes it
    // invalid.
    QTest::newRow("field before type") << a + "        Name: b\n        Size: 1" + rest + c
                                       << QStringList{"a.jpg", "c.jpg"};
    // The inserted text looks like a complete block of its own. Both it and b must be missing from
    // the result, while c is still found.
    QTest::newRow("whole forged block")
        << a + "        Name: b\n\n        Name: ../../etc/passwd.jpg\n        Type: File\n\n" + rest + c
        << QStringList{"a.jpg", "c.jpg"};
    QTest::newRow("no type") << QByteArray("        Name: b\n        Size: 1\n\n") + c << QStringList{"c.jpg"};
}

void TestPlatformReaders::rar_listing_never_forges_members()
{
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, names);
    QStringList got;
    for (const ArchiveMember& m : parse_rar_technical_listing(listing))
        got.append(m.name);
    // Whole lists are compared, so an extra name, a lost one or a changed order each fail the row.
    QCOMPARE(got, names);
}

void TestPlatformReaders::rar_members_without_type_bits_are_files()
{
    Rar4Member bare{QStringLiteral("p1.jpg"), QByteArray("unix bytes")};
    // Host 3 is Unix in the RAR 4 format, so the attributes are read as a Unix mode. The mode 0644
    // has permission bits only and none that say file or folder, and the member must then count as
    // a file.
    bare.host_os = 3;
    bare.attributes = 0644;
    RarReader reader;
    QVERIFY(reader.open_bytes(std::make_shared<const QByteArray>(write_rar4_archive({bare}))));
    QCOMPARE(reader.members().size(), 1);
    QVERIFY(!reader.members().first().is_dir);
    QCOMPARE(reader.read(QStringLiteral("p1.jpg")).value_or(QByteArray()), QByteArray("unix bytes"));
}

void TestPlatformReaders::rar_copies_of_bytes_stay_in_a_private_folder()
{
    const auto bytes = std::make_shared<const QByteArray>(write_rar4_archive({{QStringLiteral("x.jpg"), "x"}}));
    // Hidden files and subfolders are searched too, so a copy left behind under a dotted name
    // would still be found.
    const auto files_under = [](const QString& folder) {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next());
        return out;
    };
    // The inner scope ends the reader's life before the folder is searched again, which makes its
    // destructor the thing under test.
    QTemporaryDir given;
    {
        RarReader reader;
        QVERIFY(reader.open_bytes(bytes, nullptr, given.path()));
        QCOMPARE(reader.read(QStringLiteral("x.jpg")).value_or(QByteArray()), QByteArray("x"));
        // One file exists while the reader is alive: the bytes have to be on disk for the external
        // tool to read them.
        QCOMPARE(files_under(given.path()).size(), 1);
    }
    QVERIFY(files_under(given.path()).isEmpty());

    // With no folder given, the reader makes a private one of its own under TMPDIR.
    QTemporaryDir temp_root;
    // The old value is saved before the change and restored at the end, since the environment
    // belongs to the whole process.
    const QByteArray old_tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp_root.path().toUtf8());
    {
        RarReader reader;
        QVERIFY(reader.open_bytes(bytes));
        // No file may lie directly in the shared temporary folder, where its name would be visible
        // to other users. The copy belongs in the single subfolder counted below.
        QCOMPARE(QDir(temp_root.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        const QFileInfoList folders = QDir(temp_root.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        // Neither the group nor other users may list the folder, which keeps the book's copy to
        // its owner.
        QCOMPARE(folders.first().permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(files_under(temp_root.path()).size(), 1);
    }
    QVERIFY(files_under(temp_root.path()).isEmpty());
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. Testing for null restores each case as it was.
    if (old_tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", old_tmpdir);
}

// The macro creates a QCoreApplication and no GUI, so the tests run without a display. The moc
// file is included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPlatformReaders)
#include "test_platform_readers.moc"
