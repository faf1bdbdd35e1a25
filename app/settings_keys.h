// The settings store's keys, their one default each, and the typed reads every caller uses.
#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <optional>

// Key names. Each reader passes the key's default from settings_default() and converts
// with the matching read_* function; nothing caches a preference.
namespace SettingsKey {
inline constexpr const char* AppLanguage = "app_language";
inline constexpr const char* AppThemeIdx = "app_theme_idx";
inline constexpr const char* IsRightToLeft = "is_right_to_left";
inline constexpr const char* LastPath = "last_path";
inline constexpr const char* LastIndex = "last_index";
inline constexpr const char* KeyShortcutFull = "key_shortcut_full";
inline constexpr const char* KeyShortcutCrop = "key_shortcut_crop";
inline constexpr const char* ScreenshotPath = "screenshot_path";
inline constexpr const char* ScreenshotFormat = "screenshot_format";
inline constexpr const char* PreloadPageCount = "preload_page_count";
inline constexpr const char* SolidMemLimit = "solid_mem_limit";
inline constexpr const char* KeepPageUntilLoaded = "keep_page_until_loaded";
inline constexpr const char* MaxImageDimension = "max_image_dimension";
inline constexpr const char* FontSizeSys = "font_size_sys";
inline constexpr const char* FontSizeBtn = "font_size_btn";
inline constexpr const char* FontSizeTree = "font_size_tree";
inline constexpr const char* ShowHiddenFiles = "show_hidden_files";
inline constexpr const char* KeyRepeatSpeedPercent = "key_repeat_speed_percent";
inline constexpr const char* BookPageHistoryJson = "book_page_history_json";
inline constexpr const char* ComboFavoritesGroupsJson = "combo_favorites_groups_json";
inline constexpr const char* LastQuickAccessGroup = "last_quick_access_group";
}  // namespace SettingsKey

// The text of the "no limit" choice of max_image_dimension.
extern const QString MAX_IMAGE_DIMENSION_UNLIMITED;

// The default of a key (an invalid QVariant for a key the table does not hold).
QVariant settings_default(const QString& key);

// The whole numbers an integer key may hold. A key the settings dialog edits has its items
// in `choices`, ascending, and its range runs from the first to the last of them; a key
// without a dialog entry has a range only. The dialog builds its items from here and every
// read clamps to here, so a stored value can never mean more than the dialog offers.
struct IntKeyRange {
    int min;
    int max;
    QList<int> choices;
};

// The range of an integer key, and of the numbers max_image_dimension may hold besides its
// "no limit" text; nullptr for any other key.
const IntKeyRange* int_key_range(const QString& key);

// A stored value as a whole number inside `range`: a number past an end (also one too large
// for any integer type) reads as that end; nullopt when the value is absent or is no whole
// number at all.
std::optional<int> stored_whole_number(const QVariant& value, const IntKeyRange& range);

// Typed reads with the key's own default. An INI store hands back text, so booleans go
// through QVariant's conversion ("false" reads as false) and integers are parsed from the
// text; an integer is clamped to its key's range, and a value that does not convert gives
// the default. The store itself is never written.
QString read_text(const QSettings& settings, const QString& key);
int read_int(const QSettings& settings, const QString& key);
bool read_bool(const QSettings& settings, const QString& key);
// max_image_dimension as the decoder and the dialog take it: the "no limit" text, a stored
// number clamped to the offered sizes in decimal, or else the stored text as it is.
QString read_max_image_dimension(const QSettings& settings);

// Plain conversions, shared with the reads above and testable on their own.
bool variant_to_bool(const QVariant& value, bool fallback);
// A whole number, saturated to qint64's range when its digits run past it; nullopt for a
// value that is not one (blank, "11.5", "ten").
std::optional<qint64> variant_to_whole_number(const QVariant& value);
