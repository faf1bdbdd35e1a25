// Opening an archive nested in a book: the outer-member record and the nested page records.
#pragma once

#include <QString>

#include "catalogue/page_node.h"

// The two expanders: the generic one takes image members of nested ZIP, RAR and 7z
// archives; the 7z one opens nested 7z archives only and takes images and videos.
enum class NestedExpander { Generic, SevenZipWithVideo };

// The largest nested archive that is read into memory. A nested archive is held whole for
// as long as the book is open; a bigger one (by its declared size, or by what a read gave)
// fails its expansion instead of exhausting memory.
inline constexpr qint64 NESTED_ARCHIVE_MAX_BYTES = qint64(2) * 1024 * 1024 * 1024;

QString nested_too_large_message(qint64 size);

// The short-lived record that names the nested archive as a member of the book file:
// type, file_path and internal_path. Its type is the format the scanner read the book
// as; for a placeholder without one, the book file's name decides.
PageNode nested_outer_member_record(const PageNode& placeholder, NestedExpander which);

struct NestedListing {
    PageList pages;  // naturally sorted by display name, stable
    QString error;   // set when the nested archive could not be opened or listed
};

// The page records of a nested archive held in `content`, by the placeholder's sub_ext.
// Every record shares `content`. Any thread; no temporary file is written for ZIP and 7z.
// A nested RAR is listed from a private copy inside rar_copy_folder (a private folder of
// its own when empty), removed before this returns.
NestedListing list_nested_archive(const SharedBytes& content, const PageNode& placeholder, NestedExpander which,
                                  const QString& rar_copy_folder = QString());
