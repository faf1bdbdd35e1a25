// Folvane: applying the selected theme to the window and the page canvas.
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/theme_style.h"
#include "display/manga_canvas_view.h"

namespace {

// A hand-edited store may hold a size that is not a positive whole number; it reads as the
// key's default so the sheet never carries a size Qt cannot draw.
int font_size_setting(const QSettings& settings, const char* key)
{
    const int size = read_int(settings, QString::fromLatin1(key));
    return size > 0 ? size : settings_default(QString::fromLatin1(key)).toInt();
}

}  // namespace

void Folvane::apply_theme_qss(int)
{
    const int index = combo_theme ? combo_theme->currentIndex() : -1;
    const ThemeFontSizes fonts{
        font_size_setting(*settings, SettingsKey::FontSizeSys),
        font_size_setting(*settings, SettingsKey::FontSizeBtn),
        font_size_setting(*settings, SettingsKey::FontSizeTree),
    };
    setStyleSheet(theme_style_sheet(index, fonts, is_right_to_left));
    if (manga_display)
        manga_display->setBackgroundBrush(QBrush(theme_canvas_color(index)));
}
