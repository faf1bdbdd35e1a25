// libarchive helpers without Qt, shared by the readers, the RAR tool and the UnRAR library.
#pragma once

#include "platform/name_decoding.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

// A file source whose reads start small after every jump and grow while reading goes on
// in order: passing over members costs a few kilobytes each, not a whole read-ahead block.
struct AdaptiveFileSource {
    static constexpr size_t MAX_READ = size_t(1) << 20;

    int fd = -1;
    // Allocated whole on the first read and never cleared nor moved: only the bytes that
    // a read fills are ever touched, and growing reads cost no copies.
    std::unique_ptr<char[]> buffer;
    size_t next_read = 4096;

    static la_ssize_t read(struct archive*, void* client, const void** out)
    {
        auto* s = static_cast<AdaptiveFileSource*>(client);
        if (!s->buffer)
            s->buffer = std::make_unique_for_overwrite<char[]>(MAX_READ);
        const ssize_t got = ::read(s->fd, s->buffer.get(), s->next_read);
        if (got < 0)
            return -1;
        s->next_read = std::min(s->next_read * 2, MAX_READ);
        *out = s->buffer.get();
        return got;
    }
    static la_int64_t skip(struct archive*, void* client, la_int64_t request)
    {
        auto* s = static_cast<AdaptiveFileSource*>(client);
        // Never past the end: a short skip is how libarchive learns of a truncated file.
        const off_t here = ::lseek(s->fd, 0, SEEK_CUR);
        const off_t end = ::lseek(s->fd, 0, SEEK_END);
        if (here < 0 || end < 0)
            return 0;
        const la_int64_t step = std::min<la_int64_t>(request, la_int64_t(end - here));
        if (::lseek(s->fd, here + off_t(step), SEEK_SET) < 0)
            return 0;
        s->next_read = 4096;
        return step;
    }
    static la_int64_t seek(struct archive*, void* client, la_int64_t offset, int whence)
    {
        auto* s = static_cast<AdaptiveFileSource*>(client);
        const off_t at = ::lseek(s->fd, off_t(offset), whence);
        s->next_read = 4096;
        return at < 0 ? ARCHIVE_FATAL : la_int64_t(at);
    }
    static int close(struct archive*, void* client)
    {
        auto* s = static_cast<AdaptiveFileSource*>(client);
        if (s->fd >= 0)
            ::close(s->fd);
        delete s;
        return ARCHIVE_OK;
    }
};

inline struct archive* open_rar(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto* source = new AdaptiveFileSource;
    source->fd = fd;
    struct archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_set_callback_data(a, source);
    archive_read_set_read_callback(a, AdaptiveFileSource::read);
    archive_read_set_skip_callback(a, AdaptiveFileSource::skip);
    archive_read_set_seek_callback(a, AdaptiveFileSource::seek);
    archive_read_set_close_callback(a, AdaptiveFileSource::close);
    // libarchive calls the close callback (which frees the source) on failure too.
    if (archive_read_open1(a) != ARCHIVE_OK) {
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

// Every member that is neither a folder nor a link holds file data: archives made on some
// hosts store a mode without file-type bits for ordinary files.
inline bool entry_is_file(struct archive_entry* entry)
{
    const auto type = archive_entry_filetype(entry);
    return type != AE_IFDIR && type != AE_IFLNK;
}

// Names that would run over lines of a listing cannot be listed faithfully.
inline bool name_breaks_lines(const std::string& name)
{
    return name.find_first_of("\r\n") != std::string::npos;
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
