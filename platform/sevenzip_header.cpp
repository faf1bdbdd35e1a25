// 7z header check: signature header, encoded-header unpacking and the streams walk.
#include "platform/sevenzip_header.h"

#include <QFile>

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Walks a 7z archive's header and judges whether the counts, header sizes and coder memory it
// declares stay within bounds; member data is not unpacked. Both entry points wrap their source in
// a ReadAt callback and share check_header, which verifies the signature header and the checksums
// before parsing. An encoded header takes two passes: a first Walker finds its packed stream,
// unpack_encoded_header restores the plain bytes, and a second Walker checks those. A Walker's
// verdict starts as Within, and once it changes the reads yield zeros or empty data, so the
// parsing code runs on harmlessly to its end.
constexpr qint64 kSignatureHeaderSize = 32;

// Ids that open or close a header section. The value of kEnd matters twice: it closes a section,
// and byte() returns it after a failure, so every later test for an optional section falls
// through.
enum Property : quint8 {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnPackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kCodersUnPackSize = 0x0C,
    kNumUnPackStream = 0x0D,
    kEncodedHeader = 0x17,
};

// Coders and streams one folder may have; libarchive itself takes at most four coders.
constexpr quint64 kMaxFolderCoders = 64;
constexpr quint64 kMaxCoderStreams = 64;
// The largest dictionary (LZMA, LZMA2) or model memory (PPMd) a coder may ask for; the
// decoder allocates it whole when it starts. 7-Zip's own choices stop below it.
constexpr quint64 kMaxCoderMemory = quint64(2) << 30;

// Goes through unsigned char because a plain char of 0x80 or more could be sign-extended and spoil
// the higher bytes. Bytes 78 56 34 12 give 0x12345678.
quint32 le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

