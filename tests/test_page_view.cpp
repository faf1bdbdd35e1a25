// The page view on a real window: caches, update paths, page images and text pages.
#include <QBuffer>
#include <QtTest>

#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "display/click_warp_slider.h"

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_worker.h"
#include "pipeline/jpeg_decode.h"
#include "support/catalogue_fixtures.h"
#include "support/display_fixtures.h"
#include "pipeline/text_page_render.h"
#include "app/page_history.h"

namespace {

// A null pixmap gives an invalid colour, which differs from every colour the tests expect, so an
// empty side fails a comparison instead of matching by chance.
QColor centre_colour(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Counts exact matches with the alpha byte masked off. Smoothed edges of letters have blended
// colours and are not counted, so for text the result is less than the inked area.
int pixels_of(const QImage& image, const QColor& colour)
{
    int n = 0;
    const QRgb want = colour.rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
    return n;
}

// An entry for a single, unshifted page. It is made without any file, so a test can tell it from a
// decoded page by a colour that no file has.
PixmapCacheEntry entry_of(const QColor& colour)
{
    QPixmap pixmap(4, 4);
    pixmap.fill(colour);
    return PixmapCacheEntry{pixmap, QPixmap(), false, false};
}

}  // namespace

class PageViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void counter_and_slider_texts();
    void forced_update_fits_first_page();
    void spread_sides_follow_reading_direction();
    void cache_hit_is_shown_without_decoding();
    void waiting_keeps_picture_until_preloader_delivers();
    void undeliverable_page_is_composed_with_empty_side();
    void gui_only_pages_are_drawn_at_once();
    void placeholder_that_cannot_open_shows_empty_side();
    void direct_stores_keep_cache_bounded();
    void image_formats_show_data();
    void image_formats_show();
    void large_scan_decodes();
    void decoded_pixels_are_shared_and_reused();
    void max_image_dimension_scales_data();
    void max_image_dimension_scales();
    void text_page_colours_by_theme_data();
    void text_page_colours_by_theme();
    void text_page_loads_no_file();
    void non_local_video_gets_private_temp_copy();
    void spread_with_text_file_shows_its_first_two_pages_data();
    void spread_with_text_file_shows_its_first_two_pages();
    void deeply_nested_markup_is_drawn_as_plain_text();
    void shown_page_reaches_the_stored_history();

private:
    PageList pages_of_colours(const QList<QColor>& colours, QSize size = QSize(60, 90));
    void show(const PageList& pages, int index, bool force = true);

    // Owns the window; w only borrows it and is set to null before the window is destroyed.
    std::unique_ptr<DisplayTestWindow> env;
    Folvane* w = nullptr;
    std::unique_ptr<QTemporaryDir> files;
};

void PageViewTest::initTestCase()
{
    prepare_test_process();
}

// Runs before each test function and each data row, so page lists, modes and cached pictures of
// one window do not reach the next test.
void PageViewTest::init()
{
    env = std::make_unique<DisplayTestWindow>();
    w = env->window.get();
    w->resize(1000, 800);
    // The theme names come from the text table; the indexes are what matter here.
    if (w->combo_theme->count() < 3) {
        // Cleared first so that exactly three names remain, with index 0 for dark, 1 for white and
        // 2 for sepia, as the theme rows expect.
        w->combo_theme->clear();
        w->combo_theme->addItems({QStringLiteral("dark"), QStringLiteral("white"), QStringLiteral("sepia")});
    }
    files = std::make_unique<QTemporaryDir>();
}

void PageViewTest::cleanup()
{
    // The borrowed pointer is dropped first, then the window, and last the directory, so the files
    // outlive the window that reads them.
    w = nullptr;
    env.reset();
    files.reset();
}

PageList PageViewTest::pages_of_colours(const QList<QColor>& colours, QSize size)
{
    PageList pages;
    for (int i = 0; i < colours.size(); ++i)
        pages.append(local_page(write_image(files->path(), QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0')),
                                            size, colours[i])));
    return pages;
}

