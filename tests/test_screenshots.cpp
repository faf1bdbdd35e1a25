// Screenshot names, writer formats and the screenshot folder, observed on disk.
#include <QtTest>

#include <QImageReader>
#include <QImageWriter>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "display/capture_rules.h"
#include "display/clip_export.h"
#include "support/browser_fixtures.h"
#include "support/display_fixtures.h"

namespace {

// The clock value the tests save with. It appears in file names as 20250101_093015123, the last
// three digits being the milliseconds, so whole names can be compared.
const QDateTime FIXED_TIME(QDate(2025, 1, 1), QTime(9, 30, 15, 123));

// The 40 by 30 size is what formats_on_disk expects to read back, and one flat colour lets a
// single pixel tell which save a file came from.
QPixmap solid(const QColor& colour)
{
    QPixmap pixmap(40, 30);
    pixmap.fill(colour);
    return pixmap;
}

}  // namespace

// Qt Test runs init and cleanup around every data row as well as every plain test, so each row
// gets its own window, temporary folder and empty list of opened folders. Settings, target and
// page index set by one row are made on that row's window.
class ScreenshotsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void file_names_data();
    void file_names();
    void formats_on_disk_data();
    void formats_on_disk();
    void folder_rules_data();
    void folder_rules();
    void unwritable_format_saves_nothing();

private:
    std::unique_ptr<DisplayTestWindow> env;
    std::unique_ptr<QTemporaryDir> tmp;
    QString saved_current_dir;
    QStringList opened;
    // Borrowed from env, which owns the window; valid only between init and cleanup.
    Folvane* w = nullptr;
};

void ScreenshotsTest::initTestCase()
{
    prepare_test_process();
    // CURRENT_DIR is shared by the whole process and init replaces it for each row, so the
    // starting value is kept here for cleanup to put back.
    saved_current_dir = CURRENT_DIR;
}

void ScreenshotsTest::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    // A private program folder, so fallback saves never land beside the test binary.
    CURRENT_DIR = QDir(tmp->path()).filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(CURRENT_DIR));
    // Built after CURRENT_DIR is changed, so the window never exists with the real program folder
    // in force.
    env = std::make_unique<DisplayTestWindow>();
    w = env->window.get();
    opened.clear();
    // Requests to open a folder are written to the list instead of being passed to a file manager;
    // folder_rules compares that list.
    w->file_manager_opener = std::make_unique<RecordingFileManagerOpener>(&opened);
    w->screenshot_clock = [] { return FIXED_TIME; };
    w->set_page_list(PageList{local_page(QStringLiteral("/nowhere/a.png"))});
    w->current_index = 0;
}

void ScreenshotsTest::cleanup()
{
    // The reverse of init: the borrowed pointer goes first, then the window, and the temporary
    // folder is deleted only when neither the window nor CURRENT_DIR uses it.
    w = nullptr;
    env.reset();
    CURRENT_DIR = saved_current_dir;
    tmp.reset();
}

void ScreenshotsTest::file_names_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    // One-digit minutes, seconds and milliseconds show the zero padding: 21:05:07.009 becomes
    // 210507009.
    const QDateTime evening(QDate(2025, 12, 31), QTime(21, 5, 7, 9));
    // The index counts from 0 and the name from 1, so 11 gives page12. Only the last suffix is
    // dropped, leaving My.Book.
    QTest::newRow("crop jpg") << "crop" << "/books/Comics/My.Book.cbz" << 11 << "JPG" << FIXED_TIME
                              << "crop_My.Book_page12_20250101_093015123.jpg";
    // The last dot counts as a suffix in a folder name too, so Vol.2 is shortened to Vol.
    QTest::newRow("folder Vol.2 webp") << "full" << "/books/Vol.2" << 0 << "WEBP" << FIXED_TIME
                                       << "full_Vol_page1_20250101_093015123.webp";
    // The slash at the end must not make the last path part empty.
    QTest::newRow("folder with trailing slash") << "full" << "/books/Vol.2/" << 4 << "PNG" << FIXED_TIME
                                                << "full_Vol_page5_20250101_093015123.png";
    QTest::newRow("no book") << "full" << "" << 0 << "PNG" << FIXED_TIME
                             << "full_canvas_page1_20250101_093015123.png";
    QTest::newRow("no extension, 24 h, padded") << "crop" << "/books/Series" << 99 << "PNG" << evening
                                                << "crop_Series_page100_20251231_210507009.png";
    QTest::newRow("leading dot is no extension") << "full" << "/books/.hidden" << 0 << "PNG" << FIXED_TIME
                                                 << "full_.hidden_page1_20250101_093015123.png";
}

