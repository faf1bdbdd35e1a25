// Entry names of the libarchive-based readers.
#include "platform/archive_reader.h"

#include "platform/libarchive_common.h"

// Hands out an entry's stored name bytes, trying the UTF-8 form only when the plain one is null,
// and returns its display name.
QString archive_entry_display_name(archive_entry* entry, QByteArray* raw_name)
{
    const char* name = archive_entry_pathname(entry);
    if (!name)
        name = archive_entry_pathname_utf8(entry);
    if (raw_name)
        *raw_name = QByteArray(name ? name : "");
    return QString::fromStdString(libarchive_common::entry_name(entry));
}