// The list is set before the index and the slider range because both refer to it. A forced update
// has the picture ready on return; without force the view may wait for the preloader.
void PageViewTest::show(const PageList& pages, int index, bool force)
{
    w->set_page_list(pages);
    w->current_index = index;
    w->update_slider_range();
    w->update_view(force);
}

void PageViewTest::counter_and_slider_texts()
{
    // Called before any list is set, so the range has to cope with zero pages.
    w->update_slider_range();
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[0 / 0]"));
    QCOMPARE(w->page_slider->maximum(), 0);
    w->update_view();  // no book: nothing changes
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[0 / 0]"));

    const PageList pages = pages_of_colours({Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan});
    // Index 9 lies beyond five pages. It is brought back to 4, which the counter and the slider,
    // both counting from 1, show as 5.
    show(pages, 9);
    QCOMPARE(w->current_index, 4);  // clamped to the last page
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[5 / 5]"));
    QCOMPARE(w->page_slider->minimum(), 1);
    QCOMPARE(w->page_slider->value(), 5);
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::cyan));
}

void PageViewTest::forced_update_fits_first_page()
{
    // Much larger than the window of 1000 by 800, so the page fits only if the view scales it
    // down.
    const PageList pages = pages_of_colours({Qt::red, Qt::green}, QSize(2000, 3000));
    w->show();
    // The viewport has its final size only once the window is laid out and exposed; a fit made
    // earlier would use another height.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    show(pages, 0);
    MangaCanvasView* canvas = w->manga_display;
    QCOMPARE(canvas->sceneRect(), QRectF(0, 0, 2000, 3000));
    // The scene keeps the full size of the page, so the scaling shows only when the scene
    // rectangle is mapped to viewport pixels. The height is the limiting side here, and the few
    // pixels of tolerance allow for rounding and a thin margin.
    const QRect on_screen = canvas->mapFromScene(canvas->sceneRect()).boundingRect();
    QVERIFY(on_screen.height() <= canvas->viewport()->height() + 1);
    QVERIFY(on_screen.height() >= canvas->viewport()->height() - 4);
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[1 / 2]"));
}

void PageViewTest::spread_sides_follow_reading_direction()
{
    const PageList pages = pages_of_colours({Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray});
    w->spread_mode = true;
    // Without a shift the pairs are (0, 1), (2, 3), (4, 5) and a lone 6. Index 5 therefore shows
    // cyan and magenta, and right-to-left reading puts page 4, which is read first, on the right.
    show(pages, 5);
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::magenta));
    QCOMPARE(centre_colour(w->manga_display->right_item->pixmap()), QColor(Qt::cyan));
    // The counter and the slider follow the index that was asked for, not the first page of the
    // pair: index 5 gives 6.
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[6 / 7]"));
    QCOMPARE(w->page_slider->value(), 6);
    QVERIFY(w->page_slider->invertedAppearance());
    // A spread is stored under the lower index of its pair, here 4, although the current index is
    // 5.
    QVERIFY(w->pixmap_cache.contains(4));

    // Turning the direction swaps the sides of the same pair and flips the slider; the current
    // index stays 5.
    w->toggle_reading_direction();
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::cyan));
    QCOMPARE(centre_colour(w->manga_display->right_item->pixmap()), QColor(Qt::magenta));
    QVERIFY(!w->page_slider->invertedAppearance());

    w->page_shift = true;
    w->update_view(true);  // pairs (5, 6) with shift
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::magenta));
    QCOMPARE(centre_colour(w->manga_display->right_item->pixmap()), QColor(Qt::gray));
}

void PageViewTest::cache_hit_is_shown_without_decoding()
{
    const PageList pages = pages_of_colours({Qt::red, Qt::green});
    show(pages, 0);
    // With the file gone page 1 cannot be decoded, and dark yellow is in no file, so the picture
    // can come only from the cache.
    QFile::remove(pages[1].file_path);
    w->pixmap_cache.insert(1, entry_of(Qt::darkYellow));
    w->current_index = 1;
    w->update_view(true);
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::darkYellow));

    // An entry composed for another layout is not used; it is replaced under its key.
    w->pixmap_cache.insert(0, PixmapCacheEntry{entry_of(Qt::black).left, QPixmap(), true, false});
    w->current_index = 0;
    w->update_view(true);
    // Black would mean that the entry made for a spread had been used for a single page. Its flag,
    // read next, shows that a single-page entry has taken its key.
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::red));
    QCOMPARE(w->pixmap_cache.value(0)->spread, false);
}

