// Tests of the copy-and-move worker on real folders: copies, moves on one and across two file
// systems, replacements, and a failure injected at every file-system call of each.
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/copy_planner.h"
#include "browser/file_ops_worker.h"
#include "support/file_tree_fixtures.h"

Q_DECLARE_METATYPE(FileTree)

namespace {

// Counts the calls that change the file system (from 1). `fail_at` makes that one call fail
// with EIO; `die_after` lets that many calls happen and makes every later one fail without
// doing anything, as if the process had died there (no clean-up reaches the disk).
// `refuse_exchange` is a file system that cannot swap two entries; `fail_removals` one where
// nothing can be deleted; `before_chunk` runs before each chunk is copied.
class ScriptedIo : public FileOpsIo {
public:
    int fail_at = 0;
    int die_after = -1;
    bool refuse_exchange = false;
    bool fail_removals = false;
    std::function<void(int in_fd)> before_chunk;
    bool fired = false;

    qint64 copy_chunk(int in_fd, int out_fd, qint64 size) override
    {
        if (fault())
            return -1;
        if (before_chunk)
            before_chunk(in_fd);
        return FileOpsIo::copy_chunk(in_fd, out_fd, size);
    }
    int create_file(const QByteArray& path) override { return fault() ? -1 : FileOpsIo::create_file(path); }
    bool make_dir(const QByteArray& path) override { return !fault() && FileOpsIo::make_dir(path); }
    bool make_symlink(const QByteArray& target, const QByteArray& path) override
    {
        return !fault() && FileOpsIo::make_symlink(target, path);
    }
    bool make_hard_link(const QByteArray& existing, const QByteArray& path) override
    {
        return !fault() && FileOpsIo::make_hard_link(existing, path);
    }
    bool rename_entry(const QByteArray& from, const QByteArray& to) override
    {
        return !fault() && FileOpsIo::rename_entry(from, to);
    }
    bool exchange_entries(const QByteArray& a, const QByteArray& b) override
    {
        if (fault())
            return false;
        if (refuse_exchange) {
            errno = EINVAL;
            return false;
        }
        return FileOpsIo::exchange_entries(a, b);
    }
    bool remove_entry(const QByteArray& path, bool is_dir) override
    {
        if (fault())
            return false;
        if (fail_removals) {
            errno = EACCES;
            return false;
        }
        return FileOpsIo::remove_entry(path, is_dir);
    }
    bool apply_metadata(int fd, const QByteArray& path, const struct stat& st) override
    {
        return !fault() && FileOpsIo::apply_metadata(fd, path, st);
    }
    bool set_owner(int fd, const QByteArray& path, const struct stat& st) override
    {
        return !fault() && FileOpsIo::set_owner(fd, path, st);
    }

private:
    bool fault()
    {
        ++calls_;
        if (calls_ != fail_at && (die_after < 0 || calls_ <= die_after))
            return false;
        fired = true;
        errno = EIO;
        return true;
    }
    int calls_ = 0;
};

// A big file, so that its copy takes more than one chunk.
const QByteArray BIG(9 * 1024 * 1024 + 17, 'b');
// A name too long to fit in a hidden name beside its own.
const QString LONG_NAME = QString(240, QLatin1Char('n')) + QStringLiteral(".txt");

const FileTree SOURCE = {{"new.txt", "new"},    {"Folder/", {}},          {"Folder/one", "1"},
                         {"Folder/sub/", {}},   {"Folder/sub/two", "22"}, {"Folder/big", BIG},
                         {"Folder/link", "->one"}, {LONG_NAME, "long new"}};
const FileTree DEST = {{"new.txt", "old file"}, {"Folder/", {}}, {"Folder/one", "old one"}, {"Folder/old_only", "o"},
                       {LONG_NAME, "long old"}, {"keep", "k"}};
// The same names, each of the other kind: a file replaces a folder and the reverse.
const FileTree DEST_OTHER_KIND = {{"new.txt/", {}}, {"new.txt/x", "old x"}, {"Folder", "old folder file"}, {"keep", "k"}};

QString stat_line(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("mode %1 mtime %2.%3").arg(st.st_mode & 07777, 0, 8).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

struct stat stat_of(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The entries of `tree` that make up the item `name` (the item itself and all it holds), with
// their keys; empty when there is no such item.
FileTree item_at(const FileTree& tree, const QString& name)
{
    FileTree item;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key() == name || it.key().startsWith(name + QLatin1Char('/')))
            item.insert(it.key(), it.value());
    return item;
}

// What a copy of the item makes of it: links are followed.
FileTree as_copied(FileTree tree)
{
    if (tree.contains(QStringLiteral("Folder/link")))
        tree.insert(QStringLiteral("Folder/link"), "1");
    return tree;
}

bool has_old_entry(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral(".quillory-old*")}, QDir::AllEntries | QDir::Hidden | QDir::System)
                .isEmpty();
}