quint64 le64(const char* p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

// zlib takes a 32-bit length, so longer data is fed in pieces of at most 1 GiB, the checksum
// carried from one to the next.
quint32 crc_of(const char* data, qint64 size)
{
    uLong crc = crc32(0L, nullptr, 0);
    while (size > 0) {
        const uInt chunk = uInt(std::min<qint64>(size, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return quint32(crc);
}

// The defaults of one input and one output stream hold for a coder whose flags lack 0x10, since
// its record stores no stream counts.
struct Coder {
    QByteArray id;
    QByteArray properties;
    quint64 in_streams = 1;
    quint64 out_streams = 1;
};

// The memory the decoder of `c` allocates up front, from its properties; 0 when it takes
// none worth counting or the properties are not of the expected form.
quint64 coder_memory(const Coder& c)
{
    const auto* p = reinterpret_cast<const unsigned char*>(c.properties.constData());
    const bool lzma = c.id == QByteArray("\x03\x01\x01", 3);
    const bool ppmd = c.id == QByteArray("\x03\x04\x01", 3);
    // The size is the little-endian 32-bit value after the first property byte, hence the need for
    // five bytes.
    if ((lzma || ppmd) && c.properties.size() >= 5)
        return quint64(p[1]) | (quint64(p[2]) << 8) | (quint64(p[3]) << 16) | (quint64(p[4]) << 24);
    // One byte encodes the size as 2 or 3 times a power of two: 24 gives 2 << 23, 16 MiB, and 25
    // gives 3 << 23, 24 MiB. At 38 the result is exactly kMaxCoderMemory and passes; 39 gives 3
    // GiB and is refused. The 64-bit operand keeps 40, 4 GiB, from overflowing.
    if (c.id == QByteArray(1, '\x21') && c.properties.size() >= 1 && p[0] <= 40)
        return (quint64(2) | (p[0] & 1)) << (p[0] / 2 + 11);
    return 0;
}

// Filled in two steps: folder() reads the coders and sums their output streams, then unpack_info()
// adds one unpacked size for each of those streams.
struct Folder {
    std::vector<Coder> coders;
    quint64 out_streams = 0;
    std::vector<quint64> unpack_sizes;
};

// What the streams walk keeps: enough to unpack an encoded header.
struct StreamsInfo {
    // Counted from the end of the signature header, not from the start of the archive.
    quint64 pack_position = 0;
    std::vector<quint64> pack_sizes;
    std::vector<Folder> folders;
};

// Walks header bytes; any read past the end, or a count past the bounds, stops the walk
// with its verdict.
class Walker {
public:
    // Keeps a reference, not a copy, so the array must outlive the walker and stay unchanged while
    // it reads.
    explicit Walker(const QByteArray& bytes) : data_(bytes) {}

    SevenZipHeaderCheck verdict = SevenZipHeaderCheck::Within;
    bool ok() const { return verdict == SevenZipHeaderCheck::Within; }

    // Once the verdict has changed, this neither moves pos_ nor alters the verdict, so the first
    // failure is the one reported.
    quint8 byte()
    {
        if (!ok())
            return kEnd;
        if (pos_ >= data_.size()) {
            verdict = SevenZipHeaderCheck::Unreadable;
            return kEnd;
        }
        return quint8(data_[pos_++]);
    }

    void skip(quint64 n)
    {
        if (!ok())
            return;
        // Compares with what is left instead of adding to pos_, so a declared length near 2^64
        // cannot wrap round. pos_ never exceeds the data size, which keeps the subtraction from
        // going negative.
        if (n > quint64(data_.size() - pos_)) {
            verdict = SevenZipHeaderCheck::Unreadable;
            return;
        }
        pos_ += qsizetype(n);
    }

    QByteArray take(quint64 n)
    {
        const qsizetype at = pos_;
        skip(n);
        return ok() ? data_.mid(at, qsizetype(n)) : QByteArray();
    }

    // The 7z number form: the leading one bits of the first byte count the bytes after it.
    quint64 number()
    {
        // The bytes that follow are the low part, least significant first, and the unused bits of
        // the first byte are the top part. For 81 02, one leading one bit asks for one more byte:
        // value becomes 0x02, then the remaining bits of 0x81, 1, are added at bit 8, giving
        // 0x102, or 258. A first byte of FF is followed by a full eight-byte value.
        const quint8 first = byte();
        quint64 value = 0;
        quint8 mask = 0x80;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0)
                return value | (quint64(first & (mask - 1)) << (8 * i));
            value |= quint64(byte()) << (8 * i);
            mask >>= 1;
        }
        return value;
    }

    // A count of things the reader would allocate a record for.
    quint64 count(quint64 limit = SEVENZIP_MAX_DECLARED_ITEMS)
    {
        const quint64 n = number();
        if (ok() && n > limit)
            verdict = SevenZipHeaderCheck::Hostile;
        // Zero after any failure, so callers can loop or reserve by the result without testing
        // ok() first.
        return ok() ? n : 0;
    }

    void expect(quint8 id)
    {
        // byte() runs before ok(), so running out of data is recorded there. After an earlier
        // failure byte() gives kEnd, a mismatch here, and the ok() test keeps a Hostile verdict
        // from turning into Unreadable.
        if (byte() != id && ok())
            verdict = SevenZipHeaderCheck::Unreadable;
    }

    // A bit field of n bits, or "all defined"; the number of bits set.
    std::vector<bool> defined_bits(quint64 n)
    {
        std::vector<bool> bits;
        if (byte() != 0) {
            bits.assign(size_t(n), true);
            return bits;
        }
        // The field must fit in the remaining data before anything is reserved for it. The "all
        // defined" form above has no such backing, so callers must pass an n that is already
        // bounded.
        if (!ok() || (n + 7) / 8 > quint64(data_.size() - pos_)) {
            verdict = SevenZipHeaderCheck::Unreadable;
            return bits;
        }
        bits.reserve(size_t(n));
        quint8 current = 0;
        for (quint64 i = 0; i < n; ++i) {
            if (i % 8 == 0)
                current = byte();
            // The highest bit comes first: for n = 10, bytes A0 40 set items 0, 2 and 9.
            bits.push_back((current & (0x80 >> (i % 8))) != 0);
        }
        return bits;
    }

    // Digests of n streams: their bit field and four bytes for each one defined.
    std::vector<bool> digests(quint64 n)
    {
        std::vector<bool> bits = defined_bits(n);
        // Undefined items store nothing: three bits set out of ten skip 12 bytes. The digests'
        // values are not checked.
        skip(4 * quint64(std::count(bits.begin(), bits.end(), true)));
        return bits;
    }

    void pack_info(StreamsInfo& info)
    {
        info.pack_position = number();
        const quint64 streams = count();
        quint8 id = byte();
        if (id == kSize) {
            // streams has passed count(), so this reservation is bounded however large the number
            // in the header was.
            info.pack_sizes.reserve(size_t(streams));
            for (quint64 i = 0; i < streams && ok(); ++i)
                info.pack_sizes.push_back(number());
            id = byte();
        }
        if (id == kCRC) {
            digests(streams);
            id = byte();
        }
        if (id != kEnd && ok())
            verdict = SevenZipHeaderCheck::Unreadable;
    }

    Folder folder()
    {
        Folder f;
        const quint64 coders = count(kMaxFolderCoders);
        quint64 in_total = 0;
        for (quint64 i = 0; i < coders && ok(); ++i) {
            const quint8 flags = byte();
            // Alternative methods (0x80) were never written by any 7z version.
            if (flags & 0x80) {
                verdict = SevenZipHeaderCheck::Unreadable;
                break;
            }
            Coder c;
            // The low four bits of the flags are the length of the coder's id, so at most 15
            // bytes.
            c.id = take(flags & 0x0F);
            if (flags & 0x10) {
                c.in_streams = count(kMaxCoderStreams);
                c.out_streams = count(kMaxCoderStreams);
            }
            if (flags & 0x20)
                c.properties = take(number());
            if (ok() && coder_memory(c) > kMaxCoderMemory)
                verdict = SevenZipHeaderCheck::Hostile;
            // With at most 64 coders of at most 64 streams each way, neither sum can pass 4096.
            in_total += c.in_streams;
            f.out_streams += c.out_streams;
            f.coders.push_back(c);
        }
        // A folder without output streams is refused here because the subtraction below would wrap
        // to a huge count.
        if (!ok() || f.out_streams == 0) {
            if (ok())
                verdict = SevenZipHeaderCheck::Unreadable;
            return f;
        }
        // Each output stream but the final one feeds some coder's input, and each such link is
        // stored as two indexes, read only to get past them.
        const quint64 bind_pairs = f.out_streams - 1;
        for (quint64 i = 0; i < bind_pairs && ok(); ++i) {
            number();
            number();
        }
        if (in_total < bind_pairs) {
            if (ok())
                verdict = SevenZipHeaderCheck::Unreadable;
            return f;
        }
        const quint64 packed = in_total - bind_pairs;
        // Inputs not fed by a link come from packed streams. Seven inputs and four outputs make
        // three links and leave four packed streams, so four indexes follow; a single packed
        // stream has no index stored.
        if (packed > 1)
            for (quint64 i = 0; i < packed && ok(); ++i)
                number();
        return f;
    }

    void unpack_info(StreamsInfo& info, std::vector<bool>* folder_crcs)
    {
        expect(kFolder);
        const quint64 folders = count();
        if (byte() != 0 && ok())  // folders kept elsewhere: no writer does that
            verdict = SevenZipHeaderCheck::Unreadable;
        for (quint64 i = 0; i < folders && ok(); ++i)
            info.folders.push_back(folder());
        expect(kCodersUnPackSize);
        // The sizes come after all the folder records, in folder order, so they need a second pass
        // over info.folders.
        for (Folder& f : info.folders)
            for (quint64 i = 0; i < f.out_streams && ok(); ++i)
                f.unpack_sizes.push_back(number());
        quint8 id = byte();
        // Without a CRC section no folder has a known digest, which substreams_info() needs to
        // know when it counts its own.
        folder_crcs->assign(info.folders.size(), false);
        if (id == kCRC) {
            *folder_crcs = digests(info.folders.size());
            id = byte();
        }
        if (id != kEnd && ok())
            verdict = SevenZipHeaderCheck::Unreadable;
    }

    void substreams_info(const StreamsInfo& info, const std::vector<bool>& folder_crcs)
    {
        const size_t folders = info.folders.size();
        // Without a kNumUnPackStream section each folder holds exactly one stream.
        std::vector<quint64> per_folder(folders, 1);
        quint64 total = folders;
        quint8 id = byte();
        if (id == kNumUnPackStream) {
            total = 0;
            for (size_t i = 0; i < folders && ok(); ++i) {
                per_folder[i] = count();
                total += per_folder[i];
                // Each count is bounded by itself, but many folders could still add up to a huge
                // total. Testing after each addition stops the loop long before the sum could
                // overflow.
                if (total > SEVENZIP_MAX_DECLARED_ITEMS)
                    verdict = SevenZipHeaderCheck::Hostile;
            }
            id = byte();
        }
        if (id == kSize) {
            // Only the sizes before a folder's last stream are stored, as the last follows from
            // the folder's own size: four streams have three sizes, while one or none has nothing
            // to read.
            for (size_t i = 0; i < folders && ok(); ++i)
                for (quint64 k = 1; k < per_folder[i] && ok(); ++k)
                    number();
            id = byte();
        }
        quint64 unknown_crcs = 0;
        // A folder with a single stream and a known digest is not given another one here. With
        // stream counts 1, 4 and 0 and a digest for the first folder only, four digests are
        // expected.
        for (size_t i = 0; i < folders; ++i)
            if (per_folder[i] != 1 || i >= folder_crcs.size() || !folder_crcs[i])
                unknown_crcs += per_folder[i];
        if (id == kCRC) {
            digests(unknown_crcs);
            id = byte();
        }
        if (id != kEnd && ok())
            verdict = SevenZipHeaderCheck::Unreadable;
    }

    StreamsInfo streams_info()
    {
        StreamsInfo info;
        std::vector<bool> folder_crcs;
        // The three sections are optional but must come in this order; one out of place is left in
        // id and fails the kEnd test at the end.
        quint8 id = byte();
        if (id == kPackInfo) {
            pack_info(info);
            id = byte();
        }
        if (id == kUnPackInfo) {
            unpack_info(info, &folder_crcs);
            id = byte();
        }
        if (id == kSubStreamsInfo) {
            substreams_info(info, folder_crcs);
            id = byte();
        }
        if (id != kEnd && ok())
            verdict = SevenZipHeaderCheck::Unreadable;
        return info;
    }

    // The plain header, up to its number of files (what follows holds no counts).
    void header()
    {
        expect(kHeader);
        quint8 id = byte();
        if (id == kArchiveProperties) {
            // Each property is an id, a length and that many bytes. A failed read also ends the
            // loop, as byte() then returns kEnd.
            while (ok() && byte() != kEnd)
                skip(number());
            id = byte();
        }
        if (id == kAdditionalStreamsInfo) {
            // Walked for its bounds and to reach the next section; the result is dropped.
            streams_info();
            id = byte();
        }
        if (id == kMainStreamsInfo) {
            streams_info();
            id = byte();
        }
        if (id == kFilesInfo)
            count();
        else if (id != kEnd && ok())
            verdict = SevenZipHeaderCheck::Unreadable;
    }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
};

// Random access to the archive's bytes; false past the end or on a read error.
using ReadAt = std::function<bool(quint64 offset, quint64 length, QByteArray* out)>;

// LZMA or LZMA2 data through liblzma; the dictionary is cut to the output's size, which it
// never needs to exceed, so a hostile dictionary size allocates nothing.
bool unpack_lzma(const Coder& coder, bool lzma2, const QByteArray& packed, quint64 size, QByteArray* out)
{
    lzma_filter filter{lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&filter, nullptr, reinterpret_cast<const uint8_t*>(coder.properties.constData()),
                               size_t(coder.properties.size())) != LZMA_OK)
        return false;
    auto* options = static_cast<lzma_options_lzma*>(filter.options);
    // Never below liblzma's minimum: a 100-byte header that declares a 16 MiB dictionary gets 4096
    // bytes.
    options->dict_size = uint32_t(std::min<quint64>(options->dict_size, std::max<quint64>(size, LZMA_DICT_SIZE_MIN)));
    lzma_filter filters[] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream z = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&z, filters);
    // lzma_properties_decode allocated the options with malloc, as it was given no allocator. The
    // decoder is set up by now and no longer needs them, so they are freed before either outcome.
    free(filter.options);
    if (init != LZMA_OK)
        return false;
    out->resize(qsizetype(size));
    z.next_in = reinterpret_cast<const uint8_t*>(packed.constData());
    z.avail_in = size_t(packed.size());
    z.next_out = reinterpret_cast<uint8_t*>(out->data());
    z.avail_out = size_t(size);
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK && z.avail_out > 0) {
        const size_t before = z.avail_in + z.avail_out;
        ret = lzma_code(&z, LZMA_FINISH);
        // A call that neither consumes nor produces anything would repeat for ever on truncated
        // data.
        if (ret == LZMA_OK && z.avail_in + z.avail_out == before)
            break;
    }
    // Success is judged by a full output buffer. LZMA data may lack an end marker, so LZMA_OK is
    // as good as LZMA_STREAM_END here.
    const bool whole = z.avail_out == 0;
    lzma_end(&z);
    return whole && (ret == LZMA_OK || ret == LZMA_STREAM_END);
}

