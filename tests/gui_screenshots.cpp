// Screenshots on a real X server: the whole view, a dragged rectangle and its overlay, and
// both captures on a playing video page.
#include <QtTest>

#include <QProcess>
#include <QScreen>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/manga_canvas_view.h"
#include "support/display_fixtures.h"

namespace {

// Blue and green only: the overlay's red can be told apart from any page pixel. Tall, so
// that fitted to the width it fills the whole viewport: a page edge inside the viewport is
// anti-aliased slightly differently by the screen's paint and by a grab.
QImage page_picture()
{
    // Green depends on x alone and blue on y alone, so a capture that is shifted sideways or
    // downwards differs in one of them. The value 127.5 ± 127 lies between 0.5 and 254.5, so the
    // cast to int keeps it within 0 to 254.
    QImage image(600, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(0, int(127.5 + 127 * std::sin(x / 9.0)), int(127.5 + 127 * std::sin(y / 7.0))));
    return image;
}

// The largest red value found, or 0 for an empty image. A result of 0 shows that no pixel holds
// overlay red, but a high one only shows that some pixel does, so a caller that cares about the
// place passes a narrow copy.
int max_red(const QImage& image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red = std::max(red, qRed(image.pixel(x, y)));
    return red;
}

}  // namespace

// The tests start a capture, read the files back through saved() and compare them pixel by pixel
// with on_screen() or with the video sink's frame. Pointer input goes through mouse() and drag()
// straight to the viewport. QtTest runs init() and cleanup() around each test and each data row,
// so no window or saved file carries over.
class ScreenshotsGuiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepare_test_process(); }
    void init();
    void cleanup();
    void whole_view_is_what_the_viewport_shows();
    void dragged_rectangle_holds_viewport_pixels();
    void overlay_is_on_screen_while_dragging();
    void aborted_or_tiny_rectangles_save_nothing_data();
    void aborted_or_tiny_rectangles_save_nothing();
    void video_page_captures_the_frame();
    void video_page_without_a_frame_saves_nothing();

private:
    // The viewport's pixels as the X server shows them.
    QImage on_screen() const;
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos);
    void drag(QPoint from, QPoint to);
    QStringList saved(const QString& pattern) const;
    // Owns the window. The plain pointers w and viewport borrow from it and are valid only between
    // init() and cleanup().
    std::unique_ptr<DisplayTestWindow> env;
    std::unique_ptr<QTemporaryDir> files;
    // The screenshot folder given to the window's settings. The tests never create it, so it may
    // be missing as long as nothing was saved.
    QString shots;
    Folvane* w = nullptr;
    QWidget* viewport = nullptr;
};

