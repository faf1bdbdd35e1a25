// Integer settings edited by hand outside the program: a stored value past the range the
// settings dialog offers behaves as the nearest end of it, one that is no whole number as
// the key's default, and the settings file keeps what was written there.
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_worker.h"
#include "support/catalogue_fixtures.h"
#include "support/display_fixtures.h"
#include "support/shell_test_support.h"

namespace {

// Encodes the picture in memory, so the size limit can be tried without a page file. The buffer
// writes straight into `bytes`, which outlives it.
QByteArray png_of_size(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int point_size_of(QWidget* widget)
{
    // A style sheet sets a widget's font when the widget is polished, which Qt otherwise leaves
    // until it is first shown. This window never is, so without the call the font could be the one
    // from before the sheet.
    widget->ensurePolished();
    return widget->font().pointSize();
}

// What the window makes of each key, seen where it shows: the font of a widget the key
// styles, the theme selector, the number of pages one preload trigger asks for around page
// 20 of 100, the pages of a three-page ZIP book read ahead while it opens, the width a
// 8000 x 100 page is decoded to, the held-key repeat interval.
int observed(Folvane& window, const QString& key, const QTemporaryDir& files)
{
    using namespace SettingsKey;
    if (key == QLatin1String(FontSizeBtn))
        return point_size_of(window.btn_settings);
    if (key == QLatin1String(FontSizeTree))
        return point_size_of(window.tree_view);
    if (key == QLatin1String(FontSizeSys))
        return point_size_of(window.lbl_tree);
    if (key == QLatin1String(AppThemeIdx))
        return window.combo_theme->currentIndex();
    if (key == QLatin1String(PreloadPageCount)) {
        PageList pages;
        for (int i = 0; i < 100; ++i)
            pages.append(local_page(files.filePath(QStringLiteral("p%1.png").arg(i))));
        // The queue is counted after the trigger, so the worker must not start taking pages from
        // it.
        window.preload_worker->set_autostart(false);
        window.set_page_list(pages);
        window.current_index = 20;
        window._trigger_preload_next_pages(20);
        return int(window.preload_worker->queued_indexes().size());
    }
    if (key == QLatin1String(SolidMemLimit)) {
        const QString book = files.filePath(QStringLiteral("book.cbz"));
        // -2 and -3 are expected by no row, so a failed comparison tells an unwritten book from
        // one whose pages did not arrive within ten seconds.
        if (!write_book(book, QStringLiteral("zip"), picture_members({"1.png", "2.png", "3.png"})))
            return -2;
        window.load_target(book);
        if (!QTest::qWaitFor([&window] { return window.loaded_images_map.size() == 3; }, 10000))
            return -3;
        int read_ahead = 0;
        for (const PageNode& page : window.loaded_images_map)
            read_ahead += !page.cached_bytes.isEmpty();
        return read_ahead;
    }
    if (key == QLatin1String(MaxImageDimension))
        return window.process_bytes_to_pixmap(png_of_size(QSize(8000, 100)), 0).width();
    if (key == QLatin1String(KeyRepeatSpeedPercent)) {
        // Stands in for a held key. The timer has to be read before it is stopped below, because a
        // stopped timer reads as -1, the value for a repeat that never started.
        window.current_repeat_direction = 1;
        window._start_fast_repeat();
        const int interval = window.key_repeat_timer->isActive() ? window.key_repeat_timer->interval() : -1;
        window.current_repeat_direction = 0;
        window.key_repeat_timer->stop();
        return interval;
    }
    return -1;
}

}  // namespace

class TestShellSettingsRanges : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void window_uses_the_nearest_allowed_value_data();
    void window_uses_the_nearest_allowed_value();
};

void TestShellSettingsRanges::initTestCase()
{
    init_program_constants();
    register_metatypes();
}

// Runs before every data row, so a value stored for one row cannot reach the next.
void TestShellSettingsRanges::init()
{
    clear_program_store();
}

