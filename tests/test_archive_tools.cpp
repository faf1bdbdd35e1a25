// Tests of the 7z command line (through a recording stub), the path guard and the RAR tool
// choice and demand.
#include "app/constants.h"
#include "app/startup.h"
#include "catalogue/archive_tools.h"
#include "platform/rar_reader.h"
#include "support/archive_fixtures.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Runs the 7z helpers against a shell script placed first on the search path, checks which member
// paths the guard lets through, and checks how the unrar tool is chosen and demanded. Around every
// test function and data row, init() builds a fresh temporary folder and points PATH and
// CURRENT_DIR into it, and cleanup() puts both back and resets the tool path. A script from
// make_stub() logs its arguments to a file that recorded_args() reads back, then runs the body the
// test gave it to fake output, a delay or an exit status.
class TestArchiveTools : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listing_arguments_and_parsing();
    void extraction_arguments_and_bytes();
    void child_on_time_out_is_killed_data();
    void child_on_time_out_is_killed();
    void standard_input_is_the_null_device();
    void no_executable_anywhere();
    void program_folder_fallback();
    void safe_join_data();
    void safe_join();
    void startup_choice_and_demand();
    void warning_box_when_tool_missing_data();
    void warning_box_when_tool_missing();

private:
    QString make_stub(const QString& body);
    QStringList recorded_args() const;

    // Held by pointer so that cleanup() can delete the folder and init() can start the next test
    // with an empty one.
    std::unique_ptr<QTemporaryDir> dir_;
    QByteArray saved_path_;
    QString saved_current_dir_;
};

void TestArchiveTools::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QDir(dir_->path()).mkpath(QStringLiteral("bin"));
    QDir(dir_->path()).mkpath(QStringLiteral("program"));
    saved_path_ = qgetenv("PATH");
    saved_current_dir_ = CURRENT_DIR;
    // Only the stub folder and the system folders for "sh" and "sleep".
    qputenv("PATH", (dir_->filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    CURRENT_DIR = dir_->filePath(QStringLiteral("program"));
}

void TestArchiveTools::cleanup()
{
    qputenv("PATH", saved_path_);
    CURRENT_DIR = saved_current_dir_;
    // The tool path is shared by all tests. Without this reset, the path chosen in
    // startup_choice_and_demand() would still be set when warning_box_when_tool_missing() expects
    // the bare name.
    set_rar_tool_path(QStringLiteral("unrar"));
    dir_.reset();
}

// Puts a loop in front of body that appends each argument to args.txt on a line of its own. Calls
// of the stub add up in that file within one test. Returns an empty string if the script could not
// be written, so callers check for that first.
QString TestArchiveTools::make_stub(const QString& body)
{
    const QString path = dir_->filePath(QStringLiteral("bin/7z"));
    const QString record = dir_->filePath(QStringLiteral("args.txt"));
    // The record path is filled in before body is joined on, so percent signs in body are left
    // alone.
    const QString script = QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n").arg(record) + body;
    return write_script(path, script) ? path : QString();
}

QStringList TestArchiveTools::recorded_args() const
{
    QString text = QString::fromUtf8(read_file_bytes(dir_->filePath(QStringLiteral("args.txt"))));
    // The stub ends every argument with a newline; left in place, the last one would make split()
    // add an empty entry.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

void TestArchiveTools::listing_arguments_and_parsing()
{
    // Covers one parsing rule per entry: backslashes become slashes, surrounding blanks and the
    // carriage return go, and the extension matches in any letter case. The name starts after the
    // first " = ", so "a = b.jpg" stays whole. An entry is a folder if either "Folder = +" or a D
    // attribute says so. A name such as ".hidden" or "dir/.png" has no extension, and the dot in
    // "dir.v2/page" belongs to the folder.
    const QByteArray listing(
        "Path = a\\b\\001.jpg\n"
        "Size = 10\n"
        "   Path = cover.JPG\r\n"
        "Path = folder\n"
        "Path = a = b.jpg\n"
        // Folders named like pages are not pages.
        "Path = d.jpg\n"
        "Folder = +\n"
        "Path = e.png\n"
        "Size = 0\n"
        "Attributes = D_ drwxr-xr-x\n"
        "Path = f.png\n"
        "Folder = -\n"
        "Attributes = A_ -rw-r--r--\n"
        "Path = notes.txt\n"
        "Path = .hidden\n"
        "Path = dir.v2/page\n"
        "Path = dir/.png\n"
        "Path = bad\xff\xfename.png\n");
    const QString listing_file = dir_->filePath(QStringLiteral("listing.txt"));
    QVERIFY(write_file_bytes(listing_file, listing));
    QVERIFY(!make_stub(QStringLiteral("cat '%1'\n").arg(listing_file)).isEmpty());
    // The archive name starts with a dash to show that it comes after "--", where 7z no longer
    // reads switches.
    const QStringList paths = list_files_with_7z_exe(QStringLiteral("-book.7z"), {".jpg", ".png"});
    QCOMPARE(recorded_args(), (QStringList{"l", "-ba", "-slt", "--", "-book.7z"}));
    // Bytes that are not UTF-8 are dropped from the name.
    QCOMPARE(paths, (QStringList{"a/b/001.jpg", "cover.JPG", "a = b.jpg", "f.png", "badname.png"}));
}

void TestArchiveTools::extraction_arguments_and_bytes()
{
    // The octal escapes print a zero byte and a byte that is not valid UTF-8, so the output
    // survives only if it is handled as bytes, not as text.
    QVERIFY(!make_stub(QStringLiteral("printf 'A\\000B\\377'\nexit 3\n")).isEmpty());
    // The member name looks like a switch and holds a wildcard; "--" covers the first and "-spd",
    // which turns wildcard matching off, the second.
    const QByteArray bytes = extract_file_with_7z_exe(QStringLiteral("/books/x.7z"), QStringLiteral("-x*.jpg"));
    QCOMPARE(recorded_args(), (QStringList{"e", "-so", "-y", "-spd", "--", "/books/x.7z", "-x*.jpg"}));
    // The exit status is not examined: whatever came out is the member.
    QCOMPARE(bytes, QByteArray("A\0B\xff", 4));
}

void TestArchiveTools::child_on_time_out_is_killed_data()
{
    QTest::addColumn<bool>("listing");
    QTest::newRow("listing") << true;
    QTest::newRow("extraction") << false;
}

void TestArchiveTools::child_on_time_out_is_killed()
{
    QFETCH(bool, listing);
    const QString pid_file = dir_->filePath(QStringLiteral("pid"));
    // The shell records its own process id, and exec then turns that same process into sleep, so
    // the recorded id is the one to be killed. The listing line printed first is complete, which
    // shows that output received before the time-out is thrown away.
    QVERIFY(!make_stub(QStringLiteral("echo $$ > '%1'\nprintf 'Path = early.jpg\\n'\nexec sleep 60\n").arg(pid_file))
                 .isEmpty());
    if (listing)
        QVERIFY(list_files_with_7z_exe(QStringLiteral("a.7z"), {".jpg"}, 300).isEmpty());
    else
        QVERIFY(extract_file_with_7z_exe(QStringLiteral("a.7z"), QStringLiteral("x.jpg"), 300).isEmpty());
    const QString pid = QString::fromUtf8(read_file_bytes(pid_file)).trimmed();
    QVERIFY(!pid.isEmpty());
    // A killed child keeps its /proc entry until its parent has collected it, so this checks that
    // the helper also waited for the child.
    QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + pid), "the child still runs after its time-out");
}

