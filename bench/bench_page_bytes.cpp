// Page-bytes benchmark: every page of 1,000-page books through extract_bytes_from_node, as
// ratios to one sequential bsdtar extraction of the same book in the same run.
//
// Usage: bench_page_bytes [work-folder [book-file ...]]   (books are kept in the work folder
// and reused when present; naming book files, e.g. stored.cbr, measures only those)
#include "app/constants.h"
#include "pipeline/page_bytes.h"
#include "support/archive_fixtures.h"
#include "support/rar4_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int PAGE_COUNT = 1000;
// The RAR book holds just the first 300 of the generated pages, so its entry in the book table has
// to use this count too.
constexpr int RAR_PAGE_COUNT = 300;
constexpr int PAGE_BYTES = 300 * 1024;

// Turns a zero-based index into a member name, 0 becoming pages/0001.jpg. Both the writing of the
// books and the nodes that read them go through here, so the names agree.
QString page_name(int i)
{
    return QStringLiteral("pages/%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
}

// Distinct noise pages of about PAGE_BYTES each, so no compressor can fold them.
QList<FixtureMember> make_pages(int count)
{
    // A small sample shows how many bytes this noise takes per pixel; the side is then the square
    // root of the wanted size over that density. At 1 byte per pixel, 307,200 bytes gives a side
    // of 554.
    const QByteArray probe = noisy_jpeg(200, 200, 1);
    const double bytes_per_pixel = double(probe.size()) / (200.0 * 200.0);
    const int side = int(std::sqrt(PAGE_BYTES / bytes_per_pixel));
    QList<FixtureMember> pages;
    // The second dimension is the side again, less what integer division drops: 554 gives 415 +
    // 138 = 553. The seed changes with the index, which makes the pages differ.
    for (int i = 0; i < count; ++i)
        pages.append({page_name(i), noisy_jpeg(side, side * 3 / 4 + side / 4, quint32(1000 + i))});
    return pages;
}

// Seconds for bsdtar to unpack the whole book to the null device, process start included. Returns
// -1 when it does not finish within ten minutes or exits with an error.
double bsdtar_seconds(const QString& book)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), book});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

// Totals of one pass over a book. A failure is a page that came back empty.
struct PassResult {
    double seconds = 0;
    qint64 bytes = 0;
    int failures = 0;
};

