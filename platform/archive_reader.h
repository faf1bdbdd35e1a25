// The common shape of the archive readers: member records, the pooled reader interface.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

using SharedArchiveBytes = std::shared_ptr<const QByteArray>;

// No member is read past this many bytes, whatever its header declares: a read grows with
// the data actually produced and gives up at the bound, so a hostile size or an inflation
// bomb costs at most this much memory.
inline constexpr qint64 MAX_MEMBER_BYTES = qint64(1) << 30;
// No listing holds more members than this: a reader stops there and the archive is
// damaged. Real books hold thousands; a listing of this many takes about 200 MB.
inline constexpr qsizetype MAX_ARCHIVE_MEMBERS = 1000000;
// Room reserved ahead of a read from a declared size, at most: enough for any real page
// in one allocation, small enough that a false size costs little.
inline constexpr qint64 MEMBER_RESERVE_CAP = qint64(32) << 20;

// The most bytes a member that declares `declared` bytes (-1: unknown) may produce; a
// member that produces more is damaged.
constexpr qint64 member_byte_bound(qint64 declared)
{
    return declared < 0 ? MAX_MEMBER_BYTES : (declared < MAX_MEMBER_BYTES ? declared : MAX_MEMBER_BYTES);
}
// The room to reserve before reading a member that declares `declared` bytes.
constexpr qsizetype member_reserve(qint64 declared)
{
    return declared <= 0 ? 0 : qsizetype(declared < MEMBER_RESERVE_CAP ? declared : MEMBER_RESERVE_CAP);
}

// How far one member read may go. A read gives nothing for a member that declares more
// than max_bytes, and stops as soon as its data passes max_bytes or, once past
// ratio_free_bytes, inflates to more than max_ratio times the compressed bytes consumed
// so far (max_ratio 0: no ratio test; readers that cannot tell the compressed share of a
// member apply the size alone).
struct MemberBound {
    qint64 max_bytes = MAX_MEMBER_BYTES;
    qint64 ratio_free_bytes = 0;
    qint64 max_ratio = 0;
};

// Members in general (nested archives among them): the fixed bound, no ratio test.
inline constexpr MemberBound ANY_MEMBER_BOUND{};
// Page pictures. No picture the decoder accepts (200 megapixels at most) needs more: a
// 140-megapixel A4 scan at 1200 dpi is under 150 MB as PNG and far less as JPEG or WebP;
// only an uncompressed bitmap of that size would pass it. Compressed picture formats gain
// nothing from ZIP's deflate (about 1:1); a uniform uncompressed bitmap can reach 1000:1 but
// a bound past 8 MiB lets every ordinary page through while a run of zeros is refused
// after 8 MiB instead of after the whole member.
inline constexpr MemberBound PAGE_MEMBER_BOUND{qint64(256) << 20, qint64(8) << 20, 100};

struct ArchiveMember {
    QString name;          // display form of the stored name, "/" as separator; reads use it
    QByteArray raw_name;   // the name's bytes as stored in the archive
    bool is_dir = false;
    qint64 size = -1;      // declared uncompressed size, -1 when the archive does not say
};

// A reader that the page-bytes layer keeps open between pages. One thread uses a reader at
// a time; cancel, when given, is polled by readers whose reads can take long and makes the
// read give up (it then returns nothing).
class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    virtual QList<ArchiveMember> members() const = 0;
    virtual std::optional<QByteArray> read(const QString& name, const std::atomic<bool>* cancel = nullptr,
                                           const MemberBound& bound = ANY_MEMBER_BOUND) = 0;
    virtual void close() = 0;
};

struct archive_entry;
// The entry's name as stored (bytes) and its display form.
QString archive_entry_display_name(archive_entry* entry, QByteArray* raw_name = nullptr);
