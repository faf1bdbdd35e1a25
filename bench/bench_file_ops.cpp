// Benchmark: copying a folder of 1,000 files of 1 MiB through the copy-and-move worker, against
// `cp -r` of the same folder, while the GUI thread's 10 ms timer ticks are watched for gaps.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "browser/copy_planner.h"
#include "browser/file_ops_worker.h"
#include "support/window_fixture.h"

namespace {

// Builds a source folder, then in each round times cp and the worker copying it, one after the
// other. The worker runs on its own thread while a local event loop keeps the main thread ticking;
// its finished signal ends that loop and stops the thread. Copies are removed and sync is run
// between timings, so that one copy's pending writes do not slow the next. The targets are only
// printed: missing one leaves the exit code at 0.
constexpr int FILES = 1000;
constexpr qint64 FILE_SIZE = 1024 * 1024;
constexpr int RUNS = 3;

// Blocks without a time limit until the program ends, so a timer around the call covers process
// start as well as the work.
void run_quietly(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
}

// The longest gap between ticks of a 10 ms timer on this thread while `loop` runs.
struct TickWatch {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    TickWatch()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            // With last at 0, the first tick is measured from the start of the clock. An
            // undisturbed loop gives about 10 ms; a handler that blocks this thread for 60 ms
            // shows up as a gap of at least that.
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    double longest_ms() const { return double(longest) / 1e6; }
};

// Sorts its own copy, so the caller keeps run order. The list must not be empty; three runs give
// index 1, the middle value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    prepare_test_process();
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/qcopy");
    const int files = argc > 2 ? std::max(1, atoi(argv[2])) : FILES;
    // Whatever the folder already holds is deleted here, and the folder goes again at the end, so
    // the argument must name one that can be lost.
    QDir(base).removeRecursively();
    const QString src = base + QStringLiteral("/src");
    QDir().mkpath(src);
    QByteArray block(FILE_SIZE, '\0');
    for (int i = 0; i < files; ++i) {
        for (qint64 j = 0; j < FILE_SIZE; j += 4096)
            block[j] = char(i + j / 4096);
        QFile f(src + QStringLiteral("/page%1.bin").arg(i, 4, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(block) != block.size()) {
            std::fprintf(stderr, "cannot write the fixture under %s\n", qPrintable(base));
            return 1;
        }
    }
    run_quietly(QStringLiteral("sync"), {});

    std::vector<double> cp_ms;
    std::vector<double> worker_ms;
    std::vector<double> gaps_ms;
    std::vector<double> idle_gaps_ms;
    for (int run = 0; run < RUNS; ++run) {
        const QString cp_dest = base + QStringLiteral("/cp");
        QElapsedTimer timer;
        timer.start();
        // cp_dest must not exist yet, or cp would put the copy inside it as cp/src.
        run_quietly(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral("--"), src, cp_dest});
        cp_ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        QDir(cp_dest).removeRecursively();
        run_quietly(QStringLiteral("sync"), {});

        const QString dest = base + QStringLiteral("/worker");
        QThread thread;
        auto* worker = new FileOpsWorker({FileOp{src, dest, QStringLiteral("copytree"), {}}});
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, worker, &FileOpsWorker::run);
        QObject::connect(worker, &FileOpsWorker::finished, &thread, &QThread::quit);
        QEventLoop loop;
        bool ok = false;
        // Having loop as context runs the lambda on the main thread, so ok needs no lock.
        QObject::connect(worker, &FileOpsWorker::finished, &loop, [&](bool did) {
            ok = did;
            loop.quit();
        });
        timer.restart();
        double gap = 0;
        {
            TickWatch watch;
            thread.start();
            loop.exec();
            gap = watch.longest_ms();
        }
        worker_ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The worker may be deleted only once its thread has ended.
        thread.wait();
        delete worker;
        gaps_ms.push_back(gap);

        // The same watch on an idle event loop, for the machine's own scheduling noise.
        {
            TickWatch watch;
            QEventLoop idle;
            // Idles as long as the copy just timed, in whole milliseconds: 812.7 becomes 812. A
            // longer spell would have more chances of a stray gap.
            QTimer::singleShot(int(worker_ms.back()), &idle, &QEventLoop::quit);
            idle.exec();
            idle_gaps_ms.push_back(watch.longest_ms());
        }
        if (!ok) {
            std::fprintf(stderr, "the worker's copy failed\n");
            return 1;
        }
        QDir(dest).removeRecursively();
        run_quietly(QStringLiteral("sync"), {});
    }
    QDir(base).removeRecursively();

    const double cp = median(cp_ms);
    const double ours = median(worker_ms);
    std::printf("copy of %d files of 1 MiB under %s\n", files, qPrintable(base));
    std::printf("cp -r median      %9.1f ms\n", cp);
    std::printf("worker median     %9.1f ms   ratio %.2f (target <= 1.3)\n", ours, ours / cp);
    std::printf("longest GUI gap   %9.1f ms   (worst of %d runs; target < 50 ms)\n",
                *std::max_element(gaps_ms.begin(), gaps_ms.end()), RUNS);
    std::printf("idle loop gap     %9.1f ms   (worst of %d idle spells as long as the copies)\n",
                *std::max_element(idle_gaps_ms.begin(), idle_gaps_ms.end()), RUNS);
    return 0;
}
