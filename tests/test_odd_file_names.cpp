// Tests of file names that are not UTF-8: the path codec, and such names listed, opened,
// dropped, dragged and moved in the window as the file system's own bytes.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/folvane.h"
#include "app/translations.h"
#include "browser/file_listing.h"
#include "display/manga_canvas_view.h"
#include "platform/fs_names.h"
#include "platform/rar_reader.h"
#include "support/archive_fixtures.h"
#include "support/browser_fixtures.h"
#include "support/display_fixtures.h"
#include "support/modal_watcher.h"
#include "support/rar4_writer.h"

namespace {

// The window tests tell pages apart by the colour at their centre, so each page or book they
// compare gets a colour of its own.
QByteArray png_of(const QColor& colour)
{
    return png_bytes(QSize(40, 60), colour);
}

// Writes data at the exact bytes of path; Qt's own file calls could not name it.
bool write_at(const QByteArray& path, const QByteArray& data)
{
    // O_TRUNC empties a file that is already there, so a second write replaces it. O_CLOEXEC keeps
    // the descriptor out of child processes the tests start.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, since a half-written fixture would mislead the test.
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    // close() stands first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && ok;
}

// Goes through fs_open_read, so a check that uses it also exercises the codec. nullopt means the
// file could not be opened, which keeps an absent file apart from an empty one.
std::optional<QByteArray> read_at(const QByteArray& path)
{
    QFile file;
    if (!fs_open_read(file, fs_path_from_bytes(path)))
        return std::nullopt;
    return file.readAll();
}

// lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
// present. A failed call of whatever cause counts as absent.
bool exists_at(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Removes the tree at path by its bytes: QDir skips names that are not UTF-8, so a
// temporary folder holding them would stay behind.
bool remove_tree_at(const QByteArray& path)
{
    // nftw takes a plain function pointer, so the lambda must not capture anything. remove()
    // deletes both files and empty folders, and a non-zero result stops the walk and becomes the
    // result of nftw.
    const auto remove_one = [](const char* entry, const struct stat*, int, struct FTW*) {
        return ::remove(entry);
    };
    // FTW_DEPTH visits the contents before their folder, because a folder must be empty to be
    // removed. FTW_PHYS does not follow symbolic links, so the walk stays inside the tree. 16 is
    // the number of folders nftw may hold open at once.
    return ::nftw(path.constData(), remove_one, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// An empty pixmap gives an invalid colour, which equals no page colour, so a polling comparison
// simply goes on waiting until a page is drawn. For a 40 by 60 image the pixel read is (20, 30).
QColor centre_of(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The colour at the middle of the page the canvas shows (one page at a time).
QColor shown_colour(const Folvane& w)
{
    return centre_of(w.manga_display->left_item->pixmap());
}

// Returns the first match or null. Two files can share one display form, so where that matters a
// test has to collect the rows itself and compare their paths.
QListWidgetItem* row_with_text(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return list->item(i);
    return nullptr;
}

// The URL another program sends for a path: its bytes percent-encoded.
QUrl foreign_url(const QByteArray& path)
{
    // Only slashes are left out of the encoding beyond the characters a URL allows anyway. The
    // bytes "/d/a\xFF.jpg" become "/d/a%FF.jpg", and a literal % becomes %25. The URL is built
    // without fs_url_for_path, so reading it back checks fs_path_from_url on its own.
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + path.toPercentEncoding("/"));
}

}  // namespace

// init() and cleanup() run around each data row, so the rows can reuse the same file names: each
// starts with cleared settings and an empty folder. Fixtures are made and checked as raw bytes,
// while the window is driven with the QString paths of the codec.
class TestOddFileNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void the_codec_round_trips_every_byte_string_data();
    void the_codec_round_trips_every_byte_string();
    void urls_carry_the_bytes_data();
    void urls_carry_the_bytes();
    void a_child_process_reaches_the_named_file();
    void a_folder_book_of_odd_page_names_opens_every_page();
    void an_odd_named_book_in_the_list_opens_itself_data();
    void an_odd_named_book_in_the_list_opens_itself();
    void drops_of_odd_names_move_exactly_the_dropped_item_data();
    void drops_of_odd_names_move_exactly_the_dropped_item();
    void list_drags_name_the_exact_bytes();

private:
    std::unique_ptr<Folvane> make_window();
    // Joins bytes without passing through QString, so a byte such as 0xFF reaches the system call
    // unchanged. rel has no leading slash.
    QByteArray at(const QByteArray& rel) const { return root_ + '/' + rel; }
    std::unique_ptr<QTemporaryDir> work_;
    QByteArray root_;
};

void TestOddFileNames::initTestCase()
{
    // The .cbr row of an_odd_named_book_in_the_list_opens_itself reads its book through this tool,
    // so the path is set before any test runs.
    set_rar_tool_path(CURRENT_DIR + QStringLiteral("/unrar"));
}

void TestOddFileNames::init()
{
    browser_clear_settings();
    work_ = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/odd-XXXXXX"));
    QVERIFY(work_->isValid());
    // Symbolic links are resolved here because later checks compare paths reported by the window
    // with paths built from root_.
    root_ = QFile::encodeName(QDir(work_->path()).canonicalPath());
}

void TestOddFileNames::cleanup()
{
    // The tree goes first, by its bytes. QTemporaryDir then has nothing left to delete when work_
    // is reset.
    QVERIFY(remove_tree_at(root_));
    work_.reset();
}

// Returns null when the window is not exposed in time, since QVERIFY cannot be used in a function
// that returns a value. Callers check the pointer themselves.
std::unique_ptr<Folvane> TestOddFileNames::make_window()
{
    auto w = std::make_unique<Folvane>();
    w->resize(1200, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

void TestOddFileNames::the_codec_round_trips_every_byte_string_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("escaped");  // bytes that are not part of valid UTF-8
    QByteArray high;
    // The counter is an int because an 8-bit one would wrap before it could pass 0xFF. In
    // ascending order no lead byte is followed by a continuation byte, so all 128 bytes are
    // invalid and each needs its own escape.
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(char(b));
    QTest::newRow("ASCII") << QByteArray("/books/vol 1.cbz") << 0;
    QTest::newRow("Japanese") << QByteArray("/本/第1巻.cbz") << 0;
    QTest::newRow("outside the BMP") << QByteArray("p\xF0\x9F\x98\x80.png") << 0;
    // These three bytes are valid UTF-8 for the replacement character itself, so nothing is
    // escaped, yet the display form still contains one U+FFFD.
    QTest::newRow("U+FFFD spelled out") << QByteArray("a\xEF\xBF\xBD.jpg") << 0;
    QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << 0;
    QTest::newRow("lone 0x80") << QByteArray("a\x80") << 1;
    QTest::newRow("lone 0xFF") << QByteArray("a\xFF.jpg") << 1;
    QTest::newRow("every byte 0x80 to 0xFF") << high << 128;
    // The literal is split because "\x82a" would be read as one longer hex escape. E2 announces
    // three bytes and gets two, so both count as invalid while the "a" stays a letter.
    QTest::newRow("truncated two of three") << QByteArray("\xE2\x82" "a") << 2;
    QTest::newRow("truncated at the end") << QByteArray("a\xF0\x9F\x98") << 3;
    // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. Decoding it to a slash would turn
    // one file name into two path parts.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << 2;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << 3;
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x80\x80\xAF") << 4;
    QTest::newRow("encoded high surrogate") << QByteArray("\xED\xA0\x80") << 3;
    // These bytes spell U+DCFF, a code unit the row's name calls an escape. They must come out as
    // three escapes, or a name holding them could not be told from one holding a single raw byte.
    QTest::newRow("encoded escape U+DCFF") << QByteArray("\xED\xB3\xBF") << 3;
    // F4 90 80 80 would be U+110000, one past the last code point, so all four bytes are escaped.
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 4;
    // FF gives one escape, the encoded surrogate ED A0 80 three and the unfinished C3 at the end
    // one, which makes 5. The two valid characters between them must survive untouched.
    QTest::newRow("mixed") << QByteArray("a\xFF" "本\xED\xA0\x80" "\xF0\x9F\x98\x80" "\xC3") << 5;
}

void TestOddFileNames::the_codec_round_trips_every_byte_string()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, escaped);
    const QString path = fs_path_from_bytes(bytes);
    QCOMPARE(fs_path_bytes(path), bytes);
    QCOMPARE(fs_path_has_escapes(path), escaped > 0);
    // Valid UTF-8 reads exactly as Qt reads it, so stored names of ordinary files stay.
    if (escaped == 0)
        QCOMPARE(path, QFile::decodeName(bytes));
    const QString shown = fs_display_name(path);
    // Each escape is shown as one U+FFFD, and those already in the name are kept. "a\xFF.jpg"
    // gives 1 + 0 and the spelled-out row gives 0 + 1.
    QCOMPARE(shown.count(QChar::ReplacementCharacter), escaped + int(bytes.count("\xEF\xBF\xBD")));
    // An escape takes one UTF-16 unit, and so does the mark that replaces it, so the length does
    // not change.
    QCOMPARE(shown.size(), path.size());
    // The display form is plain text: every surrogate in it is half of a pair.
    QCOMPARE(QString::fromUtf8(shown.toUtf8()), shown);
    // The display form has lost the raw bytes, so it cannot be used to open the file: turned back
    // into bytes, it names the U+FFFD spelling instead.
    QVERIFY(!fs_path_has_escapes(shown));
}

void TestOddFileNames::urls_carry_the_bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // "#" and "%" have a meaning of their own in a URL, so both must be encoded to remain part of
    // the name.
    QTest::newRow("valid") << QByteArray("/d/第1巻 #1%.cbz");
    QTest::newRow("lone byte") << QByteArray("/d/a\xFF.jpg");
    // "%41" is literal text here. Decoding the URL twice would turn it into "A", and an unencoded
    // "?" would start a query.
    QTest::newRow("encoded surrogate and a percent sign") << QByteArray("/d/\xED\xA0\x80%41?.png");
}

