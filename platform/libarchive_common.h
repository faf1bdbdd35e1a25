// libarchive helpers without Qt, shared by the readers, the RAR tool and the UnRAR library.
#pragma once

#include "platform/name_decoding.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <string>

namespace libarchive_common {

// libarchive converts Unicode names to the thread's locale; C.UTF-8 keeps them whole.
class Utf8Locale {
public:
    Utf8Locale()
    {
        static const locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l)
            previous_ = uselocale(l);
    }
    ~Utf8Locale()
    {
        if (previous_)
            uselocale(previous_);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

inline struct archive* open_rar(const char* path)
{
    struct archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    if (archive_read_open_filename(a, path, 1 << 16) != ARCHIVE_OK) {
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

// The member's name in UTF-8 with "/" as separator.
inline std::string entry_name(struct archive_entry* entry)
{
    const char* name = archive_entry_pathname(entry);
    if (!name)
        name = archive_entry_pathname_utf8(entry);
    std::string result = archive_names::to_utf8(name ? name : "");
    for (char& c : result) {
        if (c == '\\')
            c = '/';
    }
    return result;
}

}  // namespace libarchive_common
