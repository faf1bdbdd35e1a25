// Two threads reading one solid CB7 book: a forced read of a page on the main thread while a
// second thread reads other pages of the same book, as a ratio to the same read with the
// second thread idle, in the same run. Target: at most 1.5.
//
// Usage: bench_sevenzip_threads [work-folder]   (the book is kept there and reused)
#include "pipeline/page_bytes.h"
#include "platform/sevenzip_reader.h"
#include "support/archive_fixtures.h"
#include "support/window_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int PAGE_COUNT = 200;
constexpr int WANTED = 60;   // the page the main thread reads, in the middle of the block
constexpr int ROUNDS = 5;

QString page_name(int i)
{
    return QStringLiteral("pages/%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
}

PageNode page_node(const QString& book, int i)
{
    PageNode n;
    n.type = PageType::Root7z;
    n.file_path = book;
    n.internal_path = page_name(i);
    n.display_name = n.internal_path.section('/', -1);
    return n;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One fresh read of the wanted page on this thread, in seconds; -1 when it fails.
double timed_read(PageBytesReader& reader, const PageNode& node)
{
    QElapsedTimer t;
    t.start();
    const QByteArray bytes = reader.extract_bytes_from_node(node);
    return bytes.isEmpty() ? -1 : double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    prepare_test_process();
    QTemporaryDir temporary;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(work);
    const QString book = QDir(work).filePath(QStringLiteral("threads.cb7"));
    if (!QFileInfo::exists(book)) {
        QList<FixtureMember> pages;
        for (int i = 0; i < PAGE_COUNT; ++i)
            pages.append({page_name(i), noisy_jpeg(560, 420, quint32(500 + i))});
        const QString tree = QDir(work).filePath(QStringLiteral("tree"));
        write_tree(tree, pages);
        std::printf("making the solid 7z (7z defaults) ...\n");
        std::fflush(stdout);
        if (!run_seven_zip({"a", "-t7z", book, "pages"}, tree)) {
            std::printf("7z failed\n");
            return 2;
        }
        QDir(tree).removeRecursively();
    }
    // No member cache: neither read may profit from the members the other passes.
    set_sevenzip_member_cache_limit(0);
    PageBytesReader reader;
    const PageNode wanted = page_node(book, WANTED);

    QList<double> idle;
    for (int r = 0; r < ROUNDS; ++r) {
        release_sevenzip_decode_state();
        idle.append(timed_read(reader, wanted));
    }

    // The second thread reads the last pages, from the end backwards, so each of its reads
    // decodes most of the block and it is busy the whole time.
    std::atomic<bool> stop{false};
    std::atomic<int> background_reads{0};
    std::thread preload([&] {
        int k = PAGE_COUNT - 1;
        while (!stop.load()) {
            if (!reader.extract_bytes_from_node(page_node(book, k)).isEmpty())
                background_reads.fetch_add(1);
            k = k > PAGE_COUNT - 20 ? k - 1 : PAGE_COUNT - 1;
        }
    });
    while (background_reads.load() < 1)
        std::this_thread::yield();
    QList<double> busy;
    for (int r = 0; r < ROUNDS; ++r) {
        // The main thread's own decoder from the last round lies past the page: each round
        // decodes afresh, as in the idle rounds.
        busy.append(timed_read(reader, wanted));
    }
    stop.store(true);
    preload.join();

    const bool failed = std::min(*std::min_element(idle.begin(), idle.end()),
                                 *std::min_element(busy.begin(), busy.end())) < 0;
    const double ratio = median(busy) / median(idle);
    std::printf("\n%-44s %8.4f s\n", "forced read, second thread idle (median)", median(idle));
    std::printf("%-44s %8.4f s\n", "forced read, second thread decoding (median)", median(busy));
    std::printf("%-44s %8.2f x  (target <= 1.5) %s%s\n", "ratio", ratio, ratio <= 1.5 ? "met" : "MISSED",
                failed ? " (a read failed)" : "");
    std::printf("second thread reads meanwhile: %d\n", background_reads.load());
    return ratio <= 1.5 && !failed ? 0 : 1;
}