void TestArchiveTools::standard_input_is_the_null_device()
{
    // A tool that asks for a password reads standard input; it must see end of input at
    // once instead of waiting for the time-out.
    QVERIFY(!make_stub(QStringLiteral("if read -r answer; then printf 'answered'; else printf 'eof'; fi\n")).isEmpty());
    QCOMPARE(extract_file_with_7z_exe(QStringLiteral("a.7z"), QStringLiteral("x.jpg")), QByteArray("eof"));
}

void TestArchiveTools::no_executable_anywhere()
{
    // Leaves out the system folders that init() allows, so a 7z installed on the machine cannot be
    // found.
    qputenv("PATH", dir_->filePath(QStringLiteral("bin")).toUtf8());
    QVERIFY(find_7z_exe().isEmpty());
    QVERIFY(list_files_with_7z_exe(QStringLiteral("a.7z"), {".jpg"}).isEmpty());
    QVERIFY(extract_file_with_7z_exe(QStringLiteral("a.7z"), QStringLiteral("x.jpg")).isEmpty());
}

void TestArchiveTools::program_folder_fallback()
{
    qputenv("PATH", dir_->filePath(QStringLiteral("bin")).toUtf8());
    const QString local = dir_->filePath(QStringLiteral("program/7z"));
    QVERIFY(write_script(local, QStringLiteral("exit 0\n")));
    // With nothing in bin, the search falls back to CURRENT_DIR; once bin holds a 7z as well, the
    // search path wins.
    QCOMPARE(find_7z_exe(), local);
    QVERIFY(!make_stub(QStringLiteral("exit 0\n")).isEmpty());
    QCOMPARE(find_7z_exe(), dir_->filePath(QStringLiteral("bin/7z")));
}

void TestArchiveTools::safe_join_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("expected_relative");  // empty: the guard refuses

    QTest::newRow("plain") << "sub/y.jpg" << "sub/y.jpg";
    QTest::newRow("dot parts folded") << "./a/../b.jpg" << "b.jpg";
    QTest::newRow("parent") << "../y.jpg" << "";
    // "a/.." cancels out and leaves "../y.jpg", one level above the base.
    QTest::newRow("deep parent") << "a/../../y.jpg" << "";
    QTest::newRow("absolute outside") << "/etc/passwd" << "";
    // "base2" begins with the text "base", so comparing prefixes without the separator would
    // accept it.
    QTest::newRow("sibling with the same prefix") << "../base2/y.jpg" << "";
    QTest::newRow("other case of the folder") << "../BASE/y.jpg" << "";
    // By its text this lies inside the base, but "out" is a link to the folder above, so the guard
    // has to resolve links.
    QTest::newRow("link leading out") << "out/y.jpg" << "";
    QTest::newRow("name starting with dash") << "-x.jpg" << "-x.jpg";
}