void TestOddFileNames::urls_carry_the_bytes()
{
    QFETCH(QByteArray, bytes);
    const QString path = fs_path_from_bytes(bytes);
    QCOMPARE(fs_path_bytes(fs_path_from_url(foreign_url(bytes))), bytes);
    QCOMPARE(fs_path_bytes(fs_path_from_url(fs_url_for_path(path))), bytes);
    // Names without escapes must give the very URL Qt gives.
    if (!fs_path_has_escapes(path))
        QCOMPARE(fs_url_for_path(path), QUrl::fromLocalFile(path));
    // A URL that is not a local file yields an empty path, not a path made from its tail.
    QVERIFY(fs_path_from_url(QUrl(QStringLiteral("http://example.invalid/a.cbz"))).isEmpty());
}

// The RAR tool, 7z and ffmpeg get their arguments as UTF-8, which cannot spell the name.
void TestOddFileNames::a_child_process_reaches_the_named_file()
{
    const QByteArray odd = at("t\xFF.txt");
    // The twin is what the odd name becomes when its bad byte is replaced with U+FFFD. If the
    // child were handed that spelling, it would print "twin".
    const QByteArray twin = at("t\xEF\xBF\xBD.txt");
    QVERIFY(write_at(odd, "odd"));
    QVERIFY(write_at(twin, "twin"));
    const QString argument = fs_child_argument(fs_path_from_bytes(odd));
    QVERIFY(!argument.isEmpty());
    QVERIFY(!fs_path_has_escapes(argument));
    // The extension has to survive in whatever argument stands in for the odd name.
    QVERIFY(argument.endsWith(QLatin1String(".txt")));
    QProcess cat;
    cat.start(QStringLiteral("cat"), fs_child_arguments({fs_path_from_bytes(odd)}));
    QVERIFY(cat.waitForFinished(30000));
    QCOMPARE(cat.readAllStandardOutput(), QByteArray("odd"));
    // A name that UTF-8 can spell is passed on as it is.
    QCOMPARE(fs_child_argument(fs_path_from_bytes(twin)), fs_path_from_bytes(twin));
}

