// Tests of file mode in the window: the views' accept rule and drop destinations, moving or
// copying, the list's drag-out, the collision and warning boxes, drops of awkward and same-named
// names, one operation at a time, and the open book re-pointed after a move at its page.
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/folvane.h"
#include "app/translations.h"
#include "browser/file_listing.h"
#include "browser/file_mode_views.h"
#include "browser/file_ops_worker.h"
#include "display/click_warp_slider.h"
#include "display/manga_canvas_view.h"
#include "support/archive_fixtures.h"
#include "support/browser_fixtures.h"
#include "support/display_fixtures.h"
#include "support/file_tree_fixtures.h"

// A folder tree by the file system's bytes: relative path -> content, a path ending in "/"
// being a folder. Any name a file system holds can be written and read back exactly.
using ByteTree = QMap<QByteArray, QByteArray>;
// Lets QTest columns and QFETCH carry a ByteTree in a QVariant. The macro takes a single argument,
// so the alias also hides the comma inside the QMap type.
Q_DECLARE_METATYPE(ByteTree)

namespace {

// Goes through POSIX calls so that names reach the file system byte for byte, with no QString
// decoding on the way. `root` must already exist, since the loop creates what lies below it and
// not the folder itself. The first failure returns false and leaves what was written so far.
bool write_byte_tree(const QByteArray& root, const ByteTree& tree)
{
    // For "n/v:/in" the inner loop cuts at 1 and 4, making "n" and then "n/v:", before the file
    // "in" is written. EEXIST is accepted because entries share parent folders.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QByteArray rel = it.key();
        // Every folder on the way, then the entry itself.
        for (qsizetype cut = rel.indexOf('/'); cut >= 0; cut = rel.indexOf('/', cut + 1))
            if (::mkdir((root + '/' + rel.left(cut)).constData(), 0755) != 0 && errno != EEXIST)
                return false;
        // The trailing slash was the last cut of the loop above, so the folder already exists and
        // there is no content to write.
        if (rel.endsWith('/'))
            continue;
        const int fd = ::open((root + '/' + rel).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        // A short write counts as a failure. The result is kept in a variable rather than returned
        // at once, so that the descriptor is closed on a failed write too.
        const bool written = ::write(fd, it.value().constData(), size_t(it.value().size())) == it.value().size();
        if (::close(fd) != 0 || !written)
            return false;
    }
    return true;
}

// Adds all that lies below `rel` to `tree`, calling itself for each subfolder. `rel` must be empty
// or end in "/", as names are appended to it directly. A folder that cannot be opened adds no
// entries of its own, so it looks like an empty one.
void read_byte_tree(const QByteArray& root, const QByteArray& rel, ByteTree& tree)
{
    DIR* dir = ::opendir((root + '/' + rel).constData());
    if (!dir)
        return;
    // The names are gathered and the stream is closed before going deeper, so one directory stream
    // at most is open however deep the tree is.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    for (const QByteArray& name : names) {
        const QByteArray child = rel + name;
        struct stat st {};
        // lstat does not follow links, so a link to a folder is not descended into and a link back
        // up the tree cannot cause endless recursion. An entry that is gone by now is skipped.
        if (::lstat((root + '/' + child).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // Folders are stored with their trailing slash even when they have content. An
            // expected tree must list them as well, which is what with_folders() is for.
            tree.insert(child + '/', {});
            read_byte_tree(root, child + '/', tree);
        } else {
            QFile file(QFile::decodeName(root + '/' + child));
            // The marker keeps an unreadable file from passing for an empty one when two trees are
            // compared.
            tree.insert(child, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
}

// Starts the recursion with an empty `rel`, so the keys come out relative to `root` with no
// leading slash.
ByteTree read_byte_tree(const QByteArray& root)
{
    ByteTree tree;
    read_byte_tree(root, {}, tree);
    return tree;
}

// `tree` with every folder on the way to its entries listed too.
ByteTree with_folders(ByteTree tree)
{
    // keys() returns a separate list, so inserting into the tree while looping over it does no
    // harm. The bound on `cut` leaves out the trailing slash of an entry that is itself a folder.
    // "E/v:/in" adds "E/" and "E/v:/", while "n/" adds nothing.
    for (const QByteArray& rel : tree.keys())
        for (qsizetype cut = rel.indexOf('/'); cut >= 0 && cut + 1 < rel.size(); cut = rel.indexOf('/', cut + 1))
            tree.insert(rel.left(cut + 1), {});
    return tree;
}

// A file URL spelled from the path's bytes.
QUrl url_of_bytes(const QByteArray& path)
{
    // Slashes stay as they are and other special bytes are percent-encoded: "n/1:" becomes
    // "n/1%3A" and a backslash becomes "%5C". This way a colon or a backslash in a name is not
    // read as URL syntax, and bytes that are not valid UTF-8 survive.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}

// The tests give pages distinct colours, so one pixel tells which page is shown. A missing picture
// gives an invalid colour, which equals none of them, so a QTRY_COMPARE on it keeps waiting.
QColor centre_colour(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Answers every modal message box that opens while it lives, except the failure report (shown
// without blocking): records its text and hands it to `answer`, which closes it.
class ModalAnswerer : public QObject {
public:
    // Must be constructed before the call that opens the box: that call does not return until the
    // box is closed. The timer still fires meanwhile, because a modal box runs its own event loop.
    explicit ModalAnswerer(std::function<void(QMessageBox*)> answer) : answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer keeps ticking while a box is closing, so the box answered last is passed
            // over until it is gone.
            if (!box || box == last_ || box->objectName() == QLatin1String("file_ops_failure_box"))
                return;
            // Set before `answer_` runs, so that a tick that comes while the answer is being given
            // cannot answer the same box twice.
            last_ = box;
            texts.append(box->text());
            answer_(box);
        });
        timer_.start(10);
    }
    // Texts in the order the boxes opened. Comparing the whole list checks both what was asked and
    // how many times.
    QStringList texts;

private:
    std::function<void(QMessageBox*)> answer_;
    QTimer timer_;
    // A QPointer turns null when its box is destroyed, so a later box that happens to get the same
    // address is still taken as a new one.
    QPointer<QMessageBox> last_;
};

// Counts the drag events that reach `target`.
class EventRecorder : public QObject {
public:
    // A filter on `target` sees the events delivered to that object and not those its children
    // handle. A drag sent to a viewport is therefore counted on the window once the widgets below
    // have refused it.
    EventRecorder(QObject* target, int* count) : count_(count) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
            ++*count_;
        // Passing the event on lets the window still accept or refuse the drag, which the test
        // checks as well.
        return false;
    }

private:
    int* count_;
};

// Every rename fails: a move on one file system cannot happen.
class NoRenameIo : public FileOpsIo {
public:
    bool rename_entry(const QByteArray&, const QByteArray&) override
    {
        // Set as a failing rename(2) would set it. EACCES means a refused permission, unlike
        // EXDEV, which rename reports for paths on two different file systems.
        errno = EACCES;
        return false;
    }
};

// Holds every copy at its first chunk until released.
class HoldingIo : public FileOpsIo {
public:
    // Tells the test that a copy has started, and at the same time makes the wait happen once. It
    // is atomic so that the thread that copies and the thread that tests may both use it.
    std::atomic<bool> holding{false};
    QSemaphore release;
    qint64 copy_chunk(int in_fd, int out_fd, qint64 size) override
    {
        // exchange() gives false on the first call and true from then on. The first chunk thus
        // waits on the semaphore and later chunks pass straight through, so a single release() is
        // enough to let the operation finish.
        if (!holding.exchange(true))
            release.acquire();
        return FileOpsIo::copy_chunk(in_fd, out_fd, size);
    }
};

// Gives null when the window has no report among its children, which is how the tests state that
// nothing failed. The object name is the same one that ModalAnswerer passes over.
QMessageBox* failure_box(const Folvane& w)
{
    return w.findChild<QMessageBox*>(QStringLiteral("file_ops_failure_box"));
}

}  // namespace

// QtTest runs init() and cleanup() around each test function, and for a function with a _data
// partner around each of its rows. Every test thus starts with a new folder tree and builds its
// own window on it. The helpers that use QVERIFY or QCOMPARE return void and hand results back
// through pointers, since those macros leave the enclosing function with a plain return.
class TestBrowserFileMode : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void views_take_drags_only_in_file_mode_data();
    void views_take_drags_only_in_file_mode();
    void outside_file_mode_a_drop_on_a_view_opens_the_book_data();
    void outside_file_mode_a_drop_on_a_view_opens_the_book();
    void drops_land_in_the_folder_under_the_pointer_data();
    void drops_land_in_the_folder_under_the_pointer();
    void a_drag_from_the_tree_or_the_list_always_moves_data();
    void a_drag_from_the_tree_or_the_list_always_moves();
    void list_drags_carry_existing_rows_only_in_file_mode();
    void the_collision_boxes_offer_their_answers_data();
    void the_collision_boxes_offer_their_answers();
    void drops_of_awkward_and_same_named_names_data();
    void drops_of_awkward_and_same_named_names();
    void folders_into_themselves_are_named_in_one_warning();
    void one_operation_at_a_time_under_the_wait_cursor();
    void moving_the_open_book_reopens_it_at_its_new_place();
    void moving_an_open_archive_book_keeps_its_page_data();
    void moving_an_open_archive_book_keeps_its_page();
    void a_book_moved_out_of_a_folder_moved_after_it_follows_its_own_move();
    void a_failed_move_leaves_the_open_paths_and_is_reported();

private:
    std::unique_ptr<Folvane> make_window(bool file_mode);
    // The folder book "Books/Series" of three pages and an empty "E", in a window (outside file
    // mode) that lists "Books" and shows the book at page `index`.
    void open_series_book_at(int index, std::unique_ptr<Folvane>* window);
    // `rel` is relative to the test's own folder and has no leading slash. The result is not
    // normalised, so path(".") ends in "/.".
    QString path(const QString& rel) const { return root_ + QLatin1Char('/') + rel; }
    void send_drop(QWidget* viewport, QPoint at, const QStringList& rels, Qt::DropAction proposed, bool* accepted);
    void send_drop_urls(QWidget* viewport, QPoint at, const QList<QUrl>& urls, Qt::DropAction proposed, bool* accepted);
    // Owns the folder on disk: resetting it deletes the tree.
    std::unique_ptr<QTemporaryDir> work_;
    // The path of `work_` with links resolved. Expected paths are built from it and compared as
    // plain strings with those the window holds.
    QString root_;
};

void TestBrowserFileMode::init()
{
    // Comes before any window exists, so that a window does not start from what an earlier test
    // stored.
    browser_clear_settings();
    work_ = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/fm-XXXXXX"));
    root_ = QDir(work_->path()).canonicalPath();
    // "L" is the folder make_window() lists, with one subfolder and one file as rows. "in" lies
    // outside it, so a drop of "in/dropped.txt" really changes folders.
    QVERIFY(write_file_tree(root_, {{"L/Sub/", {}}, {"L/file.txt", "f"}, {"in/dropped.txt", "d"}}));
}

void TestBrowserFileMode::cleanup()
{
    // QtTest calls this after a failed test too. The windows are locals of the test functions, so
    // they are already destroyed when the folder goes.
    work_.reset();
}

// Returns null when the window does not appear in time, so callers check the result before using
// it. The files a test needs in the first listing must be written before this call.
std::unique_ptr<Folvane> TestBrowserFileMode::make_window(bool file_mode)
{
    auto w = std::make_unique<Folvane>();
    w->resize(1200, 800);
    w->show();
    // The drop tests aim at real rows and empty spots, so the views need their final geometry
    // first.
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    w->update_middle_file_list(path(QStringLiteral("L")));
    // The button toggles the mode, so one click turns it on given that a new window starts with it
    // off. Clicking it also runs what a user's click would run.
    if (file_mode)
        w->btn_file_mode->click();
    return w;
}

// A failed check here leaves this helper but not the test that called it, and `*window` then stays
// null. Callers therefore verify the window themselves. `index` counts from zero, so 0 to 2 are
// valid.
void TestBrowserFileMode::open_series_book_at(int index, std::unique_ptr<Folvane>* window)
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("Books/Series"))));
    for (const QString& name : {QStringLiteral("p1.png"), QStringLiteral("p2.png"), QStringLiteral("p3.png")})
        QVERIFY(!write_image(path(QStringLiteral("Books/Series")), name, QSize(40, 60), Qt::blue).isEmpty());
    QVERIFY(QDir().mkpath(path(QStringLiteral("E"))));
    auto w = make_window(false);
    QVERIFY(w);
    w->update_middle_file_list(path(QStringLiteral("Books")));
    w->load_target(path(QStringLiteral("Books/Series")));
    // The pages arrive after load_target() has returned. The index is set once all three are
    // there, so that it points at a page that exists.
    QTRY_COMPARE(w->loaded_images_map.size(), 3);
    w->current_index = index;
    w->update_view(true);
    *window = std::move(w);
}

