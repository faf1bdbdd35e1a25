// The settings key table: one default per key and the typed reads.
#include "app/settings_keys.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "app/constants.h"

// Supplies one default per settings key and turns whatever the store hands back into a usable
// typed value. Each typed read fetches the key's default first, gives it to QSettings as the
// answer for an absent key, and converts the result with the variant helpers. Integers are also
// clamped to their key's range, while text passes through unchecked. The lookup tables are built
// once, on first use, and nothing here writes to the store.
const QString MAX_IMAGE_DIMENSION_UNLIMITED = QStringLiteral("無制限 / Unlimited");

// The table is filled on the first call and stays constant afterwards, so a default that can
// change at run time must not be put in it.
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
    // Computed on each call: a table entry would keep whatever CURRENT_DIR held when the table was
    // first built.
    if (key == QLatin1String(ScreenshotPath)) {
        // Depends on the program folder, which is settled at start-up.
        return QDir(CURRENT_DIR).filePath(QStringLiteral("screenshot"));
    }
    return table.value(key);
}

// Text counts only as true/1 or false/0/blank, after trimming and ignoring case, so " TRUE " is
// true and "yes" gives the fallback. A real number is true when it is not zero.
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
        // Blank text is a stored false, not a missing value, so a default of true does not replace
        // it.
        if (text == QLatin1String("false") || text == QLatin1String("0") || text.isEmpty())
            return false;
        return fallback;
    }
    if (value.canConvert<int>())
        return value.toInt() != 0;
    return fallback;
}

std::optional<qint64> variant_to_whole_number(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    // Only text needs the parsing and overflow handling below; other types go through QVariant's
    // own conversion.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) {
        const qint64 n = value.toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    const QString text = value.toString().trimmed();
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    // Digits beyond qint64 are still a number past either end, not an unreadable value.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    // The sign alone picks the end: "-99999999999999999999" becomes the lowest qint64, and the
    // same digits without the minus the highest.
    return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                             : std::numeric_limits<qint64>::max();
}

const IntKeyRange* int_key_range(const QString& key)
{
    using namespace SettingsKey;
    static const QHash<QString, IntKeyRange> table = [] {
        const QList<int> font_sizes{8, 10, 12, 14, 16, 18, 20, 22};
        // Takes the range from the first and last choice, so the lists must stay ascending and
        // non-empty.
        auto offered = [](const QList<int>& choices) { return IntKeyRange{choices.first(), choices.last(), choices}; };
        QHash<QString, IntKeyRange> t;
        t.insert(AppThemeIdx, {0, 2, {}});
        t.insert(LastIndex, {-1, std::numeric_limits<int>::max(), {}});
        t.insert(PreloadPageCount, offered({2, 5, 8, 10, 12, 15}));
        t.insert(SolidMemLimit, offered({100, 250, 500, 1000, 2000, 4000}));
        t.insert(MaxImageDimension, offered({2048, 3072, 4096, 6144}));
        t.insert(FontSizeSys, offered(font_sizes));
        t.insert(FontSizeBtn, offered(font_sizes));
        t.insert(FontSizeTree, offered(font_sizes));
        // No dialog entry; past ten times the default rate the timer's interval rounds to
        // nothing and the repeat would take every turn of the event loop.
        t.insert(KeyRepeatSpeedPercent, {0, 1000, {}});
        return t;
    }();
    const auto it = table.constFind(key);
    // The pointer stays valid for the rest of the run because the table is never changed after it
    // is built.
    return it == table.constEnd() ? nullptr : &*it;
}

std::optional<int> stored_whole_number(const QVariant& value, const IntKeyRange& range)
{
    const std::optional<qint64> n = variant_to_whole_number(value);
    if (!n)
        return std::nullopt;
    // Clamping happens in 64 bits before narrowing, so 5000000000 cannot wrap. For
    // preload_page_count 100 becomes 15 and 1 becomes 2, but 11 stays 11 although it is not a
    // choice.
    return int(std::clamp<qint64>(*n, range.min, range.max));
}

QString read_text(const QSettings& settings, const QString& key)
{
    return settings.value(key, settings_default(key)).toString();
}

int read_int(const QSettings& settings, const QString& key)
{
    static const IntKeyRange any_int{std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), {}};
    const int fallback = settings_default(key).toInt();
    const IntKeyRange* range = int_key_range(key);
    // A key without a range may use the whole int span. For font_size_sys "abc" gives the default
    // 10 and "99" gives 22.
    return stored_whole_number(settings.value(key, fallback), range ? *range : any_int).value_or(fallback);
}

bool read_bool(const QSettings& settings, const QString& key)
{
    const bool fallback = settings_default(key).toBool();
    return variant_to_bool(settings.value(key, fallback), fallback);
}

QString read_max_image_dimension(const QSettings& settings)
{
    const QString text = read_text(settings, SettingsKey::MaxImageDimension);
    if (text == MAX_IMAGE_DIMENSION_UNLIMITED)
        return text;
    // The dereference relies on the range table holding this key. A stored "8000" comes back as
    // "6144", while text that is no number is returned unchanged.
    const std::optional<int> limit = stored_whole_number(text, *int_key_range(SettingsKey::MaxImageDimension));
    return limit ? QString::number(*limit) : text;
}