void PageViewTest::waiting_keeps_picture_until_preloader_delivers()
{
    w->settings->setValue(SettingsKey::KeepPageUntilLoaded, true);
    QList<QColor> colours;
    // Page 20 is the only blue one, so blue on screen cannot be the old picture or a neighbour.
    for (int i = 0; i < 30; ++i)
        colours.append(i == 20 ? QColor(Qt::blue) : QColor(Qt::red));
    const PageList pages = pages_of_colours(colours);
    show(pages, 0);
    // Showing page 0 may already have queued or delivered other pages. The pool, the cache and the
    // queue are all emptied so that page 20 really has to be waited for.
    w->_preload_raw_pixmap_pool.clear();
    w->pixmap_cache.clear();
    w->preload_worker->clear_queue();

    w->current_index = 20;
    w->update_view(false);
    // The counter moves at once although the picture does not, so the reader sees that the step
    // was taken.
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[21 / 30]"));
    // The old picture stays until the preloaded page arrives.
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::red));
    QTRY_COMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::blue));
    // The delivered picture stays in the pool under its page index, from where other layouts can
    // be composed without decoding it again.
    QVERIFY(w->_preload_raw_pixmap_pool.contains(20));

    // A forced update decodes at once.
    w->current_index = 29;
    // Removed from the pool and the cache, so the forced update has no ready picture to fall back
    // on.
    w->_preload_raw_pixmap_pool.remove(29);
    w->pixmap_cache.remove(29);
    w->update_view(true);
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::red));
    // A page that was decoded directly must not wait in the preloader's queue as well, where it
    // would be decoded a second time.
    QVERIFY(!w->preload_worker->is_queued(29));
}

void PageViewTest::undeliverable_page_is_composed_with_empty_side()
{
    w->settings->setValue(SettingsKey::KeepPageUntilLoaded, true);
    PageList pages = pages_of_colours({Qt::red, Qt::green, Qt::blue});
    // The file keeps its .png name and its place in the list, so the failure comes to light only
    // when its content is decoded.
    QFile broken(pages[1].file_path);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a picture at all");
    broken.close();
    show(pages, 0);
    QCOMPARE(centre_colour(w->manga_display->left_item->pixmap()), QColor(Qt::red));

    w->current_index = 1;
    w->update_view(false);
    // The preloader reports the failure; the view then stops waiting and shows the page's
    // (empty) side instead of the previous page under the new counter.
    QTRY_VERIFY(w->manga_display->left_item->pixmap().isNull());
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[2 / 3]"));
    // The composition with the empty side is stored like any other, under the index of its page.
    QVERIFY(w->pixmap_cache.contains(1));
}

void PageViewTest::gui_only_pages_are_drawn_at_once()
{
    w->settings->setValue(SettingsKey::KeepPageUntilLoaded, true);
    PageList pages = pages_of_colours({Qt::red, Qt::green});
    PageNode text;
    // A text page carries its text with it. The notes.txt named here is never written, so the page
    // can be drawn only from that text.
    text.type = PageType::TextPage;
    text.display_name = QStringLiteral("notes.txt [Page 1/1]");
    text.file_path = files->filePath(QStringLiteral("notes.txt"));
    text.page_text = QStringLiteral("Hello");
    pages.insert(1, text);
    show(pages, 0);

    w->current_index = 1;
    w->update_view(false);
    // Compared directly, not with a retry: no events are processed after the update, so the page
    // must have been drawn inside it.
    QCOMPARE(w->manga_display->left_item->pixmap().size(), QSize(800, 1100));

    // A spread of a text page and an image page is composed at once too.
    w->spread_mode = true;
    // Emptied so that the image side has no picture ready either and has to be decoded within the
    // same update.
    w->_preload_raw_pixmap_pool.clear();
    w->current_index = 1;
    w->update_view(false);
    QCOMPARE(w->manga_display->left_item->pixmap().size(), QSize(800, 1100));  // pair (1, 0)
    QCOMPARE(w->manga_display->right_item->pixmap().size(), QSize(60, 90));

    // AVIF pages, which Qt's decoder here cannot read, are not waited for either.
    if (!QImageReader::supportedImageFormats().contains("avif")) {
        const QString avif = files->filePath(QStringLiteral("x.avif"));
        if (write_avif(avif)) {
            // The red page is written again as p000.png and the AVIF file becomes index 1. Its 64
            // by 64 picture is then also expected directly after an update without force.
            PageList with_avif = pages_of_colours({Qt::red});
            with_avif.append(local_page(avif));
            w->spread_mode = false;
            show(with_avif, 0);
            w->current_index = 1;
            w->update_view(false);
            QCOMPARE(w->manga_display->left_item->pixmap().size(), QSize(64, 64));
        }
    }
}