// The file behind an open descriptor.
QString fd_path(int fd)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

const QString SECOND_FS = QStringLiteral("/dev/shm");

bool have_second_fs()
{
    return QFileInfo(SECOND_FS).isDir() && on_different_devices(SECOND_FS, QDir::tempPath());
}

// One run of a step of `action` on `item` on fresh folders: SOURCE in the source folder (on
// the second file system when `across`), `dest_tree` in the destination folder.
struct Trial {
    QTemporaryDir src_dir;
    QTemporaryDir dest_dir;
    FileTree source_before;
    QString dest;
    FileOpOutcome outcome;

    explicit Trial(bool across) : src_dir(across ? SECOND_FS + QStringLiteral("/quillory-test-XXXXXX") : QString()) {}

    bool run(const FileTree& dest_tree, const QString& item, const QString& action, bool replace,
             const std::shared_ptr<ScriptedIo>& io)
    {
        if (!write_file_tree(src_dir.path(), SOURCE) || !write_file_tree(dest_dir.path(), dest_tree))
            return false;
        source_before = read_file_tree(src_dir.path());
        dest = dest_dir.filePath(item);
        FileOpsWorker worker({}, io);
        outcome = worker.run_step(FileOp{src_dir.filePath(item), dest, action, replace ? dest : QString()});
        return true;
    }
};

}  // namespace

class TestBrowserFileOps : public QObject {
    Q_OBJECT
private slots:
    void steps_survive_a_failure_at_every_call_data();
    void steps_survive_a_failure_at_every_call();
    void a_step_stopped_at_any_call_keeps_the_name_data();
    void a_step_stopped_at_any_call_keeps_the_name();
    void recovery_leaves_other_entries_alone();
    void recovery_leaves_a_running_operation_alone();
    void a_failed_copy_says_when_its_partial_copy_stays();
    void a_move_across_file_systems_keeps_what_changed_data();
    void a_move_across_file_systems_keeps_what_changed();
    void a_copied_folder_keeps_its_metadata();
    void a_copied_folder_holds_every_real_folder_once();
    void hard_links_stay_within_the_tree_data();
    void hard_links_stay_within_the_tree();
    void what_cannot_be_carried_is_reported();
    void an_entry_that_appeared_is_never_replaced_or_merged();
    void a_vanished_source_is_reported();
    void the_worker_reports_each_step_and_goes_on();
};

void TestBrowserFileOps::steps_survive_a_failure_at_every_call_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("across");  // source on a second file system
    QTest::addColumn<bool>("swap");    // the file system can exchange two entries
    for (const bool across : {false, true}) {
        const char* where = across ? " across file systems" : "";
        for (const int how : {0, 1, 2}) {
            const bool replace = how > 0;
            const bool swap = how != 2;
            const char* what = how == 0 ? "" : how == 1 ? "replace " : "replace without exchange ";
            if (!across) {
                QTest::addRow("%scopy a file", what) << "copy2" << "new.txt" << replace << false << swap;
                QTest::addRow("%scopy a folder", what) << "copytree" << "Folder" << replace << false << swap;
            }
            QTest::addRow("%smove a file%s", what, where) << "move" << "new.txt" << replace << across << swap;
            QTest::addRow("%smove a folder%s", what, where) << "move" << "Folder" << replace << across << swap;
        }
    }
}