void TestBrowserFileMode::send_drop(QWidget* viewport, QPoint at, const QStringList& rels, Qt::DropAction proposed,
                                    bool* accepted)
{
    QList<QUrl> urls;
    // An entry that starts with "http" is passed on as a URL of its own, the rest are taken as
    // files below the test's folder. A relative name starting with "http" could therefore not be
    // dropped as a file.
    for (const QString& rel : rels)
        urls.append(rel.startsWith(QLatin1String("http")) ? QUrl(rel) : QUrl::fromLocalFile(path(rel)));
    send_drop_urls(viewport, at, urls, proposed, accepted);
}

// Sends the events straight to the viewport without running a drag. The events then have no source
// widget, which is what a drag from another program looks like. `proposed` can be a copy or a
// move, as these are the two actions offered.
void TestBrowserFileMode::send_drop_urls(QWidget* viewport, QPoint at, const QList<QUrl>& urls, Qt::DropAction proposed,
                                         bool* accepted)
{
    QMimeData data;
    data.setUrls(urls);
    // The proposed action follows the possible actions and the modifiers: Shift proposes a move.
    const Qt::KeyboardModifiers keys = proposed == Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
    // As in a real drag, the enter event comes first: it picks the widget that gets the drop.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    // Checks that the modifier really led to the wanted action. Otherwise a move row could pass or
    // fail while a copy was being tested.
    QCOMPARE(drop.proposedAction(), proposed);
    // Cleared first, so that an accepted drop at the end can be put down to the handler that got
    // it.
    drop.setAccepted(false);
    QApplication::sendEvent(viewport, &drop);
    *accepted = drop.isAccepted();
}