void TestOddFileNames::a_folder_book_of_odd_page_names_opens_every_page()
{
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    // Names and colours are paired by index, and the digit after "p" puts the pages in the same
    // order when sorted.
    const QList<QByteArray> names{"p1\xFF.png", "p2\xFE.png", "p3\x80\x80.png", "p4\xC3.png"};
    QVERIFY(::mkdir(at("book\xFF").constData(), 0755) == 0);
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(write_at(at("book\xFF/" + names.at(i)), png_of(colours.at(i))));
    auto w = make_window();
    QVERIFY(w);
    w->update_middle_file_list(fs_path_from_bytes(root_));
    // The folder is listed under its display form and opened by its exact bytes.
    QListWidgetItem* row = row_with_text(w->file_list_widget, row_sign(EntryKind::Folder) + QStringLiteral("book\uFFFD"));
    QVERIFY(row);
    // The row's text is for reading only. The path that opens the item sits in Qt::UserRole, with
    // the raw byte still recoverable.
    QCOMPARE(fs_path_bytes(row->data(Qt::UserRole).toString()), at("book\xFF"));
    w->file_list_item_clicked(row);
    QCOMPARE(fs_path_bytes(w->current_target_path), at("book\xFF"));
    // A total of 4 shows that none of the odd names was skipped when the pages were collected.
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[1 / 4]"));
    // The comparison polls, because the page may be drawn after the click has returned.
    QTRY_COMPARE(shown_colour(*w), colours.at(0));
    for (int i = 1; i < names.size(); ++i) {
        w->current_index = i;
        w->update_view(true);
        QTRY_COMPARE(shown_colour(*w), colours.at(i));
    }
    // The middle list now shows the book's own folder, each page under its display form;
    // the tree, which cannot list it, shows the nearest folder it can.
    QVERIFY(row_with_text(w->file_list_widget, row_sign(EntryKind::Image) + QStringLiteral("p3\uFFFD\uFFFD.png")));
    QTRY_COMPARE(w->dir_model->filePath(w->tree_view->currentIndex()), QString::fromUtf8(root_));
}