void PageViewTest::placeholder_that_cannot_open_shows_empty_side()
{
    PageList pages = pages_of_colours({Qt::red});
    PageNode placeholder;
    // Stands for an archive inside another one that has not been unpacked yet. The outer file does
    // not exist, so the attempt to open it has to fail.
    placeholder.type = PageType::NestedPlaceholder;
    placeholder.is_unextracted = true;
    placeholder.sub_ext = QStringLiteral(".CB7");
    placeholder.display_name = QStringLiteral("inner.cb7");
    placeholder.file_path = files->filePath(QStringLiteral("missing.zip"));
    pages.append(placeholder);
    show(pages, 0);
    w->current_index = 1;
    w->update_view(false);
    // The expander gives false: no re-run, the placeholder side stays empty.
    QVERIFY(w->manga_display->left_item->pixmap().isNull());
    // The failed placeholder remains a page of its own, so the list still counts two and the
    // counter has moved on to it.
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[2 / 2]"));
}

void PageViewTest::direct_stores_keep_cache_bounded()
{
    QList<QColor> colours;
    for (int i = 0; i < 25; ++i)
        colours.append(Qt::red);
    show(pages_of_colours(colours), 0);
    for (int i = 1; i < 25; ++i) {
        w->current_index = i;
        w->update_view(true);
        // Checked after each update and not only at the end, so a cache that overshoots its limit
        // and is trimmed later fails too.
        QVERIFY(w->pixmap_cache.size() <= w->memory_cache_limit);
    }
}

void PageViewTest::image_formats_show_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("webp") << "a.webp" << QByteArray("WEBP");
    QTest::newRow("tiff") << "a.tiff" << QByteArray("TIFF");
    QTest::newRow("gif") << "a.gif" << QByteArray("GIF");
    QTest::newRow("bmp") << "a.bmp" << QByteArray("BMP");
    QTest::newRow("jpeg") << "a.jpg" << QByteArray("JPEG");
    QTest::newRow("avif") << "a.avif" << QByteArray("AVIF");
}

// Makes a small red file in the row's format and shows it. Qt writes the file if it can, otherwise
// ffmpeg or the AVIF helper does; a format that nothing here can write is skipped, not failed.
void PageViewTest::image_formats_show()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QString path;
    if (format == "AVIF") {
        path = files->filePath(name);
        if (!HAS_AVIF_DECODER || !write_avif(path))
            QSKIP("no AVIF decoder or encoder in this build");
    } else if (QImageWriter::supportedImageFormats().contains(format.toLower())) {
        // Qt lists its formats in lower case, which is why the look-up lowers the name from the
        // row, for example WEBP to webp.
        path = write_image(files->path(), name, QSize(64, 64), Qt::red, format.constData());
    } else {
        path = files->filePath(name);
        if (!write_red_with_ffmpeg(path))
            QSKIP("neither Qt nor ffmpeg writes this format here");
    }
    QVERIFY(!path.isEmpty());
    show(PageList{local_page(path)}, 0);
    const QPixmap shown = w->manga_display->left_item->pixmap();
    QCOMPARE(shown.size(), QSize(64, 64));
    const QColor c = centre_colour(shown);
    // Lossy formats and their colour conversion shift pure red a little, so the check asks for a
    // clearly red pixel instead of an exact value.
    QVERIFY2(c.red() > 200 && c.green() < 60 && c.blue() < 60, qPrintable(c.name()));
}

