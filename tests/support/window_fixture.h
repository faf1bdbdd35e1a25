// Test helpers: an isolated settings store and a freshly built main window.
#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class Folvane;

// Points the settings store at `folder`: XDG_CONFIG_HOME and QSettings' user-scope paths.
// Qt's test mode is not turned on here: it would share one store under the real home
// between test programs run side by side.
void point_settings_at(const QString& folder);

// Points QSettings at a private folder for the life of the object, so every test starts
// from an empty store (or from values the test writes first).
class IsolatedSettings {
public:
    IsolatedSettings();
    ~IsolatedSettings();

    // The store the window will open, for a test to pre-fill or inspect.
    std::unique_ptr<QSettings> store() const;
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_xdg_;
};

// Constants, metatypes and the image limit, as start-up sets them; for every test and bench
// program. Settings are isolated separately (Qt's test mode would share one store under the
// real home between test programs run side by side).
void prepare_test_process();