bool unpack_deflate(const QByteArray& packed, quint64 size, QByteArray* out)
{
    z_stream z{};
    // Negative window bits select raw deflate data, with no zlib header or checksum around it.
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    out->resize(qsizetype(size));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.next_out = reinterpret_cast<Bytef*>(out->data());
    qint64 in_left = packed.size();
    qint64 out_left = qint64(size);
    int ret = Z_OK;
    while (ret == Z_OK && out_left > 0) {
        // zlib's counters are 32-bit, so each call is offered at most 1 GiB each way; inflate
        // advances the two pointers itself.
        const uInt in_chunk = uInt(std::min<qint64>(in_left, 1 << 30));
        const uInt out_chunk = uInt(std::min<qint64>(out_left, 1 << 30));
        z.avail_in = in_chunk;
        z.avail_out = out_chunk;
        ret = inflate(&z, Z_NO_FLUSH);
        in_left -= in_chunk - z.avail_in;
        out_left -= out_chunk - z.avail_out;
        if (ret == Z_OK && z.avail_in == in_chunk && z.avail_out == out_chunk)
            break;
    }
    inflateEnd(&z);
    return out_left == 0 && (ret == Z_OK || ret == Z_STREAM_END);
}

// The plain header behind an encoded one: one folder of one coder over one packed stream,
// as every 7z writer makes it.
SevenZipHeaderCheck unpack_encoded_header(const StreamsInfo& info, const ReadAt& read_at, QByteArray* header)
{
    // These tests also make the fixed [0] lookups below valid.
    if (info.folders.size() != 1 || info.pack_sizes.size() != 1 || info.folders[0].coders.size() != 1 ||
        info.folders[0].unpack_sizes.size() != 1)
        return SevenZipHeaderCheck::Unreadable;
    const Coder& coder = info.folders[0].coders[0];
    const quint64 size = info.folders[0].unpack_sizes[0];
    const quint64 packed_size = info.pack_sizes[0];
    // Must come before the read and the unpacking, which allocate buffers of these declared sizes.
    if (size > quint64(SEVENZIP_MAX_HEADER_BYTES) || packed_size > quint64(SEVENZIP_MAX_HEADER_BYTES))
        return SevenZipHeaderCheck::Hostile;
    // Keeps the sum with the signature header's size from wrapping to a small, valid-looking
    // offset.
    if (info.pack_position > (quint64(1) << 62))
        return SevenZipHeaderCheck::Unreadable;
    QByteArray packed;
    if (!read_at(quint64(kSignatureHeaderSize) + info.pack_position, packed_size, &packed))
        return SevenZipHeaderCheck::Unreadable;
    bool unpacked = false;
    if (coder.id == QByteArray(1, '\0')) {
        // Stored data is taken as it is, so both declared sizes must agree.
        unpacked = packed_size == size;
        *header = packed;
    } else if (coder.id == QByteArray("\x03\x01\x01", 3)) {
        unpacked = unpack_lzma(coder, false, packed, size, header);
    } else if (coder.id == QByteArray(1, '\x21')) {
        unpacked = unpack_lzma(coder, true, packed, size, header);
    } else if (coder.id == QByteArray("\x04\x01\x08", 3)) {
        unpacked = unpack_deflate(packed, size, header);
    } else {
        return SevenZipHeaderCheck::Unreadable;
    }
    return unpacked ? SevenZipHeaderCheck::Within : SevenZipHeaderCheck::Unreadable;
}

