// Tests of the main window's shut-down: threads, temporary page files, state keys, exit code.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "support/shell_test_support.h"

namespace {

// Stands in for a copy or a scan that is mid-way when the window closes: it runs until its
// thread is told to quit (which ends every event loop of the thread, the nested one here
// included), then still writes its last chunk, so only a close that waits sees it whole.
class LongJob : public QObject {
public:
    explicit LongJob(QString path) : path_(std::move(path)) {}
    static constexpr qint64 LAST_CHUNK = 8 * 1024 * 1024;
    std::atomic<bool> started{false};
    void run()
    {
        started = true;
        QEventLoop until_quit;
        until_quit.exec();
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(64 * 1024, 'x');
        for (qint64 written = 0; written < LAST_CHUNK; written += block.size())
            file.write(block);
    }

private:
    QString path_;
};

PageNode temp_record(const QString& path, bool is_temp)
{
    PageNode node;
    node.type = PageType::LocalFile;
    node.file_path = path;
    node.is_temp_file = is_temp;
    node.temp_file_path = is_temp ? path : QString();
    return node;
}

bool write_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// The INI text of the store file, so the test sees what reached the disk.
QString store_file_text()
{
    QFile file(program_store_file());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

class TestShellShutdown : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void state_keys_without_a_book();
    void state_keys_with_a_book();
    void temporary_page_files_are_removed_once();
    void running_threads_are_waited_for_data();
    void running_threads_are_waited_for();
    void window_shortcuts_end_the_event_loop_with_code_zero_data();
    void window_shortcuts_end_the_event_loop_with_code_zero();
};

void TestShellShutdown::initTestCase()
{
    init_program_constants();
    register_metatypes();
}

void TestShellShutdown::init()
{
    QVERIFY(program_store_file().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    clear_program_store();
}

void TestShellShutdown::state_keys_without_a_book()
{
    Folvane window;
    window.close();
    const QString ini = store_file_text();
    QVERIFY2(ini.contains(QStringLiteral("last_index=-1")), qPrintable(ini));
    QVERIFY2(ini.contains(QStringLiteral("is_right_to_left=true")), qPrintable(ini));
    QVERIFY2(ini.contains(QStringLiteral("app_theme_idx=0")), qPrintable(ini));
    QCOMPARE(stored_value(SettingsKey::LastPath), QVariant(QString()));
}

void TestShellShutdown::state_keys_with_a_book()
{
    QTemporaryDir books;
    {
        Folvane window;
        window.combo_theme->setCurrentIndex(2);
        window.is_right_to_left = false;
        window.current_target_path = books.filePath(QStringLiteral("漫画, vol 1.zip"));
        window.current_index = 7;
        window.close();
    }
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    QCOMPARE(read_int(store, SettingsKey::AppThemeIdx), 2);
    QCOMPARE(read_bool(store, SettingsKey::IsRightToLeft), false);
    QCOMPARE(read_text(store, SettingsKey::LastPath), books.filePath(QStringLiteral("漫画, vol 1.zip")));
    QCOMPARE(read_int(store, SettingsKey::LastIndex), 7);

    // The next start comes back in that theme and reading direction.
    Folvane next;
    QCOMPARE(next.combo_theme->currentIndex(), 2);
    QCOMPARE(next.is_right_to_left, false);
}

void TestShellShutdown::temporary_page_files_are_removed_once()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    const QString gone = dir.filePath(QStringLiteral("already-gone.mp4"));
    const QString users_page = dir.filePath(QStringLiteral("page.png"));
    QVERIFY(write_file(clip));
    QVERIFY(write_file(users_page));

    Folvane window;
    window.set_page_list({temp_record(users_page, false), temp_record(clip, true), temp_record(gone, true),
                          temp_record(clip, true)});
    window.close();
    QVERIFY(!QFile::exists(clip));
    QVERIFY(QFile::exists(users_page));
}

void TestShellShutdown::running_threads_are_waited_for_data()
{
    QTest::addColumn<bool>("scan");
    QTest::addColumn<bool>("flag_set");
    QTest::newRow("archive scan") << true << false;
    QTest::newRow("copy with its flag set") << false << true;
    // The result has arrived and cleared the flag, but the thread has not ended yet.
    QTest::newRow("copy with its flag already cleared") << false << false;
}

void TestShellShutdown::running_threads_are_waited_for()
{
    QFETCH(bool, scan);
    QFETCH(bool, flag_set);

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("job-output"));
    Folvane window;
    auto owned = std::make_unique<LongJob>(output);
    LongJob* job = owned.get();
    std::atomic<bool> asked_to_stop{false};
    QPointer<QThread> thread;
    if (scan) {
        window.archive_scan.start(std::move(owned), [job] { job->run(); }, [&asked_to_stop] { asked_to_stop = true; });
        thread = window.archive_scan.thread();
    } else {
        window._file_ops_running = flag_set;
        window.file_ops.start(std::move(owned), [job] { job->run(); });
        thread = window.file_ops.thread();
    }
    QTRY_VERIFY(job->started);

    window.close();
    // The owner disposes of the thread only once it has ended.
    QVERIFY(thread.isNull());
    QCOMPARE(QFileInfo(output).size(), LongJob::LAST_CHUNK);
    // A scan is asked to drop its result; a copy never is.
    QCOMPARE(asked_to_stop.load(), scan);
}

void TestShellShutdown::window_shortcuts_end_the_event_loop_with_code_zero_data()
{
    QTest::addColumn<QString>("keys");
    QTest::newRow("close window") << QStringLiteral("Ctrl+W");
    QTest::newRow("quit") << QStringLiteral("Ctrl+Q");
}

void TestShellShutdown::window_shortcuts_end_the_event_loop_with_code_zero()
{
    QFETCH(QString, keys);
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(write_file(clip));

    Folvane window;
    window.set_page_list({temp_record(clip, true)});
    window.is_right_to_left = false;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const QKeySequence sequence(keys);
    QTimer::singleShot(0, &window, [&window, sequence] {
        QTest::keyClick(&window, sequence[0].key(), sequence[0].keyboardModifiers());
    });
    // A key that misses its shortcut would leave the loop running; end it with another code.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window.isVisible());
    QVERIFY(!QFile::exists(clip));
    QCOMPARE(stored_value(SettingsKey::IsRightToLeft).toString(), QStringLiteral("false"));
}

int main(int argc, char* argv[])
{
    isolate_user_configuration();
    QApplication app(argc, argv);
    TestShellShutdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shell_shutdown.moc"