void TestShellSettingsRanges::window_uses_the_nearest_allowed_value_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("used");
    // The largest 32-bit signed integer: it still parses, and a sum such as 20 + n would overflow
    // if n were not limited first.
    const QString huge = QStringLiteral("2147483647");
    // Too large even for 64 bits, so a plain conversion fails; it must still count as too high and
    // not as text.
    const QString beyond_any_integer = QStringLiteral("99999999999999999999999");
    for (const char* key : {SettingsKey::FontSizeBtn, SettingsKey::FontSizeTree, SettingsKey::FontSizeSys}) {
        // The key is part of the row name, which keeps the names of the three keys' rows apart.
        // The sizes run from 8 to 22 with 10 as the default.
        auto row = [key](const char* what) -> QTestData& { return QTest::addRow("%s %s", key, what); };
        row("10000") << key << "10000" << 22;
        row("huge") << key << huge << 22;
        row("beyond any integer") << key << beyond_any_integer << 22;
        row("negative") << key << "-3" << 8;
        row("0") << key << "0" << 8;
        row("not a number") << key << "big" << 10;
        // A fraction is not rounded to 11 or 12 but gives the default.
        row("not whole") << key << "11.5" << 10;
        row("inside, not offered") << key << "11" << 11;
    }
    // Asked for around page 20: 20 .. 20 + n within the queue's window up to 32, then 19, 18.
    QTest::newRow("preload huge") << SettingsKey::PreloadPageCount << huge << 15;
    QTest::newRow("preload beyond any integer") << SettingsKey::PreloadPageCount << beyond_any_integer << 15;
    // The lowest count is 2: pages 20, 21, 22, then 19 and 18, five in all.
    QTest::newRow("preload negative") << SettingsKey::PreloadPageCount << "-2147483648" << 5;
    QTest::newRow("preload 0") << SettingsKey::PreloadPageCount << "0" << 5;
    // The default count is 10: pages 20 to 30 are eleven, and 19 and 18 make thirteen.
    QTest::newRow("preload not a number") << SettingsKey::PreloadPageCount << "all" << 13;
    // All three pages are expected from the lowest budget as well as from the default.
    QTest::newRow("scan budget 0") << SettingsKey::SolidMemLimit << "0" << 3;
    QTest::newRow("scan budget negative") << SettingsKey::SolidMemLimit << "-1000" << 3;
    QTest::newRow("scan budget not a number") << SettingsKey::SolidMemLimit << "none" << 3;
    QTest::newRow("theme past the last") << SettingsKey::AppThemeIdx << "7" << 2;
    QTest::newRow("theme negative") << SettingsKey::AppThemeIdx << "-1" << 0;
    // The default theme is also the lowest index, so text and negative numbers end alike.
    QTest::newRow("theme not a number") << SettingsKey::AppThemeIdx << "sepia" << 0;
    QTest::newRow("size limit tiny") << SettingsKey::MaxImageDimension << "1" << 2048;
    QTest::newRow("size limit 0") << SettingsKey::MaxImageDimension << "0" << 2048;
    QTest::newRow("size limit negative") << SettingsKey::MaxImageDimension << "-4096" << 2048;
    QTest::newRow("size limit huge") << SettingsKey::MaxImageDimension << huge << 6144;
    // The default leaves the page at 8000, wider than the 6144 that the highest stored limit
    // allows.
    QTest::newRow("size limit not a number keeps the page") << SettingsKey::MaxImageDimension << "big" << 8000;
    // 30 steps a second at 100 %; 0 % or less gives one a second.
    QTest::newRow("repeat huge") << SettingsKey::KeyRepeatSpeedPercent << huge << 3;
    // One step a second is 1000 ms. At 100 % the interval would be about 33 ms, so the 3 ms of the
    // row above is roughly ten times as fast.
    QTest::newRow("repeat negative") << SettingsKey::KeyRepeatSpeedPercent << "-50" << 1000;
    QTest::newRow("repeat not a number starts none") << SettingsKey::KeyRepeatSpeedPercent << "fast" << -1;
}

void TestShellSettingsRanges::window_uses_the_nearest_allowed_value()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, used);
    // Stored before the window is built, so that the constructor already meets the value.
    seed_program_store({{key, stored}});
    // Declared outside the block, so the directory is removed only after the window that may use
    // its files is gone.
    QTemporaryDir files;
    {
        Folvane window;
        QCOMPARE(observed(window, key, files), used);
    }
    // Read after the window is destroyed, so a corrected value written back at any point of its
    // life would show. The comparison is with the original text, not with the number used.
    QCOMPARE(stored_value(key), QVariant(stored));
}

int main(int argc, char* argv[])
{
    // Comes before the application and any window, so that no settings are opened before the
    // redirection.
    isolate_user_configuration();
    QApplication app(argc, argv);
    TestShellSettingsRanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shell_settings_ranges.moc"
