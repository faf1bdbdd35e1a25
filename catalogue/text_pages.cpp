// Text-file decoding and paging, and the text-page records of one file.
#include "catalogue/text_pages.h"
#include "catalogue/page_extensions.h"

#include <algorithm>

namespace {

// Turns the bytes of a text file into page records. decode_utf8_dropping_invalid makes the text,
// paginate_text packs its trimmed lines into pages, and make_text_page_nodes wraps each page in a
// record. Lengths and limits count code points, not UTF-16 units, so a character outside the basic
// plane counts once and is not cut in half. The helpers pass views into the caller's string, which
// must outlive them; text is copied only when a paragraph joins a page.
QString last_component(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Counts like code_point_at: a surrogate pair is one, a lone surrogate is one too.
qsizetype code_point_length(QStringView s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

// Code point at i and the number of UTF-16 units it takes; a lone surrogate counts as
// one code point of its own.
char32_t code_point_at(QStringView s, qsizetype i, int* units) {
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    *units = 1;
    return s[i].unicode();
}

// The mirror of code_point_at for walking backwards; `end` must be at least 1, which the loop
// condition in trimmed_white_space ensures.
char32_t code_point_before(QStringView s, qsizetype end, int* units) {
    if (s[end - 1].isLowSurrogate() && end - 2 >= 0 && s[end - 2].isHighSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(s[end - 2], s[end - 1]);
    }
    *units = 1;
    return s[end - 1].unicode();
}

QStringView trimmed_white_space(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    int units = 0;
    while (begin < end && is_unicode_white_space(code_point_at(s, begin, &units)))
        begin += units;
    // Stops at `begin`, so text of white space alone gives an empty view.
    while (end > begin && is_unicode_white_space(code_point_before(s, end, &units)))
        end -= units;
    return s.sliced(begin, end - begin);
}

// Cuts paragraph into pieces of at most `limit` code points, each trimmed. A piece ends
// after the last white space of its second half when there is one, so words stay whole
// in ordinary prose; otherwise it ends at the limit, never inside a surrogate pair.
template <typename Sink>
void split_long_paragraph(QStringView paragraph, qsizetype limit, Sink&& sink)
{
    // Each round takes at least one code point as long as `limit` is positive, so the loop ends.
    while (!paragraph.isEmpty()) {
        qsizetype end = 0;
        qsizetype points = 0;
        qsizetype break_after = -1;
        int units = 0;
        while (end < paragraph.size() && points < limit) {
            const char32_t c = code_point_at(paragraph, end, &units);
            end += units;
            ++points;
            // Later white space overwrites earlier, so the longest piece wins. With limit 10,
            // "hello big world" has spaces at points 6 and 10 and is cut into "hello big" and
            // "world".
            if (points > limit / 2 && is_unicode_white_space(c))
                break_after = end;
        }
        // When the rest fits within the limit it is taken whole, not cut at its last space.
        if (end < paragraph.size() && break_after > 0)
            end = break_after;
        const QStringView piece = trimmed_white_space(paragraph.first(end));
        if (!piece.isEmpty())
            sink(piece);
        paragraph = trimmed_white_space(paragraph.sliced(end));
    }
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

TextFileKind text_file_kind(const QString& file_path) {
    switch (name_kind(file_path)) {
    case NameKind::PlainText: return TextFileKind::Plain;
    case NameKind::Markdown: return TextFileKind::Markdown;
    default: return TextFileKind::NotText;
    }
}

QString decode_utf8_dropping_invalid(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            out += QChar(char16_t(b0));
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        // Bounds of the second byte; they rule out overlong forms, encoded surrogates
        // and values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 could only start overlong forms and bytes above F4 would exceed Unicode; they
        // fall to the last branch with stray continuation bytes and are skipped one at a time.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;
            else if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;
            else if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool valid = true;
        for (int k = 1; k < length; ++k, ++j) {
            // A sequence cut off by the end of the data is dropped, with no read past the buffer.
            if (j >= n) {
                valid = false;
                break;
            }
            const unsigned char b = p[j];
            const bool in_range = k == 1 ? (b >= lo && b <= hi) : is_continuation(b);
            if (!in_range) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (valid) {
            // Values above the 16-bit range need two UTF-16 units, a surrogate pair.
            if (cp >= 0x10000) {
                out += QChar(QChar::highSurrogate(cp));
                out += QChar(QChar::lowSurrogate(cp));
            } else {
                out += QChar(char16_t(cp));
            }
        }
        // An invalid sequence loses the bytes read so far; the byte that broke it is
        // read again as the start of the next sequence.
        i = j;
    }
    return out;
}

bool is_unicode_white_space(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_blank_text(const QString& text) {
    return trimmed_white_space(text).isEmpty();
}

QStringList paginate_text(const QString& text, int max_chars)
{
    QStringList pages;
    QStringList current;
    qsizetype length = 0;
    // Starts a new page when the paragraph would push the current one over max_chars. With a limit
    // of 100, lengths 60, 30 and 20 give a page of the first two (90) and a page of the third. The
    // blank lines put between paragraphs are not counted.
    const auto add = [&](QStringView paragraph, qsizetype paragraph_length) {
        // The test for an empty page lets a paragraph longer than max_chars have a page to itself,
        // without a blank page before it.
        if (length + paragraph_length > max_chars && !current.isEmpty()) {
            pages.append(current.join(QLatin1String("\n\n")));
            current.clear();
            length = 0;
        }
        current.append(paragraph.toString());
        length += paragraph_length;
    };
    // Paragraphs between max_chars and this limit stay whole; only longer ones are split. Taking
    // the larger value keeps a max_chars above the constant from splitting paragraphs that fit on
    // a page.
    const qsizetype hard_limit = std::max<qsizetype>(TEXT_PAGE_HARD_MAX_CHARS, max_chars);
    // Each line is a paragraph of its own. The "\r" of a Windows line ending counts as white space
    // and goes with the trimming.
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView paragraph = trimmed_white_space(line);
        if (paragraph.isEmpty())
            continue;
        const qsizetype paragraph_length = code_point_length(paragraph);
        if (paragraph_length <= hard_limit)
            add(paragraph, paragraph_length);
        else
            split_long_paragraph(paragraph, hard_limit, [&](QStringView piece) { add(piece, code_point_length(piece)); });
    }
    if (!current.isEmpty())
        pages.append(current.join(QLatin1String("\n\n")));
    return pages;
}

PageList make_text_page_nodes(const QString& file_path, const QString& text) {
    const TextFileKind kind = text_file_kind(file_path);
    // Blank text gives no records at all, not one empty page.
    if (kind == TextFileKind::NotText || is_blank_text(text))
        return {};
    // All pages are cut before the first record is made, because each display name carries the
    // total, as in "a.txt [Page 2/5]".
    const QStringList pages = paginate_text(text, TEXT_PAGE_MAX_CHARS);
    const QString name = last_component(file_path);
    PageList nodes;
    nodes.reserve(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        PageNode node;
        // Concatenated rather than arg()-formatted: a file name may itself hold "%1".
        node.display_name = name + QLatin1String(" [Page ") + QString::number(i + 1) + QLatin1Char('/')
                            + QString::number(pages.size()) + QLatin1Char(']');
        node.type = PageType::TextPage;
        node.file_path = file_path;
        node.page_text = pages[i];
        node.is_markdown = kind == TextFileKind::Markdown;
        nodes.append(node);
    }
    return nodes;
}
