// Screenshot rules that need no widget: the file name, the writer format and the folder.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The book part of a screenshot name: the last component of `target_path` without its
// last extension ("Vol" for a folder named "Vol.2"), "canvas" when no book is open.
QString screenshot_book_stem(const QString& target_path);

// prefix + "_" + stem + "_page" + (current_index + 1) + "_" + yyyyMMdd_hhmmsszzz + "." +
// lower-cased format, e.g. "crop_My.Book_page12_20250101_093015123.jpg".
QString screenshot_file_name(const QString& prefix, const QString& target_path, int current_index,
                             const QString& format, const QDateTime& when);

// The name Qt's image writer knows the format by: "JPEG" for exactly "JPG", else the
// setting itself ("PNG", "WEBP").
QByteArray screenshot_writer_format(const QString& format);

// The screenshot folder setting as an absolute, cleaned path: a relative one is taken
// inside `program_folder` (where the default folder lies too), never in the working
// directory. Empty stays empty.
QString resolve_screenshot_folder(const QString& setting, const QString& program_folder);

// The folder a screenshot is written to: `folder` (resolved as above) when it exists or
// can be created with its missing parents, else `program_folder`. An empty setting counts
// as uncreatable.
QString prepare_screenshot_folder(const QString& folder, const QString& program_folder);

// Creates `folder` with its parents when missing; true when it exists afterwards.
bool ensure_folder_exists(const QString& folder);
