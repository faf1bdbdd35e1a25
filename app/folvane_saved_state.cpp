// Folvane: the saved state restored once at start.
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <exception>

#include "app/folvane.h"
#include "app/settings_keys.h"

void Folvane::load_last_state()
{
    // One guard around every step: the first failure ends the restore without a word, the
    // steps before it keep their effect and the window opens all the same.
    try {
        setAcceptDrops(true);

        is_right_to_left = read_bool(*settings, SettingsKey::IsRightToLeft);
        apply_reading_direction();

        bind_shortcuts(read_text(*settings, SettingsKey::KeyShortcutFull),
                       read_text(*settings, SettingsKey::KeyShortcutCrop));

        // A changed index applies the theme through the selector's signal; the explicit
        // call covers an unchanged index (0), so the sheet is built and applied once.
        const int theme_before = combo_theme->currentIndex();
        combo_theme->setCurrentIndex(read_int(*settings, SettingsKey::AppThemeIdx));
        if (combo_theme->currentIndex() == theme_before)
            apply_theme_qss();

        restore_quick_access_groups();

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

        // The saved path may name a book file; the tree then shows its folder and the
        // middle list lists that folder. No book is reopened.
        QString path = read_text(*settings, SettingsKey::LastPath);
        if (path.isEmpty() || !QFileInfo::exists(path))
            path = QDir::homePath();
        // The folder tree reaches the saved folder in the event loop's first turn, after
        // the window is mapped and before its first paint: building the model's nodes down
        // to the folder costs about half of what a bare window takes to open.
        // Until then the folder is pending, as for any expansion; a request made meanwhile wins.
        const QString start_folder = tree_folder_of(path);
        pending_expand_path = start_folder;
        QTimer::singleShot(0, this, [this, start_folder] {
            if (pending_expand_path == start_folder)
                request_tree_expand(start_folder);
        });
        update_middle_file_list(path);
    } catch (...) {
    }
}
