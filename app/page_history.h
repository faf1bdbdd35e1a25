// The per-book page history kept as one JSON text in the settings store.
#pragma once

#include <QSettings>
#include <QString>

// The settings key and its default.
inline constexpr char BOOK_PAGE_HISTORY_KEY[] = "book_page_history_json";

// The page index last shown in the book opened under exactly book_path (no path
// normalisation). 0 for an empty path, a path without a member, or anything unreadable
// on the way: a text that does not parse, a top level that is not an object, a member
// value that does not convert to a non-negative int. GUI thread, like the store.
int load_book_page_history(QSettings& settings, const QString& book_path);

// Records index for book_path and writes the whole history back: an existing member
// keeps its place, a new one is appended, every other member is kept as it was. An
// empty path or a negative index does nothing; a stored value that is not a JSON object
// (including text that does not parse) is left untouched and the save is dropped.
void save_book_page_history(QSettings& settings, const QString& book_path, int index);
