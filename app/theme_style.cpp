// The three built-in themes: palettes, the window style sheet and the page-canvas colour.
#include "app/theme_style.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used at global scope, outside any namespace.
// The resources live in the static core library; nothing would pull their registration
// into the program unless it is referenced from code that runs.
static void register_theme_resources()
{
    // The local static makes the registration run on the first call only; later calls pass
    // straight through.
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// The values are positional and follow the field order of ThemePalette, so a field added in the
// middle of the struct shifts every later colour in all three palettes without a compile error.
const ThemePalette DARK{
    "#121212", "#E0E0E0", "#1E1E1E", "#333333", "#005F73", "#FFFFFF", "#2D2D2D",
    "#E0E0E0", "#555555", "#00A8CC", "#222222", "#AAAAAA", "#00A8CC",
};
const ThemePalette WHITE{
    "#F0F0F0", "#000000", "#FFFFFF", "#AAAAAA", "#007ACC", "#FFFFFF", "#E0E0E0",
    "#000000", "#C0C0C0", "#007ACC", "#DCDCDC", "#888888", "#007ACC",
};
const ThemePalette SEPIA{
    "#EFE4D0", "#4A3B2A", "#FDF5E6", "#CDBA96", "#8B5A2B", "#FFFFFF", "#DDCB9F",
    "#4A3B2A", "#C2B292", "#8B5A2B", "#C2B292", "#A08060", "#8B5A2B",
};

// Font sizes go into the sheet in points, the unit of the font settings: 10 becomes "10pt".
QString pt(int size)
{
    return QString::number(size) + QStringLiteral("pt");
}

}  // namespace

// Returns a reference to a constant that lives as long as the program, so no copy is made. The
// default branch means that no index can fail.
const ThemePalette& theme_palette(int index)
{
    switch (index) {
    case 1:
        return WHITE;
    case 2:
        return SEPIA;
    default:
        return DARK;
    }
}

// The result is spliced into a selector, "QSlider::add-page:horizontal" for instance, so it must
// remain a sub-control name that Qt knows. The opposite part gets no rule of its own.
QString slider_accent_part(bool is_right_to_left)
{
    return is_right_to_left ? QStringLiteral("add-page") : QStringLiteral("sub-page");
}

QColor theme_canvas_color(int index)
{
    // Tests the index itself, not the palette chosen: 0 gives #000000, whereas -1 also selects the
    // dark palette but gives its bg, #121212.
    if (index == 0)
        return QColor(Qt::black);
    return QColor(theme_palette(index).bg);
}

