// First page of a book: a click on a 300-page CBZ's row in the middle list until page 1 is
// painted on the canvas, against `bsdtar -tf` of the book plus `bsdtar -xOf` of page 1 piped
// to `djpeg`, in the same run. Target: at most 2 for the stored book (comic books are
// usually stored); the same book with deflated members is reported beside it.
//
// Usage: bench_first_page [work-folder]   (the books are kept there and reused)
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "app/folvane.h"
#include "browser/file_mode_views.h"
#include "display/manga_canvas_view.h"
#include "support/archive_fixtures.h"
#include "support/display_fixtures.h"

namespace {

constexpr int PAGES = 300;
constexpr int DISTINCT = 20;
constexpr int ROUNDS = 7;

QString page_name(int i)
{
    return QStringLiteral("book/%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0'));
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counts paints of the canvas viewport.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double reference_ms(const QString& book)
{
    QElapsedTimer t;
    t.start();
    QProcess list;
    list.setStandardInputFile(QProcess::nullDevice());
    list.setStandardOutputFile(QProcess::nullDevice());
    list.start(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), book});
    if (!list.waitForFinished(60000) || list.exitCode() != 0)
        return -1;
    QProcess extract;
    QProcess decode;
    extract.setStandardInputFile(QProcess::nullDevice());
    extract.setStandardOutputProcess(&decode);
    decode.setStandardOutputFile(QProcess::nullDevice());
    decode.start(QStringLiteral("djpeg"), {});
    extract.start(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), book, page_name(0)});
    if (!extract.waitForFinished(60000) || !decode.waitForFinished(60000) || decode.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

// Writes the 300-page book of 1600 x 2400 JPEGs unless it is there already.
bool ensure_book(const QString& book, const QString& options)
{
    if (QFileInfo::exists(book))
        return true;
    std::printf("making %s ...\n", qPrintable(QFileInfo(book).fileName()));
    std::fflush(stdout);
    QList<QByteArray> pictures;
    for (int i = 0; i < DISTINCT; ++i) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        make_scan_image(QSize(1600, 2400), quint32(i + 1)).save(&buffer, "JPEG", 90);
        pictures.append(jpeg);
    }
    QList<FixtureMember> members;
    for (int i = 0; i < PAGES; ++i)
        members.append({page_name(i), pictures[i % DISTINCT]});
    return write_archive_with_libarchive(book, QStringLiteral("zip"), options, members);
}

// Median click-to-painted and reference times in ms for the book's row; -1 on failure.
std::pair<double, double> measure(Folvane& window, const QString& book)
{
    QListWidgetItem* row = nullptr;
    for (int i = 0; i < window.file_list_widget->count(); ++i)
        if (window.file_list_widget->item(i)->text().contains(QFileInfo(book).fileName()))
            row = window.file_list_widget->item(i);
    if (!row) {
        std::printf("%s is not listed\n", qPrintable(book));
        return {-1, -1};
    }
    PaintCounter counter;
    window.manga_display->viewport()->installEventFilter(&counter);

    QList<double> clicks;
    QList<double> references;
    for (int round = 0; round < ROUNDS; ++round) {
        references.append(reference_ms(book));
        // Each click opens the book afresh: the caches are cleared by the opening itself.
        const QRect rect = window.file_list_widget->visualItemRect(row);
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(window.file_list_widget->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        if (!window.is_archive_loading) {
            std::printf("the click opened nothing\n");
            return {-1, -1};
        }
        // The page list arrives and the view is updated at once; the next paint after that
        // puts page 1 on screen.
        int paints_before = -1;
        double loaded_ms = -1;
        double shown_ms = -1;
        while (t.elapsed() < 30000) {
            const QGraphicsPixmapItem* item = window.manga_display->left_item;
            const bool shown = !window.is_archive_loading && window.current_index == 0 && item &&
                               !item->pixmap().isNull();
            if (!window.is_archive_loading && loaded_ms < 0)
                loaded_ms = double(t.nsecsElapsed()) / 1e6;
            if (shown && paints_before < 0) {
                paints_before = counter.paints;
                shown_ms = double(t.nsecsElapsed()) / 1e6;
            }
            if (shown && counter.paints > paints_before)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        }
        clicks.append(double(t.nsecsElapsed()) / 1e6);
        if (qEnvironmentVariableIsSet("BENCH_PHASES"))
            std::printf("  page list %.1f ms, page 1 placed %.1f ms, painted %.1f ms\n", loaded_ms, shown_ms, clicks.last());
    }
    window.manga_display->viewport()->removeEventFilter(&counter);
    return {median(clicks), median(references)};
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    prepare_test_process();
    for (const char* tool : {"bsdtar", "djpeg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::printf("%s not found on the search path\n", tool);
            return 2;
        }
    QTemporaryDir temporary;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(work);
    const QString stored = QDir(work).filePath(QStringLiteral("first-page-stored.cbz"));
    const QString deflated = QDir(work).filePath(QStringLiteral("first-page-deflated.cbz"));
    if (!ensure_book(stored, QStringLiteral("zip:compression=store"))
        || !ensure_book(deflated, QStringLiteral("zip:compression=deflate"))) {
        std::printf("could not write the books\n");
        return 2;
    }

    Folvane window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    window.update_middle_file_list(work);
    QElapsedTimer listing;
    listing.start();
    while (window.file_list_widget->count() < 3 && listing.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    const auto [stored_ms, stored_ref] = measure(window, stored);
    const auto [deflated_ms, deflated_ref] = measure(window, deflated);
    if (stored_ms < 0 || deflated_ms < 0)
        return 2;
    std::printf("\n%-44s %10s %10s %7s\n", "click on the row to page 1 painted (median)", "reader ms", "ref ms", "ratio");
    const double ratio = stored_ms / stored_ref;
    std::printf("%-44s %10.1f %10.1f %7.2f  (target <= 2) %s\n", "stored CBZ", stored_ms, stored_ref, ratio,
                ratio <= 2 ? "met" : "MISSED");
    std::printf("%-44s %10.1f %10.1f %7.2f\n", "deflated CBZ", deflated_ms, deflated_ref, deflated_ms / deflated_ref);
    std::printf("(ref: bsdtar -tf + bsdtar -xOf page 1 | djpeg, %d rounds each)\n", ROUNDS);
    return ratio <= 2 ? 0 : 1;
}