// Each step runs once per call it makes, the n-th call failing. Afterwards either the step
// failed and reported it, naming the user's item and the reason, with the source and the old
// destination whole and nothing left under a hidden name; or it completed (the failure hit
// the clean-up) and the destination is the whole new item, the trouble reported if anything
// stays behind.
void TestBrowserFileOps::steps_survive_a_failure_at_every_call()
{
    QFETCH(QString, action);
    QFETCH(QString, item);
    QFETCH(bool, replace);
    QFETCH(bool, across);
    QFETCH(bool, swap);
    if (across && !have_second_fs())
        QSKIP("no second file system at /dev/shm");

    const FileTree dest_before = replace ? DEST : FileTree{{"keep", "k"}};
    const bool moving = action == QLatin1String("move");
    const FileTree expected_item = item_at(moving ? SOURCE : as_copied(SOURCE), item);

    for (int n = 1;; ++n) {
        QVERIFY2(n < 500, "the step never completed");
        auto io = std::make_shared<ScriptedIo>();
        io->fail_at = n;
        io->refuse_exchange = !swap;
        Trial trial(across);
        QVERIFY(trial.run(dest_before, item, action, replace, io));
        const FileTree src_after = read_file_tree(trial.src_dir.path());
        const FileTree dest_after = read_file_tree(trial.dest_dir.path());
        const QString context = QStringLiteral("failing call %1: %2").arg(n).arg(trial.outcome.error);

        if (!io->fired) {
            QVERIFY2(trial.outcome.done && trial.outcome.error.isEmpty(), qPrintable(context));
            QCOMPARE(item_at(dest_after, item), expected_item);
            QVERIFY(has_no_side_items(dest_after));
            QCOMPARE(dest_after.value(QStringLiteral("keep")), QByteArray("k"));
            if (moving)
                QVERIFY(!QFileInfo::exists(trial.src_dir.filePath(item)) && !QFileInfo(trial.src_dir.filePath(item)).isSymLink());
            else
                QCOMPARE(src_after, trial.source_before);
            break;
        }
        // The user's item is named, never a hidden one, with the system's reason.
        QVERIFY2(!trial.outcome.error.contains(QLatin1String(".quillory-")), qPrintable(context));
        if (!trial.outcome.done) {
            QVERIFY2(trial.outcome.error.contains(item) && trial.outcome.error.contains(QLatin1String("Input/output error")),
                     qPrintable(context));
            QVERIFY2(src_after == trial.source_before, qPrintable(context));
            QVERIFY2(dest_after == dest_before, qPrintable(context));
        } else {
            QVERIFY2(item_at(dest_after, item) == expected_item, qPrintable(context));
            if (!moving)
                QVERIFY2(src_after == trial.source_before, qPrintable(context));
            QVERIFY2(!trial.outcome.error.isEmpty() || has_no_side_items(dest_after), qPrintable(context));
        }
    }
}

void TestBrowserFileOps::a_step_stopped_at_any_call_keeps_the_name_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("other_kind");  // the replaced item is of the other kind
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<bool>("replace");
    for (const bool swap : {true, false}) {
        const char* how = swap ? "" : ", no exchange";
        for (const bool other_kind : {false, true}) {
            const char* kind = other_kind ? " of the other kind" : "";
            QTest::addRow("copy a file over one%s%s", kind, how) << "copy2" << "new.txt" << other_kind << false << swap << true;
            QTest::addRow("copy a folder over one%s%s", kind, how)
                << "copytree" << "Folder" << other_kind << false << swap << true;
            QTest::addRow("move a file over one%s%s", kind, how) << "move" << "new.txt" << other_kind << false << swap << true;
            QTest::addRow("move a folder over one%s%s", kind, how) << "move" << "Folder" << other_kind << false << swap << true;
            QTest::addRow("move a folder across file systems over one%s%s", kind, how)
                << "move" << "Folder" << other_kind << true << swap << true;
        }
        QTest::addRow("copy a file with a long name%s", how) << "copy2" << LONG_NAME << false << false << swap << true;
        QTest::addRow("move a file with a long name%s", how) << "move" << LONG_NAME << false << false << swap << true;
    }
    // Nothing to replace: the name holds nothing or the whole new item.
    QTest::addRow("copy a folder to a new name") << "copytree" << "Folder" << false << false << true << false;
    QTest::addRow("move a folder across file systems to a new name") << "move" << "Folder" << false << true << true << false;
}

