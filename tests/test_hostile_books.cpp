// Hostile and damaged books opened in the window: each opens or fails as a damaged book
// should, the reader stays alive, and its resident memory stays bounded.
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/startup.h"
#include "catalogue/archive_tools.h"
#include "catalogue/text_pages.h"
#include "display/manga_canvas_view.h"
#include "platform/rar_reader.h"
#include "support/catalogue_fixtures.h"
#include "support/hostile_books.h"
#include "support/modal_watcher.h"
#include "support/window_fixture.h"
#include "support/rar4_writer.h"

namespace {

// Resident memory may not pass this while a hostile book is read. The reader itself, its
// fonts and caches take well under 300 MB; every fault this guards against took gigabytes.
// AddressSanitizer adds its shadow (an eighth of what is touched) and its quarantine of
// freed blocks (256 MB) to the same work.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 RESIDENT_BOUND_MB = 1024 + 1024 / 8 + 256;
#else
constexpr qint64 RESIDENT_BOUND_MB = 1024;
#endif

qint64 status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak of resident memory (the kernel's high-water mark is reset).
void reset_peak_resident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

qint64 peak_resident_mb()
{
    return status_kb("VmHWM:") / 1024;
}

// A file of `size` bytes that starts with `head` and holds no disk blocks after it.
bool write_sparse(const QString& path, const QByteArray& head, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(size);
}

}  // namespace

class TestHostileBooks : public QObject {
    Q_OBJECT

private:
    IsolatedSettings settings;
    QTemporaryDir dir;
    std::unique_ptr<Folvane> window;

    // Writes the book of a row; the path to open.
    QString make(const QString& kind)
    {
        const QString folder = dir.filePath(kind);
        QDir().mkpath(folder);
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            const QString path = folder + QLatin1Char('/') + name;
            return write_file_bytes(path, bytes) ? path : QString();
        };
        if (kind == QLatin1String("zip64_2e40"))
            return write(QStringLiteral("huge.cbz"), zip_declaring_huge_member(quint64(1) << 40));
        if (kind == QLatin1String("zip64_2e61"))
            return write(QStringLiteral("huge.cbz"), zip_declaring_huge_member(quint64(1) << 61));
        if (kind == QLatin1String("7z_2e40"))
            return write(QStringLiteral("huge.cb7"), seven_zip_declaring(quint64(1) << 40));
        if (kind.startsWith(QLatin1String("7z_files_"))) {
            const quint64 files = kind.mid(9).toULongLong();
            return write(QStringLiteral("files.cb7"), seven_zip_declaring_files(files, true));
        }
        if (kind == QLatin1String("zero_members_1g"))
            return write(QStringLiteral("zeros.cbz"), zip_of_zero_members(3, (qint64(1) << 30) - 4096));
        if (kind == QLatin1String("zero_members_200m"))
            return write(QStringLiteral("zeros.cbz"), zip_of_zero_members(6, qint64(200) << 20));
        if (kind == QLatin1String("bomb"))
            return write(QStringLiteral("bomb.cbz"), zip_inflation_bomb(qint64(2) << 30));
        if (kind == QLatin1String("huge_jpegs")) {
            QList<ZipPiece> pieces;
            for (int i = 1; i <= 8; ++i)
                pieces.append(stored_piece(QStringLiteral("p%1.jpg").arg(i), jpeg_declaring(16000, 16000)));
            pieces.append(stored_piece(QStringLiteral("p9.png"), page_picture(9)));
            return write(QStringLiteral("huge_jpegs.cbz"), hand_made_zip(pieces));
        }
        if (kind == QLatin1String("jpegs_14000")) {
            QList<ZipPiece> pieces;
            for (int i = 1; i <= 20; ++i)
                pieces.append(stored_piece(QStringLiteral("p%1.jpg").arg(i), jpeg_declaring(14000, 14000)));
            return write(QStringLiteral("jpegs_14000.cbz"), hand_made_zip(pieces));
        }
        if (kind == QLatin1String("rar_line_break")) {
            return write(QStringLiteral("names.cbr"),
                         write_rar4_archive({{QStringLiteral("a.png"), page_picture(1)},
                                             {QStringLiteral("b.png\n        Name: ../../etc/passwd.jpg"), page_picture(2)},
                                             {QStringLiteral("c.png"), page_picture(3)}}));
        }
        if (kind == QLatin1String("rar_unix_mode")) {
            Rar4Member plain{QStringLiteral("p1.png"), page_picture(1)};
            plain.host_os = 3;
            plain.attributes = 0644;  // permission bits only, no file type
            return write(QStringLiteral("unix.cbr"), write_rar4_archive({plain}));
        }
        if (kind == QLatin1String("7z_cli_folder")) {
            HAS_7Z_READER = false;
            const QString path = folder + QStringLiteral("/folders.cb7");
            const bool made = write_archive_with_libarchive(
                path, QStringLiteral("7zip"), QString(),
                {FixtureMember{QStringLiteral("d.jpg/"), {}, true},
                 FixtureMember{QStringLiteral("d.jpg/inner.png"), page_picture(1), false},
                 FixtureMember{QStringLiteral("p2.png"), page_picture(2), false}});
            return made ? path : QString();
        }
        if (kind == QLatin1String("loose_huge_page")) {
            write(QStringLiteral("p2.png"), page_picture(2));
            const QString huge = folder + QStringLiteral("/p1.jpg");
            return write_sparse(huge, jpeg_declaring(16, 16), qint64(3) << 30) ? folder : QString();
        }
        return QString();
    }

