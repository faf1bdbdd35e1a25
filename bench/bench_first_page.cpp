// First page of a book: a click on a 300-page CBZ's row in the middle list until page 1 is
// on screen, against `bsdtar -tf` of the book plus `bsdtar -xOf` of page 1 piped to `djpeg`,
// in the same run. Two figures per book:
// - X click: a click sent through the X server (XTest) on the row, and the screen read back
//   from the X server (XGetImage) until it shows page 1's colour: what the user sees. Only
//   on an X server (QT_QPA_PLATFORM=xcb, e.g. under xvfb-run).
// - in process: QTest::mouseClick on the row's viewport until page 1 is placed on the
//   canvas and the canvas has painted after that.
// Targets (X click where there is an X server, else in process): at most 1.5 for the stored
// book (comic books are usually stored), at most 2 for the same pages deflated.
//
// Usage: bench_first_page [work-folder]   (the books are kept there and reused)
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "app/folvane.h"
#include "browser/file_mode_views.h"
#include "display/manga_canvas_view.h"
#include "support/archive_fixtures.h"
#include "support/display_fixtures.h"

// Last: Xlib defines macros (None, Bool, Status) that the headers above use as names.
#ifdef QUILLORY_BENCH_XTEST
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#endif

namespace {

constexpr int PAGES = 300;
constexpr int DISTINCT = 20;
constexpr int ROUNDS = 7;
constexpr double STORED_TARGET = 1.5;
constexpr double DEFLATED_TARGET = 2.0;

QString page_name(int i)
{
    return QStringLiteral("book/%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0'));
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

// Notes the first paint of the canvas viewport while `placed` holds.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<bool()> placed) : placed_(std::move(placed)) {}
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted && placed_())
            painted = true;
        return false;
    }

private:
    std::function<bool()> placed_;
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

// Page 1 carries a magenta field (with the same noise as the rest) over its middle, so the
// screen shows when it is there; the other pages are plain scan-like pictures.
QImage page_picture(int distinct)
{
    QImage image = make_scan_image(QSize(1600, 2400), quint32(distinct + 1));
    if (distinct == 0) {
        for (int y = 480; y < 1920; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 320; x < 1280; ++x) {
                const int n = qGreen(line[x]) % 40;
                line[x] = qRgb(215 + n, n, 215 + n);
            }
        }
    }
    return image;
}