// The process dies after the n-th call that changes the file system, for every n, mostly
// while an item is replaced. Right then the destination name holds the old item (nothing,
// when there was none) or the new one, whole (on a file system that cannot
// exchange two entries it may be missing while the old item is set aside); nothing of the
// user's is lost; and the recovery of the next start leaves no hidden entry and the name
// holding one of the two.
void TestBrowserFileOps::a_step_stopped_at_any_call_keeps_the_name()
{
    QFETCH(QString, action);
    QFETCH(QString, item);
    QFETCH(bool, other_kind);
    QFETCH(bool, across);
    QFETCH(bool, swap);
    QFETCH(bool, replace);
    if (across && !have_second_fs())
        QSKIP("no second file system at /dev/shm");

    const FileTree dest_before = !replace ? FileTree{{"keep", "k"}} : other_kind ? DEST_OTHER_KIND : DEST;
    const bool moving = action == QLatin1String("move");
    const FileTree new_item = item_at(moving ? SOURCE : as_copied(SOURCE), item);
    const FileTree old_item = item_at(dest_before, item);

    for (int n = 0;; ++n) {
        QVERIFY2(n < 500, "the step never completed");
        auto io = std::make_shared<ScriptedIo>();
        io->die_after = n;
        io->refuse_exchange = !swap;
        Trial trial(across);
        QVERIFY(trial.run(dest_before, item, action, replace, io));
        const QString context = QStringLiteral("stopped after call %1").arg(n);
        if (!io->fired) {
            QVERIFY2(trial.outcome.done && trial.outcome.error.isEmpty(), qPrintable(trial.outcome.error));
            QCOMPARE(item_at(read_file_tree(trial.dest_dir.path()), item), new_item);
            QVERIFY(has_no_side_items(read_file_tree(trial.dest_dir.path())));
            QCOMPARE(recover_interrupted_items(trial.dest_dir.path()), QStringList());
            break;
        }

        const FileTree at_death = item_at(read_file_tree(trial.dest_dir.path()), item);
        QVERIFY2(at_death == new_item || at_death == old_item || (!swap && at_death.isEmpty() && has_old_entry(trial.dest_dir.path())),
                 qPrintable(context));

        recover_interrupted_items(trial.dest_dir.path());
        const FileTree dest_after = read_file_tree(trial.dest_dir.path());
        const FileTree src_after = read_file_tree(trial.src_dir.path());
        const FileTree now = item_at(dest_after, item);
        QVERIFY2(has_no_side_items(dest_after), qPrintable(context));
        QVERIFY2(dest_after.value(QStringLiteral("keep")) == "k", qPrintable(context));
        QVERIFY2(now == new_item || now == old_item, qPrintable(context));
        QVERIFY2(at_death.isEmpty() || now == at_death, qPrintable(context));
        if (now == old_item) {
            // The operation did not happen: its source is whole.
            QVERIFY2(src_after == trial.source_before, qPrintable(context));
        } else if (!moving) {
            QVERIFY2(src_after == trial.source_before, qPrintable(context));
        } else if (!across) {
            // A move on one file system swapped the two: the source's name is gone, or holds
            // the replaced item until it is set aside.
            const FileTree at_source = item_at(src_after, item);
            QVERIFY2(at_source.isEmpty() || at_source == old_item, qPrintable(context));
        }
        QVERIFY2(recover_interrupted_items(trial.dest_dir.path()).isEmpty(), qPrintable(context));
    }
}

void TestBrowserFileOps::recovery_leaves_other_entries_alone()
{
    QTemporaryDir dir;
    const FileTree tree = {{".quillory-old-x", "a user's file"},
                           {".quillory-part-y-123", "too few digits"},
                           {".quillory-other-z-0123456789abcdef", "another tag"},
                           {".quillory-old-q-0123456789ABCDEF", "upper case digits"},
                           {"a-0123456789abcdef", "a plain name"}};
    QVERIFY(write_file_tree(dir.path(), tree));
    QVERIFY(recover_interrupted_items(dir.path()).isEmpty());
    QCOMPARE(read_file_tree(dir.path()), tree);
}

// Another instance of the program starting an operation in the folder while a copy into it
// runs: the copy's hidden entry is not taken for a leftover.
void TestBrowserFileOps::recovery_leaves_a_running_operation_alone()
{
    QTemporaryDir src_dir;
    QTemporaryDir dest_dir;
    QVERIFY(write_file_tree(src_dir.path(), SOURCE));
    auto io = std::make_shared<ScriptedIo>();
    QSemaphore copying;
    QSemaphore go_on;
    bool held = false;
    io->before_chunk = [&](int in_fd) {
        if (!held && fd_path(in_fd).endsWith(QLatin1String("/big"))) {
            held = true;
            copying.release();
            go_on.acquire();
        }
    };
    const QString dest = dest_dir.filePath(QStringLiteral("Folder"));
    QThread thread;
    auto* worker = new FileOpsWorker({FileOp{src_dir.filePath(QStringLiteral("Folder")), dest, "copytree", {}}}, io);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &FileOpsWorker::run);
    connect(worker, &FileOpsWorker::finished, &thread, &QThread::quit);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    QSignalSpy outcomes(worker, &FileOpsWorker::outcomes);
    QSignalSpy finished(worker, &FileOpsWorker::finished);
    thread.start();
    QVERIFY(copying.tryAcquire(1, 10000));
    QVERIFY(recover_interrupted_items(dest_dir.path()).isEmpty());
    QVERIFY(!has_no_side_items(read_file_tree(dest_dir.path())));
    go_on.release();
    QVERIFY(finished.wait(10000) || finished.count() == 1);
    QVERIFY(thread.wait(10000));
    QCOMPARE(outcomes.size(), 1);
    const auto results = outcomes.first().first().value<QList<FileOpOutcome>>();
    QVERIFY2(results.size() == 1 && results[0].done && results[0].error.isEmpty(), qPrintable(results.value(0).error));
    QCOMPARE(read_file_tree(dest), subtree(as_copied(SOURCE), QStringLiteral("Folder/")));
}

