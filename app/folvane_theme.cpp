// Folvane: applying the selected theme to the window and the page canvas.
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/theme_style.h"
#include "display/manga_canvas_view.h"

// Builds the window's style sheet from theme index, stored font sizes and reading direction, then
// colours the canvas from the same index. Without a selector the index is -1; a missing canvas is
// skipped.
void Folvane::apply_theme_qss(int)
{
    const int index = combo_theme ? combo_theme->currentIndex() : -1;
    const ThemeFontSizes fonts{
        read_int(*settings, SettingsKey::FontSizeSys),
        read_int(*settings, SettingsKey::FontSizeBtn),
        read_int(*settings, SettingsKey::FontSizeTree),
    };
    setStyleSheet(theme_style_sheet(index, fonts, is_right_to_left));
    if (manga_display)
        manga_display->setBackgroundBrush(QBrush(theme_canvas_color(index)));
}
