// Fixtures of the file-browser tests and bench: folders of books and files, a file-manager recorder.
#pragma once

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QString>
#include <QStringList>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/startup.h"
#include "support/window_fixture.h"

// Writes a file of `size` bytes (creating its folder).
bool browser_write_file(const QString& path, qint64 size = 0);
// Sets a file's or folder's modification time (the path itself, not a link's target).
bool browser_set_mtime(const QString& path, const QDateTime& when);

// The listing fixture inside `root`, returning its folder: dot entries, "Thumbs.db" and
// "THUMBS.DB", a folder named "vol1.zip", a folder "sub" and a link to it, files of every
// family (upper- and lower-case suffixes), an unknown suffix, a name without suffix, a
// name ending in a dot and a link whose target is gone. Each file has its own size and
// each entry its own modification time, except the folder link, which shares its
// target's time.
QString make_listing_fixture(const QString& root);
// The names make_listing_fixture lists, in name order.
QStringList listing_fixture_names_by_name();

// `count` entries in `folder`: one in ten a folder, the rest images and archives.
void make_bulk_folder(const QString& folder, int count);

// Records the folders it is asked to open instead of starting the desktop's file manager.
class RecordingFileManagerOpener : public FileManagerOpener {
public:
    explicit RecordingFileManagerOpener(QStringList* opened) : opened_(opened) {}
    bool open_folder(const QString& folder) override
    {
        opened_->append(folder);
        return true;
    }

private:
    QStringList* opened_;
};

// Points HOME (and with it the settings store under test mode) at `home` and turns test
// mode on. Call once per process, before the first QSettings.
void browser_isolate_home(const QString& home);
// Empties the window's settings store.
void browser_clear_settings();

// main() of a browser test with a window: a private home folder, the application, the
// start-up constants, then the test object T.
template <class T>
int browser_test_main(int argc, char** argv)
{
    QTemporaryDir home;
    browser_isolate_home(home.path());
    QApplication app(argc, argv);
    prepare_test_process();
    T test;
    return QTest::qExec(&test, argc, argv);
}
