// Opening a 2,000-page CBZ: load_target until the page list arrives, against bsdtar listing
// the same book and reading its first 30 members, measured in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/startup.h"
#include "support/archive_fixtures.h"

namespace {

constexpr int PAGES = 2000;
// How many leading members the reference run extracts after listing the book.
constexpr int READ_AHEAD = 30;
constexpr int ROUNDS = 7;

// Takes its vector by value, so the caller's order is untouched by the sort. It must not be empty;
// with seven rounds the result is element 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs bsdtar to its end and hands back its standard output when `out` is given. False means it
// did not start, ran past two minutes, crashed or returned a non-zero code; `out` is left alone in
// the first two cases.
bool run_bsdtar(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("bsdtar"), args);
    if (!p.waitForFinished(120000))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    else
        p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    // Set before the constants and the window are made, so that settings paths taken from it point
    // into the temporary folder.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    init_program_constants();
    register_metatypes();
    QApplication app(argc, argv);

    if (QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty()) {
        std::printf("bsdtar not found on the search path\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("bench.cbz"));
    QList<FixtureMember> members;
    std::vector<QByteArray> pictures;
    // Forty distinct pictures are used in rotation, so pages 1, 41 and 81 share the same bytes.
    // That spares encoding 2,000 JPEGs while the book still gets 2,000 members.
    for (int i = 0; i < 40; ++i)
        pictures.push_back(noisy_jpeg(300, 420, quint32(i + 1)));
    // Zero padding to four digits, 0001 to 2000, makes plain name order the same as page order.
    for (int i = 0; i < PAGES; ++i)
        members.append(FixtureMember{QStringLiteral("pages/%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')),
                                     pictures[size_t(i) % pictures.size()]});
    if (!write_archive_with_libarchive(book, QStringLiteral("zip"), QString(), members)) {
        std::printf("could not write the book\n");
        return 1;
    }
    // -xOf sends the named members to standard output, so the reference writes no files to disk.
    QStringList first_members{QStringLiteral("-xOf"), book};
    for (int i = 0; i < READ_AHEAD; ++i)
        first_members.append(members[i].name);

    Folvane window;
    std::vector<double> opening;
    std::vector<double> reference;
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer timer;
        timer.start();
        QByteArray listing;
        QByteArray bytes;
        // The reference is two processes, one listing and one reading, so both starts are part of
        // its time.
        if (!run_bsdtar({QStringLiteral("-tf"), book}, &listing) || !run_bsdtar(first_members, &bytes)) {
            std::printf("bsdtar failed\n");
            return 1;
        }
        reference.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        // The page list arrives through the event loop, so events are run until the loading flag
        // drops; the clock is read only then.
        window.load_target(book);
        while (window.is_archive_loading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        opening.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Checked after the clock is read, so it costs the measurement nothing. A book that opened
        // with missing pages ends the run instead of passing for a quick one.
        if (window.loaded_images_map.size() != PAGES) {
            std::printf("the page list has %lld pages, not %d\n", qlonglong(window.loaded_images_map.size()), PAGES);
            return 1;
        }
    }
    const double open_ms = median(opening);
    const double ref_ms = median(reference);
    std::printf("open_book: load_target to page list, %d-page CBZ: %.1f ms (median of %d)\n", PAGES, open_ms, ROUNDS);
    std::printf("reference: bsdtar -tf plus the first %d members: %.1f ms (median of %d)\n", READ_AHEAD, ref_ms, ROUNDS);
    // Opening in 300 ms against a 200 ms reference prints 1.50. The ratio is only reported and
    // does not change the exit code.
    std::printf("ratio open_book / reference: %.2f (target <= 1.5)\n", open_ms / ref_ms);
    return 0;
}
