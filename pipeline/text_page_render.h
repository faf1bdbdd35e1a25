// Drawing one text page into an image, with no resource loaded from disk or network.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTextDocument>

struct TextPageColours {
    QColor background;
    QColor text;
};

// Colours of a text page by theme index: 1 white, 2 sepia, anything else dark.
TextPageColours text_page_colours(int theme_index);

// The default style sheet of a text page, with `colour_name` ("#rrggbb") as text colour.
QString text_page_style_sheet(const QString& colour_name);

// A text document that never loads an image, style sheet or other resource: markup in a
// page may name files, but drawing a page must not read them. Images are drawn as a
// transparent 1 x 1 stand-in.
class ResourceFreeTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// The deepest nesting that a text page's markup is drawn with. Laying out nested blocks
// costs far more than linear time in their depth; no real text nests near this deep.
inline constexpr int TEXT_PAGE_MAX_MARKUP_DEPTH = 32;

// How deep the tags of text nest, counted up to just past limit (the scan stops there).
// Tags that never hold others (br, img, hr, ...) and those closed by their next sibling
// (p, li, td, tr, ...) do not count; for Markdown the quote markers that open a line
// count too. Linear in the text, no recursion.
int markup_nesting_depth(QStringView text, bool is_markdown, int limit = TEXT_PAGE_MAX_MARKUP_DEPTH);

// An 800 x 1100 ARGB32 image of the page: text area 720 x 1020 at (40, 40), the theme's
// colours, default font "Segoe UI" at `font_points`. Plain text keeps its markup and
// turns line feeds into "<br>"; Markdown is read as Markdown. A page whose markup nests
// deeper than TEXT_PAGE_MAX_MARKUP_DEPTH is drawn as its plain text, markup shown as
// written, so no page takes long to draw.
QImage draw_text_page(const QString& text, bool is_markdown, int theme_index, int font_points);
