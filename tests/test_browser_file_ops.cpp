// Tests of the copy-and-move worker on real folders: copies, moves on one and across two file
// systems, replacements, and a failure injected at every file-system call of each.
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "browser/copy_planner.h"
#include "browser/file_ops_worker.h"
#include "support/file_tree_fixtures.h"

Q_DECLARE_METATYPE(FileTree)

namespace {

// Fails the n-th call that changes the file system (counting from 1), with EIO.
class FailingIo : public FileOpsIo {
public:
    explicit FailingIo(int fail_at) : fail_at_(fail_at) {}
    bool fired = false;

    qint64 copy_chunk(int in_fd, int out_fd, qint64 size) override
    {
        return fault() ? -1 : FileOpsIo::copy_chunk(in_fd, out_fd, size);
    }
    int create_file(const QByteArray& path) override { return fault() ? -1 : FileOpsIo::create_file(path); }
    bool make_dir(const QByteArray& path) override { return !fault() && FileOpsIo::make_dir(path); }
    bool make_symlink(const QByteArray& target, const QByteArray& path) override
    {
        return !fault() && FileOpsIo::make_symlink(target, path);
    }
    bool rename_entry(const QByteArray& from, const QByteArray& to) override
    {
        return !fault() && FileOpsIo::rename_entry(from, to);
    }
    bool remove_entry(const QByteArray& path, bool is_dir) override
    {
        return !fault() && FileOpsIo::remove_entry(path, is_dir);
    }
    bool apply_metadata(int fd, const QByteArray& path, const struct stat& st) override
    {
        return !fault() && FileOpsIo::apply_metadata(fd, path, st);
    }

private:
    bool fault()
    {
        if (++calls_ != fail_at_)
            return false;
        fired = true;
        errno = EIO;
        return true;
    }
    int fail_at_;
    int calls_ = 0;
};

// A big file, so that its copy takes more than one chunk.
const QByteArray BIG(9 * 1024 * 1024 + 17, 'b');

const FileTree SOURCE = {{"new.txt", "new"},    {"Folder/", {}},          {"Folder/one", "1"},
                         {"Folder/sub/", {}},   {"Folder/sub/two", "22"}, {"Folder/big", BIG},
                         {"Folder/link", "->one"}};
const FileTree DEST = {{"new.txt", "old file"}, {"Folder/", {}}, {"Folder/one", "old one"}, {"Folder/old_only", "o"},
                       {"keep", "k"}};

QString stat_line(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("mode %1 mtime %2.%3").arg(st.st_mode & 07777, 0, 8).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

}  // namespace

class TestBrowserFileOps : public QObject {
    Q_OBJECT
private slots:
    void steps_survive_a_failure_at_every_call_data();
    void steps_survive_a_failure_at_every_call();
    void a_copied_folder_keeps_its_metadata();
    void a_link_to_an_ancestor_is_copied_once();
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
    for (const bool across : {false, true}) {
        const char* where = across ? " across file systems" : "";
        for (const bool replace : {false, true}) {
            const char* how = replace ? "replace " : "";
            if (!across) {
                QTest::addRow("%scopy a file", how) << "copy2" << "new.txt" << replace << false;
                QTest::addRow("%scopy a folder", how) << "copytree" << "Folder" << replace << false;
            }
            QTest::addRow("%smove a file%s", how, where) << "move" << "new.txt" << replace << across;
            QTest::addRow("%smove a folder%s", how, where) << "move" << "Folder" << replace << across;
        }
    }
}

// Each step runs once per call it makes, the n-th call failing. Afterwards either the step
// failed and reported it, with the source and the old destination whole and nothing left
// under a side name; or it completed (the failure hit the clean-up) and the destination is
// the whole new item, with the trouble reported.
void TestBrowserFileOps::steps_survive_a_failure_at_every_call()
{
    QFETCH(QString, action);
    QFETCH(QString, item);
    QFETCH(bool, replace);
    QFETCH(bool, across);
    const QString second = QStringLiteral("/dev/shm");
    if (across && !(QFileInfo(second).isDir() && on_different_devices(second, QDir::tempPath())))
        QSKIP("no second file system at /dev/shm");

    const FileTree dest_before = replace ? DEST : FileTree{{"keep", "k"}};
    FileTree expected_new = subtree(SOURCE, item + QLatin1Char('/'));
    const bool is_folder = item == QLatin1String("Folder");
    if (is_folder && action != QLatin1String("move"))
        expected_new.insert(QStringLiteral("link"), "1");  // links are followed by a copy

    for (int n = 1;; ++n) {
        QVERIFY2(n < 500, "the step never completed");
        QTemporaryDir src_dir(across ? second + QStringLiteral("/quillory-test-XXXXXX") : QString());
        QTemporaryDir dest_dir;
        QVERIFY(write_file_tree(src_dir.path(), SOURCE));
        QVERIFY(write_file_tree(dest_dir.path(), dest_before));
        const FileTree source_before = read_file_tree(src_dir.path());
        const QString dest = dest_dir.filePath(item);

        auto io = std::make_shared<FailingIo>(n);
        FileOpsWorker worker({}, io);
        const FileOpOutcome outcome =
            worker.run_step(FileOp{src_dir.filePath(item), dest, action, replace ? dest : QString()});
        const FileTree src_after = read_file_tree(src_dir.path());
        const FileTree dest_after = read_file_tree(dest_dir.path());
        const QString context = QStringLiteral("failing call %1: %2").arg(n).arg(outcome.error);
        const auto new_item = [&] {
            return is_folder ? subtree(dest_after, item + QLatin1Char('/'))
                             : FileTree{{QString(), dest_after.value(item)}};
        };
        const FileTree expected_item = is_folder ? expected_new : FileTree{{QString(), SOURCE.value(item)}};

        if (!io->fired) {
            QVERIFY2(outcome.done && outcome.error.isEmpty(), qPrintable(context));
            QCOMPARE(new_item(), expected_item);
            QVERIFY(has_no_side_items(dest_after));
            QCOMPARE(dest_after.value(QStringLiteral("keep")), QByteArray("k"));
            if (action == QLatin1String("move"))
                QVERIFY(!QFileInfo::exists(src_dir.filePath(item)) && !QFileInfo(src_dir.filePath(item)).isSymLink());
            else
                QCOMPARE(src_after, source_before);
            break;
        }
        QVERIFY2(!outcome.error.isEmpty(), qPrintable(context));
        if (!outcome.done) {
            QVERIFY2(src_after == source_before, qPrintable(context));
            QVERIFY2(dest_after == dest_before, qPrintable(context));
        } else {
            QVERIFY2(new_item() == expected_item, qPrintable(context));
            if (action != QLatin1String("move"))
                QVERIFY2(src_after == source_before, qPrintable(context));
        }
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

void TestBrowserFileOps::a_link_to_an_ancestor_is_copied_once()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(write_file_tree(root, {{"A/f", "f"},
                                   {"A/B/g", "g"},
                                   {"A/B/up", "->" + (root + "/A").toUtf8()},
                                   {"A/other", "->" + (root + "/O").toUtf8()},
                                   {"O/h", "h"},
                                   {"E/", {}}}));
    FileOpsWorker worker({});
    const FileOpOutcome outcome =
        worker.run_step(FileOp{root + QStringLiteral("/A"), root + QStringLiteral("/E/A"), "copytree", {}});
    QVERIFY2(outcome.done, qPrintable(outcome.error));
    // The link to the ancestor leads to a folder already copied; the other link is followed.
    QCOMPARE(read_file_tree(root + QStringLiteral("/E/A")),
             (FileTree{{"f", "f"}, {"B/", {}}, {"B/g", "g"}, {"other/", {}}, {"other/h", "h"}}));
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
