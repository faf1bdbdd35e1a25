// Reading pace: a 300-page book of 2480 x 3508 JPEG scans turned every 150 ms with ordinary
// updates. Reports the share of turns whose page was ready, and the resident memory before
// and after a second pass over the same pages.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/manga_canvas_view.h"
#include "support/display_fixtures.h"

namespace {

constexpr int kPages = 300;
constexpr int kTurnMs = 150;
constexpr int kFrameMs = 17;

long rss_mb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024) : -1;
}

PageList make_book(const QString& dir)
{
    const QImage base = make_scan_image(QSize(2480, 3508), 11);
    PageList pages;
    for (int i = 0; i < kPages; ++i) {
        QImage page = base;
        QPainter painter(&page);
        painter.fillRect(100 + (i % 20) * 100, 200, 300, 300, QColor::fromHsv((i * 13) % 360, 255, 255));
        painter.end();
        const QString path = QDir(dir).filePath(QStringLiteral("page_%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        page.save(path, "JPEG", 90);
        pages.append(local_page(path));
    }
    return pages;
}

// True when the canvas shows the picture the caches hold for the current page.
bool current_page_shown(Folvane& w)
{
    const qint64 shown = w.manga_display->left_item->pixmap().cacheKey();
    const std::optional<PixmapCacheEntry> entry = w.pixmap_cache.value(w.cache_key_for(w.current_index));
    if (entry && !entry->left.isNull() && entry->left.cacheKey() == shown)
        return true;
    const QPixmap pooled = w._preload_raw_pixmap_pool.value(w.current_index);
    return !pooled.isNull() && pooled.cacheKey() == shown;
}

struct Pass {
    int ready = 0;
    int counted = 0;
};

Pass read_through(Folvane& w)
{
    Pass pass;
    w.current_index = 0;
    w.update_view(true);
    for (int turn = 1; turn < kPages; ++turn) {
        QElapsedTimer clock;
        clock.start();
        w.next_page();
        bool ready = current_page_shown(w);
        while (!ready && clock.elapsed() < kFrameMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            ready = current_page_shown(w);
        }
        if (turn > 3) {
            ++pass.counted;
            pass.ready += ready;
        }
        while (clock.elapsed() < kTurnMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return pass;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_display_tests();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("writing %d pages of 2480x3508 JPEG...\n", kPages);
    std::fflush(stdout);
    const PageList book = make_book(dir.path());

    DisplayTestWindow env;
    Folvane& w = *env.window;
    w.settings->setValue(SettingsKey::KeepPageUntilLoaded, true);
    w.resize(1400, 900);
    w.show();
    w.set_page_list(book);

    const Pass first = read_through(w);
    const long rss_before = rss_mb();
    const Pass second = read_through(w);
    const long rss_after = rss_mb();

    auto pct = [](const Pass& p) { return p.counted ? 100.0 * p.ready / p.counted : 0.0; };
    std::printf("book: folder of %d local JPEG files, a turn every %d ms, ordinary updates only\n", kPages, kTurnMs);
    std::printf("pass 1: ready within one frame on %d of %d turns (%.1f %%, target >= 95 %%)\n", first.ready,
                first.counted, pct(first));
    std::printf("pass 2: ready within one frame on %d of %d turns (%.1f %%)\n", second.ready, second.counted,
                pct(second));
    std::printf("RSS before second pass: %ld MB, after: %ld MB\n", rss_before, rss_after);
    return 0;
}
