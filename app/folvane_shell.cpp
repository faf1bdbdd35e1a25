// Folvane: capture shortcuts and opening the settings dialog.
#include "app/capture_shortcuts.h"
#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_dialog.h"
#include "app/settings_keys.h"

void Folvane::repair_capture_shortcuts()
{
    // The only write-back of a corrected value: an absent key reads as its valid default
    // and is left absent.
    const std::pair<const char*, QString> keys[] = {
        {SettingsKey::KeyShortcutFull, DEFAULT_FULL_SHORTCUT},
        {SettingsKey::KeyShortcutCrop, DEFAULT_CROP_SHORTCUT},
    };
    for (const auto& [key, fallback] : keys) {
        const QString stored = read_text(*settings, QString::fromLatin1(key));
        if (!capture_shortcut_acceptable(stored))
            settings->setValue(QString::fromLatin1(key), fallback);
    }
}

void Folvane::bind_shortcuts(const QString& full_seq_str, const QString& crop_seq_str)
{
    // The two sequences are not compared: the same keys may serve both captures.
    const QString full = accepted_capture_shortcut(full_seq_str, DEFAULT_FULL_SHORTCUT);
    const QString crop = accepted_capture_shortcut(crop_seq_str, DEFAULT_CROP_SHORTCUT);
    action_full_capture->setShortcut(QKeySequence(full));
    action_crop_capture->setShortcut(QKeySequence(crop));
}

void Folvane::open_settings_dialog()
{
    // A new dialog each time, so it always starts from the stored values.
    ScreenshotSettingsDialog dialog(this, settings);
    dialog.exec();
}