// A view takes a drag when both conditions hold, file mode and URLs. The other two rows drop one
// condition each.
void TestBrowserFileMode::views_take_drags_only_in_file_mode_data()
{
    QTest::addColumn<bool>("file_mode");
    QTest::addColumn<bool>("urls");
    QTest::addColumn<bool>("view_takes");
    QTest::newRow("file mode, URLs") << true << true << true;
    QTest::newRow("file mode, text only") << true << false << false;
    QTest::newRow("off, URLs") << false << true << false;
}

// A drag the view refuses travels on to the window.
void TestBrowserFileMode::views_take_drags_only_in_file_mode()
{
    QFETCH(bool, file_mode);
    QFETCH(bool, urls);
    QFETCH(bool, view_takes);
    auto w = make_window(file_mode);
    QVERIFY(w);
    QMimeData data;
    if (urls)
        data.setUrls({QUrl::fromLocalFile(path(QStringLiteral("in/dropped.txt")))});
    else
        data.setText(QStringLiteral("words"));
    int reached_window = 0;
    EventRecorder recorder(w.get(), &reached_window);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(w->tree_view),
                                    static_cast<QAbstractItemView*>(w->file_list_widget)}) {
        // As in a real drag, a move event follows only an accepted enter event.
        reached_window = 0;
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        // Qt offers a refused enter event to the parent widgets in turn, so it reaches the window
        // once when the view refuses it and not at all when the view takes it.
        QCOMPARE(reached_window, view_takes ? 0 : 1);
        // The window itself takes any drag with URLs.
        QCOMPARE(enter.isAccepted(), urls);
        // Text alone is refused by the window as well, so a real drag would send no move event
        // here.
        if (!enter.isAccepted())
            continue;
        reached_window = 0;
        QDragMoveEvent move(QPoint(8, 8), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts out refused, so that the check below proves that the view accepted the move
        // itself.
        move.setAccepted(false);
        QApplication::sendEvent(view->viewport(), &move);
        QCOMPARE(reached_window, view_takes ? 0 : 1);
        if (view_takes)
            QVERIFY(move.isAccepted());
        // Qt remembers the widget that took the enter event and sends later drag events there. The
        // leave event ends that, so the second view starts afresh.
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->viewport(), &leave);
    }
    if (!file_mode)
        return;
    // The frame is on all three columns.
    for (QWidget* column : {w->sidebar_widget, w->middle_container, w->right_canvas_container})
        QCOMPARE(column->property("class").toString(), QStringLiteral("file_mode_active"));
    w->btn_file_mode->click();
    QVERIFY(!w->is_file_mode);
    // A property that was never set and one set to an empty string both read as an empty string
    // here, so either way of clearing it passes.
    for (QWidget* column : {w->sidebar_widget, w->middle_container, w->right_canvas_container})
        QCOMPARE(column->property("class").toString(), QString());
}

void TestBrowserFileMode::outside_file_mode_a_drop_on_a_view_opens_the_book_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("list") << "list";
    QTest::newRow("tree") << "tree";
    QTest::newRow("canvas") << "canvas";
}

void TestBrowserFileMode::outside_file_mode_a_drop_on_a_view_opens_the_book()
{
    QFETCH(QString, view);
    QVERIFY(QDir().mkpath(path(QStringLiteral("Book"))));
    QVERIFY(!write_image(path(QStringLiteral("Book")), QStringLiteral("p1.png"), QSize(40, 60), Qt::red).isEmpty());
    auto w = make_window(false);
    QVERIFY(w);
    // The same drop is sent to all three viewports. Each of them has to end in opening the book
    // when file mode is off.
    QWidget* viewport = view == QLatin1String("list") ? w->file_list_widget->viewport()
                        : view == QLatin1String("tree") ? w->tree_view->viewport()
                                                        : w->manga_display->viewport();
    bool accepted = false;
    send_drop(viewport, QPoint(5, 5), {QStringLiteral("Book")}, Qt::CopyAction, &accepted);
    QVERIFY(accepted);
    QCOMPARE(w->current_target_path, path(QStringLiteral("Book")));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("Book/p1.png"))));
    // The listed folder is "L", so this is where a file mode drop on the canvas would have put a
    // copy. With the check above it shows that no file operation took place.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("L/Book"))));
}

void TestBrowserFileMode::drops_land_in_the_folder_under_the_pointer_data()
{
    // The view, then a space and the spot in it: a row's name, a path in the tree, or "empty". The
    // canvas has no spots to choose from.
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("proposed");
    QTest::addColumn<QString>("into");  // relative
    const int copy = Qt::CopyAction;
    const int move = Qt::MoveAction;
    QTest::newRow("list folder row") << "list Sub" << copy << "L/Sub";
    // The parent row of "L" leads to the test's folder itself, hence ".". The test cleans the
    // path, so "./dropped.txt" compares as a plain name in that folder.
    QTest::newRow("list parent row") << "list .." << copy << ".";
    // A file cannot take a drop, so the listed folder gets it, just as for the empty space below
    // the rows.
    QTest::newRow("list file row") << "list file.txt" << move << "L";
    QTest::newRow("list empty space") << "list empty" << move << "L";
    QTest::newRow("tree folder") << "tree L/Sub" << copy << "L/Sub";
    QTest::newRow("below the last tree row") << "tree empty" << move << "L";
    QTest::newRow("canvas") << "canvas" << copy << "L";
}

