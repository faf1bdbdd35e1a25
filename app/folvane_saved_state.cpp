// Folvane: the saved state restored once at start.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "catalogue/archive_load_worker.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_worker.h"

void Folvane::load_last_state()
{
    setAcceptDrops(true);
    is_right_to_left = read_bool(*settings, SettingsKey::IsRightToLeft);
    apply_reading_direction();
    bind_shortcuts(read_text(*settings, SettingsKey::KeyShortcutFull),
                   read_text(*settings, SettingsKey::KeyShortcutCrop));
    combo_theme->setCurrentIndex(read_int(*settings, SettingsKey::AppThemeIdx));
    apply_theme_qss();

    auto make = [this](const char* seq, void (Folvane::*slot)()) {
        auto* s = new QShortcut(QKeySequence(QString::fromLatin1(seq)), this);
        s->setContext(Qt::ApplicationShortcut);
        connect(s, &QShortcut::activated, this, slot);
        return s;
    };
    shortcut_shift_left = make("Shift+Left", &Folvane::navigate_to_parent_tree);
    shortcut_shift_right = make("Shift+Right", &Folvane::navigate_enter_tree);
    shortcut_shift_up = make("Shift+Up", &Folvane::navigate_up_tree);
    shortcut_shift_down = make("Shift+Down", &Folvane::navigate_down_tree);
    shortcut_shift_enter = make("Shift+Return", &Folvane::load_target_from_current_tree);
    shortcut_shift_enter2 = make("Shift+Enter", &Folvane::load_target_from_current_tree);

    QString path = read_text(*settings, SettingsKey::LastPath);
    if (path.isEmpty() || !QFileInfo::exists(path))
        path = QDir::homePath();
    request_tree_expand(path);
    update_middle_file_list(path);
}
