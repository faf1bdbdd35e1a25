// Benchmark: listing a folder of 5,000 entries in the middle file list, against `ls -f` of the same folder.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/startup.h"
#include "browser/file_listing.h"
#include "browser/file_mode_views.h"
#include "support/browser_fixtures.h"

namespace {

// Number of entries asked of make_bulk_folder, and the figure printed beside the rows actually
// shown.
constexpr int ENTRIES = 5000;
// Odd, so index 15 / 2 = 7 of the sorted times has seven values on either side.
constexpr int RUNS = 15;

// Times each call on its own and returns the middle value in milliseconds, so one slow run does
// not shift the figure. Whatever a run leaves behind is there for the next one.
template <class F>
double median_ms(F&& run)
{
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // QApplication reads the platform name while it is constructed, so the default goes in first.
    // A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application and the window, so the folder is removed only after both are
    // destroyed.
    QTemporaryDir home;
    browser_isolate_home(home.path());
    QApplication app(argc, argv);
    init_program_constants();
    register_metatypes();

    const QString folder = home.path() + QStringLiteral("/bulk");
    make_bulk_folder(folder, ENTRIES);

    // With -f, ls does not sort, which keeps the reference close to a bare directory read plus the
    // process start.
    const double ls_ms = median_ms([&] {
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start(QStringLiteral("ls"), {QStringLiteral("-f"), QStringLiteral("--"), folder});
        ls.waitForFinished(10000);
    });

    const double enum_ms = median_ms([&] { (void)list_folder_entries(folder); });
    const QList<MiddleListEntry> listed = list_folder_entries(folder);
    const double sort_ms = median_ms([&] {
        // Each run copies the unsorted listing; sorting one shared list would hand later runs
        // input already in order.
        QList<MiddleListEntry> entries = listed;
        sort_middle_entries(entries, SortAxis::Name, false);
    });
    const double rules_ms = median_ms([&] {
        QList<MiddleListEntry> entries = list_folder_entries(folder);
        sort_middle_entries(entries, SortAxis::Name, false);
    });

    Folvane window;
    int rows = 0;
    const double list_ms = median_ms([&] {
        window.update_middle_file_list(folder);
        rows = window.file_list_widget->count();
    });
    // With signals blocked, changing the axis does not set off slots connected to the combo, so
    // the refresh happens inside the timed calls.
    window.combo_sort->blockSignals(true);
    window.combo_sort->setCurrentIndex(int(SortAxis::Type));
    window.combo_sort->blockSignals(false);
    const double type_ms = median_ms([&] { window.update_middle_file_list(folder); });

    std::printf("entries: %d (rows shown: %d), median of %d runs\n", ENTRIES, rows, RUNS);
    std::printf("ls -f (process start included): %.2f ms\n", ls_ms);
    std::printf("list_folder_entries alone: %.2f ms; name sort alone: %.2f ms\n", enum_ms, sort_ms);
    std::printf("list_folder_entries + name sort: %.2f ms (ratio to ls -f: %.2f)\n", rules_ms, rules_ms / ls_ms);
    std::printf("update_middle_file_list, name axis: %.2f ms (ratio to ls -f: %.2f)\n", list_ms, list_ms / ls_ms);
    std::printf("update_middle_file_list, type axis: %.2f ms (ratio to ls -f: %.2f)\n", type_ms, type_ms / ls_ms);
    // The slower axis decides: 90 ms by name and 160 ms by type prints MISSED. The exit code stays
    // 0 either way.
    std::printf("budget 150 ms: %s\n", std::max(list_ms, type_ms) < 150.0 ? "met" : "MISSED");
    return 0;
}
