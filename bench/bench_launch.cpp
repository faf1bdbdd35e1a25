// Launch benchmark: from starting the reader to its main window mapped on the X server, as a
// ratio to a bare QApplication with one QMainWindow of the same title and size started the
// same way in the same run. The first start runs with an empty cache folder (no multimedia
// plug-in registry yet); the warm figures are medians over later starts sharing one cache.
// Target (warm): at most 2.
//
// Usage: bench_launch [rounds]   (needs an X server in DISPLAY, e.g. under xvfb-run)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <sys/select.h>

namespace {

const char* const TITLE = "Quillory Viewer v4.6.0";

bool has_title(Display* display, Window window)
{
    char* name = nullptr;
    const bool match = XFetchName(display, window, &name) && name && qstrcmp(name, TITLE) == 0;
    if (name)
        XFree(name);
    return match;
}

// Starts `program` and returns the seconds until a top-level window with the title is
// mapped; -1 when none appears within a minute. The process is ended afterwards.
double seconds_to_mapped(Display* display, const QString& program, const QProcessEnvironment& env)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    double result = -1;
    while (result < 0 && clock.elapsed() < 60000) {
        while (result < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && has_title(display, event.xmap.window))
                result = double(clock.nsecsElapsed()) / 1e9;
        }
        if (result >= 0)
            break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        timeval wait{0, 2000};
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &wait);
    }
    process.kill();
    process.waitForFinished(10000);
    return result;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("no X server in DISPLAY\n");
        return 2;
    }
    const QString bin = QCoreApplication::applicationDirPath();
    const QString reader = bin + QStringLiteral("/quillory");
    const QString bare = bin + QStringLiteral("/bare_window");

    // Each program gets its own empty settings and one cache folder for the whole run.
    QTemporaryDir config;
    QTemporaryDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    const double bare_first = seconds_to_mapped(display, bare, env);
    const double reader_first = seconds_to_mapped(display, reader, env);
    QList<double> bare_warm;
    QList<double> reader_warm;
    for (int r = 0; r < rounds; ++r) {
        bare_warm.append(seconds_to_mapped(display, bare, env));
        reader_warm.append(seconds_to_mapped(display, reader, env));
    }
    XCloseDisplay(display);

    const double warm_ratio = median(reader_warm) / median(bare_warm);
    std::printf("\n%-34s %10s %10s %8s\n", "launch to window mapped", "bare s", "reader s", "ratio");
    std::printf("%-34s %10.3f %10.3f %8.2f\n", "first start (empty cache)", bare_first, reader_first,
                reader_first / bare_first);
    std::printf("%-34s %10.3f %10.3f %8.2f  (target <= 2) %s\n", "warm (median)", median(bare_warm),
                median(reader_warm), warm_ratio, warm_ratio > 0 && warm_ratio <= 2 ? "met" : "MISSED");
    return warm_ratio > 0 && warm_ratio <= 2 ? 0 : 1;
}
