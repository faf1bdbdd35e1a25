// Costs that hostile settings and text must not raise: a page turn with a 50,000-book page
// history against the same turn with an empty one, and drawing a 250 KB page of deeply
// nested markup against drawing a 250 KB plain page, and a page of a 50 MB file of one
// line against a page of ordinary prose, each pair in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "app/folvane.h"
#include "app/page_history.h"
#include "catalogue/text_pages.h"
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

    // A text file as the reader pages it: its first TEXT_FILE_MAX_BYTES decoded and cut.
    const auto pages_of = [](const QByteArray& file) {
        return paginate_text(decode_utf8_dropping_invalid(file.left(qsizetype(TEXT_FILE_MAX_BYTES))));
    };
    QByteArray prose;
    while (prose.size() < 200 * 1024)
        prose += "The quick brown fox jumps over the lazy dog, and the dog sleeps on.\n";
    const QString prose_page = pages_of(prose).value(1);
    QByteArray one_word(50 << 20, 'x');
    QByteArray one_line_words;
    one_line_words.reserve(50 << 20);
    while (one_line_words.size() < (50 << 20))
        one_line_words += "lorem ipsum dolor sit amet ";
    const double prose_ms = median_ms(9, [&] { draw_text_page(prose_page, false, 0, 14); });
    for (const auto& [label, file] : {std::pair{"one word", &one_word}, std::pair{"words", &one_line_words}}) {
        QStringList pages;
        const double paging_ms = median_ms(3, [&] { pages = pages_of(*file); });
        const QString page = pages.value(pages.size() / 2);
        const double page_ms = median_ms(9, [&] { draw_text_page(page, false, 0, 14); });
        std::printf("50 MB one line (%-8s) paged:   %8.3f ms  (%lld pages of up to %lld characters, once per file)\n",
                    label, paging_ms, static_cast<long long>(pages.size()), static_cast<long long>(page.size()));
        std::printf("  one of its pages drawn:        %8.3f ms\n", page_ms);
        std::printf("  ratio to a prose page (<= 2):  %8.2f  (prose page %.3f ms, %lld characters)\n",
                    page_ms / prose_ms, prose_ms, static_cast<long long>(prose_page.size()));
    }
    return 0;
}