    bool open_book(const QString& path)
    {
        window->load_target(path);
        return QTest::qWaitFor([this] { return !window->is_archive_loading; }, 60000);
    }

    // Shows page i at once and tells whether the canvas holds a picture for it.
    bool shows_picture(int i)
    {
        window->current_index = i;
        window->update_view(true);
        return !window->manga_display->left_item->pixmap().isNull();
    }

private slots:
    void initTestCase()
    {
        prepare_test_process();
        set_rar_tool_path(CURRENT_DIR + QStringLiteral("/unrar"));
        if (status_kb("VmHWM:") < 0)
            QSKIP("no resident memory figures on this system");
    }

    void init() { window = std::make_unique<Folvane>(); }

    void cleanup()
    {
        window.reset();
        HAS_7Z_READER = true;
    }

    void hostile_books_open_as_damaged_books_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("pages");
        // One sign per page: "+" a picture on the canvas, "-" an empty page.
        QTest::addColumn<QString>("pictures");
        QTest::newRow("ZIP64 member declaring 2^40 bytes") << "zip64_2e40" << QStringList{"p1.png", "p2.jpg"} << "+-";
        QTest::newRow("ZIP64 member declaring 2^61 bytes") << "zip64_2e61" << QStringList{"p1.png", "p2.jpg"} << "+-";
        // The 7z reader refuses the member; the command line, asked next, writes the data
        // the archive really holds.
        QTest::newRow("7z member declaring 2^40 bytes") << "7z_2e40" << QStringList{"p1.jpg"}
                                                        << (find_7z_exe().isEmpty() ? "-" : "+");
        // libarchive's 7z reader makes an entry for every file the header declares before
        // it yields the first one: the reader refuses such a header before libarchive sees it.
        QTest::newRow("7z header declaring 20 million files") << "7z_files_20000000" << QStringList{} << "";
        QTest::newRow("7z header declaring 100 million files") << "7z_files_100000000" << QStringList{} << "";
        // Members whose sizes and checksums are true but that no page can be: refused by
        // their size before a byte is inflated, or by their ratio after a few megabytes.
        QTest::newRow("members of zeros just under 1 GiB")
            << "zero_members_1g" << QStringList{"p1.png", "z1.jpg", "z2.jpg", "z3.jpg"} << "+---";
        QTest::newRow("members of 200 MiB of zeros")
            << "zero_members_200m" << QStringList{"p1.png", "z1.jpg", "z2.jpg", "z3.jpg", "z4.jpg", "z5.jpg", "z6.jpg"}
            << "+------";
        QTest::newRow("705 bytes inflating to 2 GiB") << "bomb" << QStringList{"bomb.jpg", "p1.png"} << "-+";
        QTest::newRow("JPEGs declaring 16000 x 16000")
            << "huge_jpegs"
            << QStringList{"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg", "p7.jpg", "p8.jpg", "p9.png"}
            << "--------+";
        QStringList twenty;
        for (int i = 1; i <= 20; ++i)
            twenty.append(QStringLiteral("p%1.jpg").arg(i));
        QTest::newRow("twenty JPEGs declaring 14000 x 14000") << "jpegs_14000" << twenty << QString(20, QLatin1Char('+'));
        QTest::newRow("RAR name with a line break") << "rar_line_break" << QStringList{"a.png", "c.png"} << "++";
        QTest::newRow("RAR 4 member with a bare Unix mode") << "rar_unix_mode" << QStringList{"p1.png"} << "+";
        QTest::newRow("7z command line, folder named d.jpg")
            << "7z_cli_folder" << QStringList{"inner.png", "p2.png"} << "++";
        QTest::newRow("loose page file of 3 GB") << "loose_huge_page" << QStringList{"p1.jpg", "p2.png"} << "-+";
    }

    void hostile_books_open_as_damaged_books()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, pages);
        QFETCH(QString, pictures);
        if (kind == QLatin1String("7z_cli_folder") && find_7z_exe().isEmpty())
            QSKIP("no 7z executable");
        const QString path = make(kind);
        QVERIFY2(!path.isEmpty(), "the book could not be made");
        reset_peak_resident();

        // A book that lists nothing is damaged: its failure box appears and is closed.
        ModalWatcher boxes;
        QVERIFY(open_book(path));
        QCOMPARE(boxes.titles.size(), pages.isEmpty() ? 1 : 0);
        QStringList listed;
        for (const PageNode& node : std::as_const(window->loaded_images_map))
            listed.append(node.display_name);
        QCOMPARE(listed, pages);
        QString shown;
        for (int i = 0; i < listed.size(); ++i)
            shown += shows_picture(i) ? QLatin1Char('+') : QLatin1Char('-');
        QCOMPARE(shown, pictures);
        // Turn back over every page once more, as a reader paging to and fro would.
        for (int i = int(listed.size()) - 1; i >= 0; --i)
            shows_picture(i);
        if (!listed.isEmpty())
            QTRY_COMPARE(window->lbl_page_counter->text(), QStringLiteral("[1 / %1]").arg(listed.size()));

        const qint64 peak = peak_resident_mb();
        qInfo("%s: peak resident %lld MB", qPrintable(kind), peak);
        QVERIFY2(peak < RESIDENT_BOUND_MB, qPrintable(QStringLiteral("peak resident %1 MB").arg(peak)));
    }

    void huge_loose_text_is_read_only_up_to_its_bound()
    {
        QByteArray head;
        for (int i = 1; i <= 200; ++i)
            head += "Line " + QByteArray::number(i) + " of a very long story.\n";
        const QString folder = dir.filePath("huge_text");
        QDir().mkpath(folder);
        QVERIFY(write_sparse(folder + "/story.txt", head, qint64(3) << 30));
        reset_peak_resident();

        QVERIFY(open_book(folder));
        QVERIFY(shows_picture(0));
        QVERIFY(window->loaded_images_map.at(0).display_name.startsWith("story.txt [Page 1/"));
        QVERIFY(window->loaded_images_map.at(0).page_text.startsWith("Line 1 of a very long story."));
        // The text pages hold the head of the file, not three gigabytes of it.
        qint64 characters = 0;
        for (const PageNode& node : std::as_const(window->loaded_images_map))
            characters += node.page_text.size();
        QVERIFY(characters < 2 * TEXT_FILE_MAX_BYTES);

        const qint64 peak = peak_resident_mb();
        qInfo("huge text: peak resident %lld MB", peak);
        QVERIFY2(peak < RESIDENT_BOUND_MB, qPrintable(QStringLiteral("peak resident %1 MB").arg(peak)));
    }

    // One line of 4 MiB without a space or a line break: the window shows its first page
    // at once, and no page holds more than the hard bound of characters.
    void one_line_text_becomes_pages_of_bounded_size()
    {
        const QString folder = dir.filePath("one_line");
        QDir().mkpath(folder);
        const qsizetype characters = qsizetype(4) << 20;
        QVERIFY(write_file_bytes(folder + "/line.txt", QByteArray(characters, 'x')));
        reset_peak_resident();

        QVERIFY(open_book(folder));
        QVERIFY(shows_picture(0));
        const qsizetype pages = (characters + TEXT_PAGE_HARD_MAX_CHARS - 1) / TEXT_PAGE_HARD_MAX_CHARS;
        QCOMPARE(window->loaded_images_map.size(), pages);
        QCOMPARE(window->loaded_images_map.at(0).display_name, QStringLiteral("line.txt [Page 1/%1]").arg(pages));
        qsizetype total = 0;
        for (const PageNode& node : std::as_const(window->loaded_images_map)) {
            QVERIFY(node.page_text.size() <= TEXT_PAGE_HARD_MAX_CHARS);
            total += node.page_text.size();
        }
        QCOMPARE(total, characters);
        QVERIFY(shows_picture(int(pages) - 1));

        const qint64 peak = peak_resident_mb();
        qInfo("one-line text: peak resident %lld MB", peak);
        QVERIFY2(peak < RESIDENT_BOUND_MB, qPrintable(QStringLiteral("peak resident %1 MB").arg(peak)));
    }
};

QTEST_MAIN(TestHostileBooks)
#include "test_hostile_books.moc"
