// ZIP reader: central directory parsing, member decoding through libarchive's ZIP reader.
#include "platform/zip_reader.h"

#include "platform/fs_names.h"
#include "platform/name_decoding.h"

#include "platform/libarchive_common.h"

#include <cstring>

#include <zlib.h>

namespace {

// Each byte goes through quint8 first, because char may be signed: F0 01 must give 0x01F0 (496),
// while a sign-extended F0 would fill the high byte with ones. Reading byte by byte also works at
// any alignment and on any host byte order.
quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
quint32 le32(const char* p)
{
    // The upper half is widened before the shift; a quint16 would be promoted to int and could be
    // shifted into its sign bit.
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}
quint64 le64(const char* p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

constexpr quint32 EOCD_SIGNATURE = 0x06054b50;
constexpr quint32 ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr quint32 ZIP64_EOCD_SIGNATURE = 0x06064b50;
constexpr quint32 CENTRAL_SIGNATURE = 0x02014b50;
constexpr quint32 LOCAL_SIGNATURE = 0x04034b50;
constexpr quint16 FLAG_UTF8_NAME = 0x0800;

// Feeds libarchive a byte range of the archive, starting at a member's local header.
struct RangeSource {
    // Exactly one of file and memory is set by read_to, and range_read picks its path by testing
    // memory.
    QFile* file = nullptr;
    const char* memory = nullptr;
    // Moves forward with every range handed out, so its distance from the starting offset is also
    // the number of bytes libarchive has been given.
    quint64 position = 0;
    quint64 end = 0;
    // Owns the bytes behind the pointer given to libarchive, which must stay valid until the next
    // read callback.
    QByteArray block;
};

// libarchive's read callback: a positive result is a byte count, 0 is the end of input and -1 an
// error. Memory archives are served in place, file archives through the block buffer.
la_ssize_t range_read(struct archive*, void* client, const void** buffer)
{
    auto* src = static_cast<RangeSource*>(client);
    if (src->position >= src->end)
        return 0;
    const quint64 want = std::min<quint64>(src->end - src->position, 256 * 1024);
    if (src->memory) {
        *buffer = src->memory + src->position;
        src->position += want;
        return la_ssize_t(want);
    }
    src->block.resize(qsizetype(want));
    // Seeks on every call, so the read does not depend on where the shared file was left.
    if (!src->file->seek(qint64(src->position)))
        return -1;
    const qint64 got = src->file->read(src->block.data(), qint64(want));
    if (got <= 0)
        return got < 0 ? -1 : 0;
    src->position += quint64(got);
    *buffer = src->block.constData();
    return la_ssize_t(got);
}

}  // namespace

ZipReader::~ZipReader()
{
    close();
}

// Any earlier archive is closed first. A failed parse closes again, so a reader that did not open
// holds no half-filled member tables.
bool ZipReader::open_file(const QString& path)
{
    close();
    // Reset here because close() leaves this flag alone; that lets it survive the close() after a
    // failed open and tell an over-limit archive from a damaged one.
    over_bounds_ = false;
    if (!fs_open_read(file_, path, QIODevice::Unbuffered))
        return false;
    archive_size_ = quint64(file_.size());
    open_ = read_central_directory();
    if (!open_)
        close();
    return open_;
}

bool ZipReader::open_bytes(SharedArchiveBytes bytes)
{
    close();
    over_bounds_ = false;
    if (!bytes)
        return false;
    // The reader holds on to the bytes until close(), since read_at and read_to hand out pointers
    // into them.
    bytes_ = std::move(bytes);
    archive_size_ = quint64(bytes_->size());
    open_ = read_central_directory();
    if (!open_)
        close();
    return open_;
}

void ZipReader::close()
{
    open_ = false;
    if (file_.isOpen())
        file_.close();
    bytes_.reset();
    members_.clear();
    entries_.clear();
    index_.clear();
    archive_size_ = 0;
}

// Reads exactly length bytes or fails. For a memory archive the result is a view into bytes_, not
// a copy, so it must be detached before it may outlive close().
bool ZipReader::read_at(quint64 offset, qint64 length, QByteArray* out)
{
    // Compares by subtraction, after offset is known to be within the archive, so a huge offset or
    // length from a header cannot wrap around and pass.
    if (length < 0 || offset > archive_size_ || quint64(length) > archive_size_ - offset)
        return false;
    if (bytes_) {
        *out = QByteArray::fromRawData(bytes_->constData() + offset, length);
        return true;
    }
    if (!file_.seek(qint64(offset)))
        return false;
    *out = file_.read(length);
    return out->size() == length;
}

bool ZipReader::read_central_directory()
{
    // The end record alone takes 22 bytes, so nothing shorter can be an archive.
    if (archive_size_ < 22)
        return false;
    // The end record may be followed by a comment of up to 65535 bytes, so it must start within
    // the last 65557 bytes.
    const quint64 tail_length = std::min<quint64>(archive_size_, 65535 + 22);
    QByteArray tail;
    if (!read_at(archive_size_ - tail_length, qint64(tail_length), &tail))
        return false;
    qsizetype eocd = -1;
    // Searches backwards and takes the signature nearest the end of the archive.
    for (qsizetype i = tail.size() - 22; i >= 0; --i) {
        if (le32(tail.constData() + i) == EOCD_SIGNATURE) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        return false;
    const quint64 eocd_offset = archive_size_ - tail_length + quint64(eocd);
    const char* e = tail.constData() + eocd;
    quint64 count = le16(e + 10);
    quint64 cd_size = le32(e + 12);
    quint64 cd_offset = le32(e + 16);
    bool zip64 = false;
    // A field filled with ones means the real value is in the ZIP64 record. That is found through
    // a 20-byte locator placed directly before the end record, hence the check that 20 bytes exist
    // there.
    if ((count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) && eocd_offset >= 20) {
        QByteArray locator;
        if (read_at(eocd_offset - 20, 20, &locator) && le32(locator.constData()) == ZIP64_LOCATOR_SIGNATURE) {
            QByteArray record;
            const quint64 record_offset = le64(locator.constData() + 8);
            if (read_at(record_offset, 56, &record) && le32(record.constData()) == ZIP64_EOCD_SIGNATURE) {
                // All three values are replaced together, and zip64 then keeps the shift below at
                // zero, so these offsets are used as written.
                count = le64(record.constData() + 32);
                cd_size = le64(record.constData() + 40);
                cd_offset = le64(record.constData() + 48);
                zip64 = true;
            }
        }
    }
    // Data put in front of the archive (self-extracting stubs) shifts every offset.
    quint64 shift = 0;
    // The directory normally ends where the end record starts, so any surplus is data in front.
    // With directory offset 900, size 100 and the end record at 1500, the shift is 500: the
    // directory is read at 1400 and a member listed at offset 0 is sought at 500.
    if (!zip64 && eocd_offset >= cd_offset + cd_size)
        shift = eocd_offset - (cd_offset + cd_size);
    // Each listed member costs a few hundred bytes of records, whatever its entry holds.
    if (count > quint64(MAX_ARCHIVE_MEMBERS) || cd_size > quint64(ZIP_MAX_DIRECTORY_BYTES)) {
        // Checked before the directory is read, so the declared sizes cannot cause a large
        // allocation.
        over_bounds_ = true;
        return false;
    }
    QByteArray cd;
    if (!read_at(cd_offset + shift, qint64(cd_size), &cd))
        return false;
    if (!bytes_)
        cd.detach();
    qsizetype pos = 0;
    for (quint64 n = 0; n < count; ++n) {
        // Each record has 46 fixed bytes followed by name, extra data and comment. A count larger
        // than the records present fails here, and the whole open with it.
        if (pos + 46 > cd.size() || le32(cd.constData() + pos) != CENTRAL_SIGNATURE)
            return false;
        const char* h = cd.constData() + pos;
        Entry entry;
        entry.flags = le16(h + 8);
        entry.method = le16(h + 10);
        entry.crc = le32(h + 16);
        entry.compressed_size = le32(h + 20);
        entry.uncompressed_size = le32(h + 24);
        const quint16 name_length = le16(h + 28);
        const quint16 extra_length = le16(h + 30);
        const quint16 comment_length = le16(h + 32);
        const quint32 external_attributes = le32(h + 38);
        entry.local_header_offset = le32(h + 42);
        if (pos + 46 + name_length + extra_length + comment_length > cd.size())
            return false;
        const std::string raw(h + 46, name_length);
        std::string unicode_path;
        const char* extra = h + 46 + name_length;
        // Walks the extra fields, each an id and a size of two bytes followed by the data. A field
        // that claims to run past the area ends the walk, but the member is kept with what was
        // found so far.
        for (quint16 x = 0; x + 4 <= extra_length;) {
            const quint16 id = le16(extra + x);
            const quint16 size = le16(extra + x + 2);
            if (x + 4 + size > extra_length)
                break;
            const char* field = extra + x + 4;
            if (id == 0x0001) {
                quint16 f = 0;
                // The ZIP64 field holds only the values whose 32-bit slot is all ones, in this
                // fixed order, so f moves only when one is taken. If just the compressed size and
                // the offset are missing, they sit at bytes 0 and 8.
                if (entry.uncompressed_size == 0xFFFFFFFF && f + 8 <= size) {
                    entry.uncompressed_size = le64(field + f);
                    f += 8;
                }
                if (entry.compressed_size == 0xFFFFFFFF && f + 8 <= size) {
                    entry.compressed_size = le64(field + f);
                    f += 8;
                }
                // Must come before the shift is added, as the all-ones marker would no longer be
                // recognised afterwards.
                if (entry.local_header_offset == 0xFFFFFFFF && f + 8 <= size)
                    entry.local_header_offset = le64(field + f);
            } else if (id == 0x7075 && size > 5 && field[0] == 1) {
                // The Unicode path field written by tools that store a legacy name.
                unicode_path.assign(field + 5, size - 5);
            }
            x += 4 + size;
        }
        entry.local_header_offset += shift;
        ArchiveMember member;
        member.raw_name = QByteArray(raw.data(), qsizetype(raw.size()));
        std::string display;
        // The flagged name wins if it really is UTF-8, then the Unicode path field; otherwise the
        // raw bytes are converted. The raw bytes stay in raw_name whichever is chosen.
        if ((entry.flags & FLAG_UTF8_NAME) && archive_names::is_valid_utf8(raw))
            display = raw;
        else if (!unicode_path.empty() && archive_names::is_valid_utf8(unicode_path))
            display = unicode_path;
        else
            display = archive_names::to_utf8(raw);
        member.name = QString::fromStdString(display);
        member.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        member.is_dir = member.name.endsWith(QLatin1Char('/')) || (external_attributes & 0x10) != 0;
        member.size = qint64(entry.uncompressed_size);
        // The first member with a given name owns it in the index; later duplicates are listed in
        // members_ but cannot be reached by name. The position is taken before the appends, and
        // members_ and entries_ must grow together because one index serves both.
        if (!index_.contains(member.name))
            index_.insert(member.name, members_.size());
        members_.append(member);
        entries_.append(entry);
        pos += 46 + name_length + extra_length + comment_length;
    }
    return true;
}

// Common gate of read and read_to: finds a non-directory member and fills local_header with the 30
// fixed bytes of its local header. The returned pointer leads into entries_ and is good only until
// close() or another open.
const ZipReader::Entry* ZipReader::readable_entry(const QString& name, QByteArray* local_header)
{
    if (!open_)
        return nullptr;
    const auto it = index_.constFind(name);
    if (it == index_.constEnd())
        return nullptr;
    const Entry& entry = entries_.at(*it);
    const ArchiveMember& member = members_.at(*it);
    if (member.is_dir || entry.local_header_offset + 30 > archive_size_)
        return nullptr;
    if (!read_at(entry.local_header_offset, 30, local_header) || le32(local_header->constData()) != LOCAL_SIGNATURE)
        return nullptr;
    return &entry;
}

// Decides whether the archive bytes can be handed out directly. Encrypted data or differing sizes
// send the member through libarchive instead.
bool ZipReader::is_plain_stored(const Entry& entry)
{
    constexpr quint16 FLAG_ENCRYPTED = 0x0001;
    constexpr quint16 METHOD_STORED = 0;
    return entry.method == METHOD_STORED && !(entry.flags & FLAG_ENCRYPTED) &&
           entry.compressed_size == entry.uncompressed_size;
}

// Returns the whole member or nothing. Plain stored members are read in one piece; others are
// collected through read_to, whose partial output is dropped on failure.
std::optional<QByteArray> ZipReader::read(const QString& name, const std::atomic<bool>*, const MemberBound& bound)
{
    QByteArray local;
    const Entry* entry = readable_entry(name, &local);
    // A whole read never goes past the member bound, whatever the header declares.
    if (!entry || entry->uncompressed_size > quint64(std::min(bound.max_bytes, MAX_MEMBER_BYTES)))
        return std::nullopt;

    if (is_plain_stored(*entry)) {
        // Stored data is the member itself: one read, checked against its CRC.
        const quint64 data_offset = entry->local_header_offset + 30 + le16(local.constData() + 26) +
                                    le16(local.constData() + 28);
        QByteArray data;
        if (!read_at(data_offset, qint64(entry->uncompressed_size), &data))
            return std::nullopt;
        // For a memory archive this makes a copy, so the caller's data does not depend on bytes_.
        data.detach();
        uLong crc = crc32(0L, Z_NULL, 0);
        for (qsizetype done = 0; done < data.size();) {
            // zlib takes the length as uInt, so larger members are summed in pieces of at most 1
            // GiB.
            const uInt chunk = uInt(std::min<qsizetype>(data.size() - done, 1 << 30));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData() + done), chunk);
            done += chunk;
        }
        if (quint32(crc) != entry->crc)
            return std::nullopt;
        return data;
    }