void TestBrowserFileOps::a_failed_copy_says_when_its_partial_copy_stays()
{
    QTemporaryDir src_dir;
    QTemporaryDir dest_dir;
    QVERIFY(write_file_tree(src_dir.path(), SOURCE));
    auto io = std::make_shared<ScriptedIo>();
    io->fail_removals = true;
    int chunks = 0;
    // The big file's second chunk fails; the partial copy then cannot be removed.
    io->before_chunk = [&](int in_fd) {
        if (fd_path(in_fd).endsWith(QLatin1String("/big")) && ++chunks == 2)
            io->fail_at = -1, io->die_after = 0;
    };
    FileOpsWorker worker({}, io);
    const QString dest = dest_dir.filePath(QStringLiteral("Folder"));
    const FileOpOutcome outcome = worker.run_step(FileOp{src_dir.filePath(QStringLiteral("Folder")), dest, "copytree", {}});
    QVERIFY(!outcome.done);
    QVERIFY2(outcome.error.startsWith(QStringLiteral("cannot write ") + dest + QStringLiteral("/big: ")),
             qPrintable(outcome.error));
    QVERIFY2(outcome.error.contains(QLatin1String("its partial copy could not be removed")), qPrintable(outcome.error));
    QVERIFY(!QFileInfo::exists(dest));
    QVERIFY(!has_no_side_items(read_file_tree(dest_dir.path())));
    // The next operation into that folder removes it.
    FileOpsWorker next({});
    QVERIFY(next.run_step(FileOp{src_dir.filePath(QStringLiteral("new.txt")), dest_dir.filePath(QStringLiteral("new.txt")),
                                 "copy2", {}})
                .done);
    QCOMPARE(read_file_tree(dest_dir.path()), (FileTree{{"new.txt", "new"}}));
}

void TestBrowserFileOps::a_move_across_file_systems_keeps_what_changed_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("a folder") << "Folder";
    QTest::newRow("a file") << "Folder/grow.txt";
}

// While the move copies `grow.txt`, bytes are appended to it and a new file appears in its
// folder. Only what was copied unchanged is deleted from the source; the rest stays there and
// is named with the reason.
void TestBrowserFileOps::a_move_across_file_systems_keeps_what_changed()
{
    QFETCH(QString, item);
    if (!have_second_fs())
        QSKIP("no second file system at /dev/shm");
    QTemporaryDir src_dir(SECOND_FS + QStringLiteral("/quillory-test-XXXXXX"));
    QTemporaryDir dest_dir;
    const QByteArray grow(3 * 1024 * 1024, 'g');
    QVERIFY(write_file_tree(src_dir.path(), {{"Folder/a", "a"}, {"Folder/grow.txt", grow}, {"Folder/z/", {}}, {"Folder/z/b", "b"}}));
    const QString grow_path = src_dir.filePath(QStringLiteral("Folder/grow.txt"));
    auto io = std::make_shared<ScriptedIo>();
    bool appended = false;
    io->before_chunk = [&](int in_fd) {
        if (appended || fd_path(in_fd) != grow_path)
            return;
        appended = true;
        QFile f(grow_path);
        QVERIFY(f.open(QIODevice::Append) && f.write("appended") == 8);
        QVERIFY(write_file_tree(src_dir.path(), {{"Folder/late.txt", "late"}}));
    };
    FileOpsWorker worker({}, io);
    const QString dest = dest_dir.filePath(QFileInfo(item).fileName());
    const FileOpOutcome outcome = worker.run_step(FileOp{src_dir.filePath(item), dest, "move", {}});
    QVERIFY(appended);
    QVERIFY2(outcome.done, qPrintable(outcome.error));
    QVERIFY2(outcome.error.startsWith(QLatin1String("copied, but the source could not be deleted completely")),
             qPrintable(outcome.error));
    QVERIFY2(outcome.error.contains(grow_path + QStringLiteral(" (changed during the copy)")), qPrintable(outcome.error));
    QCOMPARE(QFileInfo(grow_path).size(), grow.size() + 8);
    const FileTree src_after = read_file_tree(src_dir.path());
    if (item == QLatin1String("Folder")) {
        QVERIFY2(outcome.error.contains(src_dir.filePath(QStringLiteral("Folder/late.txt")) + QStringLiteral(" (new since the copy)")),
                 qPrintable(outcome.error));
        QCOMPARE(src_after.keys(), (QStringList{"Folder/", "Folder/grow.txt", "Folder/late.txt"}));
        const FileTree moved = read_file_tree(dest);
        QCOMPARE(moved.value(QStringLiteral("a")), QByteArray("a"));
        QCOMPARE(moved.value(QStringLiteral("z/b")), QByteArray("b"));
        QVERIFY(moved.value(QStringLiteral("grow.txt")).startsWith(grow));
    } else {
        QCOMPARE(src_after.keys(), (QStringList{"Folder/", "Folder/a", "Folder/grow.txt", "Folder/late.txt", "Folder/z/", "Folder/z/b"}));
        QVERIFY(read_file_tree(dest_dir.path()).value(QStringLiteral("grow.txt")).startsWith(grow));
    }
}

