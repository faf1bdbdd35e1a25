// Tests of opening books in the window: folders, single files, archives, nested archives,
// text files, the restore walk, stale scans and failures.
#include <QDir>
#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QScopeGuard>
#include <QShortcut>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "app/constants.h"
#include "app/settings_keys.h"
#include "app/folvane.h"
#include "app/startup.h"
#include "catalogue/archive_load_worker.h"
#include "display/manga_canvas_view.h"
#include "platform/rar_reader.h"
#include "support/catalogue_fixtures.h"
#include "support/display_fixtures.h"
#include "support/window_fixture.h"

// Writes small books to a temporary folder, opens them through load_target() and checks the page
// list, current index, counter and canvas that result. Folders and single files are ready when the
// call returns; archives are scanned on another thread, and their pages arrive only while the
// event loop runs, which open_archive() takes care of. A test or data row gets its own window from
// init(), but the settings store and the folder last for the whole run, so a reused book name
// would meet earlier files and a saved page.
class TestCatalogueOpening : public QObject {
    Q_OBJECT

private:
    // Holds the settings store, through which a saved page passes from one window to the next.
    QTemporaryDir config;
    QTemporaryDir dir;
    std::unique_ptr<Folvane> window;

    // A name ending in a slash becomes a subfolder. Any other name gets picture bytes whatever its
    // extension, so a notes.pdf made here is a PDF in name only. The seed starts at 1 and rises
    // with each file written, not with subfolders.
    QString make_folder(const QString& name, const QStringList& files)
    {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        int seed = 1;
        for (const QString& f : files) {
            if (f.endsWith(QLatin1Char('/')))
                QDir().mkpath(folder + QLatin1Char('/') + f);
            else
                write_file_bytes(folder + QLatin1Char('/') + f, page_picture(seed++));
        }
        return folder;
    }

    // Returns an empty string when the book could not be written, so a caller can tell that from a
    // book that fails to open.
    QString make_book(const QString& name, const QString& format, const QList<FixtureMember>& members)
    {
        const QString path = dir.filePath(name);
        return write_book(path, format, members) ? path : QString();
    }

    // Opens an archive and waits for its scan to report.
    bool open_archive(const QString& path)
    {
        // The loading flag is already up when load_target() returns if a scan was started. If it
        // is down, there is nothing to wait for, as with an archive refused by its name, and the
        // answer is false at once.
        window->load_target(path);
        if (!window->is_archive_loading)
            return false;
        // Waiting this way runs the event loop, without which the scan's result would never be
        // delivered. True means only that the scan has ended: a damaged book that gives no pages
        // returns true as well.
        return QTest::qWaitFor([this] { return !window->is_archive_loading; }, 30000);
    }

    QString counter() const { return window->lbl_page_counter->text(); }

private slots:
    // Runs once, before init() makes the first window, so the windows of these tests already find
    // the redirected settings store.
    void initTestCase()
    {
        QVERIFY(config.isValid());
        QStandardPaths::setTestModeEnabled(true);
        // Test mode alone would put the store under ~/.qttest, shared by test programs
        // that ctest runs side by side.
        point_settings_at(config.path());
        init_program_constants();
        register_metatypes();
        set_rar_tool_path(CURRENT_DIR + QStringLiteral("/unrar"));
    }

    void init() { window = std::make_unique<Folvane>(); }

    void cleanup()
    {
        window.reset();
        // A failed check returns from its test at once, so a test that has switched the reader off
        // may not get to switch it on again. Restoring it here keeps that from spreading to later
        // tests.
        HAS_7Z_READER = true;
    }

    void folder_in_natural_order_at_saved_page()
    {
        // Natural order compares the numbers, so p2 comes before p10. The subfolder extra.png is
        // listed as a page because of its name, while ._p3.jpg and notes.pdf are left out.
        const QString folder = make_folder("nat", {"p10.jpg", "p2.jpg", "p1.jpg", "extra.png/", "._p3.jpg", "notes.pdf"});
        window->load_target(folder);
        QCOMPARE(names_of(window->loaded_images_map), (QStringList{"extra.png", "p1.jpg", "p2.jpg", "p10.jpg"}));
        QCOMPARE(window->current_index, 0);
        QCOMPARE(window->loaded_images_map.at(1).type, PageType::LocalFile);
        QCOMPARE(window->loaded_images_map.at(1).file_path, folder + QStringLiteral("/p1.jpg"));
        QVERIFY(!window->current_target_is_direct);

        // A saved page beyond the end is brought back to the last one: 57 in a list of four gives
        // index 3, which the counter shows as 4 because it counts from 1.
        window->save_book_page_history(folder, 57);
        window->load_target(folder);
        QCOMPARE(window->current_index, 3);
        QCOMPARE(counter(), QStringLiteral("[4 / 4]"));
    }

    void folder_without_pages_keeps_the_open_book()
    {
        const QString book = make_folder("kept", {"a.jpg", "b.jpg"});
        // Neither file here counts as a page. A folder without pages, like a path that does not
        // exist, leaves the open book alone, whereas an archive without pages replaces it with an
        // empty view.
        const QString empty = make_folder("nopages", {"._p1.jpg", "notes.pdf"});
        window->load_target(book);
        window->load_target(empty);
        QCOMPARE(window->current_target_path, book);
        QCOMPARE(window->loaded_images_map.size(), 2);
        window->load_target(dir.filePath("does-not-exist"));
        QCOMPARE(window->loaded_images_map.size(), 2);
    }