// Reads the nodes one by one through the given reader, so whatever it keeps open between pages
// works in the pass's favour. In reverse, step 0 of 1,000 takes node 999. An empty page is counted
// and the pass goes on.
PassResult read_all(PageBytesReader& reader, const QList<PageNode>& nodes, bool reverse)
{
    PassResult r;
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < nodes.size(); ++k) {
        const PageNode& n = nodes[reverse ? nodes.size() - 1 - k : k];
        const QByteArray bytes = reader.extract_bytes_from_node(n);
        if (bytes.isEmpty())
            ++r.failures;
        r.bytes += bytes.size();
    }
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Used only when no work folder is named; books made in it vanish at exit, while those in a
    // named folder stay for the next run.
    QTemporaryDir temporary;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(work);
    const QDir dir(work);

    struct Book {
        QString label;
        QString file;
        PageType type;
        int pages;
        double target_in_order;
        double target_reverse;  // <= 0: no target
    };
    // Each row ties a file name to the page type its nodes carry and to the ratios it must stay
    // within. The solid 7z and the RAR book have no reverse target.
    const QList<Book> books{
        {QStringLiteral("CBZ stored"), QStringLiteral("stored.cbz"), PageType::RootZip, PAGE_COUNT, 1.5, 2.0},
        {QStringLiteral("CBZ deflated"), QStringLiteral("deflated.cbz"), PageType::RootZip, PAGE_COUNT, 1.5, 2.0},
        {QStringLiteral("CB7 solid"), QStringLiteral("solid.cb7"), PageType::Root7z, PAGE_COUNT, 3.0, 0},
        {QStringLiteral("CBR stored (UnRAR library)"), QStringLiteral("stored.cbr"), PageType::RootRar, RAR_PAGE_COUNT,
         2.0, 0},
    };

    // File names from the second argument on; an empty list means that no book is filtered out.
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only.append(QString::fromLocal8Bit(argv[i]));

    // Generating the pages is skipped when all the books exist. A book is reused by name alone, so
    // after changing the page counts or sizes above, old files in the work folder must be deleted.
    bool need_pages = false;
    for (const Book& b : books)
        need_pages = need_pages || !QFileInfo::exists(dir.filePath(b.file));
    if (need_pages) {
        std::printf("making %d noise pages of about %d KB ...\n", PAGE_COUNT, PAGE_BYTES / 1024);
        std::fflush(stdout);
        const QList<FixtureMember> pages = make_pages(PAGE_COUNT);
        if (!QFileInfo::exists(dir.filePath("stored.cbz")))
            write_archive_with_libarchive(dir.filePath("stored.cbz"), "zip", "zip:compression=store", pages);
        if (!QFileInfo::exists(dir.filePath("deflated.cbz")))
            write_archive_with_libarchive(dir.filePath("deflated.cbz"), "zip", "zip:compression=deflate", pages);
        if (!QFileInfo::exists(dir.filePath("stored.cbr"))) {
            QList<Rar4Member> rar;
            for (int i = 0; i < RAR_PAGE_COUNT; ++i)
                rar.append({pages[i].name, pages[i].data});
            write_rar4_file(dir.filePath("stored.cbr"), rar);
        }
        if (!QFileInfo::exists(dir.filePath("solid.cb7"))) {
            // 7z packs files from disk, so the pages are first written out as a tree. It runs
            // inside that tree and is given "pages", which makes the stored names match page_name.
            const QString tree = dir.filePath("tree");
            write_tree(tree, pages);
            std::printf("making the solid 7z (7z defaults) ...\n");
            std::fflush(stdout);
            if (!run_seven_zip({"a", "-t7z", dir.filePath("solid.cb7"), "pages"}, tree))
                std::printf("  7z failed; the CB7 book is left out\n");
            QDir(tree).removeRecursively();
        }
    }

    std::printf("\n%-28s %10s %10s %10s %9s %9s  %s\n", "book", "bsdtar s", "order s", "reverse s", "order x",
                "reverse x", "targets");
    bool all_met = true;
    for (const Book& b : books) {
        const QString file = dir.filePath(b.file);
        // Covers a book that could not be made as well as one not asked for; neither gets a row or
        // touches the verdict.
        if (!QFileInfo::exists(file) || (!only.isEmpty() && !only.contains(b.file)))
            continue;
        QList<PageNode> nodes;
        for (int i = 0; i < b.pages; ++i) {
            PageNode n;
            n.type = b.type;
            n.file_path = file;
            n.internal_path = page_name(i);
            // Keeps what follows the last slash, such as 0001.jpg.
            n.display_name = n.internal_path.section('/', -1);
            nodes.append(n);
        }
        // The library beside the program: CURRENT_DIR is this binary's folder.
        PageBytesReader reader;
        // The reference goes first and reads the whole file, so both passes below come after the
        // system has had a chance to cache it.
        const double reference = bsdtar_seconds(file);
        const PassResult in_order = read_all(reader, nodes, false);
        // Dropping the pooled handles here makes the reverse pass open the archive anew instead of
        // continuing from where the first pass ended.
        reader.clear_archive_handle_pool();
        const PassResult reverse = read_all(reader, nodes, true);
        reader.clear_archive_handle_pool();
        const double order_ratio = in_order.seconds / reference;
        const double reverse_ratio = reverse.seconds / reference;
        // Failed pages in either direction miss the target whatever the speed. For the solid 7z,
        // 2.4 times the reference in order meets its 3.0, and the reverse ratio is printed without
        // being judged.
        const bool met = order_ratio <= b.target_in_order && (b.target_reverse <= 0 || reverse_ratio <= b.target_reverse) &&
                         in_order.failures == 0 && reverse.failures == 0;
        all_met = all_met && met;
        const QString targets = b.target_reverse > 0
                                    ? QStringLiteral("order <= %1, reverse <= %2").arg(b.target_in_order).arg(b.target_reverse)
                                    : QStringLiteral("order <= %1").arg(b.target_in_order);
        std::printf("%-28s %10.3f %10.3f %10.3f %9.2f %9.2f  %s %s%s\n", qPrintable(b.label), reference,
                    in_order.seconds, reverse.seconds, order_ratio, reverse_ratio, qPrintable(targets),
                    met ? "met" : "MISSED",
                    (in_order.failures || reverse.failures)
                        ? qPrintable(QStringLiteral(" (%1 pages failed)").arg(in_order.failures + reverse.failures))
                        : "");
        std::fflush(stdout);
    }
    // The exit code is 1 as soon as one measured book missed its target, so a script can act on
    // it.
    return all_met ? 0 : 1;
}