void TestBrowserFileOps::a_copied_folder_keeps_its_metadata()
{
    QTemporaryDir src_dir;
    QTemporaryDir dest_dir;
    QVERIFY(write_file_tree(src_dir.path(), SOURCE));
    const QString one = src_dir.filePath(QStringLiteral("Folder/one"));
    const QString sub = src_dir.filePath(QStringLiteral("Folder/sub"));
    const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    QVERIFY(::chmod(QFile::encodeName(one).constData(), 0640) == 0);
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(one).constData(), times, 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(sub).constData(), 0751) == 0);
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(sub).constData(), times, 0) == 0);

    FileOpsWorker worker({});
    const QString dest = dest_dir.filePath(QStringLiteral("Folder"));
    QVERIFY(worker.run_step(FileOp{src_dir.filePath(QStringLiteral("Folder")), dest, "copytree", {}}).done);
    QCOMPARE(stat_line(dest + QStringLiteral("/one")), stat_line(one));
    QCOMPARE(stat_line(dest + QStringLiteral("/sub")), stat_line(sub));
    QCOMPARE(stat_line(dest + QStringLiteral("/one")), QStringLiteral("mode 640 mtime 1200000000.987654321"));
}

// Links are followed by a copy, but no real folder is skipped for a link that reached it
// first: every real folder is copied at its own place, once; a link to a folder copied there
// or through an earlier link becomes a relative link to that copy; a link that leads nowhere
// is left out and named.
void TestBrowserFileOps::a_copied_folder_holds_every_real_folder_once()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(write_file_tree(root, {{"Book/chapter1/p1", "1"},
                                   {"Book/latest", "->chapter1"},
                                   {"Book/again", "->" + (root + "/Book/chapter1").toUtf8()},
                                   {"Book/chapter2/p2", "2"},
                                   {"Book/chapter2/previous", "->../chapter1"},
                                   {"Book/chapter2/up", "->" + (root + "/Book").toUtf8()},
                                   {"Book/extra", "->../Outside"},
                                   {"Book/extra2", "->../Outside"},
                                   {"Book/gone", "->../missing"},
                                   {"Outside/h", "h"},
                                   {"E/", {}}}));
    FileOpsWorker worker({});
    const FileOpOutcome outcome =
        worker.run_step(FileOp{root + QStringLiteral("/Book"), root + QStringLiteral("/E/Book"), "copytree", {}});
    QVERIFY2(outcome.done, qPrintable(outcome.error));
    QCOMPARE(read_file_tree(root + QStringLiteral("/E/Book")), (FileTree{{"chapter1/", {}},
                                                                         {"chapter1/p1", "1"},
                                                                         {"latest", "->chapter1"},
                                                                         {"again", "->chapter1"},
                                                                         {"chapter2/", {}},
                                                                         {"chapter2/p2", "2"},
                                                                         {"chapter2/previous", "->../chapter1"},
                                                                         {"chapter2/up", "->.."},
                                                                         {"extra/", {}},
                                                                         {"extra/h", "h"},
                                                                         {"extra2", "->extra"}}));
    QVERIFY2(outcome.error.startsWith(QStringLiteral("not copied: ") + root + QStringLiteral("/Book/gone (a link that leads nowhere")),
             qPrintable(outcome.error));
}

