// The stand-in UnRAR library over libarchive: open, callback, headers, test/skip, close.
#include "platform/libarchive_common.h"
#include "platform/unrar_api.h"
#include "platform/unrar_lib/crc32_fold.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Where each member's header starts, for RAR 4 archives that are neither solid nor split
// nor header-encrypted: any member can then be decoded from a stream made of the archive's
// opening blocks followed by the archive from that member's header on. A stored member
// lies as is in the file: its data is read and checked against the header's CRC-32 without
// a decoder.
struct IndexEntry {
    std::string name;
    std::wstring wide_name;
    bool is_dir = false;
    bool encrypted = false;
    bool regular = false;
    unsigned long long size = 0;
    la_int64_t header_position = 0;
    bool stored = false;
    la_int64_t data_position = 0;
    uint32_t crc = 0;
};

struct ArchiveIndex {
    std::vector<IndexEntry> entries;
    la_int64_t prefix_end = 0;
};

struct Handle {
    std::shared_ptr<const ArchiveIndex> index;  // set: headers come from the index
    int fd = -1;                                // index mode: the file, for stored members
    size_t next_entry = 0;                      // index mode: the entry the next header read gives
    size_t current_entry = 0;                   // index mode: the entry the last header read gave
    size_t reader_next = 0;                     // index mode: the entry `a` decodes next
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
std::wstring wide_of_utf8(const std::string& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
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
        out.push_back(wchar_t(cp));
    }
    return out;
}

// The archive header of a RAR 4 archive, right after the marker: its flags and the length
// of the marker and header together. False for anything else.
bool read_rar4_opening(const std::string& path, unsigned* flags, la_int64_t* opening_size)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char head[14] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const unsigned char marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    if (got != sizeof head || std::memcmp(head, marker, 7) != 0 || head[9] != 0x73)
        return false;
    *flags = unsigned(head[10]) | (unsigned(head[11]) << 8);
    *opening_size = 7 + la_int64_t(unsigned(head[12]) | (unsigned(head[13]) << 8));
    return true;
}

constexpr unsigned RAR4_VOLUME = 0x0001;
constexpr unsigned RAR4_SOLID = 0x0008;
constexpr unsigned RAR4_ENCRYPTED_HEADERS = 0x0080;
constexpr unsigned RAR4_EXTRA_DATA = 0x8000;

bool is_rar4_volume(const std::string& path)
{
    unsigned flags = 0;
    la_int64_t size = 0;
    return read_rar4_opening(path, &flags, &size) && (flags & RAR4_VOLUME);
}

// Archives whose members can be decoded each on its own.
bool is_plain_rar4(const std::string& path, la_int64_t* opening_size)
{
    unsigned flags = 0;
    return read_rar4_opening(path, &flags, opening_size) &&
           (flags & (RAR4_VOLUME | RAR4_SOLID | RAR4_ENCRYPTED_HEADERS | RAR4_EXTRA_DATA)) == 0;
}

// The open file as it is now: a file rewritten or replaced gets another key, and so another
// index.
std::string index_key(const std::string& path, int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    return path + '\0' + std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec) + ':' + std::to_string(st.st_ino);
}