// Drags from another program: the proposed action decides between copy and move.
void TestBrowserFileMode::drops_land_in_the_folder_under_the_pointer()
{
    QFETCH(QString, place);
    QFETCH(int, proposed);
    QFETCH(QString, into);
    auto w = make_window(true);
    QVERIFY(w);
    QWidget* viewport = nullptr;
    QPoint at;
    // All that follows the first space: "list file.txt" gives "file.txt", and "canvas" gives an
    // empty string.
    const QString what = place.section(QLatin1Char(' '), 1);
    if (place.startsWith(QLatin1String("list"))) {
        viewport = w->file_list_widget->viewport();
        if (what == QLatin1String("empty")) {
            // Three pixels above the bottom edge. The few rows of "L" end well above it, and the
            // check on the next line fails if they ever reach that far.
            at = QPoint(5, viewport->height() - 3);
            QVERIFY(!w->file_list_widget->itemAt(at));
        } else {
            for (int i = 0; i < w->file_list_widget->count(); ++i) {
                QListWidgetItem* item = w->file_list_widget->item(i);
                // Row texts carry an icon before the name, so they are matched by their end. The
                // parent row has a fixed text and is compared whole.
                if (what == QLatin1String("..") ? item->text() == PARENT_ROW_TEXT : item->text().endsWith(what))
                    at = w->file_list_widget->visualItemRect(item).center();
            }
            // `at` is still null when no row matched, so a row that is missing fails here rather
            // than sending the drop to the corner.
            QVERIFY(!at.isNull());
        }
    } else if (place.startsWith(QLatin1String("tree"))) {
        viewport = w->tree_view->viewport();
        if (what == QLatin1String("empty")) {
            // Folding everything shortens the tree, so that the bottom of the viewport is free of
            // rows.
            w->tree_view->collapseAll();
            at = QPoint(5, viewport->height() - 3);
            QVERIFY(!w->tree_view->indexAt(at).isValid());
        } else {
            w->request_tree_expand(path(what));
            // The tree opens its folders step by step as the model reads them from disk. An empty
            // pending path means that the request is done.
            QTRY_VERIFY(w->pending_expand_path.isEmpty());
            const QModelIndex index = w->dir_model->index(path(what));
            QTRY_VERIFY(w->tree_view->visualRect(index).isValid());
            w->tree_view->scrollTo(index);
            // Worked out anew on each try, because rows can still shift while the model fills in.
            // A tree scrolled sideways may put the row's left edge outside the viewport: with a
            // left edge of -30 the point is at x = 4, still on the row.
            const auto row_point = [&] {
                const QRect rect = w->tree_view->visualRect(index);
                return QPoint(std::max(rect.left(), 0) + 4, rect.center().y());
            };
            QTRY_VERIFY(viewport->rect().contains(row_point()));
            at = row_point();
            // Proves that the point hits the wanted folder, as a near miss would drop into a
            // neighbour and blame the wrong code.
            QCOMPARE(w->tree_view->indexAt(at), index);
        }
    } else {
        viewport = w->manga_display->viewport();
        at = viewport->rect().center();
    }

    bool accepted = false;
    // The web address goes along to show that a URL that is not a local file does not keep the
    // real file from being handled.
    send_drop(viewport, at, {QStringLiteral("in/dropped.txt"), QStringLiteral("http://example.invalid/x")},
              Qt::DropAction(proposed), &accepted);
    QVERIFY(accepted);
    const QString landed = QDir::cleanPath(path(into) + QStringLiteral("/dropped.txt"));
    QTRY_VERIFY(QFileInfo::exists(landed));
    // The file can be in place before the operation has ended. The source and the cursor are
    // looked at after the end, when both have settled.
    QTRY_VERIFY(!w->_file_ops_running);
    // The source is still there exactly when the action was a copy.
    QCOMPARE(QFileInfo::exists(path(QStringLiteral("in/dropped.txt"))), proposed == Qt::CopyAction);
    QVERIFY(!QApplication::overrideCursor());
}

void TestBrowserFileMode::a_drag_from_the_tree_or_the_list_always_moves_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("proposed");
    QTest::addColumn<bool>("move");
    // From the tree or the list the result is a move whatever was proposed, even a link. For the
    // other sources the proposed action decides.
    QTest::newRow("tree, copy proposed") << "tree" << int(Qt::CopyAction) << true;
    QTest::newRow("list, copy proposed") << "list" << int(Qt::CopyAction) << true;
    QTest::newRow("list, link proposed") << "list" << int(Qt::LinkAction) << true;
    QTest::newRow("another widget, copy") << "other" << int(Qt::CopyAction) << false;
    QTest::newRow("another widget, move") << "other" << int(Qt::MoveAction) << true;
    QTest::newRow("another program, copy") << "none" << int(Qt::CopyAction) << false;
    QTest::newRow("another program, move") << "none" << int(Qt::MoveAction) << true;
}

void TestBrowserFileMode::a_drag_from_the_tree_or_the_list_always_moves()
{
    QFETCH(QString, source);
    QFETCH(int, proposed);
    QFETCH(bool, move);
    QObject tree;
    QObject list;
    QObject other;
    // Plain objects will do, as the rule is handed the source and the two views as pointers. Null
    // is the source Qt reports for a drag from another program.
    const QObject* from = source == QLatin1String("tree")   ? &tree
                          : source == QLatin1String("list") ? &list
                          : source == QLatin1String("other") ? &other
                                                             : nullptr;
    QCOMPARE(file_mode_drop::is_move(from, Qt::DropAction(proposed), &tree, &list), move);
}

