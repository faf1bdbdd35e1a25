// Tests of the owners of the background jobs, without a window: each owner, destroyed while
// its job runs, stops the job where it can and waits for its thread or process; stopping
// again, or with nothing running, is harmless.
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "browser/file_ops_worker.h"
#include "catalogue/archive_load_worker.h"
#include "catalogue/archive_scan_job.h"
#include "display/clip_export_jobs.h"
#include "pipeline/preload_worker.h"

namespace {

// How long a held job stays held after its owner has begun to stop it: only an owner that
// waits sees the job go on to its end.
constexpr int kHoldAfterStopMs = 200;

// Holds a job on its thread until the test lets it go, from a thread of its own, a while
// after the owner has been told to stop. A hold never outlasts 20 s, so a failing check
// cannot leave the test hanging.
class Gate {
public:
    ~Gate()
    {
        if (opener_.joinable())
            opener_.join();
    }
    // On the job's thread.
    void hold()
    {
        held_.release();
        open_.tryAcquire(1, 20000);
    }
    bool wait_until_held() { return held_.tryAcquire(1, 10000); }
    void open_later()
    {
        opener_ = std::thread([this] {
            QThread::msleep(kHoldAfterStopMs);
            opened_ = true;
            open_.release();
        });
    }
    bool opened() const { return opened_; }

private:
    QSemaphore held_;
    QSemaphore open_;
    std::atomic<bool> opened_{false};
    std::thread opener_;
};

// The writing end of a named pipe a scan reads as its book: the scan stays in its first
// read until the writer has written and closed.
class PipeWriter {
public:
    explicit PipeWriter(QString path) : path_(std::move(path)) {}
    ~PipeWriter()
    {
        if (writer_.joinable())
            writer_.join();
    }
    // Opens the pipe once the reader has, then writes after `delay_ms` and closes.
    void start(int delay_ms)
    {
        writer_ = std::thread([this, delay_ms] {
            const QByteArray name = QFile::encodeName(path_);
            int fd = -1;
            for (int tries = 0; fd < 0 && tries < 2000; ++tries) {
                fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0)
                    QThread::msleep(5);
            }
            if (fd < 0)
                return;
            reader_open_ = true;
            QThread::msleep(delay_ms);
            writing_ = true;
            if (::write(fd, "not a book", 10) != 10)
                write_failed_ = true;
            ::close(fd);
        });
    }
    bool reader_open() const { return reader_open_; }
    // True once the writer has gone on to write (whether or not the write worked).
    bool writing() const { return writing_; }
    bool write_failed() const { return write_failed_; }

private:
    QString path_;
    std::thread writer_;
    std::atomic<bool> reader_open_{false};
    std::atomic<bool> writing_{false};
    std::atomic<bool> write_failed_{false};
};

// A page source whose every page is held at the gate before its bytes come back.
class HeldPageSource : public PageSource {
public:
    explicit HeldPageSource(Gate& gate) : gate_(gate) {}
    std::atomic<bool> returned{false};
    int reading_index() const override { return 0; }
    quint64 book_generation() const override { return 1; }
    quint64 list_generation() const override { return 1; }
    QByteArray extract_single_page_bytes(int, quint64*, quint64*) override
    {
        gate_.hold();
        returned = true;
        return QByteArray("not a picture");
    }

private:
    Gate& gate_;
};

// Holds the first chunk of a copy at the gate.
class HeldIo : public FileOpsIo {
public:
    explicit HeldIo(Gate& gate) : gate_(gate) {}
    qint64 copy_chunk(int in_fd, int out_fd, qint64 size) override
    {
        if (!held_) {
            held_ = true;
            gate_.hold();
        }
        return FileOpsIo::copy_chunk(in_fd, out_fd, size);
    }

private:
    Gate& gate_;
    bool held_ = false;
};

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestBackgroundJobs : public QObject {
    Q_OBJECT

private slots:
    void destroyed_scan_owner_stops_the_scan_and_waits();
    void destroyed_copy_owner_lets_the_copy_finish();
    void destroyed_preloader_stops_and_waits();
    void destroyed_clip_exports_wait_then_stop_data();
    void destroyed_clip_exports_wait_then_stop();
    void stopping_again_or_with_nothing_running_is_harmless();
};