uint32_t le16(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

uint32_t le32(const unsigned char* p)
{
    return le16(p) | (le16(p + 2) << 16);
}

constexpr unsigned RAR4_FILE_BLOCK = 0x74;
constexpr unsigned RAR4_FILE_SPLIT = 0x0001 | 0x0002;
constexpr unsigned RAR4_FILE_PASSWORD = 0x0004;
constexpr unsigned RAR4_FILE_LARGE = 0x0100;
constexpr unsigned RAR4_METHOD_STORE = 0x30;

// Reads the member's file header from the archive and marks the member stored when its data
// follows the header unchanged and wholly inside the file, with sizes that agree with what
// libarchive found.
void note_stored_data(int fd, la_int64_t file_size, IndexEntry* e)
{
    if (!e->regular || e->encrypted)
        return;
    unsigned char h[40] = {};
    if (::pread(fd, h, sizeof h, off_t(e->header_position)) != ssize_t(sizeof h) || h[2] != RAR4_FILE_BLOCK)
        return;
    const unsigned flags = le16(h + 3);
    const unsigned header_size = le16(h + 5);
    unsigned long long packed = le32(h + 7);
    unsigned long long unpacked = le32(h + 11);
    if (flags & RAR4_FILE_LARGE) {
        packed |= (unsigned long long)le32(h + 32) << 32;
        unpacked |= (unsigned long long)le32(h + 36) << 32;
    }
    const unsigned name_size = le16(h + 26);
    const la_int64_t data_position = e->header_position + header_size;
    if ((flags & (RAR4_FILE_SPLIT | RAR4_FILE_PASSWORD)) != 0 || h[25] != RAR4_METHOD_STORE ||
        header_size < 32 + ((flags & RAR4_FILE_LARGE) ? 8 : 0) + name_size ||
        packed != unpacked || packed != e->size || data_position > file_size ||
        la_int64_t(packed) > file_size - data_position)
        return;
    e->stored = true;
    e->data_position = data_position;
    e->crc = le32(h + 16);
}

std::mutex index_lock;
std::map<std::string, std::shared_ptr<const ArchiveIndex>> indexes;

std::shared_ptr<const ArchiveIndex> build_index(const std::string& path, la_int64_t opening_size)
{
    struct archive* a = libarchive_common::open_rar(path.c_str());
    if (!a)
        return nullptr;
    auto index = std::make_shared<ArchiveIndex>();
    index->prefix_end = opening_size;
    struct archive_entry* entry = nullptr;
    int r = ARCHIVE_OK;
    while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        IndexEntry e;
        e.name = libarchive_common::entry_name(entry);
        e.is_dir = archive_entry_filetype(entry) == AE_IFDIR;
        e.regular = libarchive_common::entry_is_file(entry);
        e.encrypted = archive_entry_is_data_encrypted(entry) != 0;
        e.size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        // libarchive counts the first member's header from the start of the archive, the
        // others from the end of the data before them.
        e.header_position = index->entries.empty() ? opening_size : archive_read_header_position(a);
        index->entries.push_back(std::move(e));
    }
    archive_read_free(a);
    if (r != ARCHIVE_EOF || index->entries.empty())
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    for (IndexEntry& e : index->entries) {
        e.wide_name = wide_of_utf8(e.name);
        if (sized)
            note_stored_data(fd, la_int64_t(st.st_size), &e);
    }
    ::close(fd);
    return index;
}

// Every open of an unchanged file finds its index here without reading the file.
std::shared_ptr<const ArchiveIndex> index_for(const std::string& path, int fd)
{
    const std::string key = index_key(path, fd);
    if (key.empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> guard(index_lock);
        const auto it = indexes.find(key);
        if (it != indexes.end())
            return it->second;
    }
    la_int64_t opening_size = 0;
    if (!is_plain_rar4(path, &opening_size))
        return nullptr;
    std::shared_ptr<const ArchiveIndex> index = build_index(path, opening_size);
    if (!index)
        return nullptr;
    std::lock_guard<std::mutex> guard(index_lock);
    if (indexes.size() >= 16)
        indexes.erase(indexes.begin());
    indexes[key] = index;
    return index;
}

// The archive's opening blocks, then the archive from one member's header on.
struct SplicedSource {
    int fd = -1;
    la_int64_t prefix_end = 0;
    la_int64_t jump_to = 0;
    la_int64_t logical = 0;
    la_int64_t logical_size = 0;
    // Allocated whole on the first read, never cleared nor moved (see AdaptiveFileSource).
    std::unique_ptr<char[]> buffer;
    size_t next_read = 4096;