void TestBrowserFileMode::list_drags_carry_existing_rows_only_in_file_mode()
{
    auto w = make_window(true);
    QVERIFY(w);
    QList<QListWidgetItem*> rows;
    for (int i = 0; i < w->file_list_widget->count(); ++i)
        rows.append(w->file_list_widget->item(i));
    QCOMPARE(rows.first()->text(), PARENT_ROW_TEXT);
    // A row whose file does not exist, as after a deletion the list has not caught up with. It
    // lives on the stack and belongs to no list, so it must not be added to one.
    QListWidgetItem gone(QStringLiteral("📄 gone.txt"));
    gone.setData(Qt::UserRole, path(QStringLiteral("L/gone.txt")));
    rows.append(&gone);

    // mimeData() hands the object over to its caller, who has to delete it.
    std::unique_ptr<QMimeData> mime(w->file_list_widget->mimeData(rows));
    QVERIFY(mime);
    QList<QUrl> expected;
    // The rows are the parent row, "Sub", "file.txt" and the missing file. Leaving out the first
    // and the last, mid(1, 2) gives the two that may be dragged.
    for (QListWidgetItem* row : rows.mid(1, rows.size() - 2))
        expected.append(QUrl::fromLocalFile(row->data(Qt::UserRole).toString()));
    // Keeps the next comparison from passing on two empty lists.
    QCOMPARE(expected.size(), 2);
    QCOMPARE(mime->urls(), expected);
    // QListWidget would by default add Qt's own format for item data. With the URL list alone, a
    // drop target sees files and nothing else.
    QCOMPARE(mime->formats(), QStringList{QStringLiteral("text/uri-list")});
    // Null means that there is nothing to drag, and Qt then starts no drag at all. Neither the
    // parent row nor a missing file counts as something to drag.
    QVERIFY(!w->file_list_widget->mimeData({rows.first(), &gone}));
    w->btn_file_mode->click();
    QVERIFY(!w->file_list_widget->mimeData(rows));
}

void TestBrowserFileMode::the_collision_boxes_offer_their_answers_data()
{
    QTest::addColumn<bool>("same_drop");
    QTest::addColumn<QString>("kinds");  // "file by file", "folder by file", "file by folder"
    QTest::addColumn<QString>("button");  // the answer's button; "escape" presses Escape
    QTest::addColumn<QString>("answer");
    QTest::newRow("overwrite") << false << "file by file" << "overwrite" << "overwrite";
    QTest::newRow("overwrite all") << false << "file by file" << "overwrite_all" << "overwrite_all";
    QTest::newRow("skip") << false << "file by file" << "skip" << "skip";
    QTest::newRow("skip all") << false << "file by file" << "skip_all" << "skip_all";
    QTest::newRow("escape skips") << false << "file by file" << "escape" << "skip";
    QTest::newRow("a folder by a file, said") << false << "folder by file" << "overwrite" << "overwrite";
    QTest::newRow("a file by a folder, said") << false << "file by folder" << "skip" << "skip";
    QTest::newRow("same drop: overwrite") << true << "file by file" << "overwrite" << "overwrite";
    QTest::newRow("same drop: escape skips") << true << "file by file" << "escape" << "skip";
    QTest::newRow("same drop, a file by a folder") << true << "file by folder" << "skip" << "skip";
}

void TestBrowserFileMode::the_collision_boxes_offer_their_answers()
{
    QFETCH(bool, same_drop);
    QFETCH(QString, kinds);
    QFETCH(QString, button);
    QFETCH(QString, answer);
    auto w = make_window(true);
    QVERIFY(w);
    const QString lang = w->current_lang;
    // The answers for the rest of the drop are offered only where they hold.
    const QStringList answers = same_drop ? QStringList{"overwrite", "skip"}
                                          : QStringList{"overwrite", "overwrite_all", "skip", "skip_all"};
    QStringList expected;
    for (const QString& a : answers)
        expected.append(ui_text(lang, QStringLiteral("file_mode_btn_") + a));
    QStringList button_texts;
    QString title;
    // Starts with a value the box must not have, so that the check for no icon cannot pass unless
    // the box was really looked at.
    QMessageBox::Icon icon = QMessageBox::Warning;
    ModalAnswerer answerer([&](QMessageBox* box) {
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            button_texts.append(b->text());
            // The click is queued so that it comes after this function has returned. Clicking at
            // once would close the box while its buttons are still being gone through.
            if (b->text() == ui_text(lang, QStringLiteral("file_mode_btn_") + button))
                QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        }
        if (button == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
    });
    // The first word is what stands at the destination and the last is what arrives: "folder by
    // file" means a file about to replace a folder.
    const bool dest_is_dir = kinds.startsWith(QLatin1String("folder"));
    const bool src_is_dir = kinds.endsWith(QLatin1String("folder"));
    const QString name = QStringLiteral("Vol 1.cbz");
    // A plain file over an existing file goes through the overload that takes just a name.
    // Everything else needs the full Collision, so the two overloads are both covered.
    if (!same_drop && !src_is_dir && !dest_is_dir)
        QCOMPARE(w->_ask_collision_choice(name), answer);
    else
        QCOMPARE(w->_ask_collision_choice(Collision{name, same_drop ? Collision::Kind::SameDrop : Collision::Kind::Existing,
                                                    src_is_dir, dest_is_dir}),
                 answer);
    QString text = ui_text(lang, same_drop ? QStringLiteral("file_mode_same_drop_msg")
                                           : QStringLiteral("file_mode_collision_msg"))
                       .replace(QStringLiteral("{}"), name);
    // The extra line appears when the kinds differ, since a whole folder may then give way to one
    // file or the other way round.
    if (src_is_dir != dest_is_dir)
        text += QLatin1Char('\n') + ui_text(lang, dest_is_dir ? QStringLiteral("file_mode_collision_folder_by_file")
                                                              : QStringLiteral("file_mode_collision_file_by_folder"));
    // One text in the list also proves that one question was asked and not two.
    QCOMPARE(answerer.texts, QStringList{text});
    QCOMPARE(title, ui_text(lang, QStringLiteral("file_mode_collision_title")));
    QCOMPARE(icon, QMessageBox::NoIcon);
    // The platform's style decides the order of buttons in a message box, so the texts are
    // compared as sorted lists.
    button_texts.sort();
    expected.sort();
    QCOMPARE(button_texts, expected);
}