QByteArray jpeg_of(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

// Writes the 300-page book of 1600 x 2400 JPEGs unless it is there already.
bool ensure_book(const QString& book, const QString& options)
{
    if (QFileInfo::exists(book))
        return true;
    std::printf("making %s ...\n", qPrintable(QFileInfo(book).fileName()));
    std::fflush(stdout);
    QList<QByteArray> pictures;
    for (int i = 0; i < DISTINCT; ++i)
        pictures.append(jpeg_of(page_picture(i)));
    QList<FixtureMember> members;
    for (int i = 0; i < PAGES; ++i)
        members.append({page_name(i), pictures[i % DISTINCT]});
    return write_archive_with_libarchive(book, QStringLiteral("zip"), options, members);
}

// A one-page book of a plain green page, opened between the X clicks so that every click
// starts from a screen without page 1.
bool ensure_other_book(const QString& book)
{
    if (QFileInfo::exists(book))
        return true;
    QImage green(400, 600, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    return write_archive_with_libarchive(book, QStringLiteral("zip"), QStringLiteral("zip:compression=store"),
                                         {{QStringLiteral("green.jpg"), jpeg_of(green)}});
}

QListWidgetItem* row_of(Folvane& window, const QString& book)
{
    for (int i = 0; i < window.file_list_widget->count(); ++i)
        if (window.file_list_widget->item(i)->text().endsWith(QFileInfo(book).fileName()))
            return window.file_list_widget->item(i);
    std::printf("%s is not listed\n", qPrintable(book));
    return nullptr;
}

struct Figures {
    double reader_ms = -1;
    double reference_ms = -1;
    double ratio() const { return reader_ms > 0 && reference_ms > 0 ? reader_ms / reference_ms : -1; }
};

// Median in-process click-to-painted and reference times for the book's row.
Figures measure_in_process(Folvane& window, const QString& book)
{
    QListWidgetItem* row = row_of(window, book);
    if (!row)
        return {};
    PaintWatch watch([&window] {
        const QGraphicsPixmapItem* item = window.manga_display->left_item;
        return !window.is_archive_loading && window.current_index == 0 && item && !item->pixmap().isNull();
    });
    window.manga_display->viewport()->installEventFilter(&watch);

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
            return {};
        }
        // The page list arrives and the view is updated at once; the first paint after
        // that puts page 1 on screen.
        watch.painted = false;
        while (!watch.painted && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        clicks.append(double(t.nsecsElapsed()) / 1e6);
        if (qEnvironmentVariableIsSet("BENCH_PHASES"))
            std::printf("  in process: page 1 painted %.1f ms\n", clicks.last());
    }
    window.manga_display->viewport()->removeEventFilter(&watch);
    return {median(clicks), median(references)};
}

#ifdef QUILLORY_BENCH_XTEST

// A second connection to the X server, used from the driving thread only: it moves the
// pointer, clicks and reads pixels of the screen as another program would.
class XScreen {
public:
    XScreen() : display_(XOpenDisplay(nullptr)) {}
    ~XScreen()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool usable() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
    }
    void move_to(QPoint p)
    {
        XTestFakeMotionEvent(display_, -1, p.x(), p.y(), CurrentTime);
        XFlush(display_);
    }
    void click()
    {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }
    // True when every point of the screen passes `test`.
    bool shows(const QList<QPoint>& points, const std::function<bool(QColor)>& test)
    {
        for (const QPoint& p : points) {
            XImage* image = XGetImage(display_, DefaultRootWindow(display_), p.x(), p.y(), 1, 1, AllPlanes, ZPixmap);
            if (!image)
                return false;
            const unsigned long pixel = XGetPixel(image, 0, 0);
            const QColor colour(int((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask)),
                                int((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask)),
                                int((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
            XDestroyImage(image);
            if (!test(colour))
                return false;
        }
        return true;
    }
    // Milliseconds on `clock` when the points first pass `test`; -1 after `timeout_ms`.
    double wait_until(const QList<QPoint>& points, const std::function<bool(QColor)>& test,
                      const QElapsedTimer& clock, qint64 timeout_ms)
    {
        while (clock.elapsed() < timeout_ms) {
            if (shows(points, test))
                return double(clock.nsecsElapsed()) / 1e6;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return -1;
    }

private:
    Display* display_;
};

bool is_magenta(QColor c)
{
    return c.red() > 160 && c.blue() > 160 && c.green() < 90;
}

bool is_green(QColor c)
{
    return c.green() > 150 && c.red() < 90 && c.blue() < 90;
}

// Median X-click-to-screen and reference times for the book's row. The GUI thread runs its
// event loop untouched while a driving thread clicks and watches the screen.
Figures measure_x_click(Folvane& window, const QString& book, const QString& other)
{
    QListWidgetItem* row = row_of(window, book);
    if (!row)
        return {};
    const QPoint row_point = window.file_list_widget->viewport()->mapToGlobal(
        window.file_list_widget->visualItemRect(row).center());
    QWidget* canvas = window.manga_display->viewport();
    const QPoint centre = canvas->mapToGlobal(canvas->rect().center());
    const int d = canvas->height() / 16;
    const QList<QPoint> points{centre, centre + QPoint(-d, -d), centre + QPoint(d, -d), centre + QPoint(-d, d),
                               centre + QPoint(d, d)};

    QList<double> clicks;
    QList<double> references;
    std::atomic<bool> failed{false};
    QEventLoop loop;
    const int double_click_ms = QApplication::doubleClickInterval();
    std::thread driver([&] {
        XScreen screen;
        QElapsedTimer since_click;
        since_click.start();
        if (!screen.usable()) {
            std::printf("no XTest on the X server\n");
            failed = true;
        }
        for (int round = 0; round < ROUNDS && !failed; ++round) {
            double reference = -1;
            QMetaObject::invokeMethod(
                &window,
                [&] {
                    reference = reference_ms(book);
                    window.load_target(other);
                },
                Qt::BlockingQueuedConnection);
            screen.move_to(row_point);
            QElapsedTimer settle;
            settle.start();
            if (screen.wait_until(points, is_green, settle, 10000) < 0) {
                std::printf("the other book's page never showed on screen\n");
                failed = true;
                break;
            }
            // The other book is on screen and its preloading has nothing left to do; the
            // click must not pair with the last one into a double click.
            const qint64 pause = std::max<qint64>(150, double_click_ms + 100 - since_click.elapsed());
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            QElapsedTimer t;
            t.start();
            screen.click();
            since_click.start();
            const double ms = screen.wait_until(points, is_magenta, t, 30000);
            if (ms < 0) {
                std::printf("page 1 never showed on screen\n");
                failed = true;
                break;
            }
            clicks.append(ms);
            references.append(reference);
            if (qEnvironmentVariableIsSet("BENCH_PHASES"))
                std::printf("  X click: page 1 on screen %.1f ms\n", ms);
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    driver.join();
    if (failed)
        return {};
    return {median(clicks), median(references)};
}

#endif

void print_row(const char* what, const Figures& f, std::optional<double> target)
{
    std::printf("%-34s %10.1f %10.1f %7.2f", what, f.reader_ms, f.reference_ms, f.ratio());
    if (target)
        std::printf("  (target <= %.1f) %s", *target, f.ratio() > 0 && f.ratio() <= *target ? "met" : "MISSED");
    std::printf("\n");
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
    const QString stored = QDir(work).filePath(QStringLiteral("page-one-stored.cbz"));
    const QString deflated = QDir(work).filePath(QStringLiteral("page-one-deflated.cbz"));
    const QString other = QDir(work).filePath(QStringLiteral("other.cbz"));
    if (!ensure_book(stored, QStringLiteral("zip:compression=store"))
        || !ensure_book(deflated, QStringLiteral("zip:compression=deflate")) || !ensure_other_book(other)) {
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
    while (window.file_list_widget->count() < 4 && listing.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    const Figures stored_in = measure_in_process(window, stored);
    const Figures deflated_in = measure_in_process(window, deflated);
    if (stored_in.ratio() < 0 || deflated_in.ratio() < 0)
        return 2;
    std::optional<Figures> stored_x;
    std::optional<Figures> deflated_x;
#ifdef QUILLORY_BENCH_XTEST
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        stored_x = measure_x_click(window, stored, other);
        deflated_x = measure_x_click(window, deflated, other);
        if (stored_x->ratio() < 0 || deflated_x->ratio() < 0)
            return 2;
    }
#endif

    std::printf("\n%-34s %10s %10s %7s\n", "click on the row to page 1 (median)", "reader ms", "ref ms", "ratio");
    const bool on_x = stored_x.has_value();
    print_row("stored CBZ, in process", stored_in, on_x ? std::nullopt : std::optional(STORED_TARGET));
    print_row("deflated CBZ, in process", deflated_in, on_x ? std::nullopt : std::optional(DEFLATED_TARGET));
    if (on_x) {
        print_row("stored CBZ, X click to screen", *stored_x, STORED_TARGET);
        print_row("deflated CBZ, X click to screen", *deflated_x, DEFLATED_TARGET);
    } else {
        std::printf("(no X server with XTest: the X click figures need QT_QPA_PLATFORM=xcb under xvfb-run)\n");
    }
    std::printf("(ref: bsdtar -tf + bsdtar -xOf page 1 | djpeg, %d rounds each)\n", ROUNDS);
    const Figures& s = on_x ? *stored_x : stored_in;
    const Figures& f = on_x ? *deflated_x : deflated_in;
    return s.ratio() <= STORED_TARGET && f.ratio() <= DEFLATED_TARGET ? 0 : 1;
}