// At four bytes a pixel the page takes 324,000,000 bytes, more than Qt 6's image reader allocates
// by default, so it appears in full only if that limit does not apply to pages.
void PageViewTest::large_scan_decodes()
{
    const QString path = write_image(files->path(), QStringLiteral("scan.jpg"), QSize(9000, 9000), Qt::white, "JPEG");
    QVERIFY(!path.isEmpty());
    show(PageList{local_page(path)}, 0);
    QCOMPARE(w->manga_display->left_item->pixmap().size(), QSize(9000, 9000));
}

void PageViewTest::decoded_pixels_are_shared_and_reused()
{
    auto jpeg_of = [](QColor colour) {
        QImage image(77, 53, QImage::Format_RGB32);  // a size no other test decodes
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 95);
        return bytes;
    };
    QImage red = decode_jpeg_rgb32(jpeg_of(Qt::red));
    if (red.isNull())
        QSKIP("built without libjpeg");
    QCOMPARE(red.format(), QImage::Format_RGB32);
    // The address is taken before the image is moved into the pixmap; afterwards it is the only
    // way to recognise the same memory.
    const uchar* pixels = red.constBits();
    // The pixmap made from the decoded page keeps its pixels: no copy on the GUI thread.
    QPixmap page = QPixmap::fromImage(std::move(red));
    QCOMPARE(page.toImage().constBits(), pixels);

    // While the page is alive its pixels are never handed out again.
    const QImage other = decode_jpeg_rgb32(jpeg_of(Qt::green));
    // This second image stays alive to the end of the test, so its memory cannot be the one handed
    // out for the blue page below.
    QVERIFY(other.constBits() != pixels);
    // The point (38, 26) is the centre of 77 by 53. It is still red, so decoding the green page
    // did not write over pixels in use.
    QCOMPARE(page.toImage().pixelColor(38, 26).red() > 200, true);

    // Once it is gone, the next page of that size is decoded into the same memory, whole.
    page = QPixmap();
    const QImage blue = decode_jpeg_rgb32(jpeg_of(Qt::blue));
    // Reuse needs the last reference to be gone. The first image was moved into the pixmap, the
    // copies from toImage ended with their statements, and the pixmap itself was just replaced by
    // an empty one.
    QCOMPARE(blue.constBits(), pixels);
    const QColor c = blue.pixelColor(38, 26);
    QVERIFY2(c.blue() > 200 && c.red() < 60 && c.green() < 60, qPrintable(c.name()));
}

// The limit caps the longer side and the other follows in proportion: 3000 by 8000 under 6144
// gives 3000 * 6144 / 8000 = 2304. A side equal to the limit is left alone, and a setting that is
// no number leaves the size as it is.
void PageViewTest::max_image_dimension_scales_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("6144 tall") << "6144" << QSize(3000, 8000) << QSize(2304, 6144);
    QTest::newRow("4096 equal stays") << "4096" << QSize(4096, 4096) << QSize(4096, 4096);
    QTest::newRow("2048 wide") << "2048" << QSize(4096, 1024) << QSize(2048, 512);
    QTest::newRow("unlimited") << MAX_IMAGE_DIMENSION_UNLIMITED << QSize(3000, 8000) << QSize(3000, 8000);
    QTest::newRow("unreadable keeps size") << "big" << QSize(3000, 100) << QSize(3000, 100);
}

void PageViewTest::max_image_dimension_scales()
{
    QFETCH(QString, limit);
    QFETCH(QSize, page);
    QFETCH(QSize, shown);
    w->settings->setValue(SettingsKey::MaxImageDimension, limit);
    const QString path = write_image(files->path(), QStringLiteral("big.png"), page, Qt::gray);
    w->set_page_list(PageList{local_page(path)});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Decodes the bytes directly without updating the view, so the size compared is that of the
    // page's pixmap and not of what the canvas makes of it.
    QCOMPARE(w->process_bytes_to_pixmap(file.readAll(), 0).size(), shown);
}

