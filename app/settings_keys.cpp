// The settings key table: one default per key and the typed reads.
#include "app/settings_keys.h"

#include <QDir>

#include "app/constants.h"

const QString MAX_IMAGE_DIMENSION_UNLIMITED = QStringLiteral("無制限 / Unlimited");

QVariant settings_default(const QString& key)
{
    using namespace SettingsKey;
    static const QHash<QString, QVariant> table = [] {
        QHash<QString, QVariant> t;
        t.insert(AppLanguage, QStringLiteral("日本語"));
        t.insert(AppThemeIdx, 0);
        t.insert(IsRightToLeft, true);
        t.insert(LastPath, QString());
        t.insert(LastIndex, 0);
        t.insert(KeyShortcutFull, DEFAULT_FULL_SHORTCUT);
        t.insert(KeyShortcutCrop, DEFAULT_CROP_SHORTCUT);
        t.insert(ScreenshotFormat, QStringLiteral("PNG"));
        t.insert(PreloadPageCount, 10);
        t.insert(SolidMemLimit, 1000);
        t.insert(KeepPageUntilLoaded, true);
        t.insert(MaxImageDimension, MAX_IMAGE_DIMENSION_UNLIMITED);
        t.insert(FontSizeSys, 10);
        t.insert(FontSizeBtn, 10);
        t.insert(FontSizeTree, 10);
        t.insert(ShowHiddenFiles, false);
        t.insert(KeyRepeatSpeedPercent, 80);
        t.insert(BookPageHistoryJson, QStringLiteral("{}"));
        t.insert(ComboFavoritesGroupsJson, QStringLiteral("{}"));
        t.insert(LastQuickAccessGroup, QString());
        return t;
    }();
    if (key == QLatin1String(ScreenshotPath)) {
        // Depends on the program folder, which is settled at start-up.
        return QDir(CURRENT_DIR).filePath(QStringLiteral("screenshot"));
    }
    return table.value(key);
}

bool variant_to_bool(const QVariant& value, bool fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0") || text.isEmpty())
            return false;
        return fallback;
    }
    if (value.canConvert<int>())
        return value.toInt() != 0;
    return fallback;
}

int variant_to_int(const QVariant& value, int fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    bool ok = false;
    const int n = value.typeId() == QMetaType::QString ? value.toString().trimmed().toInt(&ok)
                                                         : value.toInt(&ok);
    return ok ? n : fallback;
}

QString read_text(const QSettings& settings, const QString& key)
{
    return settings.value(key, settings_default(key)).toString();
}

int read_int(const QSettings& settings, const QString& key)
{
    const int fallback = settings_default(key).toInt();
    return variant_to_int(settings.value(key, fallback), fallback);
}

bool read_bool(const QSettings& settings, const QString& key)
{
    const bool fallback = settings_default(key).toBool();
    return variant_to_bool(settings.value(key, fallback), fallback);
}
