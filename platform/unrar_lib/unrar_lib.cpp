// The stand-in UnRAR library over libarchive: open, callback, headers, test/skip, close.
#include "platform/libarchive_common.h"
#include "platform/unrar_api.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

namespace {

struct Handle {
    struct archive* a = nullptr;
    struct archive_entry* entry = nullptr;
    int pending = -1;  // result of the header read at open, handed out by the first read
    bool has_entry = false;
    bool multivolume = false;
    std::string path;
    UnrarCallback callback = nullptr;
    intptr_t user_data = 0;
};

std::string utf8_of_wide(const wchar_t* w)
{
    std::string out;
    for (; *w; ++w) {
        const char32_t c = char32_t(*w);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Decodes valid UTF-8 (the names come from archive_names::to_utf8) into wide characters.
void wide_of_utf8(const std::string& s, wchar_t* out, size_t capacity)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size() && n + 1 < capacity;) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        size_t extra = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        }
        for (size_t k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += extra + 1;
        out[n++] = wchar_t(cp);
    }
    out[n] = L'\0';
}

// RAR 4 volumes carry the volume flag in the archive header right after the marker.
bool is_rar4_volume(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char head[13] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const unsigned char marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    return got == sizeof head && std::memcmp(head, marker, 7) == 0 && head[9] == 0x73 && (head[10] & 0x01) != 0;
}

#ifdef QUILLORY_UNRAR_COUNTING
std::mutex counting_lock;
int counted_opens = 0;
std::string counted_tests;
#endif

}  // namespace

extern "C" {

void* RAROpenArchiveEx(RAROpenArchiveDataEx* data)
{
    if (!data)
        return nullptr;
    libarchive_common::Utf8Locale locale;
    auto* h = new Handle;
    h->path = data->ArcNameW ? utf8_of_wide(data->ArcNameW) : std::string(data->ArcName ? data->ArcName : "");
    h->a = libarchive_common::open_rar(h->path.c_str());
    if (!h->a) {
        data->OpenResult = UNRAR_EOPEN;
        delete h;
        return nullptr;
    }
    h->pending = archive_read_next_header(h->a, &h->entry);
    if (h->pending != ARCHIVE_OK && h->pending != ARCHIVE_WARN && h->pending != ARCHIVE_EOF) {
        const char* why = archive_error_string(h->a);
        data->OpenResult = (why && std::strstr(why, "ncrypt")) ? UNRAR_MISSING_PASSWORD : UNRAR_BAD_ARCHIVE;
        archive_read_free(h->a);
        delete h;
        return nullptr;
    }
    h->multivolume = is_rar4_volume(h->path);
#ifdef QUILLORY_UNRAR_COUNTING
    {
        std::lock_guard<std::mutex> guard(counting_lock);
        ++counted_opens;
    }
#endif
    data->OpenResult = UNRAR_SUCCESS;
    return h;
}

int RARCloseArchive(void* handle)
{
    auto* h = static_cast<Handle*>(handle);
    if (!h)
        return UNRAR_UNKNOWN;
    archive_read_free(h->a);
    delete h;
    return UNRAR_SUCCESS;
}

void RARSetCallback(void* handle, UnrarCallback callback, intptr_t user_data)
{
    auto* h = static_cast<Handle*>(handle);
    if (!h)
        return;
    h->callback = callback;
    h->user_data = user_data;
}

int RARReadHeaderEx(void* handle, RARHeaderDataEx* header)
{
    auto* h = static_cast<Handle*>(handle);
    if (!h || !header)
        return UNRAR_UNKNOWN;
    libarchive_common::Utf8Locale locale;
    int r = h->pending;
    h->pending = -1;
    if (r == -1)
        r = archive_read_next_header(h->a, &h->entry);
    h->has_entry = false;
    if (r == ARCHIVE_EOF)
        return UNRAR_END_ARCHIVE;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        return UNRAR_BAD_DATA;
    h->has_entry = true;
    const std::string name = libarchive_common::entry_name(h->entry);
    std::memset(header, 0, sizeof *header);
    std::snprintf(header->FileName, sizeof header->FileName, "%s", name.c_str());
    wide_of_utf8(name, header->FileNameW, sizeof header->FileNameW / sizeof header->FileNameW[0]);
    if (archive_entry_filetype(h->entry) == AE_IFDIR)
        header->Flags |= UNRAR_HEADER_DIRECTORY;
    if (archive_entry_is_data_encrypted(h->entry))
        header->Flags |= UNRAR_HEADER_ENCRYPTED;
    const unsigned long long size = archive_entry_size_is_set(h->entry) ? archive_entry_size(h->entry) : 0;
    header->UnpSize = unsigned(size & 0xFFFFFFFFu);
    header->UnpSizeHigh = unsigned(size >> 32);
    return UNRAR_SUCCESS;
}

int RARProcessFile(void* handle, int operation, char*, char*)
{
    auto* h = static_cast<Handle*>(handle);
    if (!h || !h->has_entry)
        return UNRAR_UNKNOWN;
    h->has_entry = false;
    if (operation == UNRAR_SKIP)
        return UNRAR_SUCCESS;  // the next header read passes the data
    if (operation != UNRAR_TEST)
        return UNRAR_UNKNOWN;  // writing to disk is not offered
    libarchive_common::Utf8Locale locale;
#ifdef QUILLORY_UNRAR_COUNTING
    {
        std::lock_guard<std::mutex> guard(counting_lock);
        counted_tests += libarchive_common::entry_name(h->entry);
        counted_tests += '\n';
    }
#endif
    if (archive_entry_is_data_encrypted(h->entry)) {
        wchar_t password[128] = {};
        if (h->callback)
            h->callback(UNRAR_MSG_NEED_PASSWORD_W, h->user_data, reinterpret_cast<intptr_t>(password), 128);
        // Decryption is not offered, whatever the answer.
        return UNRAR_MISSING_PASSWORD;
    }
    if (archive_entry_filetype(h->entry) != AE_IFREG)
        return UNRAR_SUCCESS;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int r = archive_read_data_block(h->a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return UNRAR_SUCCESS;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            if (h->multivolume && h->callback) {
                // The data goes on in the next volume, which this library does not open
                // by itself: the caller is asked, and any answer ends the member here.
                wchar_t next[1] = {L'\0'};
                h->callback(UNRAR_MSG_CHANGE_VOLUME_W, h->user_data, reinterpret_cast<intptr_t>(next), 0);
                return UNRAR_EOPEN;
            }
            return UNRAR_BAD_DATA;
        }
        if (size == 0)
            continue;
        if (h->callback &&
            h->callback(UNRAR_MSG_PROCESS_DATA, h->user_data, reinterpret_cast<intptr_t>(block), intptr_t(size)) == -1)
            return UNRAR_UNKNOWN;
    }
}

#ifdef QUILLORY_UNRAR_COUNTING
// Test hooks of the counting copy: archives opened, and the members decoded (one a line).
int quillory_unrar_count_opens()
{
    std::lock_guard<std::mutex> guard(counting_lock);
    return counted_opens;
}

const char* quillory_unrar_tested_members()
{
    static std::string copy;
    std::lock_guard<std::mutex> guard(counting_lock);
    copy = counted_tests;
    return copy.c_str();
}

void quillory_unrar_count_reset()
{
    std::lock_guard<std::mutex> guard(counting_lock);
    counted_opens = 0;
    counted_tests.clear();
}
#endif

}  // extern "C"
