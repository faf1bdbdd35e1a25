// Page view timing: a forced update of an uncached large JPEG page against djpeg decoding
// the same file, and a view-cache hit.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/folvane.h"
#include "support/display_fixtures.h"

namespace {

// Takes the samples by value, so sorting leaves the caller's vector as it was. With an even count
// it returns the upper of the two middle values: 50 samples give index 25, the 26th smallest. The
// vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString write_scan(const QString& dir)
{
    const QString path = dir + QStringLiteral("/scan.jpg");
    make_scan_image(QSize(2480, 3508), 7).save(path, "JPEG", 90);
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication is constructed, because Qt picks its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_test_process();
    QApplication app(argc, argv);
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        std::printf("djpeg not found; install libjpeg-turbo-progs\n");
        return 1;
    }
    // The directory is deleted when this object goes out of scope, so it has to outlive every read
    // of the scan.
    QTemporaryDir dir;
    const QString path = write_scan(dir.path());
    DisplayTestWindow env;
    Folvane& w = *env.window;
    w.resize(1400, 900);
    w.show();
    w.set_page_list(PageList{local_page(path)});
    w.current_index = 0;

    constexpr int runs = 9;
    std::vector<double> reference;
    std::vector<double> forced;
    std::vector<double> hit;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
        p.waitForFinished(60000);
        // Nanoseconds to milliseconds. The span includes starting the process, not just the
        // decoding.
        reference.push_back(t.nsecsElapsed() / 1e6);

        // Emptied before the timer restarts, so that pixmaps kept from an earlier round cannot
        // shorten this one.
        w.pixmap_cache.clear();
        w._preload_raw_pixmap_pool.clear();
        t.restart();
        w.update_view(true);
        forced.push_back(t.nsecsElapsed() / 1e6);
        // Runs outside both timed spans, so events queued by the update are not charged to the
        // next djpeg run.
        QCoreApplication::processEvents();
    }
    // The caches stay filled from the last forced round; clearing them here would turn the hits
    // into decodes.
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        w.update_view(false);
        hit.push_back(t.nsecsElapsed() / 1e6);
    }
    const double ref = median(reference);
    const double upd = median(forced);
    std::printf("djpeg decode (process, median of %d): %.1f ms\n", runs, ref);
    std::printf("forced update, uncached 2480x3508 JPEG (median of %d): %.1f ms\n", runs, upd);
    std::printf("ratio forced update / djpeg: %.2f (target <= 1.3)\n", upd / ref);
    std::printf("view-cache hit (median of 50): %.3f ms (target < 2 ms)\n", median(hit));
    return 0;
}