    static la_ssize_t read(struct archive*, void* client, const void** out)
    {
        auto* s = static_cast<SplicedSource*>(client);
        la_int64_t room = s->logical_size - s->logical;
        if (room <= 0)
            return 0;
        if (s->logical < s->prefix_end)
            room = std::min(room, s->prefix_end - s->logical);
        const size_t want = size_t(std::min<la_int64_t>(room, la_int64_t(s->next_read)));
        const la_int64_t physical =
            s->logical < s->prefix_end ? s->logical : s->jump_to + (s->logical - s->prefix_end);
        if (!s->buffer)
            s->buffer = std::make_unique_for_overwrite<char[]>(libarchive_common::AdaptiveFileSource::MAX_READ);
        const ssize_t got = ::pread(s->fd, s->buffer.get(), want, off_t(physical));
        if (got < 0)
            return -1;
        s->logical += got;
        s->next_read = std::min(s->next_read * 2, libarchive_common::AdaptiveFileSource::MAX_READ);
        *out = s->buffer.get();
        return got;
    }
    static la_int64_t skip(struct archive*, void* client, la_int64_t request)
    {
        auto* s = static_cast<SplicedSource*>(client);
        const la_int64_t step = std::min(request, s->logical_size - s->logical);
        s->logical += step;
        s->next_read = 4096;
        return step;
    }
    static int close(struct archive*, void* client)
    {
        auto* s = static_cast<SplicedSource*>(client);
        if (s->fd >= 0)
            ::close(s->fd);
        delete s;
        return ARCHIVE_OK;
    }
};