void TestBrowserFileMode::drops_of_awkward_and_same_named_names_data()
{
    // Every path is the file system's bytes, relative to the drop's own folder, so a row can
    // hold any name a file system holds.
    QTest::addColumn<ByteTree>("before");
    QTest::addColumn<QByteArrayList>("drops");
    QTest::addColumn<QByteArray>("dest");
    QTest::addColumn<bool>("is_move");
    QTest::addColumn<QStringList>("answers");  // button per question in turn: "overwrite", "skip", ...
    // Per question: "exists NAME" or "same NAME" (an earlier item of the drop takes the name),
    // then " folder by file" or " file by folder" when the kinds differ.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<ByteTree>("after");
    QTest::addColumn<QByteArrayList>("not_moved");  // reported as left out for a same-drop name

    const QStringList none;
    const QByteArrayList nothing;
    // Names like a drive's, or holding a backslash, are ordinary names here.
    const ByteTree awkward{{"n/1:", "1"}, {"n/v:/in", "in"}, {"n/a\\b", "ab"}, {"E/", {}}};
    // "v:" is a folder and the other two are files, so the names are tried on both kinds. The
    // emptied "n" stays behind, as it was not itself dropped.
    QTest::newRow("drive-like names moved")
        << awkward << QByteArrayList{"n/1:", "n/v:", "n/a\\b"} << QByteArray("E") << true << none << none
        << ByteTree{{"n/", {}}, {"E/1:", "1"}, {"E/v:/in", "in"}, {"E/a\\b", "ab"}} << nothing;
    QTest::newRow("drive-like names copied")
        << awkward << QByteArrayList{"n/v:", "n/1:"} << QByteArray("E") << false << none << none
        << ByteTree{{"n/1:", "1"}, {"n/v:/in", "in"}, {"n/a\\b", "ab"}, {"E/1:", "1"}, {"E/v:/in", "in"}} << nothing;
    QTest::newRow("into a drive-like folder")
        << ByteTree{{"n/1:", "1"}, {"w:/", {}}} << QByteArrayList{"n/1:"} << QByteArray("w:") << true << none << none
        << ByteTree{{"n/", {}}, {"w:/1:", "1"}} << nothing;
    // The old file "D/v:" has to go before a folder can take its name, hence the question that
    // names both kinds.
    QTest::newRow("a drive-like folder replaces a file of its name")
        << ByteTree{{"n/v:/in", "in"}, {"D/v:", "old"}} << QByteArrayList{"n/v:"} << QByteArray("D") << true
        << QStringList{"overwrite"} << QStringList{"exists v: file by folder"}
        << ByteTree{{"n/", {}}, {"D/v:/in", "in"}} << nothing;

    // Same-named items of one drop never replace each other unasked.
    const ByteTree pair{{"s1/F/f1", "1"}, {"s2/F/f2", "2"}, {"s1/x.txt", "1"}, {"s2/x.txt", "2"}, {"E/", {}}};
    // "E/F" holds "f1" and nothing else: the two folders named "F" are not merged, and "s2/F" is
    // still complete in its old place.
    const ByteTree pair_moved{{"s1/x.txt", "1"}, {"s2/F/f2", "2"}, {"s2/x.txt", "2"}, {"E/F/f1", "1"}};
    // In a move the second item of a name is left where it is and reported, with no question
    // asked. The copy rows below differ: there the second item raises a "same" question.
    QTest::newRow("same-named folders moved: the second stays, reported")
        << pair << QByteArrayList{"s1/F", "s2/F"} << QByteArray("E") << true << none << none << pair_moved
        << QByteArrayList{"s2/F"};
    ByteTree pair_and_old = pair;
    pair_and_old.insert("E/F/old", "o");
    // "E/F/old" is absent afterwards, so overwriting replaces a folder rather than merging into
    // it. Although the answer was for all, "s2/F" does not then replace the "s1/F" that has just
    // arrived.
    QTest::newRow("overwrite all reaches the existing item, not the second of the drop")
        << pair_and_old << QByteArrayList{"s1/F", "s2/F"} << QByteArray("E") << true << QStringList{"overwrite_all"}
        << QStringList{"exists F"} << pair_moved << QByteArrayList{"s2/F"};
    ByteTree second_copied = pair;
    second_copied.insert("E/x.txt", "2");
    // Both sources stay, and "E/x.txt" ends with the content "2" of the second file.
    QTest::newRow("same-named files copied: the second replaces the first copy on its own question")
        << pair << QByteArrayList{"s1/x.txt", "s2/x.txt"} << QByteArray("E") << false << QStringList{"overwrite"}
        << QStringList{"same x.txt"} << second_copied << nothing;
    ByteTree first_copied = pair;
    first_copied.insert("E/x.txt", "1");
    QTest::newRow("same-named files copied: escape keeps the first copy")
        << pair << QByteArrayList{"s1/x.txt", "s2/x.txt"} << QByteArray("E") << false << QStringList{"escape"}
        << QStringList{"same x.txt"} << first_copied << nothing;
    // Naming one source twice is not a clash between two items, so the second mention brings
    // neither a question nor a line in the report.
    QTest::newRow("the same folder twice with overwrite: moved once, nothing reported")
        << ByteTree{{"s1/F/f1", "1"}, {"D/F/old", "o"}} << QByteArrayList{"s1/F", "s1/F"} << QByteArray("D") << true
        << QStringList{"overwrite"} << QStringList{"exists F"} << ByteTree{{"s1/", {}}, {"D/F/f1", "1"}} << nothing;
    QTest::newRow("a file replaces a folder, said in the question")
        << ByteTree{{"k/c", "file c"}, {"D/c/old", "o"}} << QByteArrayList{"k/c"} << QByteArray("D") << true
        << QStringList{"overwrite"} << QStringList{"exists c folder by file"} << ByteTree{{"k/", {}}, {"D/c", "file c"}}
        << nothing;
}

