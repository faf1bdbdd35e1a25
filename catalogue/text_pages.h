// Cutting a text file into text pages: decoding, paging, and the text-page records.
#pragma once

#include "catalogue/page_node.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The paging limit, in characters (Unicode code points).
inline constexpr int TEXT_PAGE_MAX_CHARS = 800;
// No text page holds more than this many characters: a line longer than that is broken
// into pieces of at most this length, at white space where the piece's second half has
// some, so a line without breaks (a hostile file of one long word) becomes many pages,
// each drawn in at most about twice the time of a full ordinary page. Lines up to this
// length stay whole.
inline constexpr int TEXT_PAGE_HARD_MAX_CHARS = 2 * TEXT_PAGE_MAX_CHARS;
// Only this much of a text file is read and cut into pages (about 20,000 pages); the rest
// of a larger file is not shown.
inline constexpr qint64 TEXT_FILE_MAX_BYTES = qint64(16) << 20;

enum class TextFileKind { NotText, Plain, Markdown };

// Classifies a path by its name kind (name_extension's rule): a plain-text extension is
// Plain, a Markdown one Markdown, anything else (no extension included) NotText.
TextFileKind text_file_kind(const QString& file_path);

// Decodes UTF-8, dropping every invalid sequence (overlong forms, encoded surrogates,
// values above U+10FFFF, stray or missing continuation bytes) without a replacement
// character. The byte that ends an invalid sequence starts the next one. A byte-order
// mark is kept as U+FEFF.
QString decode_utf8_dropping_invalid(const QByteArray& bytes);

// True for code points with the Unicode White_Space property. U+FEFF is not one.
bool is_unicode_white_space(char32_t c);

// True when text holds nothing but white space (an empty text included).
bool is_blank_text(const QString& text);

// Cuts text into pages. Each line (split at "\n" only) is trimmed of white space at both
// ends; empty lines are dropped; every other line is one paragraph, split only when it is
// longer than TEXT_PAGE_HARD_MAX_CHARS (or max_chars, when that is larger): its pieces are
// then paragraphs of their own. A page takes paragraphs while the sum of their lengths in
// code points stays at or under max_chars; a paragraph that would exceed it starts a new
// page, so a paragraph longer than max_chars stands alone. A page's paragraphs are joined
// by "\n\n" (the separators do not count towards the limit). Stateless; any thread.
QStringList paginate_text(const QString& text, int max_chars = TEXT_PAGE_MAX_CHARS);

// The text-page records for the file at file_path whose decoded text is text, in page
// order: display_name "NAME [Page i/N]" (NAME the last component of file_path),
// type "text_page", file_path, page_text, and is_markdown from the extension. Empty when
// the path is not a ".txt" or ".md" file, or the text is blank or gives no pages; the
// caller then leaves its record as it was. Any thread.
PageList make_text_page_nodes(const QString& file_path, const QString& text);