void TestBrowserFileOps::hard_links_stay_within_the_tree_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("across");
    QTest::newRow("copy") << "copytree" << false;
    QTest::newRow("move across file systems") << "move" << true;
}

// Names of one file inside the item stay names of one file in its copy; a file that has its
// other name outside the item is copied as a file of its own.
void TestBrowserFileOps::hard_links_stay_within_the_tree()
{
    QFETCH(QString, action);
    QFETCH(bool, across);
    if (across && !have_second_fs())
        QSKIP("no second file system at /dev/shm");
    QTemporaryDir src_dir(across ? SECOND_FS + QStringLiteral("/quillory-test-XXXXXX") : QString());
    QTemporaryDir dest_dir;
    QVERIFY(write_file_tree(src_dir.path(), {{"Folder/a", "shared"}, {"Folder/c", "own"}, {"Folder/sub/", {}}, {"out", "outside"}}));
    const auto link = [&](const char* from, const char* to) {
        return ::link(QFile::encodeName(src_dir.filePath(QString::fromLatin1(from))).constData(),
                      QFile::encodeName(src_dir.filePath(QString::fromLatin1(to))).constData()) == 0;
    };
    QVERIFY(link("Folder/a", "Folder/sub/b"));
    QVERIFY(link("Folder/a", "Folder/sub/b2"));
    QVERIFY(link("out", "Folder/d"));
    FileOpsWorker worker({});
    const QString dest = dest_dir.filePath(QStringLiteral("Folder"));
    const FileOpOutcome outcome = worker.run_step(FileOp{src_dir.filePath(QStringLiteral("Folder")), dest, action, {}});
    QVERIFY2(outcome.done && outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(read_file_tree(dest), (FileTree{{"a", "shared"}, {"c", "own"}, {"d", "outside"}, {"sub/", {}},
                                            {"sub/b", "shared"}, {"sub/b2", "shared"}}));
    const struct stat a = stat_of(dest + QStringLiteral("/a"));
    QCOMPARE(a.st_nlink, nlink_t(3));
    QCOMPARE(stat_of(dest + QStringLiteral("/sub/b")).st_ino, a.st_ino);
    QCOMPARE(stat_of(dest + QStringLiteral("/sub/b2")).st_ino, a.st_ino);
    QCOMPARE(stat_of(dest + QStringLiteral("/c")).st_nlink, nlink_t(1));
    QCOMPARE(stat_of(dest + QStringLiteral("/d")).st_nlink, nlink_t(1));
    QCOMPARE(read_file_tree(src_dir.path()).value(QStringLiteral("out")), QByteArray("outside"));
    if (across)
        QVERIFY(!QFileInfo::exists(src_dir.filePath(QStringLiteral("Folder"))));
}

// Pipes are not copied: a copy names them, a move across file systems leaves them in its
// source and names them. A move keeps the owner where it may.
void TestBrowserFileOps::what_cannot_be_carried_is_reported()
{
    for (const bool moving : {false, true}) {
        if (moving && !have_second_fs())
            QSKIP("no second file system at /dev/shm");
        QTemporaryDir src_dir(moving ? SECOND_FS + QStringLiteral("/quillory-test-XXXXXX") : QString());
        QTemporaryDir dest_dir;
        QVERIFY(write_file_tree(src_dir.path(), {{"Folder/a", "a"}}));
        const QString pipe = src_dir.filePath(QStringLiteral("Folder/pipe"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const bool as_root = ::geteuid() == 0;
        if (as_root)
            QVERIFY(::chown(QFile::encodeName(src_dir.filePath(QStringLiteral("Folder/a"))).constData(), 12345, 23456) == 0);
        FileOpsWorker worker({});
        const QString dest = dest_dir.filePath(QStringLiteral("Folder"));
        const FileOpOutcome outcome = worker.run_step(
            FileOp{src_dir.filePath(QStringLiteral("Folder")), dest, moving ? "move" : "copytree", {}});
        QVERIFY2(outcome.done, qPrintable(outcome.error));
        QCOMPARE(read_file_tree(dest), (FileTree{{"a", "a"}}));
        QVERIFY2(outcome.error.contains(pipe + QStringLiteral(" (not copied: pipes, sockets and devices are not copied)")) ||
                     (!moving && outcome.error.contains(pipe + QStringLiteral(" (pipes, sockets and devices are not copied)"))),
                 qPrintable(outcome.error));
        if (moving) {
            QVERIFY(outcome.error.startsWith(QLatin1String("copied, but the source could not be deleted completely")));
            QCOMPARE(QDir(src_dir.filePath(QStringLiteral("Folder"))).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("pipe")});
            if (as_root) {
                QCOMPARE(stat_of(dest + QStringLiteral("/a")).st_uid, uid_t(12345));
                QCOMPARE(stat_of(dest + QStringLiteral("/a")).st_gid, gid_t(23456));
            }
        }
    }
}

void TestBrowserFileOps::an_entry_that_appeared_is_never_replaced_or_merged()
{
    // A step planned without replacing meets an item that appeared since (or an earlier step
    // of the same drop): it fails instead of replacing it or landing inside it.
    for (const QString& action : {QStringLiteral("copy2"), QStringLiteral("copytree"), QStringLiteral("move")}) {
        QTemporaryDir src_dir;
        QTemporaryDir dest_dir;
        QVERIFY(write_file_tree(src_dir.path(), SOURCE));
        QVERIFY(write_file_tree(dest_dir.path(), DEST));
        const FileTree source_before = read_file_tree(src_dir.path());
        const QString item = action == QLatin1String("copy2") ? QStringLiteral("new.txt") : QStringLiteral("Folder");
        FileOpsWorker worker({});
        const FileOpOutcome outcome = worker.run_step(FileOp{src_dir.filePath(item), dest_dir.filePath(item), action, {}});
        QVERIFY2(!outcome.done && !outcome.error.isEmpty(), qPrintable(action));
        QCOMPARE(read_file_tree(dest_dir.path()), DEST);
        QCOMPARE(read_file_tree(src_dir.path()), source_before);
    }
}

void TestBrowserFileOps::a_vanished_source_is_reported()
{
    QTemporaryDir dir;
    QVERIFY(write_file_tree(dir.path(), {{"src/a.txt", "a"}, {"E/", {}}}));
    const CopyPlan plan = plan_copy_or_move({dir.filePath(QStringLiteral("src/a.txt"))}, dir.filePath(QStringLiteral("E")),
                                            true, {}, {}, [](const Collision&) { return CollisionChoice::Skip; });
    QCOMPARE(plan.ops.size(), 1);
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("src/a.txt"))));
    FileOpsWorker worker({plan.ops.first().op});
    const FileOpOutcome outcome = worker.run_step(plan.ops.first().op);
    QVERIFY(!outcome.done);
    QVERIFY2(outcome.error.contains(QStringLiteral("a.txt")), qPrintable(outcome.error));
    QVERIFY(read_file_tree(dir.filePath(QStringLiteral("E"))).isEmpty());
}