void TestOddFileNames::an_odd_named_book_in_the_list_opens_itself_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("format");
    QTest::newRow("ZIP") << ".cbz" << "zip";
    QTest::newRow("7z") << ".cb7" << "7zip";
    QTest::newRow("RAR, through the RAR tool") << ".cbr" << "rar";
}

// A book spelled like the odd name with U+FFFD sits beside it: the list opens the right one.
void TestOddFileNames::an_odd_named_book_in_the_list_opens_itself()
{
    QFETCH(QString, suffix);
    QFETCH(QString, format);
    // Builds a one-page book and returns its bytes, or an empty array when libarchive cannot write
    // it. RAR has its own branch because libarchive does not write that format. The others are
    // written under an ordinary scratch name, which is removed so that it does not turn up in the
    // list.
    const auto book_bytes_of = [&](const QColor& colour) {
        const QList<FixtureMember> members{{QStringLiteral("001.png"), png_of(colour)}};
        if (format == QLatin1String("rar"))
            return write_rar4_archive({{QStringLiteral("001.png"), png_of(colour)}});
        const QString scratch = QString::fromUtf8(root_) + QStringLiteral("/scratch") + suffix;
        if (!write_archive_with_libarchive(scratch, format, QString(), members))
            return QByteArray();
        const QByteArray bytes = read_file_bytes(scratch);
        QFile::remove(scratch);
        return bytes;
    };
    const QByteArray odd = at("bad\xFFname" + suffix.toLatin1());
    const QByteArray twin = at("bad\xEF\xBF\xBDname" + suffix.toLatin1());
    QVERIFY(write_at(odd, book_bytes_of(Qt::magenta)));
    QVERIFY(write_at(twin, book_bytes_of(Qt::cyan)));

    auto w = make_window();
    QVERIFY(w);
    w->update_middle_file_list(fs_path_from_bytes(root_));
    // row_with_text would stop at the first of the two equal texts, so the rows are collected
    // here.
    QList<QListWidgetItem*> rows;
    for (int i = 0; i < w->file_list_widget->count(); ++i)
        if (w->file_list_widget->item(i)->text() == row_sign(EntryKind::Archive) + QStringLiteral("bad\uFFFDname") + suffix)
            rows.append(w->file_list_widget->item(i));
    // Both books are listed with the same text; each row keeps its own bytes.
    QCOMPARE(rows.size(), 2);
    // Equal texts leave the order of the rows open, so the right one is chosen by its bytes. The
    // next check covers the case where neither row carries them.
    QListWidgetItem* row = fs_path_bytes(rows.at(0)->data(Qt::UserRole).toString()) == odd ? rows.at(0) : rows.at(1);
    QCOMPARE(fs_path_bytes(row->data(Qt::UserRole).toString()), odd);
    w->file_list_item_clicked(row);
    QCOMPARE(fs_path_bytes(w->current_target_path), odd);
    // Loading goes on after the click, so the counter and the page are checked once the flag has
    // dropped.
    QTRY_VERIFY_WITH_TIMEOUT(!w->is_archive_loading, 30000);
    QTRY_COMPARE(w->lbl_page_counter->text(), QStringLiteral("[1 / 1]"));
    // Cyan here would mean that the twin was opened.
    QTRY_COMPARE(shown_colour(*w), QColor(Qt::magenta));
    // Remembering its page leaves the rest of the page history readable.
    const QString other = QString::fromUtf8(root_) + QStringLiteral("/other.cbz");
    // The odd path is saved after the ordinary one. If storing it spoilt the history, the 3 saved
    // before it would no longer read back.
    w->save_book_page_history(other, 3);
    w->save_book_page_history(w->current_target_path, 0);
    QCOMPARE(w->load_book_page_history(other), 3);
}