// Collects the rules as pairs of a selector and its declarations, with colours from the palette
// and sizes from fonts, then flattens them to text. The result depends on the arguments alone, so
// a change of theme, font size or reading direction needs a new sheet.
QString theme_style_sheet(int index, const ThemeFontSizes& fonts, bool is_right_to_left)
{
    // The checked indicator below refers to the tick by its resource path, which resolves only
    // once the resources are registered.
    register_theme_resources();
    const ThemePalette& p = theme_palette(index);
    const QString check_url = QStringLiteral("url(%1)").arg(QLatin1String(CHECK_MARK_RESOURCE));
    // Gives "3px solid #FF5A36", the value of the border declaration for widgets whose class
    // property is file_mode_active.
    const QString frame = QString::number(FILE_MODE_FRAME_WIDTH) + "px solid " + QLatin1String(FILE_MODE_FRAME_COLOR);

    // Order matters: later rules of equal specificity override earlier ones.
    const QList<std::pair<QString, QStringList>> rules{
        {"QMainWindow", {"background-color: " + p.bg}},
        {"QWidget[class=\"file_mode_active\"]", {"border: " + frame, "border-radius: 4px"}},
        {"QWidget, QLabel, QCheckBox",
         {"color: " + p.fg, "font-family: 'Segoe UI', sans-serif", "font-size: " + pt(fonts.sys)}},
        {"QDialog", {"background-color: " + p.bg}},
        {"QLineEdit, QComboBox, QPushButton, QKeySequenceEdit",
         {"background-color: " + p.wbg, "color: " + p.fg, "border: 1px solid " + p.border, "padding: 2px",
          "font-size: " + pt(fonts.btn)}},
        {"QComboBox QAbstractItemView",
         {"background-color: " + p.wbg, "color: " + p.fg, "selection-background-color: " + p.s_bg}},
        {"QTreeView, QListWidget",
         {"background-color: " + p.wbg, "color: " + p.fg, "border: 1px solid " + p.border,
          "font-size: " + pt(fonts.tree)}},
        {"QTreeView::item, QListWidget::item", {"color: " + p.fg}},
        {"QTreeView::item:selected, QListWidget::item:selected",
         {"background-color: " + p.s_bg, "color: " + p.s_fg}},
        {"QHeaderView::section",
         {"background-color: " + p.h_bg, "color: " + p.h_fg, "border: 1px solid " + p.border, "padding: 4px"}},
        {"QPushButton:hover", {"background-color: " + p.border}},
        {"QCheckBox::indicator",
         {"width: 16px", "height: 16px", "background-color: " + p.wbg, "border: 1px solid " + p.border,
          "border-radius: 3px"}},
        {"QCheckBox::indicator:hover", {"border: 1px solid " + p.s_bg}},
        {"QCheckBox::indicator:checked",
         {"background-color: " + p.s_bg, "border: 1px solid " + p.s_bg, "image: " + check_url}},
        {"QSlider::groove:horizontal",
         {"background: " + p.wbg, "height: 10px", "border-radius: 4px", "border: 1px solid " + p.border}},
        {"QSlider::" + slider_accent_part(is_right_to_left) + ":horizontal",
         {"background: " + p.s_hv, "border-radius: 4px"}},
        {"QSlider::handle:horizontal",
         {"background: " + p.handle_color, "border: 2px solid #FFFFFF", "width: 18px", "margin-top: -5px",
          "margin-bottom: -5px", "border-radius: 9px"}},
        {"QSlider::handle:horizontal:hover",
         {"background: " + p.handle_hover, "border: 2px solid #FFFFFF", "width: 20px", "border-radius: 10px"}},
        {"QScrollBar:horizontal",
         {"background: " + p.bg, "height: 10px", "margin: 0px", "border: 1px solid " + p.border}},
        {"QScrollBar::handle:horizontal", {"background: " + p.s_th, "min-width: 15px", "border-radius: 4px"}},
        {"QScrollBar::handle:horizontal:hover", {"background: " + p.s_hv}},
        {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal", {"background: none", "width: 0px"}},
        {"QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal", {"background: none"}},
        {"QScrollBar:vertical",
         {"background: " + p.bg, "width: 10px", "margin: 0px", "border: 1px solid " + p.border}},
        {"QScrollBar::handle:vertical", {"background: " + p.s_th, "min-height: 15px", "border-radius: 4px"}},
        {"QScrollBar::handle:vertical:hover", {"background: " + p.s_hv}},
        {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", {"background: none", "height: 0px"}},
        {"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", {"background: none"}},
        {"QAbstractScrollArea::corner", {"background: " + p.bg, "border: none"}},
        {"QSplitter::handle", {"background-color: " + p.spl}},
        {"QSplitter::handle:hover", {"background-color: " + p.s_bg}},
        {"QSplitter::handle:horizontal", {"width: 8px"}},
        {"QSplitter::handle:vertical", {"height: 8px"}},
        // The folder tree's header does not stretch its one section; the rest of the header
        // would keep the style's light base colour.
        {"QHeaderView", {"background-color: " + p.h_bg}},
    };

    QString sheet;
    // Writes one line per rule in list order, such as "QDialog { background-color: #121212; }" for
    // the dark theme. A push button matches both the QWidget rule and the later QPushButton rule,
    // so it ends up with the btn size and not the sys size.
    for (const auto& [selector, declarations] : rules)
        sheet += selector + QStringLiteral(" { ") + declarations.join(QStringLiteral("; ")) + QStringLiteral("; }\n");
    return sheet;
}

// Has to run after the application object is created; with no instance, or a console one, the cast
// gives null and nothing is registered.
void install_font_stand_ins()
{
    // Fonts exist only for a GUI application; a console one has nothing to draw.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QString face = QStringLiteral("Segoe UI");
    // An installed Segoe UI is used as it is; substitutes are registered only where the family is
    // missing.
    if (QFontDatabase::hasFamily(face))
        return;
    // The order is the order of preference: Latin first, then Japanese, then emoji, each supplying
    // glyphs that the ones before it lack.
    QFont::insertSubstitutions(face, {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("IPAPGothic"),
                                      QStringLiteral("Noto Color Emoji")});
}