void TestBrowserFileOps::the_worker_reports_each_step_and_goes_on()
{
    QTemporaryDir dir;
    QVERIFY(write_file_tree(dir.path(), {{"src/a.txt", "a"}, {"src/b.txt", "b"}, {"E/", {}}}));
    const QString e = dir.filePath(QStringLiteral("E"));
    const QList<FileOp> ops{FileOp{dir.filePath(QStringLiteral("src/gone")), e + QStringLiteral("/gone"), "copy2", {}},
                            FileOp{dir.filePath(QStringLiteral("src/a.txt")), e + QStringLiteral("/a.txt"), "copy2", {}},
                            FileOp{dir.filePath(QStringLiteral("src/b.txt")), e + QStringLiteral("/b.txt"), "move", {}}};
    QThread thread;
    auto* worker = new FileOpsWorker(ops);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &FileOpsWorker::run);
    connect(worker, &FileOpsWorker::finished, &thread, &QThread::quit);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    QSignalSpy outcomes(worker, &FileOpsWorker::outcomes);
    QSignalSpy finished(worker, &FileOpsWorker::finished);
    thread.start();
    QVERIFY(finished.wait(10000) || finished.count() == 1);
    QVERIFY(thread.wait(10000));
    QCOMPARE(finished.first().first().toBool(), true);
    const auto results = outcomes.first().first().value<QList<FileOpOutcome>>();
    QCOMPARE(results.size(), 3);
    QVERIFY(!results[0].done && !results[0].error.isEmpty());
    QVERIFY(results[1].done && results[2].done);
    QCOMPARE(read_file_tree(e), (FileTree{{"a.txt", "a"}, {"b.txt", "b"}}));
}

QTEST_GUILESS_MAIN(TestBrowserFileOps)
#include "test_browser_file_ops.moc"