void TestOddFileNames::drops_of_odd_names_move_exactly_the_dropped_item_data()
{
    QTest::addColumn<QByteArray>("dropped");  // under in/
    QTest::addColumn<bool>("twin");           // a file spelled with U+FFFD beside it
    QTest::addColumn<bool>("taken");          // the destination already holds the name
    QTest::addColumn<bool>("move");
    QTest::newRow("lone byte, twin beside") << QByteArray("a\xFF.jpg") << true << false << true;
    QTest::newRow("lone byte, alone") << QByteArray("a\xFF.jpg") << false << false << true;
    QTest::newRow("copy, twin beside") << QByteArray("a\xFF.jpg") << true << false << false;
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF.jpg") << false << false << true;
    QTest::newRow("folder of odd names") << QByteArray("d\xFE") << true << false << true;
    QTest::newRow("name taken, overwritten") << QByteArray("a\xFF.jpg") << true << true << true;
}

// Drops from another program carry percent-encoded bytes.
void TestOddFileNames::drops_of_odd_names_move_exactly_the_dropped_item()
{
    QFETCH(QByteArray, dropped);
    QFETCH(bool, twin);
    QFETCH(bool, taken);
    QFETCH(bool, move);
    // The rows mark a folder by a name without a dot, so a row for a file needs an extension.
    const bool folder = !dropped.contains('.');
    const QByteArray spelled = QString::fromUtf8(dropped).toUtf8();  // the U+FFFD spelling
    QVERIFY(::mkdir(at("in").constData(), 0755) == 0);
    QVERIFY(::mkdir(at("L").constData(), 0755) == 0);
    if (folder) {
        QVERIFY(::mkdir(at("in/" + dropped).constData(), 0755) == 0);
        QVERIFY(write_at(at("in/" + dropped + "/p\x80.jpg"), "inner"));
    } else {
        QVERIFY(write_at(at("in/" + dropped), "dropped"));
    }
    if (twin) {
        // If both spellings were equal, writing the twin would overwrite the dropped file and the
        // test would prove nothing.
        QVERIFY(spelled != dropped);
        QVERIFY(write_at(at("in/" + spelled), "twin"));
    }
    if (taken)
        QVERIFY(write_at(at("L/" + dropped), "old"));

    auto w = make_window();
    QVERIFY(w);
    w->update_middle_file_list(fs_path_from_bytes(at("L")));
    w->btn_file_mode->click();
    QStringList asked;
    // Answers the overwrite question while the drop is being handled and records its text for the
    // checks below. Other widgets are declined with false. The button is found by its translated
    // label, in the window's current language.
    ModalWatcher answer([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box)
            return false;
        asked.append(box->text());
        for (QAbstractButton* button : box->buttons())
            if (button->text() == ui_text(w->current_lang, QStringLiteral("file_mode_btn_overwrite")))
                button->click();
        return true;
    });

    QMimeData data;
    data.setUrls({foreign_url(at("in/" + dropped))});
    QWidget* viewport = w->file_list_widget->viewport();
    // The point lies near the bottom of the list, below the rows, so the drop is meant for the
    // folder on show and not for an item. The next line makes sure of that.
    const QPoint empty(5, viewport->height() - 3);
    QVERIFY(!w->file_list_widget->itemAt(empty));
    // Both actions are offered, so the keyboard decides: Shift moves, no key copies.
    const Qt::KeyboardModifiers keys = move ? Qt::ShiftModifier : Qt::NoModifier;
    QDragEnterEvent enter(empty, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(empty), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    // The file work may outlast the event, so the disk is looked at only after the running flag is
    // cleared.
    QTRY_VERIFY(!w->_file_ops_running);

    if (folder)
        QCOMPARE(read_at(at("L/" + dropped + "/p\x80.jpg")), std::optional<QByteArray>("inner"));
    else
        QCOMPARE(read_at(at("L/" + dropped)), std::optional<QByteArray>("dropped"));
    // The source is gone after a move and still there after a copy.
    QCOMPARE(exists_at(at("in/" + dropped)), !move);
    // The other spelling is neither touched nor created.
    if (twin)
        QCOMPARE(read_at(at("in/" + spelled)), std::optional<QByteArray>("twin"));
    QVERIFY(!exists_at(at("L/" + spelled)));
    // A question names the item by its display form; none comes when nothing was there.
    QCOMPARE(asked.size(), taken ? 1 : 0);
    if (taken)
        QVERIFY(asked.first().contains(fs_display_name(fs_path_from_bytes(dropped))));
    QVERIFY(!w->findChild<QMessageBox*>(QStringLiteral("file_ops_failure_box")));
}

