// Helpers for the shell's window tests: an isolated settings store and modal-window handling.
#include "support/shell_test_support.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "support/window_fixture.h"

// Sends the per-user configuration to a temporary folder, then clears, fills and reads the
// program's store there, opening a new QSettings object for each call.
void isolate_user_configuration()
{
    // Static, so the folder lasts until the process ends; an ordinary local would delete it on
    // return, while the settings paths still point there.
    static QTemporaryDir config_home;
    point_settings_at(config_home.path());
}

void clear_program_store()
{
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    store.clear();
    store.sync();
}

void seed_program_store(const QList<std::pair<QString, QVariant>>& values)
{
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    for (const auto& [key, value] : values)
        store.setValue(key, value);
    store.sync();
}

QVariant stored_value(const QString& key)
{
    QSettings store(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"));
    return store.value(key);
}

QString program_store_file()
{
    return QSettings(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle")).fileName();
}