void TestArchiveTools::safe_join()
{
    QFETCH(QString, member);
    QFETCH(QString, expected_relative);
    const QString base = dir_->filePath(QStringLiteral("base"));
    QVERIFY(QDir().mkpath(base));
    // Makes the sibling a real folder, so its refusal cannot come from a missing path.
    QDir().mkpath(dir_->filePath(QStringLiteral("base2")));
    QFile::link(dir_->path(), base + QStringLiteral("/out"));
    QString error;
    const std::optional<QString> joined = safe_join_extract_path(base, member, &error);
    if (expected_relative.isEmpty()) {
        QVERIFY(!joined);
        // The message quotes the member as it was given, before any folding of dots.
        QCOMPARE(error, QStringLiteral("Unsafe archive entry path detected: '%1'").arg(member));
    } else {
        QVERIFY2(joined, qPrintable(error));
        // The result is built on the base with its links resolved, so the expected path must be
        // too.
        QCOMPARE(*joined, QFileInfo(base).canonicalFilePath() + QLatin1Char('/') + expected_relative);
    }
}

void TestArchiveTools::startup_choice_and_demand()
{
    const QString program = dir_->filePath(QStringLiteral("program"));
    // A folder named like the tool satisfies the start-up choice (existence only) ...
    QVERIFY(QDir(program).mkdir(QStringLiteral("UnRAR")));
    // The check above runs on names that differ in letter case: the folder "UnRAR" and the file
    // "unrar" added below stand side by side.
    choose_rar_tool_at_startup(program);
    QCOMPARE(rar_tool_path(), program + QStringLiteral("/UnRAR"));
    // ... but not the demand, which wants a regular file.
    QVERIFY(find_local_unrar_tool(program).isEmpty());
    QVERIFY(write_script(program + QStringLiteral("/unrar"), QStringLiteral("exit 0\n")));
    QCOMPARE(find_local_unrar_tool(program), program + QStringLiteral("/unrar"));
    // Has to succeed without a message box, as nothing here would close one. It also moves the
    // tool path from the folder to the regular file.
    QVERIFY(ensure_unrar_installed(nullptr, QStringLiteral("English")));
    QCOMPARE(rar_tool_path(), program + QStringLiteral("/unrar"));
}

void TestArchiveTools::warning_box_when_tool_missing_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("first_line");
    QTest::addColumn<QString>("last_line");
    QTest::newRow("English") << "English" << QStringLiteral("⚙️ unrar Missing")
                             << "The required executable 'unrar' to open RAR/CBR files is missing."
                             << "You can obtain 'unrar' from the official WinRAR website.";
    QTest::newRow("Japanese") << QStringLiteral("日本語") << QStringLiteral("⚙️ unrar が見つかりません")
                              << QStringLiteral("RAR/CBR形式ファイルを開くために必要な 'unrar' が見つかりません。")
                              << QStringLiteral("※WinRAR等の公式サイトより unrar を入手して配置してください。");
}

void TestArchiveTools::warning_box_when_tool_missing()
{
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, first_line);
    QFETCH(QString, last_line);
    // A tool on the search path does not satisfy the demand.
    QVERIFY(write_script(dir_->filePath(QStringLiteral("bin/unrar")), QStringLiteral("exit 0\n")));
    QString seen_title;
    QString seen_text;
    QTimer closer;
    // The box blocks inside ensure_unrar_installed() while running its own event loop, so the
    // timer is what reads and closes it. It fires every 10 ms because the box does not exist yet
    // when the timer starts.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen_title = box->windowTitle();
            seen_text = box->text();
            box->accept();
        }
    });
    closer.start(10);
    QVERIFY(!ensure_unrar_installed(nullptr, lang));
    closer.stop();
    QCOMPARE(seen_title, title);
    const QStringList lines = seen_text.split(QLatin1Char('\n'));
    // Expected order: first line, blank, a line not compared here, the program folder, blank, last
    // line.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), first_line);
    QVERIFY(lines.at(1).isEmpty());
    QCOMPARE(lines.at(3), QStringLiteral("📂 ") + dir_->filePath(QStringLiteral("program")));
    QVERIFY(lines.at(4).isEmpty());
    QCOMPARE(lines.at(5), last_line);
    QCOMPARE(rar_tool_path(), QStringLiteral("unrar"));
}

// The message box tests need the QApplication that this macro creates.
QTEST_MAIN(TestArchiveTools)
#include "test_archive_tools.moc"