    void single_file_among_its_folder()
    {
        const QString folder = make_folder("single", {"p1.jpg", "p2.jpg", "p10.jpg", "notes.txt"});
        // Page 0 is saved for this very file to show that it does not win: a file opened directly
        // is shown at its own place in the folder, here 3, behind notes.txt, p1 and p2.
        window->save_book_page_history(folder + "/p10.jpg", 0);
        window->load_target(folder + QStringLiteral("/p10.jpg"), true);
        QCOMPARE(names_of(window->loaded_images_map), (QStringList{"notes.txt", "p1.jpg", "p2.jpg", "p10.jpg"}));
        QCOMPARE(window->current_index, 3);
        QVERIFY(window->current_target_is_direct);
        // The target stays the file itself, although the list holds its whole folder.
        QCOMPARE(window->current_target_path, folder + QStringLiteral("/p10.jpg"));
    }

    // Every kind of book comes back at its saved page in a new window.
    void saved_page_survives_a_restart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("CBZ") << "zip";
        QTest::newRow("CB7") << "7zip";
        QTest::newRow("CBR") << "rar4";
        QTest::newRow("text file") << "text";
        QTest::newRow("nested") << "nested";
    }

    void saved_page_survives_a_restart()
    {
        QFETCH(QString, kind);
        const QStringList pages{"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"};
        QString path;
        bool direct = false;
        // Index 2 is p3.jpg in the folder and the plain archives; the text and nested rows set
        // their own expectations below.
        int saved = 2;
        QString expected_name = "p3.jpg";
        if (kind == QLatin1String("folder")) {
            path = make_folder("restart", pages);
        } else if (kind == QLatin1String("text")) {
            const QString folder = make_folder("restart_text", {"a.jpg", "b.jpg"});
            path = folder + QStringLiteral("/story.txt");
            QVERIFY(write_file_bytes(path, "once upon a time"));
            // A file opened directly is found by its own place in the folder, so the saved index
            // has no say in this row.
            direct = true;
            saved = 0;
            // Shown at once, so the view has already cut the file into its text pages.
            expected_name = "story.txt [Page 1/1]";
        } else if (kind == QLatin1String("nested")) {
            const QByteArray inner = book_bytes("zip", picture_members({"i1.jpg", "i2.jpg"}));
            path = make_book("restart_nested.cbz", "zip",
                             {FixtureMember{"a.cbz", inner}, FixtureMember{"b.jpg", page_picture(3)}});
            // At first the list is a.cbz and b.jpg, which has no index 2. Opening a.cbz puts i1
            // and i2 in its place and moves b.jpg from 1 to 2, so the saved page is found only if
            // the restart opens the nested archive again.
            expected_name = "b.jpg";
        } else {
            const QString ext = kind == QLatin1String("zip") ? ".cbz" : kind == QLatin1String("7zip") ? ".cb7" : ".cbr";
            path = make_book("restart" + ext, kind, picture_members(pages));
        }
        QVERIFY(!path.isEmpty());

        // Reads the window member when called, not when defined, so the same lambda serves the
        // first window and the one that replaces it.
        auto open = [&] {
            if (direct || QFileInfo(path).isDir()) {
                window->load_target(path, direct);
                return true;
            }
            return open_archive(path);
        };
        QVERIFY(open());
        QVERIFY(!window->loaded_images_map.isEmpty());
        window->save_book_page_history(path, saved);

        // The new window shares no page list with the old one, so the page can come back only from
        // what was saved.
        window = std::make_unique<Folvane>();
        QVERIFY(open());
        QVERIFY(window->current_index >= 0);
        QCOMPARE(window->loaded_images_map.at(window->current_index).display_name, expected_name);
    }

    // [A(3), b, c, D(2), e] with saved page 4: A is opened, D is not, c is shown.
    void restore_walk_expands_placeholders_before_the_saved_page()
    {
        const QByteArray a = book_bytes("zip", picture_members({"a1.jpg", "a2.jpg", "a3.jpg"}));
        const QByteArray d = book_bytes("zip", picture_members({"d1.jpg", "d2.jpg"}));
        const QString path = make_book("walk.cbz", "zip",
                                       {FixtureMember{"1A.cbz", a}, FixtureMember{"2b.jpg", page_picture(1)},
                                        FixtureMember{"3c.jpg", page_picture(2)}, FixtureMember{"4D.cbz", d},
                                        FixtureMember{"5e.jpg", page_picture(3)}});
        // The saved index counts pages after expansion. A turns into indexes 0 to 2, b moves to 3
        // and c to 4, where the walk ends with D still closed at 5. Counted in the unexpanded
        // list, 4 would have been e.
        window->save_book_page_history(path, 4);
        QVERIFY(open_archive(path));
        QCOMPARE(names_of(window->loaded_images_map),
                 (QStringList{"a1.jpg", "a2.jpg", "a3.jpg", "2b.jpg", "3c.jpg", "walk.cbz / 4D.cbz [Nested Archive]",
                              "5e.jpg"}));
        QCOMPARE(window->current_index, 4);
        QVERIFY(window->loaded_images_map.at(5).is_unextracted);
    }

    void nested_expansion_shifts_later_pages()
    {
        // Of these members only 1, 2, 10 and cover.TIFF become pages. Extensions match in either
        // case, but .tif is not among them. Text and archives inside a nested archive are left
        // out, as are the "__MACOSX" folder and names starting with "._".
        const QByteArray inner = book_bytes("zip", {FixtureMember{"10.jpg", page_picture(1)}, FixtureMember{"2.jpg", page_picture(2)},
                                                    FixtureMember{"1.jpg", page_picture(3)}, FixtureMember{"notes.txt", "x"},
                                                    FixtureMember{"__MACOSX/._001.jpg", "x"}, FixtureMember{"._002.jpg", "x"},
                                                    FixtureMember{"cover.TIFF", page_picture(4)}, FixtureMember{"cover.tif", "x"},
                                                    FixtureMember{"deeper.zip", "x"}});
        const QString path = make_book("shift.cbz", "zip",
                                       {FixtureMember{"a.jpg", page_picture(5)}, FixtureMember{"b.cbz", inner},
                                        FixtureMember{"c.jpg", page_picture(6)}});
        QVERIFY(open_archive(path));
        QCOMPARE(window->loaded_images_map.size(), 3);
        // A copy, because the expansion replaces this entry and its display name is still needed
        // for the check of the hierarchy.
        const PageNode placeholder = window->loaded_images_map.at(1);
        // The pool is keyed by page index. Expanding entry 1 changes what index 1 and those after
        // it mean, so their pictures must go, or a page would be shown with another one's picture.
        // Index 0 keeps its meaning and its picture.
        window->_preload_raw_pixmap_pool.insert(0, QPixmap(2, 2));
        window->_preload_raw_pixmap_pool.insert(1, QPixmap(2, 2));
        window->_preload_raw_pixmap_pool.insert(2, QPixmap(2, 2));
        const quint64 list_generation = window->list_generation();

        QVERIFY(window->expand_nested_archive_at(1));
        QCOMPARE(names_of(window->loaded_images_map),
                 (QStringList{"a.jpg", "1.jpg", "2.jpg", "10.jpg", "cover.TIFF", "c.jpg"}));
        QVERIFY(window->list_generation() > list_generation);
        QCOMPARE(window->_preload_raw_pixmap_pool.keys(), QList<int>{0});
        // One placeholder gives way to four pages, so 3 - 1 + 4 = 6, and the page being read stays
        // the first.
        QCOMPARE(counter(), QStringLiteral("[1 / 6]"));
        const PageNode& first = window->loaded_images_map.at(1);
        QCOMPARE(first.type, PageType::ZipData);
        QCOMPARE(first.hierarchy, (QStringList{"shift.cbz", placeholder.display_name}));
        // There is no file on disk to name: the pages are read from the bytes of the inner archive
        // held in memory.
        QVERIFY(first.file_path.isEmpty());
        QVERIFY(!first.is_unextracted);
        // The four pages point to the same bytes, so the inner archive is kept once and not once
        // per page.
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(window->loaded_images_map.at(i).raw_bytes_source.get(), first.raw_bytes_source.get());
        // 1.jpg was stored third, with picture 3, so this also shows that sorting has not parted
        // names from their data.
        QCOMPARE(window->extract_bytes_from_node(first), page_picture(3));

        // Entry 1 is now an ordinary picture, and -1 and 6 lie outside the six entries. The call
        // answers false in these cases.
        QVERIFY(!window->expand_nested_archive_at(1));
        QVERIFY(!window->expand_nested_archive_at(-1));
        QVERIFY(!window->expand_nested_archive_at(6));
    }

    // A ZIP book named ".cbr" still opens its nested archives, here a nested RAR, whose
    // listing skips a "__MACOSX" folder.
    void nested_rar_in_a_zip_named_cbr()
    {
        const QByteArray rar = book_bytes("rar4", {FixtureMember{"r2.jpg", page_picture(1)}, FixtureMember{"r1.jpg", page_picture(2)},
                                                   FixtureMember{"__MACOSX/m.jpg", page_picture(3)}});
        QVERIFY(!rar.isEmpty());
        const QString path = make_book("zipnamed.cbr", "zip", {FixtureMember{"inner.rar", rar}, FixtureMember{"x.jpg", page_picture(4)}});
        QVERIFY(open_archive(path));
        // The saved page 0 is the placeholder itself, so the opening already expanded it.
        QCOMPARE(names_of(window->loaded_images_map), (QStringList{"r1.jpg", "r2.jpg", "x.jpg"}));
        QCOMPARE(window->loaded_images_map.at(0).type, PageType::RarData);
        // r1.jpg was stored second, with picture 2, yet is listed first: the bytes are found by
        // member and not by position.
        QCOMPARE(window->extract_bytes_from_node(window->loaded_images_map.at(0)), page_picture(2));
    }

    void nested_seven_zip_by_each_expander()
    {
        const QByteArray seven = book_bytes("7zip", {FixtureMember{"b.mp4", "not really a video"}, FixtureMember{"a.jpg", page_picture(1)}});
        const QString path = make_book("sevens.cbz", "zip",
                                       {FixtureMember{"0.jpg", page_picture(2)}, FixtureMember{"v.cb7", seven},
                                        FixtureMember{"w.zip", book_bytes("zip", picture_members({"z.jpg"}))}});
        QVERIFY(open_archive(path));
        // A copy of the list with its placeholders still closed, used below to give the second
        // expander the same start as the first.
        const PageList before = window->loaded_images_map;
        QCOMPARE(before.size(), 3);
        QVERIFY(!window->expand_nested_archive_at_7z(2));  // ".zip": not for this expander

        // Without the reader both expanders must refuse and leave the placeholder closed, since
        // the same entry is opened further down.
        HAS_7Z_READER = false;
        QVERIFY(!window->expand_nested_archive_at(1));
        QVERIFY(!window->expand_nested_archive_at_7z(1));
        HAS_7Z_READER = true;

        // This expander keeps videos, so b.mp4 becomes a page next to a.jpg.
        QVERIFY(window->expand_nested_archive_at_7z(1));
        QCOMPARE(names_of(window->loaded_images_map).mid(1, 2), (QStringList{"a.jpg", "b.mp4"}));
        QCOMPARE(window->loaded_images_map.at(1).type, PageType::SevenZData);

        // Puts the closed placeholder back. Without it entry 1 would already be a picture and the
        // second expander would have nothing to open.
        window->set_page_list(before);
        QVERIFY(window->expand_nested_archive_at(1));
        // The general expander takes pictures only: a.jpg is followed directly by the old third
        // entry, and b.mp4 is missing.
        QCOMPARE(names_of(window->loaded_images_map).mid(1), (QStringList{"a.jpg", before.at(2).display_name}));
    }

    void failed_nested_expansion_changes_nothing_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QString>("inner_name");
        QTest::addColumn<qint64>("forged_size");
        QTest::newRow("corrupt ZIP") << QByteArray("PK\x03\x04garbage garbage", 19) << "bad.cbz" << qint64(-1);
        // A readable archive that holds no pictures counts as a failure too, so its placeholder
        // does not vanish from the list.
        QTest::newRow("only another archive") << book_bytes("zip", {FixtureMember{"deep.cbz", "x"}, FixtureMember{"t.txt", "x"}})
                                              << "holder.zip" << qint64(-1);
        // The first factor is a qint64 because 3 GiB does not fit in an int. The other rows use -1
        // to leave the declared size as it is.
        QTest::newRow("declared too large") << book_bytes("zip", picture_members({"1.jpg"})) << "huge.cbz"
                                            << qint64(3) * 1024 * 1024 * 1024;
    }

    void failed_nested_expansion_changes_nothing()
    {
        QFETCH(QByteArray, inner);
        QFETCH(QString, inner_name);
        QFETCH(qint64, forged_size);
        const QString path = make_book("fail_" + inner_name, "zip",
                                       {FixtureMember{"0.jpg", page_picture(2)}, FixtureMember{inner_name, inner},
                                        FixtureMember{"z.jpg", page_picture(1)}});
        QVERIFY(open_archive(path));
        // The size is forged in the page record once the book is open, so a tiny archive passes
        // for a huge one and the refusal has to come from the declared size. Entry 1 is still
        // closed then, because the opening showed the picture at 0.
        if (forged_size >= 0)
            window->edit_page_at(1, [forged_size](PageNode& node) { node.member_size = forged_size; });
        const QStringList before = names_of(window->loaded_images_map);
        const quint64 generation = window->list_generation();
        QVERIFY(!window->expand_nested_archive_at(1));
        QCOMPARE(names_of(window->loaded_images_map), before);
        // The entry stays a closed placeholder, and with the generation unchanged nothing already
        // preloaded for this list becomes stale.
        QVERIFY(window->loaded_images_map.at(1).is_unextracted);
        QCOMPARE(window->list_generation(), generation);
    }

    void text_files_into_pages()
    {
        const QString folder = make_folder("texts", {"a.jpg", "b.jpg"});
        QByteArray story;
        // Three lines of 500 letters, each ended by a carriage return and a line feed. They are
        // cut into three pages of one line each, and the line ends are not part of a page's text.
        for (int i = 0; i < 3; ++i)
            story += QByteArray(500, char('a' + i)) + "\r\n";
        QVERIFY(write_file_bytes(folder + "/notes.txt", story));
        QVERIFY(write_file_bytes(folder + "/README.MD", "# Title\n\nbody"));
        QVERIFY(write_file_bytes(folder + "/empty.txt", " \n\t\n"));
        window->load_target(folder);
        // The order ignores case: README.MD comes last, although a capital R sorts before a small
        // n by character code. The capital extension is accepted as well.
        QCOMPARE(names_of(window->loaded_images_map), (QStringList{"a.jpg", "b.jpg", "empty.txt", "notes.txt", "README.MD"}));

        // A file of nothing but white space gives no text pages, so its entry stays as it was
        // instead of disappearing.
        QVERIFY(!window->expand_text_file_at(2));
        QCOMPARE(window->loaded_images_map.at(2).type, PageType::LocalFile);
        QVERIFY(!window->expand_text_file_at(0));

        QVERIFY(window->expand_text_file_at(3));
        QCOMPARE(names_of(window->loaded_images_map).mid(3),
                 (QStringList{"notes.txt [Page 1/3]", "notes.txt [Page 2/3]", "notes.txt [Page 3/3]", "README.MD"}));
        // Refers to an entry of the list, so it is used only up to the next successful expansion,
        // which replaces entries.
        const PageNode& page = window->loaded_images_map.at(4);
        QCOMPARE(page.type, PageType::TextPage);
        QCOMPARE(page.page_text, QString(500, QLatin1Char('b')));
        QCOMPARE(page.file_path, folder + "/notes.txt");
        QVERIFY(!page.is_markdown);
        // Entry 3 is already a text page and is not cut a second time.
        QVERIFY(!window->expand_text_file_at(3));

        // README.MD has moved from 4 to 6, because notes.txt now takes three entries instead of
        // one. It becomes a single page itself, so the list stays at seven.
        QVERIFY(window->expand_text_file_at(6));
        QVERIFY(window->loaded_images_map.at(6).is_markdown);
        QCOMPARE(window->loaded_images_map.at(6).page_text, QStringLiteral("# Title\n\nbody"));
        QCOMPARE(window->loaded_images_map.size(), 7);
    }

    void text_member_of_an_archive_is_not_expanded()
    {
        const QString path = make_book("texts.zip", "zip", {FixtureMember{"readme.txt", "hello"}});
        QVERIFY(open_archive(path));
        QCOMPARE(window->loaded_images_map.size(), 1);
        QVERIFY(!window->expand_text_file_at(0));
    }

    // A book opened during a scan drops the scan's result, whether or not it was sent.
    void stale_scan_result_is_ignored()
    {
        QStringList many;
        for (int i = 0; i < 400; ++i)
            many.append(QStringLiteral("p%1.jpg").arg(i));
        const QString first = make_book("first.cbz", "zip", picture_members(many));
        const QString folder = make_folder("second", {"s1.jpg", "s2.jpg"});
        window->load_target(first);
        // Holds even if the scan is already through its 400 pages: its result waits for the event
        // loop, which has not run since.
        QVERIFY(window->is_archive_loading);
        const quint64 first_generation = window->open_generation;
        // A guarded pointer, because the thread object may be deleted along with its scan. The
        // check after the second opening accepts a thread that is gone as well as one that has
        // stopped.
        QPointer<QThread> first_thread = window->archive_scan.thread();
        window->load_target(folder);
        QVERIFY(!first_thread || !first_thread->isRunning());
        // Delivers whatever the first scan had already sent. That result must be dropped, or it
        // would replace the two pages of the folder.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(names_of(window->loaded_images_map), (QStringList{"s1.jpg", "s2.jpg"}));

        // Whether the scan sent anything depends on timing, so both handlers are also called
        // directly with the old generation. An accepted list would leave one page instead of two,
        // and an accepted error would open a box.
        window->on_archive_map_finished(PageList{PageNode{}}, first_generation);
        QCOMPARE(window->loaded_images_map.size(), 2);
        ModalWatcher watcher;
        window->on_archive_load_error(QStringLiteral("late"), first_generation);
        QCoreApplication::processEvents();
        QVERIFY(watcher.titles.isEmpty());
        QCOMPARE(window->loaded_images_map.size(), 2);

        // Two archives in a row: only the second one's pages arrive.
        const QString second = make_book("second.cbz", "zip", picture_members({"only.jpg"}));
        window->load_target(first);
        // The loading flag serves both scans, so a result of the first one taken by mistake would
        // end the wait too and show up below as 400 names.
        QVERIFY(open_archive(second));
        QCoreApplication::processEvents();
        QCOMPARE(names_of(window->loaded_images_map), QStringList{"only.jpg"});
    }

    void large_book_scans_off_the_window_thread()
    {
        QStringList many;
        for (int i = 0; i < 2000; ++i)
            many.append(QStringLiteral("p%1.jpg").arg(i));
        const QString path = make_book("large.cbz", "zip", picture_members(many));
        window->load_target(path);
        QVERIFY(window->is_archive_loading);
        // load_target() returns before there are pages; the list is filled only when the wait
        // below runs the event loop.
        QVERIFY(window->loaded_images_map.isEmpty());
        QVERIFY(window->archive_scan.thread() && window->archive_scan.thread() != QThread::currentThread());
        QTRY_VERIFY_WITH_TIMEOUT(!window->is_archive_loading, 60000);
        QCOMPARE(window->loaded_images_map.size(), 2000);
        QCOMPARE(window->loaded_images_map.at(1).display_name, QStringLiteral("p1.jpg"));
        // With p0 first, natural order puts a page's number at its index. Plain text order would
        // put p10 right after p1, at index 2.
        QCOMPARE(window->loaded_images_map.at(10).display_name, QStringLiteral("p10.jpg"));
    }

    // Books that give no pages or fail: no crash, an empty view and "[0 / 0]"; the box
    // only for a failed scan, in English unless the language is Japanese.
    void empty_and_damaged_books_show_an_empty_view_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray zip = book_bytes("zip", picture_members({"p1.jpg"}));
        QTest::newRow("damaged CBZ") << "bad.cbz" << QByteArray("PK\x03\x04 broken", 11);
        // The first 40 bytes keep the signature, but not the list of members, which this format
        // stores at its end.
        QTest::newRow("truncated CB7") << "bad.cb7" << book_bytes("7zip", picture_members({"p1.jpg"})).left(40);
        // The length is given because the bytes contain a zero, at which a conversion from a plain
        // literal would stop.
        QTest::newRow("damaged CBR") << "bad.cbr" << QByteArray("Rar!\x1a\x07\x00 broken", 15);
        // The bytes are a whole ZIP with a picture in it, so it is the name that keeps this book
        // without pages.
        QTest::newRow("EPUB") << "book.epub" << zip;
        QTest::newRow("PDF") << "doc.pdf" << QByteArray("%PDF-1.4\n");
        // Empty bytes mean that the book is not written here but taken from the samples folder,
        // and the row is skipped if it is not there.
        QTest::newRow("RAR sample truncated") << "rar4-truncated.rar" << QByteArray();
        QTest::newRow("RAR sample encrypted, no pictures") << "rar5-encrypted.rar" << QByteArray();
    }

    void empty_and_damaged_books_show_an_empty_view()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QString path = dir.filePath("empty_" + name);
        if (bytes.isEmpty()) {
            path = qEnvironmentVariable("QUILLORY_FIXTURES_DIR") + "/rar/" + name;
            if (!QFileInfo::exists(path))
                QSKIP("RAR samples missing");
        } else {
            QVERIFY(write_file_bytes(path, bytes));
        }
        // A picture is put on the canvas first, as otherwise an empty canvas at the end would
        // prove nothing.
        window->load_target(make_folder("before_" + name, {"old.jpg"}));
        QVERIFY(!window->manga_display->left_item->pixmap().isNull());
        ModalWatcher watcher;
        QVERIFY(open_archive(path));
        QCoreApplication::processEvents();
        // These books end their scan with an empty list and not with an error, so no box may
        // appear.
        QVERIFY(watcher.titles.isEmpty());
        // The listing of this sample gives four text members, so the book is not empty and the
        // checks below do not apply to it.
        if (name.contains(QLatin1String("encrypted"))) {
            QCOMPARE(window->loaded_images_map.size(), 4);  // text members are pages
            return;
        }
        QVERIFY(window->loaded_images_map.isEmpty());
        QCOMPARE(window->current_index, -1);
        QCOMPARE(counter(), QStringLiteral("[0 / 0]"));
        // The unreadable book is now the target and the old one is closed, unlike with a folder
        // without pages.
        QCOMPARE(window->current_target_path, path);
        // The old book's picture is gone from the canvas.
        QVERIFY(window->manga_display->left_item->pixmap().isNull());
    }

    // Text members of a book are drawn as text pages when reached, cut and named like a
    // loose text file's: a CBZ with a readme, and real RAR 5 books of text members.
    void text_members_are_drawn_as_text_pages_data()
    {
        QTest::addColumn<QString>("book");  // a name made here, or a sample's path
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("first_text");
        QTest::newRow("CBZ readme") << "readme.cbz" << "docs/readme.txt" << "Read me first.";
        const QString samples = qEnvironmentVariable("QUILLORY_FIXTURES_DIR") + "/rar/";
        QTest::newRow("RAR 5 stored") << samples + "rar5-stored.rar" << "helloworld.txt"
                                      << "hello libarchive test suite!";
        QTest::newRow("RAR 5 non-ASCII names") << samples + "rar5-unicode-names.rar" << "👋🌎.txt"
                                               << "Hello, world!";
    }

    void text_members_are_drawn_as_text_pages()
    {
        QFETCH(QString, book);
        QFETCH(QString, member);
        QFETCH(QString, first_text);
        QString path = book;
        if (!book.contains(QLatin1Char('/'))) {
            // The blanks around the first line are there to be trimmed: the page text is expected
            // to start with "Read". The member lies in a subfolder, while its pages are named by
            // the file name alone.
            path = make_book(book, "zip", {FixtureMember{"docs/readme.txt", "  Read me first.  \n\nSecond line.\n"},
                                           FixtureMember{"p1.jpg", page_picture(1)}});
        } else if (!QFileInfo::exists(path)) {
            QSKIP("RAR samples missing");
        }
        QVERIFY(open_archive(path));
        // The member is reached: it is cut into pages named by its own name.
        int at = -1;
        const QString base = QFileInfo(member).fileName();
        // The member is looked for in two forms. docs/readme.txt sorts before p1.jpg, so the
        // opening has already shown it and cut it into pages, while a member not yet reached is
        // still whole and known by its internal path.
        for (int i = 0; i < window->loaded_images_map.size() && at < 0; ++i) {
            const PageNode& node = window->loaded_images_map.at(i);
            if (node.internal_path == member || node.display_name.startsWith(base + " [Page 1/"))
                at = i;
        }
        QVERIFY(at >= 0);
        window->current_index = at;
        window->update_view(true);
        // Taken after update_view(), which puts the text pages in the place of a member that was
        // still whole; the first of them has the same index.
        const PageNode& first = window->loaded_images_map.at(at);
        QCOMPARE(first.type, PageType::TextPage);
        QVERIFY2(first.display_name.startsWith(base + " [Page 1/"), qPrintable(first.display_name));
        QVERIFY2(first.page_text.startsWith(first_text), qPrintable(first.page_text));
        // Text pages of a member carry the path of the book, whereas pages of a nested archive
        // have none.
        QCOMPARE(first.file_path, path);
        // What the canvas shows is the drawn text page.
        const QImage shown = window->manga_display->left_item->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        // Both pictures are brought to the same format because images that differ in format may
        // compare as unequal even when they look alike.
        QCOMPARE(shown, window->render_text_to_image(first.page_text, first.is_markdown)
                            .convertToFormat(QImage::Format_RGB32));
    }

    // A book that shows no page, opened while a video page plays: the canvas is empty, the
    // video has stopped and the arrow keys turn pages again.
    void opening_a_book_without_pages_empties_the_view_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no pages") << "no pages";
        QTest::newRow("scan fails") << "scan fails";
        QTest::newRow("._ archive") << "._ archive";
    }

    void opening_a_book_without_pages_empties_the_view()
    {
        QFETCH(QString, how);
        // Gives the row a folder of its own, whose name has neither the blanks nor the leading dot
        // of the row's name.
        const QString folder = dir.filePath("clip_" + QString::number(qHash(how)));
        QDir().mkpath(folder);
        const QString clip = folder + "/clip.mp4";
        QProcess ffmpeg;
        // The clip lasts 20 seconds so that it does not run out during the checks: a video that
        // had ended would be stopped without the opening having done it.
        ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                "testsrc=duration=20:size=64x48:rate=10", "-pix_fmt", "yuv420p", clip});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            QSKIP("ffmpeg cannot make the clip here");
        window->load_target(clip, true);
        // Index 1 of the stack is the video and 0 the page canvas. The left arrow shortcut is off
        // while a video is shown, which is why both arrows are checked again at the end.
        QCOMPARE(window->canvas_stacked_widget->currentIndex(), 1);
        QVERIFY(!window->shortcut_left->isEnabled());
        window->video_player->play();
        // The player starts in its own time, so the test waits until it plays; otherwise finding
        // it stopped later would mean nothing.
        QTRY_COMPARE_WITH_TIMEOUT(window->video_player->playbackState(), QMediaPlayer::PlayingState, 30000);

        if (how == "no pages") {
            QVERIFY(open_archive(make_book("nopages.cbz", "zip", {FixtureMember{"notes.pdf", "x"}})));
        } else if (how == "scan fails") {
            // The scan is stopped and stands for one whose scanner reported a failure; a
            // result it may still have sent belongs to an older opening and is dropped.
            window->load_target(make_book("fails.cbz", "zip", picture_members({"p1.jpg"})));
            window->archive_scan.stop();
            // Starting a scan leaves the video running; it is the outcome of the scan that stops
            // it.
            QCOMPARE(window->video_player->playbackState(), QMediaPlayer::PlayingState);
            ++window->open_generation;
            ModalWatcher watcher;
            window->on_archive_load_error(QStringLiteral("boom"), window->open_generation);
            QCOMPARE(watcher.titles.size(), 1);
        } else {
            // No wait is needed, as this name is refused inside load_target() and the view is
            // emptied before the call returns.
            window->load_target(make_book("._hidden_clip.cbz", "zip", picture_members({"p1.jpg"})));
        }
        QCOMPARE(window->video_player->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(window->canvas_stacked_widget->currentIndex(), 0);
        QVERIFY(window->manga_display->left_item->pixmap().isNull());
        QVERIFY(window->shortcut_left->isEnabled());
        QVERIFY(window->shortcut_right->isEnabled());
        // The test does not show the window, so isVisible() would be false in any case.
        // isVisibleTo() tells whether the controls would appear if the window were shown.
        QVERIFY(!window->video_mini_controls->isVisibleTo(window.get()));
        QCOMPARE(counter(), QStringLiteral("[0 / 0]"));
    }

    void scan_failure_box_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("German shows English") << "Deutsch" << "⚠️ Failed to Load Archive"
                                              << "Could not open this archive file:\nboom";
        QTest::newRow("Japanese") << "日本語" << "⚠️ 書庫の読み込みに失敗しました"
                                  << "この書庫ファイルを開けませんでした:\nboom";
    }

    void scan_failure_box()
    {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, text);
        window->current_lang = lang;
        const QString path = make_book("fails_" + lang + ".cbz", "zip", picture_members({"p1.jpg"}));
        window->load_target(make_folder("prev_" + lang, {"old.jpg"}));
        window->load_target(path);
        // Read after the last opening, so the failure reported below counts as belonging to the
        // current book and is not dropped as a late one.
        const quint64 generation = window->open_generation;
        QTRY_VERIFY_WITH_TIMEOUT(!window->is_archive_loading, 30000);
        // Back to the state of a scan under way, whose scanner then reports a failure.
        window->set_page_list(PageList());
        window->is_archive_loading = true;
        // Has to exist before the failure is reported, since it records the box that the handler
        // opens.
        ModalWatcher watcher;
        window->on_archive_load_error(QStringLiteral("boom"), generation);
        QCOMPARE(watcher.titles, QStringList{title});
        QCOMPARE(watcher.texts, QStringList{text});
        QVERIFY(!window->is_archive_loading);
        QCOMPARE(counter(), QStringLiteral("[0 / 0]"));
        // The book that failed stays the target, although it has no pages.
        QCOMPARE(window->current_target_path, path);
    }

    void dot_underscore_archive_closes_the_book()
    {
        // The archive itself is sound, so it can only be the name that closes the book.
        const QString path = make_book("._hidden.cbz", "zip", picture_members({"p1.jpg"}));
        window->load_target(make_folder("prev_dot", {"old.jpg"}));
        // Called directly and not through open_archive(), which would answer false here because no
        // scan starts.
        window->load_target(path);
        QVERIFY(!window->is_archive_loading);
        QVERIFY(window->loaded_images_map.isEmpty());
        QCOMPARE(counter(), QStringLiteral("[0 / 0]"));
    }

    // The page list of a book arrives with the page shown first already made: the first
    // paint of the canvas after the list shows that page, fitted by max_image_dimension. A
    // first page that does not decode stays empty, as any undecodable page, and the book
    // still reads.
    void first_page_comes_with_the_list_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("limit");
        // An invalid size keeps the small picture that the fixture makes.
        QTest::addColumn<QSize>("first_size");
        // The picture keeps its proportions under the limit: 2400 by 1800 is scaled by 2048 /
        // 2400, which gives 2048 by 1536. The damaged row has an invalid size because it shows
        // nothing.
        QTest::addColumn<QSize>("shown_size");
        QTest::newRow("whole") << false << MAX_IMAGE_DIMENSION_UNLIMITED << QSize() << QSize(16, 12);
        // The smallest limit the settings offer.
        QTest::newRow("within the dimension limit")
            << false << QStringLiteral("2048") << QSize(2400, 1800) << QSize(2048, 1536);
        QTest::newRow("damaged first page") << true << MAX_IMAGE_DIMENSION_UNLIMITED << QSize() << QSize();
    }

    void first_page_comes_with_the_list()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, limit);
        QFETCH(QSize, first_size);
        QFETCH(QSize, shown_size);
        window->settings->setValue(SettingsKey::MaxImageDimension, limit);
        // The store is shared with later tests, and a failed check leaves this function early, so
        // the limit is removed by a guard and not by a last line.
        const auto restore = qScopeGuard([this] { window->settings->remove(SettingsKey::MaxImageDimension); });
        QList<FixtureMember> members = picture_members({"p1.png", "p2.png", "p3.png"});
        if (first_size.isValid())
            members[0].data = png_bytes(first_size, QColor(200, 30, 90));
        const QImage second = QImage::fromData(members[1].data);
        if (damaged)
            members[0].data = QByteArray("not a picture");
        // The row's name is part of the file name, so no row meets the file or the saved page of
        // another.
        const QString path = make_book(QStringLiteral("first_%1.cbz").arg(QTest::currentDataTag()), "zip", members);
        window->resize(900, 700);
        // The test listens for paint events, which a hidden window does not get.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // What the canvas holds at its first paint once the list is there.
        struct FirstPaint : QObject {
            Folvane* w = nullptr;
            // No value means that no paint has been seen yet, and a null picture means that the
            // canvas was painted empty. The damaged row needs to tell the two apart.
            std::optional<QPixmap> painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                // Paints before the list arrives are passed over, and the first one after it is
                // kept. The filter runs before the canvas handles the event, so it records what is
                // about to be drawn.
                if (event->type() == QEvent::Paint && !painted && !w->loaded_images_map.isEmpty())
                    painted = w->manga_display->left_item->pixmap();
                // Lets the event through, so the canvas still paints as usual.
                return false;
            }
        } first_paint;
        first_paint.w = window.get();
        // A graphics view receives its paint events on the viewport, not on the view itself.
        window->manga_display->viewport()->installEventFilter(&first_paint);
        QVERIFY(open_archive(path));
        // The paint may come later than the end of the scan, so it is waited for separately.
        QTRY_VERIFY(first_paint.painted.has_value());
        window->manga_display->viewport()->removeEventFilter(&first_paint);
        QCOMPARE(counter(), QStringLiteral("[1 / 3]"));

        const QImage centre_of_view = window->manga_display->viewport()->grab().toImage();
        const QRgb on_screen = centre_of_view.pixel(centre_of_view.rect().center());
        if (!damaged) {
            const QImage first = QImage::fromData(members[0].data);
            QCOMPARE(first_paint.painted->size(), shown_size);
            // The middle of the view shows the middle of the picture whatever the scale, so this
            // compares what is really on the screen and not just the picture that the canvas
            // holds.
            QCOMPARE(QColor(on_screen), QColor(first.pixel(first.width() / 2, first.height() / 2)));
            return;
        }
        QVERIFY(first_paint.painted->isNull());
        // A page that did not decode leaves no entry in the cache.
        QVERIFY(!window->page_cache.pool.contains(0));
        window->next_page();
        // The next page may be decoded in the background, so its picture is waited for.
        QTRY_VERIFY(!window->manga_display->left_item->pixmap().isNull());
        QCOMPARE(window->manga_display->left_item->pixmap().toImage().pixel(3, 5), second.pixel(3, 5));
        // Going back must clear the second page's picture again and not leave it standing in for
        // the damaged one.
        window->prev_page();
        QTRY_VERIFY(window->manga_display->left_item->pixmap().isNull());
        QCOMPARE(counter(), QStringLiteral("[1 / 3]"));
    }

    void window_destroyed_during_a_scan()
    {
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many.append(QStringLiteral("p%1.jpg").arg(i));
        window->load_target(make_book("abandoned.cbz", "zip", picture_members(many)));
        QVERIFY(window->is_archive_loading);
        // The event loop has not run since the opening, so the window still counts as loading when
        // it is destroyed. The test passes if that ends without a crash or a hang; cleanup() then
        // finds the pointer already empty, which does no harm.
        window.reset();
    }
};

QTEST_MAIN(TestCatalogueOpening)
#include "test_catalogue_opening.moc"