    QByteArray data;
    data.reserve(member_reserve(qint64(entry->uncompressed_size)));
    const bool ok = read_to(
        name,
        [&data](const char* block, qint64 size) {
            data.append(block, qsizetype(size));
            return true;
        },
        nullptr, bound);
    if (!ok)
        return std::nullopt;
    return data;
}

// The sink receives blocks before the checksum and final size are known, so its output counts only
// once this returns true. Returning false from the sink stops the read. For stored members in a
// file archive, the sink must not read through this same reader, because the file is positioned
// only once, before the loop.
bool ZipReader::read_to(const QString& name, const std::function<bool(const char*, qint64)>& sink,
                        const std::atomic<bool>* cancel, const MemberBound& bound)
{
    QByteArray local;
    const Entry* found = readable_entry(name, &local);
    if (!found || found->uncompressed_size > quint64(bound.max_bytes))
        return false;
    const Entry entry = *found;
    const auto cancelled = [cancel] { return cancel && cancel->load(); };

    if (is_plain_stored(entry)) {
        // Stored data is copied block by block with a running CRC.
        constexpr qint64 BLOCK = qint64(1) << 20;
        const quint64 data_offset = entry.local_header_offset + 30 + le16(local.constData() + 26) +
                                    le16(local.constData() + 28);
        if (data_offset > archive_size_ || entry.uncompressed_size > archive_size_ - data_offset)
            return false;
        // One buffer serves every block; memory archives hand out their own bytes.
        QByteArray buffer;
        if (!bytes_) {
            buffer.resize(qsizetype(std::min<quint64>(entry.uncompressed_size, BLOCK)));
            if (!file_.seek(qint64(data_offset)))
                return false;
        }
        uLong crc = crc32(0L, Z_NULL, 0);
        for (quint64 done = 0; done < entry.uncompressed_size;) {
            if (cancelled())
                return false;
            const qint64 length = qint64(std::min<quint64>(entry.uncompressed_size - done, BLOCK));
            const char* block = nullptr;
            if (bytes_) {
                block = bytes_->constData() + data_offset + done;
            } else {
                if (file_.read(buffer.data(), length) != length)
                    return false;
                block = buffer.constData();
            }
            crc = crc32(crc, reinterpret_cast<const Bytef*>(block), uInt(length));
            if (!sink(block, length))
                return false;
            done += quint64(length);
        }
        return quint32(crc) == entry.crc;
    }

    // libarchive's streaming ZIP reader, started at this member's local header, decodes
    // the member and checks its CRC; it never needs the rest of the archive.
    RangeSource source;
    // source must outlive the archive handle, which keeps a pointer to it for range_read.
    source.file = bytes_ ? nullptr : &file_;
    source.memory = bytes_ ? bytes_->constData() : nullptr;
    source.position = entry.local_header_offset;
    // The range runs to the end of the archive, not of the member; only the first header is ever
    // asked for, so later members are not decoded.
    source.end = archive_size_;

    libarchive_common::Utf8Locale locale_scope;
    struct archive* a = archive_read_new();
    archive_read_support_format_zip_streamable(a);
    bool ok = false;
    if (archive_read_open(a, &source, nullptr, range_read, nullptr) == ARCHIVE_OK) {
        struct archive_entry* ae = nullptr;
        const int header = archive_read_next_header(a, &ae);
        // An encrypted member leaves ok false, so the read fails before the sink gets any data.
        if ((header == ARCHIVE_OK || header == ARCHIVE_WARN) && !archive_entry_is_encrypted(ae)) {
            ok = true;
            quint64 written = 0;
            const void* block = nullptr;
            size_t block_size = 0;
            la_int64_t offset = 0;
            static const QByteArray zeros(64 * 1024, '\0');
            while (ok) {
                const int r = archive_read_data_block(a, &block, &block_size, &offset);
                if (r == ARCHIVE_EOF)
                    break;
                // libarchive answers a member whose checksum or sizes do not match its
                // headers with a warning on its last block: the member is damaged.
                if (r != ARCHIVE_OK || cancelled() || offset < 0) {
                    ok = false;
                    break;
                }
                // A member that inflates past its declared size is damaged: stop before the
                // extra data is spent.
                const quint64 end = std::max<quint64>(quint64(offset), written);
                if (end > entry.uncompressed_size || block_size > entry.uncompressed_size - end) {
                    ok = false;
                    break;
                }
                // libarchive has read at most this much of the member's compressed data
                // (it reads ahead), so the ratio is never overstated.
                const quint64 produced = end + block_size;
                const quint64 consumed = source.position - entry.local_header_offset;
                // A max_ratio of 0 or less turns the test off, and small outputs are exempt. The
                // division drops fractions: at a limit of 100 with 262144 bytes consumed, the read
                // stops once 26476544 bytes, 101 times the input, are produced.
                if (bound.max_ratio > 0 && produced > quint64(bound.ratio_free_bytes) &&
                    produced / std::max<quint64>(consumed, 1) > quint64(bound.max_ratio)) {
                    ok = false;
                    break;
                }
                // A hole before this block reads as zeros.
                while (ok && quint64(offset) > written) {
                    const qint64 gap = qint64(std::min<quint64>(quint64(offset) - written, quint64(zeros.size())));
                    ok = sink(zeros.constData(), gap);
                    written += quint64(gap);
                }
                if (ok && block_size > 0)
                    ok = sink(static_cast<const char*>(block), qint64(block_size));
                written += block_size;
            }
            // A member that ends short of its declared size is a failure too, even if every block
            // was read without error.
            ok = ok && written == entry.uncompressed_size;
        }
    }
    archive_read_free(a);
    return ok;
}