void ScreenshotsGuiTest::init()
{
    env = std::make_unique<DisplayTestWindow>();
    w = env->window.get();
    files = std::make_unique<QTemporaryDir>();
    shots = QDir(files->path()).filePath(QStringLiteral("shots"));
    // The settings point into the temporary folder before any capture runs. PNG matters because it
    // is lossless: the tests compare saved pixels for equality.
    w->settings->setValue(SettingsKey::ScreenshotPath, shots);
    w->settings->setValue(SettingsKey::ScreenshotFormat, QStringLiteral("PNG"));
    w->setGeometry(100, 100, 1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QString page = QDir(files->path()).filePath(QStringLiteral("page.png"));
    QVERIFY(page_picture().save(page));
    w->combo_view_mode->setCurrentIndex(1);
    w->set_page_list(PageList{local_page(page)});
    w->current_index = 0;
    w->current_target_path = files->path();
    w->update_slider_range();
    w->update_view(true);
    // The viewport is needed by on_screen(), so it is fetched before the wait below. That wait
    // gives the tests a settled screen to take their reference images from.
    viewport = w->manga_display->viewport();
    // Settled once the X server shows what the canvas paints.
    QTRY_COMPARE(on_screen(), viewport->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void ScreenshotsGuiTest::cleanup()
{
    // The borrowed pointers go first, then the window, and the folder last, because the window's
    // page file and screenshot path lie inside it.
    viewport = nullptr;
    w = nullptr;
    env.reset();
    files.reset();
}

QImage ScreenshotsGuiTest::on_screen() const
{
    // Window id 0 grabs from the screen instead of asking a widget to paint, so the viewport's
    // origin has to be mapped to global coordinates. The format is converted because QImage counts
    // images of different formats as unequal even when they look the same.
    const QPoint at = viewport->mapToGlobal(QPoint(0, 0));
    return w->screen()
        ->grabWindow(0, at.x(), at.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void ScreenshotsGuiTest::mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos)
{
    // sendEvent() delivers the event before it returns, so its effects can be checked on the next
    // line. `buttons` is the state after the event: a press includes its own button, a release no
    // longer does, and a move has NoButton as its cause.
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

void ScreenshotsGuiTest::drag(QPoint from, QPoint to)
{
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    // The halfway move makes the selection change once before it reaches its final corner, as in a
    // real drag.
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, (from + to) / 2);
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
}

QStringList ScreenshotsGuiTest::saved(const QString& pattern) const
{
    // A missing folder gives an empty list, so callers can count files without checking that the
    // folder exists.
    QStringList paths;
    for (const QString& name : QDir(shots).entryList({pattern}, QDir::Files))
        paths.append(QDir(shots).filePath(name));
    return paths;
}

void ScreenshotsGuiTest::whole_view_is_what_the_viewport_shows()
{
    // The reference is taken before the click, so nothing the capture does to the window can get
    // into it.
    const QImage screen = on_screen();
    w->btn_capture_all->click();
    const QStringList files = saved(QStringLiteral("full_*.png"));
    QCOMPARE(files.size(), 1);
    QCOMPARE(QImage(files.first()).convertToFormat(QImage::Format_RGB32), screen);
    // Retried because a focus change may need the event loop before it shows.
    QTRY_VERIFY(w->manga_display->hasFocus());
}

void ScreenshotsGuiTest::dragged_rectangle_holds_viewport_pixels()
{
    // Grabbed before the capture mode starts, so this reference cannot contain the overlay.
    const QImage screen = on_screen();
    w->btn_capture_crop->click();
    QCOMPARE(w->manga_display->sniper_mode, 1);
    QCOMPARE(w->manga_display->cursor().shape(), Qt::CrossCursor);
    const QPoint centre = viewport->rect().center();
    const QPoint from = centre - QPoint(100, 50);
    drag(from, from + QPoint(199, 99));  // corners inclusive: 200 x 100

    const QStringList files = saved(QStringLiteral("crop_*.png"));
    QCOMPARE(files.size(), 1);
    const QImage crop = QImage(files.first()).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(crop.size(), QSize(200, 100));
    QCOMPARE(crop, screen.copy(QRect(from, QSize(200, 100))));
    // The page has no red, so any value above 0 would mean that the overlay was saved into the
    // crop.
    QCOMPARE(max_red(crop), 0);
    // The mode ended with the capture; the page did not turn.
    QCOMPARE(w->manga_display->sniper_mode, 0);
    QCOMPARE(w->manga_display->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(w->current_index, 0);
}

void ScreenshotsGuiTest::overlay_is_on_screen_while_dragging()
{
    w->start_range_capture();
    const QPoint from = viewport->rect().center() - QPoint(100, 50);
    const QPoint to = from + QPoint(199, 99);
    // Press and move without a release keep the drag open, so the overlay stays up while the
    // screen is read.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    // The faint red fill inside, the strong dashed red outline on the edge.
    QTRY_VERIFY(qRed(on_screen().pixel(from + QPoint(100, 50))) >= 30);
    // The outline is dashed, so only some pixels of this strip, 200 wide and 2 high, are strongly
    // red. The largest value is tested for that reason, not each pixel.
    QVERIFY(max_red(on_screen().copy(QRect(from, QSize(200, 2)))) >= 150);
    // The area above the rectangle must be free of red. It stops three rows short of the top edge
    // to leave room for the width of the outline.
    QCOMPARE(max_red(on_screen().copy(QRect(QPoint(0, 0), QSize(viewport->width(), from.y() - 3)))), 0);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    QCOMPARE(saved(QStringLiteral("crop_*.png")).size(), 1);
    // The release saves the crop at once, but the repaint without the overlay reaches the screen
    // later, hence the retry.
    QTRY_COMPARE(max_red(on_screen()), 0);
}

void ScreenshotsGuiTest::aborted_or_tiny_rectangles_save_nothing_data()
{
    QTest::addColumn<QString>("how");
    // The value expected in sniper_mode afterwards: 0 where the attempt ended the capture mode, 1
    // where the mode has to go on waiting for a left-button drag.
    QTest::addColumn<int>("mode_after");
    QTest::newRow("4 pixels wide") << "narrow" << 0;
    QTest::newRow("Escape during the drag") << "escape" << 0;
    QTest::newRow("right-button drag") << "right" << 1;
}

void ScreenshotsGuiTest::aborted_or_tiny_rectangles_save_nothing()
{
    QFETCH(QString, how);
    QFETCH(int, mode_after);
    w->start_range_capture();
    const QPoint from = viewport->rect().center();
    if (how == QLatin1String("narrow")) {
        // With inclusive corners this is 3 + 1 = 4 pixels wide and 80 + 1 = 81 high, so the width
        // alone makes it too small.
        drag(from, from + QPoint(3, 80));
    } else if (how == QLatin1String("escape")) {
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from + QPoint(150, 100));
        QTest::keyClick(w->manga_display, Qt::Key_Escape);
        QCOMPARE(w->manga_display->sniper_mode, 0);
        // The button is still down when Escape ends the mode. This late release must not save the
        // abandoned rectangle.
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, from + QPoint(150, 100));
    } else {
        // The right-button drag must leave the stored start corner as it was, which shows that the
        // press was not taken as the start of a selection.
        const QPoint corner = w->manga_display->sniper_start_pos;
        mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, from + QPoint(150, 100));
        mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, from + QPoint(150, 100));
        QCOMPARE(w->manga_display->sniper_start_pos, corner);
    }
    QCOMPARE(w->manga_display->sniper_mode, mode_after);
    QVERIFY(!QFileInfo::exists(shots) || saved(QStringLiteral("*")).isEmpty());
}

void ScreenshotsGuiTest::video_page_captures_the_frame()
{
    const QString clip = QDir(files->path()).filePath(QStringLiteral("clip.mkv"));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // 20 seconds at 25 frames a second give 500 frames, so the clip does not run out while the
    // test waits for playback to start.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-v"),
                                            QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                            QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=25:duration=20"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    QVERIFY2(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
    w->set_page_list(PageList{local_page(clip)});
    w->current_index = 0;
    w->current_target_path = clip;
    w->update_view(true);
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 1);
    w->video_player->play();
    QVideoSink* sink = w->video_widget->videoSink();
    QVERIFY(sink);
    // Both conditions are needed: a valid frame to capture, and a position past 200 ms to show
    // that playback is moving.
    QTRY_VERIFY2_WITH_TIMEOUT(sink->videoFrame().isValid() && w->video_player->position() > 200,
                              qPrintable(QStringLiteral("status %1, state %2, position %3, error \"%4\"")
                                             .arg(int(w->video_player->mediaStatus()))
                                             .arg(int(w->video_player->playbackState()))
                                             .arg(w->video_player->position())
                                             .arg(w->video_player->errorString())),
                              30000);
    // Playback is paused before the frame is read. Otherwise the sink could move on between this
    // read and the capture, and the comparison would fail.
    w->toggle_video_playback();
    QTRY_COMPARE(w->video_player->playbackState(), QMediaPlayer::PausedState);

    // The whole view on a video page is the frame itself, at the clip's size.
    const QImage frame = sink->videoFrame().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(frame.size(), QSize(320, 240));
    w->capture_entire_view();
    const QStringList full = saved(QStringLiteral("full_clip_page1_*.png"));
    QCOMPARE(full.size(), 1);
    QCOMPARE(QImage(full.first()).convertToFormat(QImage::Format_RGB32), frame);

    // The rectangle is dragged over the still frame on the canvas; the video comes back paused.
    w->start_range_capture();
    QCOMPARE(w->btn_video_play_pause->text(), QStringLiteral("▶️"));
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 0);
    // The pixmap has the clip's own size, so the still frame reached the canvas unscaled. The crop
    // below is taken from the viewport.
    QCOMPARE(w->manga_display->left_item->pixmap().size(), QSize(320, 240));
    const QPoint from = viewport->rect().center() - QPoint(60, 40);
    drag(from, from + QPoint(119, 79));
    const QStringList crop = saved(QStringLiteral("crop_clip_page1_*.png"));
    QCOMPARE(crop.size(), 1);
    const QImage cropped(crop.first());
    QCOMPARE(cropped.size(), QSize(120, 80));
    // Counts pure black pixels, with the mask dropping alpha. The crop has 120 x 80 = 9600 pixels,
    // so fewer than 960 may be black; an empty black canvas would give all 9600.
    int background = 0;
    for (int y = 0; y < cropped.height(); ++y)
        for (int x = 0; x < cropped.width(); ++x)
            background += (cropped.pixel(x, y) & 0xFFFFFF) == 0;
    QVERIFY2(background < cropped.width() * cropped.height() / 10, "the crop shows the still frame, not an empty canvas");
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 1);
    QCOMPARE(w->video_player->playbackState(), QMediaPlayer::PausedState);
    QCOMPARE(w->btn_video_play_pause->text(), QStringLiteral("▶️"));
    QTRY_VERIFY(w->video_widget->hasFocus());
}