// Real drops onto the listed destination folder, answered box by box, observed on disk and in
// the report.
void TestBrowserFileMode::drops_of_awkward_and_same_named_names()
{
    QFETCH(ByteTree, before);
    QFETCH(QByteArrayList, drops);
    QFETCH(QByteArray, dest);
    QFETCH(bool, is_move);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(ByteTree, after);
    QFETCH(QByteArrayList, not_moved);

    const QByteArray root = QFile::encodeName(path(QStringLiteral("drop")));
    // A folder of its own keeps the files from init() out of the comparison with `after`.
    QVERIFY(::mkdir(root.constData(), 0755) == 0);
    QVERIFY(write_byte_tree(root, before));
    auto w = make_window(true);
    QVERIFY(w);
    const QString lang = w->current_lang;
    // With `dest` listed, a drop on the empty space below the rows goes into it.
    w->update_middle_file_list(QFile::decodeName(root + '/' + dest));

    int question = 0;
    ModalAnswerer answerer([&](QMessageBox* box) {
        // value() gives an empty string once the answers run out. Such an unplanned question is
        // then closed with Escape below, so the test does not hang, and its text still makes the
        // comparison of the questions fail.
        const QString answer = answers.value(question++);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == ui_text(lang, QStringLiteral("file_mode_btn_") + answer))
                QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        if (answer.isEmpty() || answer == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
    });
    QList<QUrl> urls;
    // The URLs are built from the bytes, since a name such as "1:" is exactly what has to arrive
    // unchanged.
    for (const QByteArray& rel : drops)
        urls.append(url_of_bytes(root + '/' + rel));
    QWidget* viewport = w->file_list_widget->viewport();
    const QPoint empty_space(5, viewport->height() - 3);
    QVERIFY(!w->file_list_widget->itemAt(empty_space));
    bool accepted = false;
    send_drop_urls(viewport, empty_space, urls, is_move ? Qt::MoveAction : Qt::CopyAction, &accepted);
    QVERIFY(accepted);
    QTRY_VERIFY(!w->_file_ops_running);

    QStringList expected_texts;
    for (const QString& q : asked) {
        // "exists v: file by folder" splits into five words: the kind of question, the name, and
        // the kind of thing that stands there now. Names in `asked` must therefore have no spaces.
        const QStringList words = q.split(QLatin1Char(' '));
        QString text = ui_text(lang, words.at(0) == QLatin1String("same") ? QStringLiteral("file_mode_same_drop_msg")
                                                                           : QStringLiteral("file_mode_collision_msg"))
                           .replace(QStringLiteral("{}"), words.at(1));
        if (words.size() > 2)
            text += QLatin1Char('\n') +
                    ui_text(lang, words.at(2) == QLatin1String("folder") ? QStringLiteral("file_mode_collision_folder_by_file")
                                                                         : QStringLiteral("file_mode_collision_file_by_folder"));
        expected_texts.append(text);
    }
    QCOMPARE(answerer.texts, expected_texts);
    // Rows list the files and the empty folders, while the tree read from disk also lists the
    // folders in between. with_folders() adds these, so the comparison covers every entry and
    // catches leftovers.
    QCOMPARE(read_byte_tree(root), with_folders(after));

    QMessageBox* report = failure_box(*w);
    if (not_moved.isEmpty()) {
        // The text is read only when there is a report, as the message would otherwise go through
        // a null pointer.
        QVERIFY2(!report, report ? qPrintable(report->text()) : "");
        return;
    }
    QVERIFY(report);
    for (const QByteArray& rel : not_moved)
        QVERIFY2(report->text().contains(QFile::decodeName(root + '/' + rel) + QStringLiteral(": ") +
                                         ui_text(lang, QStringLiteral("file_mode_same_drop_skipped"))),
                 qPrintable(report->text()));
    // One line break per item left out and one more: a single item gives two. A line for an item
    // that was not expected would change the count.
    QCOMPARE(report->text().count(QLatin1Char('\n')), 1 + not_moved.size());
}

void TestBrowserFileMode::folders_into_themselves_are_named_in_one_warning()
{
    QVERIFY(write_file_tree(root_, {{"A/B/f", "f"}, {"L/new.txt", "n"}}));
    auto w = make_window(true);
    QVERIFY(w);
    ModalAnswerer answerer([](QMessageBox* box) { box->accept(); });
    // "A" would go into its own subfolder and "A/B" into itself, so both are refused. The third
    // item is fine and must still be moved, so a refusal does not cancel the rest of the drop.
    w->copy_or_move_files({path(QStringLiteral("A")), path(QStringLiteral("A/B")), path(QStringLiteral("L/new.txt"))},
                          path(QStringLiteral("A/B")), true);
    // One box for both folders, giving their last path parts on a line each.
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("A\nB")});
    QTRY_VERIFY(!w->_file_ops_running);
    QCOMPARE(read_file_tree(path(QStringLiteral("A"))),
             (FileTree{{"B/", {}}, {"B/f", "f"}, {"B/new.txt", "n"}}));
    // A drop that plans nothing changes nothing, not even the cursor.
    w->copy_or_move_files({path(QStringLiteral("A"))}, path(QStringLiteral("A")), true);
    // The second warning has been shown, and yet no operation was started and no wait cursor was
    // left behind.
    QCOMPARE(answerer.texts.size(), 2);
    QVERIFY(!w->_file_ops_running && !QApplication::overrideCursor());
}

void TestBrowserFileMode::one_operation_at_a_time_under_the_wait_cursor()
{
    auto w = make_window(true);
    QVERIFY(w);
    // Shared between the window and the test, because the test still needs it to let the copy go
    // on.
    auto io = std::make_shared<HoldingIo>();
    w->file_ops_io = io;
    w->copy_or_move_files({path(QStringLiteral("in/dropped.txt"))}, path(QStringLiteral("L/Sub")), false);
    // From here the copy waits for the test, so the running state can be looked at without racing
    // against its end.
    QTRY_VERIFY(io->holding);
    QVERIFY(w->_file_ops_running);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // A second drop while the first runs is ignored without a word.
    w->copy_or_move_files({path(QStringLiteral("L/file.txt"))}, path(QStringLiteral("L/Sub")), false);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // One permit is enough, as the first chunk is the one that waits.
    io->release.release();
    QTRY_VERIFY(!w->_file_ops_running);
    // Override cursors are stacked in Qt. Had the ignored second drop pushed one of its own, it
    // would still be set after the first had been taken off.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(read_file_tree(path(QStringLiteral("L/Sub"))), (FileTree{{"dropped.txt", "d"}}));
    QVERIFY(!failure_box(*w));
}

void TestBrowserFileMode::moving_the_open_book_reopens_it_at_its_new_place()
{
    std::unique_ptr<Folvane> w;
    open_series_book_at(2, &w);
    QVERIFY(w);

    // What is moved is the folder above the book, so the window has to carry the rest of the path
    // over: "Books/Series" becomes "E/Books/Series". The listed folder "Books" is moved along in
    // the same way.
    w->copy_or_move_files({path(QStringLiteral("Books"))}, path(QStringLiteral("E")), true);
    QTRY_VERIFY(!w->_file_ops_running);
    QCOMPARE(w->current_target_path, path(QStringLiteral("E/Books/Series")));
    QCOMPARE(w->current_middle_folder, path(QStringLiteral("E/Books")));
    // The old pages also number three, so the count alone would pass before the book is loaded
    // again. The path of a page shows that the new ones are in.
    QTRY_VERIFY(w->loaded_images_map.size() == 3 &&
                w->loaded_images_map.at(2).file_path.startsWith(path(QStringLiteral("E/Books/Series/"))));
    QCOMPARE(w->current_index, 2);
    // The index counts from zero and the counter from one, so index 2 reads as page 3.
    QTRY_COMPARE(w->lbl_page_counter->text(), QStringLiteral("[3 / 3]"));
    QTRY_VERIFY(w->file_list_widget->count() > 1);
    // Row 0 is the parent row, so the book is the first real row of the listing at its new place.
    QCOMPARE(w->file_list_widget->item(1)->data(Qt::UserRole).toString(), path(QStringLiteral("E/Books/Series")));
    QVERIFY(!failure_box(*w));
}

