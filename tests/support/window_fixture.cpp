// Test helpers: isolated settings store and process preparation.
#include "window_fixture.h"

#include <QImageReader>

#include "app/constants.h"
#include "app/startup.h"
#include "app/theme_style.h"

// Redirects QSettings to a chosen folder, either directly or for the life of an IsolatedSettings
// object, and repeats the program's start-up steps for tests.
void point_settings_at(const QString& folder)
{
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    // QSettings objects that already exist keep their old path, so redirect before opening a
    // store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

IsolatedSettings::IsolatedSettings()
{
    // Read before point_settings_at() overwrites the variable.
    old_xdg_ = qgetenv("XDG_CONFIG_HOME");
    point_settings_at(dir_.path());
}

IsolatedSettings::~IsolatedSettings()
{
    // An empty saved value is treated as unset.
    if (old_xdg_.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old_xdg_);
}

std::unique_ptr<QSettings> IsolatedSettings::store() const
{
    return std::make_unique<QSettings>(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
}

void prepare_test_process()
{
    init_program_constants();
    register_metatypes();
    QImageReader::setAllocationLimit(1024);
    install_font_stand_ins();
}