void PageViewTest::text_page_colours_by_theme_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<bool>("markdown");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::newRow("dark") << 0 << false << QColor("#1E1E1E") << QColor("#E0E0E0");
    QTest::newRow("white") << 1 << false << QColor("#FFFFFF") << QColor("#000000");
    QTest::newRow("sepia") << 2 << false << QColor("#FDF5E6") << QColor("#4A3B2A");
    QTest::newRow("dark markdown") << 0 << true << QColor("#1E1E1E") << QColor("#E0E0E0");
    QTest::newRow("sepia markdown") << 2 << true << QColor("#FDF5E6") << QColor("#4A3B2A");
}

void PageViewTest::text_page_colours_by_theme()
{
    QFETCH(int, theme);
    QFETCH(bool, markdown);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    w->combo_theme->setCurrentIndex(theme);
    // Large letters have strokes several pixels wide, whose inner pixels carry the exact text
    // colour. Small type could consist mostly of blended edge pixels, and the count below would
    // miss it.
    w->settings->setValue(SettingsKey::FontSizeSys, 40);
    const QImage page = w->render_text_to_image(QStringLiteral("MMMM WWWW\nHHHH"), markdown);
    QCOMPARE(page.size(), QSize(800, 1100));
    QCOMPARE(page.format(), QImage::Format_ARGB32);
    // Both points lie in the margins at opposite corners of the page, so the background must cover
    // all of it and not only the area behind the text.
    QCOMPARE(page.pixelColor(5, 5), background);
    QCOMPARE(page.pixelColor(795, 1095), background);
    QVERIFY(pixels_of(page, text) > 200);
}

void PageViewTest::text_page_loads_no_file()
{
    // Pure green is in none of the theme colours, so a single green pixel on a page would show
    // that the file had been loaded.
    const QString green = write_image(files->path(), QStringLiteral("green.png"), QSize(200, 200), QColor(0, 255, 0));
    // Names the same file once as a plain path and once as a file URL, since a document could
    // resolve either of them.
    const QString markup = QStringLiteral("<img src=\"%1\"><img src=\"%2\">")
                               .arg(green, QUrl::fromLocalFile(green).toString());
    QCOMPARE(pixels_of(w->render_text_to_image(markup, false), QColor(0, 255, 0)), 0);
    QCOMPARE(pixels_of(w->render_text_to_image(QStringLiteral("![x](%1)").arg(green), true), QColor(0, 255, 0)), 0);
    // Markup itself still takes effect: a bold heading is drawn.
    QVERIFY(pixels_of(w->render_text_to_image(QStringLiteral("<h1>Title</h1>"), false), QColor("#E0E0E0")) > 0);
}

void PageViewTest::non_local_video_gets_private_temp_copy()
{
    PageList pages = pages_of_colours({Qt::red});
    PageNode video;
    video.type = PageType::RootZip;
    video.display_name = QStringLiteral("clips/intro.mp4");
    video.file_path = files->filePath(QStringLiteral("book.cbz"));
    video.internal_path = QStringLiteral("clips/intro.mp4");
    // The bytes are already in the page, so book.cbz does not have to exist for the copy to be
    // made.
    video.cached_bytes = QByteArray("not really a video");
    pages.append(video);
    w->spread_mode = true;
    show(pages, 1);
    // Index 1 of the stack is the video side and index 0 the canvas. The page counter gives way to
    // the video controls while a video is shown.
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 1);
    QVERIFY(w->lbl_page_counter->isHidden());
    QVERIFY(!w->video_mini_controls->isHidden());
    // In spread mode pages 0 and 1 would form a pair stored under key 0. A video is never composed
    // into one, so no such entry may appear.
    QVERIFY(!w->pixmap_cache.contains(0));

    const PageNode& recorded = w->loaded_images_map.at(1);
    // The page is marked as having a temporary file as soon as it is shown, while the copy may
    // still be in progress. Its content may be read only after the wait below.
    QVERIFY(recorded.is_temp_file);
    // The copy is written on a thread of its own.
    QTRY_VERIFY(!w->video_copy.is_running());
    const QFileInfo info(recorded.temp_file_path);
    // The name is built from the page index and the last part of the member's name; the folder
    // "clips/" is dropped.
    QCOMPARE(info.fileName(), QStringLiteral("temp_vpage_1_intro.mp4"));
    QVERIFY(QFileInfo(info.absolutePath()).permissions() & QFile::ExeOwner);
    // The directory gives neither the group nor others the right to read it, so other users cannot
    // list the copy.
    QCOMPARE(QFileInfo(info.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QFile copy(recorded.temp_file_path);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("not really a video"));

    // Back on an image page the canvas returns.
    w->current_index = 0;
    w->update_view(true);
    QCOMPARE(w->canvas_stacked_widget->currentIndex(), 0);
    QVERIFY(!w->lbl_page_counter->isHidden());
}