void TestBrowserFileMode::moving_an_open_archive_book_keeps_its_page_data()
{
    QTest::addColumn<QString>("moved");  // relative
    QTest::addColumn<QString>("after");  // where the book is then
    QTest::newRow("the folder that holds it") << "Books" << "E/Books/Series/Vol 1.cbz";
    QTest::newRow("the book itself") << "Books/Series/Vol 1.cbz" << "E/Vol 1.cbz";
}

void TestBrowserFileMode::moving_an_open_archive_book_keeps_its_page()
{
    QFETCH(QString, moved);
    QFETCH(QString, after);
    // One colour per page, in page order, so that the colour on screen gives away the index.
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QList<FixtureMember> pages;
    for (int i = 0; i < colours.size(); ++i)
        pages.append(FixtureMember{QStringLiteral("p%1.png").arg(i + 1), png_bytes(QSize(40, 60), colours.at(i))});
    QVERIFY(QDir().mkpath(path(QStringLiteral("Books/Series"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("E"))));
    QVERIFY(write_archive_with_libarchive(path(QStringLiteral("Books/Series/Vol 1.cbz")), QStringLiteral("zip"),
                                          QStringLiteral("zip:compression=store"), pages));
    // Another book under the moved folder, read earlier: its page goes along too.
    QVERIFY(write_archive_with_libarchive(path(QStringLiteral("Books/Vol 2.cbz")), QStringLiteral("zip"),
                                          QStringLiteral("zip:compression=store"), pages));
    auto w = make_window(false);
    QVERIFY(w);
    // Stored without opening the book, so the window knows it by its saved page alone.
    w->save_book_page_history(path(QStringLiteral("Books/Vol 2.cbz")), 1);
    w->update_middle_file_list(path(QStringLiteral("Books")));
    w->load_target(path(QStringLiteral("Books/Series/Vol 1.cbz")));
    QTRY_COMPARE(w->loaded_images_map.size(), 4);
    w->current_index = 2;
    w->update_view(true);
    // Waits until the picture is on screen, so that the move starts from a page that is really
    // shown.
    QTRY_COMPARE(centre_colour(w->manga_display->left_item->pixmap()), colours.at(2));

    w->copy_or_move_files({path(moved)}, path(QStringLiteral("E")), true);
    QTRY_VERIFY(!w->_file_ops_running);
    QCOMPARE(w->current_target_path, path(after));
    // Pages of an archive carry the path of the archive itself and not one of their own, hence the
    // plain comparison. The page count of four is the same before and after, so it could not show
    // the reload by itself.
    QTRY_VERIFY(!w->is_archive_loading && w->loaded_images_map.size() == 4 &&
                w->loaded_images_map.first().file_path == path(after));
    // Shown where the reader sees it: the picture, the slider and the counter.
    QTRY_COMPARE(centre_colour(w->manga_display->left_item->pixmap()), colours.at(2));
    QCOMPARE(w->current_index, 2);
    // The slider counts from one, like the counter: index 2 is 3.
    QCOMPARE(w->page_slider->value(), 3);
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[3 / 4]"));
    // "Vol 2.cbz" moves when "Books" does and stays put when only the open book is moved. Its
    // saved page 1 must be found under whichever path it then has.
    QCOMPARE(w->load_book_page_history(path(moved == QLatin1String("Books") ? QStringLiteral("E/Books/Vol 2.cbz")
                                                                             : QStringLiteral("Books/Vol 2.cbz"))),
             1);
    QVERIFY(!failure_box(*w));
}

void TestBrowserFileMode::a_book_moved_out_of_a_folder_moved_after_it_follows_its_own_move()
{
    // Gives "Books" something to hold after "Series" has left, so that its own move can be seen on
    // disk.
    QVERIFY(write_file_tree(root_, {{"Books/other.txt", "o"}}));
    std::unique_ptr<Folvane> w;
    open_series_book_at(1, &w);
    QVERIFY(w);

    // The order matters: "Series" goes first and lands in "E/Series", then "Books" follows without
    // it. Applying just the move of "Books" to the open path would give "E/Books/Series", where
    // there is no book.
    w->copy_or_move_files({path(QStringLiteral("Books/Series")), path(QStringLiteral("Books"))}, path(QStringLiteral("E")),
                          true);
    QTRY_VERIFY(!w->_file_ops_running);
    QVERIFY(QFileInfo::exists(path(QStringLiteral("E/Series/p1.png"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("E/Books/other.txt"))));
    QCOMPARE(w->current_target_path, path(QStringLiteral("E/Series")));
    // The listed folder was "Books" itself, so it follows the second move while the book follows
    // the first.
    QCOMPARE(w->current_middle_folder, path(QStringLiteral("E/Books")));
    QTRY_VERIFY(w->loaded_images_map.size() == 3 &&
                w->loaded_images_map.first().file_path.startsWith(path(QStringLiteral("E/Series/"))));
    QTRY_COMPARE(w->lbl_page_counter->text(), QStringLiteral("[2 / 3]"));
    QVERIFY(!failure_box(*w));
}

void TestBrowserFileMode::a_failed_move_leaves_the_open_paths_and_is_reported()
{
    std::unique_ptr<Folvane> w;
    open_series_book_at(0, &w);
    QVERIFY(w);
    // Put in place before the move starts, so that it is the one the operation uses.
    w->file_ops_io = std::make_shared<NoRenameIo>();

    w->copy_or_move_files({path(QStringLiteral("Books"))}, path(QStringLiteral("E")), true);
    QTRY_VERIFY(!w->_file_ops_running);
    // The paths may change for items that really moved, so after a failure the book and the
    // listing must still point at the old place, where the files are.
    QCOMPARE(w->current_target_path, path(QStringLiteral("Books/Series")));
    QCOMPARE(w->current_middle_folder, path(QStringLiteral("Books")));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("Books/Series/p1.png"))));
    // Nothing half-done may be left at the destination.
    QVERIFY(read_file_tree(path(QStringLiteral("E"))).isEmpty());
    // The report does not block, so the test waits for it to appear and has no box to answer.
    QTRY_VERIFY(failure_box(*w));
    // The report names the item by its path with a colon after it, and the text is printed if that
    // is not found.
    QVERIFY2(failure_box(*w)->text().contains(QStringLiteral("Books: ")), qPrintable(failure_box(*w)->text()));
    QVERIFY(failure_box(*w)->isVisible());
}

int main(int argc, char** argv)
{
    return browser_test_main<TestBrowserFileMode>(argc, argv);
}

#include "test_browser_file_mode.moc"
