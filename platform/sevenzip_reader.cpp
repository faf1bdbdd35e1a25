// 7z reader: libarchive decoding with a per-archive forward cursor and a bounded member cache.
#include "platform/sevenzip_reader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include "platform/fs_names.h"
#include "platform/libarchive_common.h"
#include "platform/sevenzip_header.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <vector>

namespace {

struct Source {
    QString path;
    SharedArchiveBytes bytes;
};

// libarchive is handed only archives whose header passed the check; `check`, when given,
// receives the check's verdict.
struct archive* open_archive(const Source& source, SevenZipHeaderCheck* check = nullptr)
{
    const SevenZipHeaderCheck verdict =
        source.bytes ? check_sevenzip_header_bytes(*source.bytes) : check_sevenzip_header_file(source.path);
    if (check)
        *check = verdict;
    if (verdict != SevenZipHeaderCheck::Within)
        return nullptr;
    struct archive* a = archive_read_new();
    archive_read_support_format_7zip(a);
    int r = ARCHIVE_FATAL;
    if (source.bytes)
        r = archive_read_open_memory(a, source.bytes->constData(), size_t(source.bytes->size()));
    else
        r = archive_read_open_filename(a, fs_path_bytes(source.path).constData(), 1 << 20);
    if (r != ARCHIVE_OK) {
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

// One open decoder: `next` is the index of the entry its next header yields. A decoder is
// used by one thread at a time: a read takes it out of the idle set for its whole decode and
// puts it back when done, so reads on other threads never wait for it.
struct Cursor {
    struct archive* a = nullptr;
    int next = 0;
    std::weak_ptr<const QByteArray> buffer;  // for buffer sources: the very buffer decoded
    quint64 last_use = 0;

    Cursor() = default;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor()
    {
        if (a)
            archive_read_free(a);
    }
};

// Few decoders stay open: each holds a file and a dictionary.
constexpr size_t MAX_IDLE_CURSORS = 3;

// Shared by every thread; `lock` is held only to look up, take, return and cache, never
// across a decode.
struct DecodeState {
    QMutex lock;
    std::multimap<QString, std::unique_ptr<Cursor>> idle;
    // Cached members: key -> index -> bytes.
    std::map<QString, std::map<int, QByteArray>> members;
    // Bytes of the cached members plus the room reserved by decodes under way.
    qint64 cached_bytes = 0;
    qint64 limit = 256LL * 1024 * 1024;
    quint64 use_counter = 0;
    std::atomic<quint64> epoch{0};

    // Makes room for `size` more bytes: members of other archives go first, then those of
    // this archive farthest from the wanted index. False when it cannot fit at all.
    bool make_room(const QString& key, int target, qint64 size)
    {
        if (size > limit)
            return false;
        while (cached_bytes + size > limit) {
            auto other = std::find_if(members.begin(), members.end(),
                                      [&](const auto& m) { return m.first != key && !m.second.empty(); });
            if (other != members.end()) {
                auto first = other->second.begin();
                cached_bytes -= first->second.size();
                other->second.erase(first);
                continue;
            }
            auto& own = members[key];
            if (own.empty())
                return false;
            auto lowest = own.begin();
            auto highest = std::prev(own.end());
            auto farthest = (target - lowest->first) >= (highest->first - target) ? lowest : highest;
            cached_bytes -= farthest->second.size();
            own.erase(farthest);
        }
        return true;
    }

    // Under `lock`: the idle decoder of `key` that lies closest before `index`, taken out of
    // the idle set; decoders of a buffer that is no longer the source are dropped.
    std::unique_ptr<Cursor> take(const QString& key, const SharedArchiveBytes& bytes, int index)
    {
        auto [first, last] = idle.equal_range(key);
        auto best = idle.end();
        for (auto it = first; it != last;) {
            if (bytes && it->second->buffer.lock() != bytes) {
                it = idle.erase(it);
                continue;
            }
            if (it->second->next <= index && (best == idle.end() || it->second->next > best->second->next))
                best = it;
            ++it;
        }
        if (best == idle.end())
            return nullptr;
        std::unique_ptr<Cursor> cursor = std::move(best->second);
        idle.erase(best);
        return cursor;
    }

    // Under `lock`: returns a decoder to the idle set; the least recently used beyond the
    // cap are handed back to be freed outside the lock.
    std::vector<std::unique_ptr<Cursor>> put_back(const QString& key, std::unique_ptr<Cursor> cursor)
    {
        cursor->last_use = ++use_counter;
        idle.emplace(key, std::move(cursor));
        std::vector<std::unique_ptr<Cursor>> evicted;
        while (idle.size() > MAX_IDLE_CURSORS) {
            auto oldest = std::min_element(idle.begin(), idle.end(), [](const auto& x, const auto& y) {
                return x.second->last_use < y.second->last_use;
            });
            evicted.push_back(std::move(oldest->second));
            idle.erase(oldest);
        }
        return evicted;
    }
};

DecodeState& state()
{
    static DecodeState* s = new DecodeState;
    return *s;
}

// The member's data, growing with what the decoder produces: false when it fails or
// produces more than the member declares (or than the fixed bound), which marks it damaged.
bool read_whole(struct archive* a, QByteArray* out, qint64 declared)
{
    out->clear();
    out->reserve(member_reserve(declared));
    const qint64 bound = member_byte_bound(declared);
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return declared < 0 || out->size() == declared;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return false;
        if (offset < 0 || offset > bound || la_int64_t(size) > bound - std::max<la_int64_t>(offset, out->size()))
            return false;
        if (offset > out->size())
            out->append(qsizetype(offset - out->size()), '\0');
        out->append(static_cast<const char*>(block), qsizetype(size));
    }
}

// Decodes the member at `index`, passing over (and caching, within the limit) the members
// before it that the decoder has not passed yet. A decoder that fails or is cut short is
// freed, never returned.
std::optional<QByteArray> decode_member(const QString& key, const Source& source, int index, qint64 declared,
                                        const std::atomic<bool>* cancel)
{
    DecodeState& s = state();
    quint64 epoch = 0;
    std::unique_ptr<Cursor> cursor;
    {
        QMutexLocker locker(&s.lock);
        epoch = s.epoch.load();
        if (const auto m = s.members.find(key); m != s.members.end()) {
            if (const auto hit = m->second.find(index); hit != m->second.end())
                return hit->second;
        }
        cursor = s.take(key, source.bytes, index);
    }
    libarchive_common::Utf8Locale locale_scope;
    if (!cursor) {
        cursor = std::make_unique<Cursor>();
        cursor->a = open_archive(source);
        if (!cursor->a)
            return std::nullopt;
        cursor->buffer = source.bytes;
    }
    while (cursor->next <= index) {
        if ((cancel && cancel->load()) || s.epoch.load() != epoch)
            return std::nullopt;
        struct archive_entry* ae = nullptr;
        const int r = archive_read_next_header(cursor->a, &ae);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return std::nullopt;
        const int current = cursor->next++;
        if (current == index) {
            QByteArray data;
            if (!read_whole(cursor->a, &data, declared))
                return std::nullopt;
            std::vector<std::unique_ptr<Cursor>> evicted;
            QMutexLocker locker(&s.lock);
            if (s.epoch.load() == epoch)
                evicted = s.put_back(key, std::move(cursor));
            return data;
        }
        const la_int64_t size = archive_entry_size_is_set(ae) ? archive_entry_size(ae) : -1;
        bool keep = false;
        if (size > 0 && archive_entry_filetype(ae) == AE_IFREG) {
            QMutexLocker locker(&s.lock);
            // The room is reserved now and settled once the member is decoded.
            keep = s.epoch.load() == epoch && s.members[key].count(current) == 0 && s.make_room(key, index, size);
            if (keep)
                s.cached_bytes += size;
        }
        if (!keep) {
            if (archive_read_data_skip(cursor->a) != ARCHIVE_OK)
                return std::nullopt;
            continue;
        }
        QByteArray data;
        const bool decoded = read_whole(cursor->a, &data, size);
        QMutexLocker locker(&s.lock);
        // A release meanwhile has dropped every reservation with the cache.
        if (s.epoch.load() == epoch) {
            s.cached_bytes -= size;
            auto& own = s.members[key];
            if (decoded && own.count(current) == 0) {
                s.cached_bytes += data.size();
                own.emplace(current, std::move(data));
            }
        }
        if (!decoded)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void set_sevenzip_member_cache_limit(qint64 bytes)
{
    DecodeState& s = state();
    QMutexLocker locker(&s.lock);
    s.limit = bytes;
}

void release_sevenzip_decode_state()
{
    DecodeState& s = state();
    s.epoch.fetch_add(1);
    std::multimap<QString, std::unique_ptr<Cursor>> idle;
    {
        QMutexLocker locker(&s.lock);
        idle.swap(s.idle);
        s.members.clear();
        s.cached_bytes = 0;
    }
    // Decoders in use on other threads are theirs to free: their reads stop at the next
    // member, seeing the new epoch.
}

namespace {

bool list_members(const Source& source, QList<ArchiveMember>* members, SevenZipHeaderCheck* check)
{
    libarchive_common::Utf8Locale locale_scope;
    struct archive* a = open_archive(source, check);
    if (!a)
        return false;
    struct archive_entry* ae = nullptr;
    int r = ARCHIVE_OK;
    while ((r = archive_read_next_header(a, &ae)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        if (members->size() >= MAX_ARCHIVE_MEMBERS) {
            *check = SevenZipHeaderCheck::Hostile;
            r = ARCHIVE_FATAL;
            break;
        }
        ArchiveMember m;
        m.name = archive_entry_display_name(ae, &m.raw_name);
        m.is_dir = archive_entry_filetype(ae) == AE_IFDIR;
        m.size = archive_entry_size_is_set(ae) ? archive_entry_size(ae) : -1;
        members->append(m);
    }
    archive_read_free(a);
    return r == ARCHIVE_EOF;
}

}  // namespace

bool SevenZipReader::open_file(const QString& path)
{
    close();
    check_ = SevenZipHeaderCheck::Unreadable;
    struct stat st;
    if (!fs_stat(path, &st) || !S_ISREG(st.st_mode))
        return false;
    path_ = path;
    // A replaced file (other size or time) gets fresh decode state.
    source_key_ = QStringLiteral("file:%1:%2:%3")
                      .arg(QFileInfo(path).absoluteFilePath())
                      .arg(qint64(st.st_size))
                      .arg(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    if (!list_members(Source{path_, nullptr}, &members_, &check_)) {
        close();
        return false;
    }
    return true;
}

bool SevenZipReader::open_bytes(SharedArchiveBytes bytes)
{
    close();
    check_ = SevenZipHeaderCheck::Unreadable;
    if (!bytes)
        return false;
    bytes_ = std::move(bytes);
    source_key_ = QStringLiteral("mem:%1:%2").arg(quintptr(bytes_.get())).arg(bytes_->size());
    if (!list_members(Source{QString(), bytes_}, &members_, &check_)) {
        close();
        return false;
    }
    return true;
}

void SevenZipReader::close()
{
    source_key_.clear();
    path_.clear();
    bytes_.reset();
    members_.clear();
}

std::optional<QByteArray> SevenZipReader::read(const QString& name, const std::atomic<bool>* cancel,
                                               const MemberBound& bound)
{
    if (source_key_.isEmpty())
        return std::nullopt;
    for (int i = 0; i < members_.size(); ++i) {
        const ArchiveMember& m = members_.at(i);
        if (m.name != name)
            continue;
        // A member of unknown size is decoded within the fixed bound and then measured.
        if (m.is_dir || m.size > bound.max_bytes)
            return std::nullopt;
        std::optional<QByteArray> data = decode_member(source_key_, Source{path_, bytes_}, i, m.size, cancel);
        if (data && data->size() > bound.max_bytes)
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

bool SevenZipReader::extract(const QStringList& names, const QString& folder, QString* error, const MemberBound& bound)
{
    const QString base = QDir(folder).absolutePath();
    for (const QString& name : names) {
        bool listed = false;
        for (const ArchiveMember& m : std::as_const(members_))
            listed = listed || (m.name == name && !m.is_dir);
        if (!listed)
            continue;
        // The reader writes only below the folder, whatever the caller checked.
        const QString relative = QDir::cleanPath(name);
        if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative == QLatin1String("..") ||
            relative.startsWith(QLatin1String("../"))) {
            if (error)
                *error = QStringLiteral("member name leaves the folder: ") + name;
            return false;
        }
        const std::optional<QByteArray> data = read(name, nullptr, bound);
        if (!data) {
            if (error)
                *error = QStringLiteral("cannot decode member: ") + name;
            return false;
        }
        const QString target = base + QLatin1Char('/') + relative;
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            if (error)
                *error = QStringLiteral("cannot create folder for: ") + name;
            return false;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(*data) != data->size()) {
            if (error)
                *error = QStringLiteral("cannot write member: ") + name;
            return false;
        }
    }
    return true;
}