void ScreenshotsGuiTest::video_page_without_a_frame_saves_nothing()
{
    // The canvas still holds the picture page shown before; it is hidden behind the player.
    const QString junk = QDir(files->path()).filePath(QStringLiteral("junk.mp4"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'j')) == 4096);
    file.close();
    // The picture page is kept as page 0, so the hidden canvas has something that a wrong capture
    // could save.
    w->set_page_list(PageList{w->loaded_images_map.at(0), local_page(junk)});
    w->current_index = 1;
    w->update_view(true);
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 1);
    // The player has to reject the file first. Checked earlier, a missing frame could just mean
    // that loading was not over.
    QTRY_COMPARE_WITH_TIMEOUT(w->video_player->mediaStatus(), QMediaPlayer::InvalidMedia, 20000);
    QVERIFY(!w->video_widget->videoSink()->videoFrame().isValid());

    w->capture_entire_view();
    QCOMPARE(QDir(shots).entryList(QDir::Files), QStringList());
}

int main(int argc, char** argv)
{
    // On the virtual X server's software OpenGL, GStreamer's GL upload now and then stalls
    // the clip's pipeline before its first frame; raster video output has no such stall.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    // The platform plugin reads the variable while QApplication is constructed, so it has to be
    // set before this line.
    QApplication app(argc, argv);
    ScreenshotsGuiTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "gui_screenshots.moc"