// Covers both reading directions with the text file lying loose and inside an archive, since the
// text is read differently in the two cases.
void PageViewTest::spread_with_text_file_shows_its_first_two_pages_data()
{
    QTest::addColumn<bool>("right_to_left");
    QTest::addColumn<bool>("in_archive");
    QTest::newRow("left to right, loose file") << false << false;
    QTest::newRow("right to left, loose file") << true << false;
    QTest::newRow("left to right, archive member") << false << true;
    QTest::newRow("right to left, archive member") << true << true;
}

void PageViewTest::spread_with_text_file_shows_its_first_two_pages()
{
    QFETCH(bool, right_to_left);
    QFETCH(bool, in_archive);
    // Two paragraphs of 500 characters: two text pages, then the image page.
    const QString first(500, QLatin1Char('A'));
    // Another letter than in the first paragraph, so that the two rendered pages differ and a
    // swapped spread is noticed.
    const QString second(500, QLatin1Char('B'));
    const QByteArray text = (first + QLatin1Char('\n') + second + QLatin1Char('\n')).toUtf8();
    PageList pages = pages_of_colours({Qt::red});
    PageNode story;
    if (in_archive) {
        const QString book = files->filePath(QStringLiteral("book.cbz"));
        QVERIFY(write_book(book, QStringLiteral("zip"), {FixtureMember{QStringLiteral("inner/story.txt"), text}}));
        story.type = PageType::RootZip;
        story.file_path = book;
        story.internal_path = QStringLiteral("inner/story.txt");
        story.display_name = story.internal_path;
    } else {
        const QString path = files->filePath(QStringLiteral("story.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();
        story = local_page(path);
    }
    // The text file starts as index 0 and the image as index 1. Once the text is split into two
    // pages the image moves to index 2.
    pages.prepend(story);
    w->is_right_to_left = right_to_left;
    w->spread_mode = true;
    show(pages, 0);

    // The one entry of the text file has been replaced in place by its two pages, so the list grew
    // from two to three while the spread was being composed.
    QCOMPARE(w->loaded_images_map.size(), 3);
    QCOMPARE(w->loaded_images_map.at(0).display_name, QStringLiteral("story.txt [Page 1/2]"));
    QCOMPARE(w->loaded_images_map.at(1).display_name, QStringLiteral("story.txt [Page 2/2]"));
    QCOMPARE(w->lbl_page_counter->text(), QStringLiteral("[1 / 3]"));
    // A rendered page and an image taken back from a pixmap can differ in format. Converting both
    // to one format makes the comparison depend on the visible pixels alone.
    auto as_rgb = [](const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); };
    const QImage page_one = as_rgb(w->render_text_to_image(first, false));
    const QImage page_two = as_rgb(w->render_text_to_image(second, false));
    // If the two pages looked alike, the comparisons of the sides below would pass in either order
    // and prove nothing.
    QVERIFY(page_one != page_two);
    // Page 1 is read first: on the left in left-to-right reading, on the right otherwise.
    const QImage left = as_rgb(w->manga_display->left_item->pixmap().toImage());
    const QImage right = as_rgb(w->manga_display->right_item->pixmap().toImage());
    QCOMPARE(left, right_to_left ? page_two : page_one);
    QCOMPARE(right, right_to_left ? page_one : page_two);

    // The next spread is the image page, shown once the preloader has it.
    w->next_page();
    // A step in spread mode passes over both text pages, from index 0 to index 2.
    QCOMPARE(w->current_index, 2);
    // The image has no partner, so it takes the side that is read first: left when reading left to
    // right, right otherwise.
    const QGraphicsPixmapItem* side = right_to_left ? w->manga_display->right_item : w->manga_display->left_item;
    QTRY_COMPARE(centre_colour(side->pixmap()), QColor(Qt::red));
}

void PageViewTest::deeply_nested_markup_is_drawn_as_plain_text()
{
    // 30,000 nested blocks on one page: drawn at once, markup shown as written.
    QString nested;
    for (int i = 0; i < 30000; ++i)
        nested += QStringLiteral("<div>");
    nested += QStringLiteral("deep");
    // The count stops one past the limit instead of going on to 30,000; that is enough to know
    // that the markup is too deep to be laid out.
    QCOMPARE(markup_nesting_depth(nested, false), TEXT_PAGE_MAX_MARKUP_DEPTH + 1);

    PageNode page;
    page.type = PageType::TextPage;
    page.display_name = QStringLiteral("deep.txt [Page 1/1]");
    page.page_text = nested;
    show(PageList{page}, 0);
    const QImage shown = w->manga_display->left_item->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(800, 1100));
    // The markup is shown as written, a page full of it; laid out, it would show one word.
    const QImage word = w->render_text_to_image(QStringLiteral("deep"), false).convertToFormat(QImage::Format_RGB32);
    const QColor background = text_page_colours(w->combo_theme->currentIndex()).background;
    // Of the 880,000 pixels of a page, one word covers very few. The written-out tags must cover
    // at least 50,000 more, which tells the plain text from a page where the markup was laid out.
    QVERIFY(pixels_of(shown, background) < pixels_of(word, background) - 50000);
}

