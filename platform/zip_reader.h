// ZIP reader: member index from the central directory, member data decoded by libarchive.
#pragma once

#include "platform/archive_reader.h"

#include <QFile>
#include <QHash>

#include <functional>
#include <limits>

// Streamed copies go to disk, not memory: no size bound beyond what the member declares.
inline constexpr MemberBound UNBOUNDED_MEMBER{std::numeric_limits<qint64>::max(), 0, 0};

// The largest central directory read; a million members with long names take less.
inline constexpr qint64 ZIP_MAX_DIRECTORY_BYTES = qint64(256) << 20;

// Opens a ZIP archive from a file (kept open while the reader lives) or from a shared byte
// buffer (a reference is held). The central directory is read once at open, so reading
// any member costs the same whatever its place in the archive. Not thread-safe: one
// thread at a time.
class ZipReader final : public ArchiveReader {
public:
    ZipReader() = default;
    ~ZipReader() override;

    bool open_file(const QString& path);
    bool open_bytes(SharedArchiveBytes bytes);
    bool is_open() const { return open_; }

    QList<ArchiveMember> members() const override { return members_; }
    // The whole content of the member listed under name; nothing when it is missing,
    // damaged, encrypted or compressed with a method libarchive cannot decode.
    std::optional<QByteArray> read(const QString& name, const std::atomic<bool>* cancel = nullptr,
                                   const MemberBound& bound = ANY_MEMBER_BOUND) override;
    // The same member handed to sink in blocks of at most a few megabytes, so a member of
    // any size is copied in bounded memory. False when the member cannot be read whole,
    // its CRC does not match, cancel is raised or sink returns false; the blocks already
    // handed over are then not a complete member.
    // `bound` (no limit by default) refuses a member declared past its size and stops one
    // that inflates past its ratio, as read() does.
    bool read_to(const QString& name, const std::function<bool(const char*, qint64)>& sink,
                 const std::atomic<bool>* cancel = nullptr, const MemberBound& bound = UNBOUNDED_MEMBER);
    void close() override;
    // True when the last open refused a central directory of more than MAX_ARCHIVE_MEMBERS
    // members or ZIP_MAX_DIRECTORY_BYTES bytes: no book is that large.
    bool listing_over_bounds() const { return over_bounds_; }

private:
    struct Entry {
        quint64 local_header_offset = 0;
        quint64 compressed_size = 0;
        quint64 uncompressed_size = 0;
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
    };

    bool read_at(quint64 offset, qint64 length, QByteArray* out);
    // The entry listed under name with its local header read, or null.
    const Entry* readable_entry(const QString& name, QByteArray* local_header);
    static bool is_plain_stored(const Entry& entry);
    bool read_central_directory();

    QFile file_;
    SharedArchiveBytes bytes_;
    quint64 archive_size_ = 0;
    bool open_ = false;
    bool over_bounds_ = false;
    QList<ArchiveMember> members_;
    QList<Entry> entries_;
    QHash<QString, qsizetype> index_;
};
