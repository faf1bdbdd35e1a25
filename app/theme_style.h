// The three built-in themes: palettes, the window style sheet and the page-canvas colour.
#pragma once

#include <QColor>
#include <QString>

// Thirteen colour roles, each "#RRGGBB".
struct ThemePalette {
    QString bg;
    QString fg;
    QString wbg;
    QString border;
    QString s_bg;
    QString s_fg;
    QString h_bg;
    QString h_fg;
    QString s_th;
    QString s_hv;
    QString spl;
    QString handle_color;
    QString handle_hover;
};

// Point sizes of the three font settings.
struct ThemeFontSizes {
    int sys = 10;
    int btn = 10;
    int tree = 10;
};

// The frame drawn around the window columns while file mode is on; the same in every theme.
inline constexpr const char* FILE_MODE_FRAME_COLOR = "#FF5A36";
inline constexpr int FILE_MODE_FRAME_WIDTH = 3;

// The check-box tick, a Qt resource (style sheets in Qt 6.4 draw no data: URLs).
inline constexpr const char* CHECK_MARK_RESOURCE = ":/icons/check_mark.png";

// White for 1, Sepia for 2, Dark for every other index (including -1).
const ThemePalette& theme_palette(int index);

// The groove part of the page slider that takes the accent: "add-page" in right-to-left
// reading, "sub-page" otherwise.
QString slider_accent_part(bool is_right_to_left);

// The page canvas background: pure black for index 0 exactly, else the palette's bg.
QColor theme_canvas_color(int index);

// The whole window style sheet for a theme index, font sizes and reading direction.
QString theme_style_sheet(int index, const ThemeFontSizes& fonts, bool is_right_to_left);

// The families that stand in for "Segoe UI", the style sheet's face, where it is not
// installed: a narrow Latin face, a proportional Japanese face and the colour emoji face, so
// the toolbar's texts keep to their room at the start width. Does nothing without a GUI application object.
void install_font_stand_ins();
