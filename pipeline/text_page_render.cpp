// Text pages: theme colours, the default style sheet and the drawing of one page.
#include "pipeline/text_page_render.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <algorithm>

TextPageColours text_page_colours(int theme_index)
{
    switch (theme_index) {
    case 1:
        return {QColor(QStringLiteral("#FFFFFF")), QColor(QStringLiteral("#000000"))};
    case 2:
        return {QColor(QStringLiteral("#FDF5E6")), QColor(QStringLiteral("#4A3B2A"))};
    default:
        return {QColor(QStringLiteral("#1E1E1E")), QColor(QStringLiteral("#E0E0E0"))};
    }
}

QString text_page_style_sheet(const QString& c)
{
    return QStringLiteral(
               "body { color: %1; line-height: 1.6; font-family: 'Segoe UI', sans-serif; }\n"
               "h1, h2, h3 { color: %1; margin-top: 15px; margin-bottom: 10px; font-weight: bold; }\n"
               "h1 { font-size: 1.6em; border-bottom: 1px solid %1; padding-bottom: 5px; }\n"
               "h2 { font-size: 1.3em; }\n"
               "p { margin-bottom: 12px; text-align: justify; }\n"
               "ul, ol { margin-bottom: 12px; padding-left: 20px; }\n"
               "li { margin-bottom: 5px; }\n")
        .arg(c);
}

QVariant ResourceFreeTextDocument::loadResource(int type, const QUrl&)
{
    // A null answer would make Qt's image handler read the named file itself, so images
    // get a transparent stand-in instead.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray();
}

namespace {

// Tags that hold no content, or that the HTML reader closes at the next sibling: a run of
// them does not nest.
bool tag_never_nests(QStringView name)
{
    static const char* const names[] = {"area", "base", "br", "col", "dd", "dt", "embed", "hr", "img",
                                        "input", "li", "link", "meta", "option", "p", "param", "source",
                                        "td", "th", "tr", "track", "wbr"};
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

}  // namespace

int markup_nesting_depth(QStringView text, bool is_markdown, int limit)
{
    int depth = 0;
    int deepest = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool line_start = true;
    while (i < n && deepest <= limit) {
        const QChar c = text[i];
        if (is_markdown && line_start) {
            int quotes = 0;
            while (i < n && (text[i] == QLatin1Char('>') || text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
                if (text[i] == QLatin1Char('>'))
                    ++quotes;
                ++i;
            }
            deepest = std::max(deepest, depth + quotes);
            line_start = false;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            line_start = true;
            ++i;
            continue;
        }
        if (c != QLatin1Char('<') || i + 1 >= n) {
            ++i;
            continue;
        }
        const bool closing = text[i + 1] == QLatin1Char('/');
        qsizetype start = i + (closing ? 2 : 1);
        if (start >= n || !is_ascii_letter(text[start])) {
            ++i;
            continue;
        }
        qsizetype end = start;
        while (end < n && (is_ascii_letter(text[end]) || text[end].isDigit()))
            ++end;
        const QStringView name = text.mid(start, end - start);
        qsizetype close = end;
        while (close < n && text[close] != QLatin1Char('>') && text[close] != QLatin1Char('<'))
            ++close;
        const bool self_closing = close < n && text[close] == QLatin1Char('>') && close > end
                                  && text[close - 1] == QLatin1Char('/');
        if (!tag_never_nests(name) && !self_closing) {
            if (closing)
                depth = std::max(0, depth - 1);
            else
                deepest = std::max(deepest, ++depth);
        }
        i = close;
    }
    return deepest;
}

QImage draw_text_page(const QString& text, bool is_markdown, int theme_index, int font_points)
{
    constexpr int width = 800;
    constexpr int height = 1100;
    constexpr int margin = 40;
    QImage image(width, height, QImage::Format_ARGB32);
    const TextPageColours colours = text_page_colours(theme_index);
    image.fill(colours.background);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);

    ResourceFreeTextDocument doc;
    doc.setPageSize(QSizeF(width - 2 * margin, height - 2 * margin));
    doc.setDefaultFont(QFont(QStringLiteral("Segoe UI"), std::max(1, font_points)));
    doc.setDefaultStyleSheet(text_page_style_sheet(colours.text.name()));
    if (markup_nesting_depth(text, is_markdown) > TEXT_PAGE_MAX_MARKUP_DEPTH) {
        // Such markup is mostly one unbroken run of tags; looking for a word boundary in
        // it line after line would cost as much as the layout that is being avoided.
        QTextOption option = doc.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAnywhere);
        doc.setDefaultTextOption(option);
        doc.setPlainText(text);
    } else if (is_markdown) {
        doc.setMarkdown(text);
    } else {
        QString body = text;
        body.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        doc.setHtml(QLatin1String("<body>") + body + QLatin1String("</body>"));
    }

    painter.translate(margin, margin);
    const QRectF clip(0, 0, width - 2 * margin, height - 2 * margin);
    painter.setClipRect(clip);
    // The style sheet does not reach Markdown, so the theme's text colour is also the
    // palette's: otherwise Markdown pages would be drawn in the platform's text colour.
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, colours.text);
    doc.documentLayout()->draw(&painter, context);
    painter.end();
    return image;
}