// The shown page is written to the store once reading pauses, and at once when the window
// goes, whatever the history held before.
void PageViewTest::shown_page_reaches_the_stored_history()
{
    // Written with the spacing that a save uses, so the stored text can later be compared with
    // this one as a prefix.
    QString big = QStringLiteral("{");
    for (int i = 0; i < 50000; ++i)
        big += QStringLiteral("\"/b%1\": 1, ").arg(i);
    big += QStringLiteral("\"/last\": 2}");
    w->settings->setValue(QLatin1String(BOOK_PAGE_HISTORY_KEY), big);
    const QString book = files->path();
    // The history entry is kept under this path, so it must be set before the first page is shown.
    w->current_target_path = book;
    show(pages_of_colours({Qt::red, Qt::green, Qt::blue}), 1);
    // The write comes some time after the page is shown, hence the retry. The stored value is the
    // page index, 1 for the second page, not the number on the counter.
    QTRY_COMPARE(load_book_page_history(*w->settings, book), 1);
    QCOMPARE(load_book_page_history(*w->settings, QStringLiteral("/b49999")), 1);
    // Without its closing brace the old text must be the start of the new one: all earlier members
    // are unchanged and the new book is appended after them.
    QVERIFY(w->settings->value(QLatin1String(BOOK_PAGE_HISTORY_KEY)).toString().startsWith(big.chopped(1)));

    w->next_page();
    QCOMPARE(w->current_index, 2);
    // The settings go with the window, so the file name is read while both still exist.
    const QString file = w->settings->fileName();
    w = nullptr;
    // Destroying the window straight after the step leaves no pause for the delayed write, so page
    // 2 reaches the file only if closing writes what is pending.
    env.reset();
    QSettings reopened(file, QSettings::NativeFormat);
    QCOMPARE(load_book_page_history(reopened, book), 2);
    // The last of the old members is read from the reopened file, which shows that the write on
    // closing kept the rest of the large history as well.
    QCOMPARE(load_book_page_history(reopened, QStringLiteral("/last")), 2);
}

// Starts a full QApplication, which widgets and pixmaps need before they can be created.
QTEST_MAIN(PageViewTest)
#include "test_page_view.moc"