void TestBackgroundJobs::destroyed_scan_owner_stops_the_scan_and_waits()
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.bin"));
    QCOMPARE(mkfifo(QFile::encodeName(book).constData(), 0600), 0);
    PipeWriter writer(book);
    auto scan = std::make_unique<ArchiveScanJob>();
    auto worker = std::make_unique<ArchiveLoadWorker>(book, QSet<QString>{QStringLiteral(".jpg")});
    QSignalSpy finished(worker.get(), &ArchiveLoadWorker::finished);
    QSignalSpy failed(worker.get(), &ArchiveLoadWorker::error_occurred);
    scan->start(std::move(worker));
    QPointer<QThread> thread = scan->thread();
    writer.start(kHoldAfterStopMs);
    QTRY_VERIFY(writer.reader_open());
    // The scan is in its first read when its owner goes.
    scan.reset();
    QVERIFY(writer.writing());
    QVERIFY(thread.isNull());
    QVERIFY(!writer.write_failed());
    // A stopped scan delivers nothing, though its listing ran to its end.
    QCOMPARE(finished.size() + failed.size(), 0);
}

void TestBackgroundJobs::destroyed_copy_owner_lets_the_copy_finish()
{
    QTemporaryDir dir;
    const QByteArray bytes(3 * 1024 * 1024 + 5, 'c');
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    const QString dest = dir.filePath(QStringLiteral("dest/source.bin"));
    QVERIFY(write_file(source, bytes));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dest"))));
    Gate gate;
    auto ops = std::make_unique<FileOpsJob>();
    ops->start(std::make_unique<FileOpsWorker>(QList<FileOp>{FileOp{source, dest, QStringLiteral("copy2"), {}}},
                                               std::make_shared<HeldIo>(gate)));
    QPointer<QThread> thread = ops->thread();
    QVERIFY(gate.wait_until_held());
    gate.open_later();
    ops.reset();
    QVERIFY(gate.opened());
    QVERIFY(thread.isNull());
    // The copy was never cut short: the whole file is in place.
    QCOMPARE(read_file(dest), bytes);
}

void TestBackgroundJobs::destroyed_preloader_stops_and_waits()
{
    Gate gate;
    HeldPageSource source(gate);
    auto preloader = std::make_unique<PreloadWorker>(&source);
    QSignalSpy pictures(preloader.get(), &PreloadWorker::data_ready);
    QSignalSpy failures(preloader.get(), &PreloadWorker::page_failed);
    PageNode node;
    node.type = PageType::LocalFile;
    preloader->request_preload(0, node);
    QVERIFY(gate.wait_until_held());
    gate.open_later();
    preloader.reset();
    QVERIFY(gate.opened());
    QVERIFY(source.returned);
    // The task in hand when the preloader stopped reports nothing.
    QCOMPARE(pictures.size() + failures.size(), 0);
}

void TestBackgroundJobs::destroyed_clip_exports_wait_then_stop_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("wait_ms");
    QTest::addColumn<QByteArray>("clip");
    QTest::newRow("finishes within the wait")
        << QStringLiteral("echo half > \"$1\"; sleep 0.3; echo whole >> \"$1\"") << 30000 << QByteArray("half\nwhole\n");
    QTest::newRow("stopped at the end of the wait: no partial clip")
        << QStringLiteral("echo half > \"$1\"; exec sleep 60") << 300 << QByteArray();
}

void TestBackgroundJobs::destroyed_clip_exports_wait_then_stop()
{
    QFETCH(QString, script);
    QFETCH(int, wait_ms);
    QFETCH(QByteArray, clip);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("clip.mp4"));
    QObject parent;
    int results = 0;
    QElapsedTimer clock;
    {
        ClipExportJobs exports;
        exports.shutdown_wait_ms = wait_ms;
        exports.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), output}, output,
                      &parent, [&results](int) { ++results; });
        QCOMPARE(exports.running(), 1);
        QTRY_VERIFY(QFileInfo::exists(output));
        clock.start();
    }
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(read_file(output), clip);
    QCOMPARE(QFileInfo::exists(output), !clip.isEmpty());
    // No result reaches anyone, and no process is left.
    QCoreApplication::processEvents();
    QCOMPARE(results, 0);
    QVERIFY(parent.findChildren<QProcess*>().isEmpty());
}

void TestBackgroundJobs::stopping_again_or_with_nothing_running_is_harmless()
{
    ArchiveScanJob scan;
    scan.stop();
    QVERIFY(!scan.thread());
    scan.start(std::make_unique<ArchiveLoadWorker>(QStringLiteral("/nonexistent.cbz"), QSet<QString>{}));
    scan.stop();
    scan.stop();
    QVERIFY(!scan.is_running());

    FileOpsJob ops;
    ops.stop();
    ops.start(std::make_unique<FileOpsWorker>(QList<FileOp>{}));
    ops.stop();
    ops.stop();
    QVERIFY(!ops.thread());

    PreloadWorker preloader;
    preloader.stop();
    preloader.stop();
    QVERIFY(!preloader.isRunning());

    ClipExportJobs exports;
    exports.finish();
    exports.finish();
    QCOMPARE(exports.running(), 0);
}

QTEST_GUILESS_MAIN(TestBackgroundJobs)

#include "test_background_jobs.moc"