void ScreenshotsTest::file_names()
{
    QFETCH(QString, prefix);
    QFETCH(QString, target);
    QFETCH(int, index);
    QFETCH(QString, format);
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(screenshot_file_name(prefix, target, index, format, when), expected);
}

void ScreenshotsTest::formats_on_disk_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QByteArray>("read_format");
    QTest::newRow("PNG") << "PNG" << "/b/Vol.2" << 0 << "full_Vol_page1_20250101_093015123.png" << QByteArray("png");
    // The setting and the suffix say jpg, while Qt's reader reports the same format as jpeg.
    QTest::newRow("JPG by the JPEG writer") << "JPG" << "/b/My.Book.cbz" << 11
                                            << "full_My.Book_page12_20250101_093015123.jpg" << QByteArray("jpeg");
    QTest::newRow("WEBP") << "WEBP" << "" << 2 << "full_canvas_page3_20250101_093015123.webp" << QByteArray("webp");
}

void ScreenshotsTest::formats_on_disk()
{
    QFETCH(QString, setting);
    QFETCH(QString, target);
    QFETCH(int, index);
    QFETCH(QString, file_name);
    QFETCH(QByteArray, read_format);
    // QFAIL leaves the function, so a missing plugin shows up as a failed row with its cause, not
    // as a puzzling missing file further down.
    if (setting == QLatin1String("WEBP") && !QImageWriter::supportedImageFormats().contains("webp"))
        QFAIL("Qt has no WEBP image writer here: install qt6-image-formats-plugins");
    const QString shots = QDir(tmp->path()).filePath(QStringLiteral("shots"));
    QVERIFY(QDir().mkpath(shots));
    w->settings->setValue(SettingsKey::ScreenshotPath, shots);
    w->settings->setValue(SettingsKey::ScreenshotFormat, setting);
    w->current_target_path = target;
    // The list holds index + 1 equal pages, which makes index its last valid position: index 11
    // needs 12 pages.
    w->set_page_list(PageList(index + 1, local_page(QStringLiteral("/nowhere/a.png"))));
    w->current_index = index;

    w->save_screenshot_pixmap(solid(QColor(0, 0, 255)), QStringLiteral("full"));

    QCOMPARE(QDir(shots).entryList(QDir::Files), QStringList{file_name});
    QImageReader reader(QDir(shots).filePath(file_name));
    QCOMPARE(reader.format(), read_format);
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(40, 30));
    // A threshold and not an exact 255, because JPEG is lossy and may shift the colour slightly.
    QVERIFY(image.pixelColor(20, 15).blue() > 200);
    // An existing file of the same name is overwritten.
    w->save_screenshot_pixmap(solid(QColor(0, 255, 0)), QStringLiteral("full"));
    // The fixed clock gives both saves the same name. The first picture had no green, so a green
    // centre proves the second one replaced it.
    QCOMPARE(QDir(shots).entryList(QDir::Files).size(), 1);
    QVERIFY(QImage(QDir(shots).filePath(file_name)).pixelColor(20, 15).green() > 200);
}

