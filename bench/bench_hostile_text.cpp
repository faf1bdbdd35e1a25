// Costs that hostile settings and text must not raise: a page turn with a 50,000-book page
// history against the same turn with an empty one, and drawing a 250 KB page of deeply
// nested markup against drawing a 250 KB plain page, each pair in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/folvane.h"
#include "app/page_history.h"
#include "pipeline/text_page_render.h"
#include "support/display_fixtures.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double median_ms(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

QString history_of(int books)
{
    QString text = QStringLiteral("{");
    for (int i = 0; i < books; ++i) {
        if (i)
            text += QLatin1String(", ");
        text += QStringLiteral("\"/home/reader/library/series %1/volume %2.cbz\": %3").arg(i / 20).arg(i).arg(i % 200);
    }
    return text + QLatin1Char('}');
}

// A turn between two pages the preloader holds: the view composes the pair, shows it,
// records the page in the history, and the event loop then runs what the turn posted
// (the settings store's own write to disk among it, when anything is written).
double turn_ms(Folvane& w, const QString& history)
{
    w.settings->setValue(QLatin1String(BOOK_PAGE_HISTORY_KEY), history);
    w.settings->sync();
    int turn = 0;
    auto one_turn = [&] {
        w.current_index = ++turn % 2;
        w.pixmap_cache.clear();
        w.update_view(false);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 5; ++i)
        one_turn();
    return median_ms(41, one_turn);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_test_process();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DisplayTestWindow env;
    Folvane& w = *env.window;
    w.resize(1400, 900);
    w.show();
    PageList pages;
    for (int i = 0; i < 2; ++i)
        pages.append(local_page(write_image(dir.path(), QStringLiteral("p%1.png").arg(i), QSize(1200, 1700),
                                            i ? Qt::darkCyan : Qt::darkRed)));
    w.set_page_list(pages);
    w.current_target_path = dir.path();
    for (int i = 0; i < 2; ++i) {
        w.current_index = i;
        w.update_view(true);
    }

    const QString big = history_of(50000);
    const double empty_turn = turn_ms(w, QStringLiteral("{}"));
    const double big_turn = turn_ms(w, big);
    // What a pause in reading then costs: the recorded page written out and the store's
    // file rewritten.
    int flush_turn = 0;
    const double flush_ms = median_ms(9, [&] {
        w.save_book_page_history(w.current_target_path, ++flush_turn);
        w.flush_page_history();
        w.settings->sync();
    });
    // The one parse: a fresh history reading the 50,000 books, as at the first page shown.
    w.settings->setValue(QLatin1String(BOOK_PAGE_HISTORY_KEY), big);
    const double first_load_ms = median_ms(5, [&] {
        PageHistory fresh;
        fresh.load(*w.settings, QStringLiteral("/nowhere"));
    });
    std::printf("first read of the 50,000 books:  %8.3f ms  (once per run)\n", first_load_ms);
    std::printf("page turn, empty history:        %8.3f ms\n", empty_turn);
    std::printf("page turn, 50,000-book history:  %8.3f ms  (history text %lld KB)\n", big_turn,
                static_cast<long long>(big.size() / 1024));
    std::printf("ratio (target <= 2):             %8.2f\n", big_turn / empty_turn);
    std::printf("history written after a pause:   %8.3f ms  (once per pause in reading)\n", flush_ms);

    constexpr int page_bytes = 250 * 1024;
    QString plain;
    while (plain.size() < page_bytes)
        plain += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    plain.truncate(page_bytes);
    QString nested;
    const QString open = QStringLiteral("<div><table><tr><td>");
    while (nested.size() + open.size() < page_bytes)
        nested += open;
    nested += QLatin1String("deep");
    const double plain_ms = median_ms(5, [&] { draw_text_page(plain, false, 0, 14); });
    const double nested_ms = median_ms(5, [&] { draw_text_page(nested, false, 0, 14); });
    std::printf("250 KB plain text page:          %8.3f ms\n", plain_ms);
    std::printf("250 KB nested-markup page:       %8.3f ms  (%d levels)\n", nested_ms,
                markup_nesting_depth(nested, false, 1 << 30));
    std::printf("ratio (target <= 2):             %8.2f\n", nested_ms / plain_ms);
    return 0;
}