SevenZipHeaderCheck check_header(quint64 archive_size, const ReadAt& read_at)
{
    QByteArray start;
    if (archive_size < quint64(kSignatureHeaderSize) || !read_at(0, kSignatureHeaderSize, &start) ||
        !start.startsWith(QByteArray("7z\xBC\xAF\x27\x1C", 6)))
        return SevenZipHeaderCheck::Unreadable;
    // The checksum at offset 8 covers the 20 bytes from 12 to 31: the header's offset, its size
    // and its own checksum. None of them is used before this passes.
    if (le32(start.constData() + 8) != crc_of(start.constData() + 12, 20))
        return SevenZipHeaderCheck::Unreadable;
    const quint64 next_offset = le64(start.constData() + 12);
    const quint64 next_size = le64(start.constData() + 20);
    if (next_size == 0)
        return SevenZipHeaderCheck::Within;  // an empty archive
    if (next_size > quint64(SEVENZIP_MAX_HEADER_BYTES))
        return SevenZipHeaderCheck::Hostile;
    // Only keeps the addition below from wrapping; read_at tests the full range.
    if (next_offset > archive_size)
        return SevenZipHeaderCheck::Unreadable;
    QByteArray header;
    if (!read_at(quint64(kSignatureHeaderSize) + next_offset, next_size, &header) ||
        le32(start.constData() + 28) != crc_of(header.constData(), header.size()))
        return SevenZipHeaderCheck::Unreadable;
    if (!header.isEmpty() && quint8(header[0]) == kEncodedHeader) {
        Walker walker(header);
        walker.byte();
        const StreamsInfo info = walker.streams_info();
        if (!walker.ok())
            return walker.verdict;
        QByteArray plain;
        const SevenZipHeaderCheck unpacked = unpack_encoded_header(info, read_at, &plain);
        if (unpacked != SevenZipHeaderCheck::Within)
            return unpacked;
        // The walker above refers to this same array, so it must not read again after the
        // assignment. A plain header that turns out to be encoded once more fails header()'s first
        // test and is Unreadable.
        header = plain;
    }
    Walker walker(header);
    walker.header();
    return walker.verdict;
}

}  // namespace

SevenZipHeaderCheck check_sevenzip_header_bytes(const QByteArray& archive)
{
    return check_header(quint64(archive.size()), [&](quint64 offset, quint64 length, QByteArray* out) {
        // Subtracting after the first test avoids the overflow that offset + length could have.
        if (offset > quint64(archive.size()) || length > quint64(archive.size()) - offset)
            return false;
        *out = archive.mid(qsizetype(offset), qsizetype(length));
        return true;
    });
}

SevenZipHeaderCheck check_sevenzip_header_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SevenZipHeaderCheck::Unreadable;
    const quint64 size = quint64(file.size());
    return check_header(size, [&](quint64 offset, quint64 length, QByteArray* out) {
        if (offset > size || length > size - offset || !file.seek(qint64(offset)))
            return false;
        *out = file.read(qint64(length));
        // A short read, from an error or a file that shrank after its size was taken, counts as a
        // failure.
        return quint64(out->size()) == length;
    });
}