void ScreenshotsTest::folder_rules_data()
{
    // Relative to the test folder; "<empty>" for ""; "rel:" for a relative setting as stored.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("falls_back");
    QTest::newRow("missing folder is created") << "shots/deep/er" << false;
    QTest::newRow("empty setting") << "<empty>" << true;
    // plain-file is an ordinary file, so no folder can be made beneath it.
    QTest::newRow("uncreatable setting") << "plain-file/sub" << true;
    QTest::newRow("relative setting lies in the program folder") << "rel:shots/rel" << false;
    QTest::newRow("relative setting that begins with a dash") << "rel:-y" << false;
}

void ScreenshotsTest::folder_rules()
{
    QFETCH(QString, setting);
    QFETCH(bool, falls_back);
    QFile plain(QDir(tmp->path()).filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const bool relative = setting.startsWith(QLatin1String("rel:"));
    // Strips the four characters of "rel:", so "rel:shots/rel" is stored as "shots/rel"; other
    // non-empty values become absolute paths in the temporary folder.
    const QString stored = relative                                ? setting.mid(4)
                           : setting == QLatin1String("<empty>") ? QString()
                                                                   : QDir(tmp->path()).filePath(setting);
    const QString folder = relative ? QDir(CURRENT_DIR).filePath(stored) : stored;
    w->settings->setValue(SettingsKey::ScreenshotPath, stored);
    w->current_target_path = QStringLiteral("/books/Book.cbz");
    // The working directory is not the program folder, and nothing lands in it.
    const QString working = QDir(tmp->path()).filePath(QStringLiteral("working"));
    QVERIFY(QDir().mkpath(working));
    const QString saved_working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working));

    w->save_screenshot_pixmap(solid(Qt::blue), QStringLiteral("crop"));
    w->open_screenshot_folder_in_finder();
    // Restored before the checks, since a failed check returns at once and would leave later rows
    // in a working folder that cleanup deletes.
    QVERIFY(QDir::setCurrent(saved_working));

    const QString name = QStringLiteral("crop_Book_page1_20250101_093015123.png");
    const QString where = falls_back ? CURRENT_DIR : folder;
    QVERIFY2(QFileInfo::exists(QDir(where).filePath(name)), qPrintable(where));
    // Looks only directly in the program folder: a relative setting saves below it, in shots/rel
    // for example, and so does not count as a fallback.
    QCOMPARE(QFileInfo::exists(QDir(CURRENT_DIR).filePath(name)), falls_back);
    QCOMPARE(QDir(working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // After a fallback nothing is opened, though the picture was saved. Otherwise the absolute
    // path is expected, so a folder named -y never reaches the opener with its dash in front.
    QCOMPARE(opened, falls_back ? QStringList() : QStringList{QFileInfo(folder).absoluteFilePath()});
    // The clip folder follows the same rule, always as an absolute path.
    const QString clips = clip_output_folder(stored, CURRENT_DIR);
    QVERIFY(QFileInfo(clips).isAbsolute());
    QCOMPARE(clips, falls_back ? CURRENT_DIR : QDir::cleanPath(folder));
}

void ScreenshotsTest::unwritable_format_saves_nothing()
{
    const QString shots = QDir(tmp->path()).filePath(QStringLiteral("shots"));
    w->settings->setValue(SettingsKey::ScreenshotPath, shots);
    w->settings->setValue(SettingsKey::ScreenshotFormat, QStringLiteral("NOSUCHFORMAT"));
    w->save_screenshot_pixmap(solid(Qt::blue), QStringLiteral("full"));
    // The folder was not made beforehand, so the save creates it even when writing fails. This
    // check must come first, as listing a missing folder would also give an empty list.
    QVERIFY(QFileInfo(shots).isDir());
    QCOMPARE(QDir(shots).entryList(QDir::Files), QStringList());
}

// Pixmaps and the window need a GUI application, which the guiless main does not create.
QTEST_MAIN(ScreenshotsTest)
#include "test_screenshots.moc"