struct archive* open_at_member(const std::string& path, const ArchiveIndex& index, size_t member)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto* source = new SplicedSource;
    source->fd = fd;
    source->prefix_end = index.prefix_end;
    source->jump_to = index.entries[member].header_position;
    source->logical_size = index.prefix_end + (la_int64_t(st.st_size) - source->jump_to);
    struct archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_set_callback_data(a, source);
    archive_read_set_read_callback(a, SplicedSource::read);
    archive_read_set_skip_callback(a, SplicedSource::skip);
    archive_read_set_close_callback(a, SplicedSource::close);
    if (archive_read_open1(a) != ARCHIVE_OK) {
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

void fill_header(RARHeaderDataEx* header, const std::string& name, const std::wstring& wide_name, bool is_dir,
                 bool encrypted, unsigned long long size)
{
    // Only the fields this library fills are written: headers are read once per member
    // per pass, and the name buffers are large. Names too long for them are cut short.
    const size_t narrow = std::min(name.size(), sizeof header->FileName - 1);
    std::memcpy(header->FileName, name.data(), narrow);
    header->FileName[narrow] = '\0';
    const size_t wide = std::min(wide_name.size(), std::size(header->FileNameW) - 1);
    std::wmemcpy(header->FileNameW, wide_name.data(), wide);
    header->FileNameW[wide] = L'\0';
    header->Flags = 0;
    std::memset(header->Reserved, 0, sizeof header->Reserved);
    if (is_dir)
        header->Flags |= UNRAR_HEADER_DIRECTORY;
    if (encrypted)
        header->Flags |= UNRAR_HEADER_ENCRYPTED;
    header->UnpSize = unsigned(size & 0xFFFFFFFFu);
    header->UnpSizeHigh = unsigned(size >> 32);
}

#ifdef QUILLORY_UNRAR_COUNTING
std::mutex counting_lock;
int counted_opens = 0;
std::string counted_tests;
#endif

void count_tested([[maybe_unused]] const std::string& name)
{
#ifdef QUILLORY_UNRAR_COUNTING
    std::lock_guard<std::mutex> guard(counting_lock);
    counted_tests += name;
    counted_tests += '\n';
#endif
}

// Hands a stored member's data to the callback in pieces read into one buffer per thread,
// small enough to stay in the processor's cache from the read to the callback's copy.
int read_stored(Handle* h, const IndexEntry& e)
{
    constexpr size_t PIECE = size_t(256) << 10;
    thread_local const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(PIECE);
    uint32_t crc = 0;
    unsigned long long done = 0;
    while (done < e.size) {
        const size_t want = size_t(std::min<unsigned long long>(PIECE, e.size - done));
        const ssize_t got = ::pread(h->fd, buffer.get(), want, off_t(e.data_position + la_int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return UNRAR_BAD_DATA;
        crc = unrar_crc32_update(crc, reinterpret_cast<const unsigned char*>(buffer.get()), size_t(got));
        done += (unsigned long long)got;
        if (h->callback &&
            h->callback(UNRAR_MSG_PROCESS_DATA, h->user_data, reinterpret_cast<intptr_t>(buffer.get()), intptr_t(got)) == -1)
            return UNRAR_UNKNOWN;
    }
    return crc == e.crc ? UNRAR_SUCCESS : UNRAR_BAD_DATA;
}

}  // namespace

extern "C" {

void* RAROpenArchiveEx(RAROpenArchiveDataEx* data)
{
    if (!data)
        return nullptr;
    libarchive_common::Utf8Locale locale;
    auto* h = new Handle;
    h->path = data->ArcNameW ? utf8_of_wide(data->ArcNameW) : std::string(data->ArcName ? data->ArcName : "");
    h->fd = ::open(h->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (h->fd >= 0)
        h->index = index_for(h->path, h->fd);
    if (!h->index) {
        if (h->fd >= 0)
            ::close(h->fd);
        h->fd = -1;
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
    }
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
    if (h->a)
        archive_read_free(h->a);
    if (h->fd >= 0)
        ::close(h->fd);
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
    h->has_entry = false;
    if (h->index) {
        if (h->next_entry >= h->index->entries.size())
            return UNRAR_END_ARCHIVE;
        const IndexEntry& e = h->index->entries[h->next_entry];
        fill_header(header, e.name, e.wide_name, e.is_dir, e.encrypted, e.size);
        h->current_entry = h->next_entry++;
        h->has_entry = true;
        return UNRAR_SUCCESS;
    }
    libarchive_common::Utf8Locale locale;
    int r = h->pending;
    h->pending = -1;
    if (r == -1)
        r = archive_read_next_header(h->a, &h->entry);
    if (r == ARCHIVE_EOF)
        return UNRAR_END_ARCHIVE;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        return UNRAR_BAD_DATA;
    h->has_entry = true;
    const std::string name = libarchive_common::entry_name(h->entry);
    fill_header(header, name, wide_of_utf8(name), archive_entry_filetype(h->entry) == AE_IFDIR,
                archive_entry_is_data_encrypted(h->entry) != 0,
                archive_entry_size_is_set(h->entry) ? archive_entry_size(h->entry) : 0);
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
    if (h->index) {
        // Decode from this member's header on; a reader left just after the previous
        // member serves the next one without a new start.
        const size_t wanted = h->current_entry;
        if (h->index->entries[wanted].stored) {
            count_tested(h->index->entries[wanted].name);
            return read_stored(h, h->index->entries[wanted]);
        }
        if (!h->a || h->reader_next != wanted) {
            if (h->a)
                archive_read_free(h->a);
            h->a = open_at_member(h->path, *h->index, wanted);
            h->reader_next = wanted;
            if (!h->a)
                return UNRAR_EOPEN;
        }
        const int r = archive_read_next_header(h->a, &h->entry);
        ++h->reader_next;
        if ((r != ARCHIVE_OK && r != ARCHIVE_WARN) ||
            libarchive_common::entry_name(h->entry) != h->index->entries[wanted].name) {
            archive_read_free(h->a);
            h->a = nullptr;
            return UNRAR_BAD_DATA;
        }
    }
    count_tested(libarchive_common::entry_name(h->entry));
    if (archive_entry_is_data_encrypted(h->entry)) {
        wchar_t password[128] = {};
        if (h->callback)
            h->callback(UNRAR_MSG_NEED_PASSWORD_W, h->user_data, reinterpret_cast<intptr_t>(password), 128);
        // Decryption is not offered, whatever the answer.
        return UNRAR_MISSING_PASSWORD;
    }
    if (!libarchive_common::entry_is_file(h->entry))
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