void TestOddFileNames::list_drags_name_the_exact_bytes()
{
    QVERIFY(write_at(at("a\xFF.jpg"), png_of(Qt::red)));
    QVERIFY(write_at(at("a\xEF\xBF\xBD.jpg"), png_of(Qt::blue)));
    auto w = make_window();
    QVERIFY(w);
    w->update_middle_file_list(fs_path_from_bytes(root_));
    w->btn_file_mode->click();
    QList<QListWidgetItem*> rows;
    // The row that leads to the parent folder is left out, which leaves the two images.
    for (int i = 0; i < w->file_list_widget->count(); ++i)
        if (!w->file_list_widget->item(i)->text().contains(PARENT_ROW_MARK))
            rows.append(w->file_list_widget->item(i));
    QCOMPARE(rows.size(), 2);
    for (QListWidgetItem* row : std::as_const(rows))
        QCOMPARE(row->text(), row_sign(EntryKind::Image) + QStringLiteral("a\uFFFD.jpg"));
    // The caller owns the object that mimeData() returns.
    std::unique_ptr<QMimeData> mime(w->file_list_widget->mimeData(rows));
    QVERIFY(mime);
    QList<QByteArray> named;
    for (const QUrl& url : mime->urls())
        named.append(fs_path_bytes(fs_path_from_url(url)));
    // The order of the rows is open, so the paths are sorted before comparing. QByteArray compares
    // unsigned bytes, so the name with EF comes before the one with FF.
    std::sort(named.begin(), named.end());
    QCOMPARE(named, (QList<QByteArray>{at("a\xEF\xBF\xBD.jpg"), at("a\xFF.jpg")}));
}

int main(int argc, char** argv)
{
    return browser_test_main<TestOddFileNames>(argc, argv);
}

#include "test_odd_file_names.moc"
