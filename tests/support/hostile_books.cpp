// Hostile and damaged books made byte by byte.
#include "support/hostile_books.h"

#include "support/archive_fixtures.h"
#include "support/catalogue_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

#include <lzma.h>
#include <zlib.h>

namespace {

// Appends the low 16 bits, low byte first, as ZIP and 7z store their numbers. Through put32,
// 0x04034b50 comes out as 50 4B 03 04.
void put16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void put64(QByteArray& b, quint64 v)
{
    put32(b, quint32(v & 0xFFFFFFFFu));
    put32(b, quint32(v >> 32));
}
// The casts to quint8 stop bytes above 0x7F from being sign-extended. The caller must make sure
// that four bytes exist at the offset.
quint32 le32_at(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) | (quint32(quint8(b[at + 2])) << 16) |
           (quint32(quint8(b[at + 3])) << 24);
}
// Overwrites four existing bytes and does not grow the array for the caller.
void set32_at(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void set64_at(QByteArray& b, qsizetype at, quint64 v)
{
    set32_at(b, at, quint32(v & 0xFFFFFFFFu));
    set32_at(b, at + 4, quint32(v >> 32));
}

quint32 crc_of(const QByteArray& data)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// The negative window size makes zlib leave out its own header and checksum, which is the form a
// ZIP member holds. The flush mode decides whether the stream is closed (Z_FINISH) or can be
// continued (Z_FULL_FLUSH).
QByteArray raw_deflate(const QByteArray& data, int flush)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflate is called just once below, so the buffer must hold the whole result. The extra 64
    // bytes leave room for what a flush adds beyond the bound.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    // avail_out now counts the unused bytes, so this cuts the buffer to what was written.
    out.resize(qsizetype(out.size() - z.avail_out));
    deflateEnd(&z);
    return out;
}

// The 7z number form of v: a first byte whose leading ones count the bytes after it.
QByteArray seven_zip_number(quint64 v)
{
    QByteArray out;
    for (int extra = 0; extra <= 8; ++extra) {
        const int first_bits = extra == 8 ? 0 : 7 - extra;
        // Picks the shortest form that fits. For 700 (0x2BC), no extra byte reaches only 127,
        // while one extra byte reaches 16383. The mask is then 0x80 and the high part 2, giving 82
        // BC.
        if (extra == 8 || v < (quint64(1) << (8 * extra + first_bits))) {
            const quint8 mask = quint8(0xFF00 >> extra);
            // With eight extra bytes the first byte carries no value bits, and shifting a 64-bit
            // number by 64 would be undefined.
            const quint8 high = extra == 8 ? 0 : quint8(v >> (8 * extra));
            out.append(char(mask | high));
            for (int i = 0; i < extra; ++i)
                out.append(char((v >> (8 * i)) & 0xFF));
            return out;
        }
    }
    return out;
}

}  // namespace

ZipPiece stored_piece(const QString& name, const QByteArray& data)
{
    return ZipPiece{name, data, false, quint64(data.size()), crc_of(data)};
}

QByteArray hand_made_zip(const QList<ZipPiece>& pieces)
{
    QByteArray out;
    QByteArray directory;
    for (const ZipPiece& p : pieces) {
        const QByteArray name = p.name.toUtf8();
        const quint64 offset = quint64(out.size());
        // The declared size alone decides this. When it is set, both 32-bit size fields hold
        // 0xFFFFFFFF and the extra field holds the real numbers, uncompressed size first.
        const bool zip64 = p.declared_size >= 0xFFFFFFFFull;
        const quint16 method = p.deflated ? 8 : 0;
        QByteArray extra;
        if (zip64) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, p.declared_size);
            put64(extra, quint64(p.stored.size()));
        }
        const quint32 small_declared = zip64 ? 0xFFFFFFFFu : quint32(p.declared_size);
        const quint32 small_packed = zip64 ? 0xFFFFFFFFu : quint32(p.stored.size());

        put32(out, 0x04034b50);
        put16(out, zip64 ? 45 : 20);
        put16(out, 0x0800);
        put16(out, method);
        put32(out, 0);
        put32(out, p.crc);
        // Here the packed size comes before the uncompressed one, the reverse of their order in
        // the extra field.
        put32(out, small_packed);
        put32(out, small_declared);
        put16(out, quint32(name.size()));
        put16(out, quint32(extra.size()));
        out.append(name);
        out.append(extra);
        out.append(p.stored);

        // The directory entry is built in step with the local header and repeats its method, CRC
        // and sizes, so both places declare the same thing, true or not.
        put32(directory, 0x02014b50);
        put16(directory, 0x031E);
        put16(directory, zip64 ? 45 : 20);
        put16(directory, 0x0800);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, p.crc);
        put32(directory, small_packed);
        put32(directory, small_declared);
        put16(directory, quint32(name.size()));
        put16(directory, quint32(extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        // Where the local header of this member starts, taken before anything of the member was
        // appended.
        put32(directory, quint32(offset));
        directory.append(name);
        directory.append(extra);
    }
    // Must be read before the directory is appended. The end record has 16-bit counts and 32-bit
    // offsets, so there must be fewer than 65535 pieces and the archive must stay below 4 GiB.
    const quint32 directory_offset = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(pieces.size()));
    put16(out, quint32(pieces.size()));
    put32(out, quint32(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

QByteArray deflated_zeros(qint64 zeros)
{
    // A full flush ends on a byte boundary and forgets the window, so the same compressed
    // piece can follow itself; an empty final block closes the stream.
    constexpr qint64 piece = qint64(1) << 20;
    const QByteArray block = raw_deflate(QByteArray(piece, '\0'), Z_FULL_FLUSH);
    QByteArray out;
    out.reserve(qsizetype((zeros / piece + 1) * block.size() + 16));
    // For 2.5 MiB of zeros the 1 MiB block goes in twice, and the last 524288 zeros are compressed
    // below as the closing part.
    for (qint64 done = 0; done + piece <= zeros; done += piece)
        out.append(block);
    out.append(raw_deflate(QByteArray(qsizetype(zeros % piece), '\0'), Z_FINISH));
    return out;
}

QByteArray zip_declaring_huge_member(quint64 declared)
{
    const QByteArray picture = page_picture(2);
    // The data and the CRC belong to the real picture, so the size is the one false statement
    // about this member.
    ZipPiece huge{QStringLiteral("p2.jpg"), raw_deflate(picture, Z_FINISH), true, declared, crc_of(picture)};
    return hand_made_zip({stored_piece(QStringLiteral("p1.png"), page_picture(1)), huge});
}

QByteArray zip_inflation_bomb(qint64 inflated)
{
    // Neither the 705 bytes nor the CRC is worked out from the data, so the true size shows only
    // on inflating it.
    ZipPiece bomb{QStringLiteral("bomb.jpg"), deflated_zeros(inflated), true, 705, 0x12345678u};
    return hand_made_zip({stored_piece(QStringLiteral("p1.png"), page_picture(1)), bomb});
}

QByteArray zip_of_zero_members(int count, qint64 each)
{
    const QByteArray megabyte(1 << 20, '\0');
    uLong crc = crc32(0L, Z_NULL, 0);
    // Runs the CRC over one reused megabyte, with a shorter last step, so memory does not grow
    // with the member size.
    for (qint64 done = 0; done < each; done += megabyte.size())
        crc = crc32(crc, reinterpret_cast<const Bytef*>(megabyte.constData()),
                    uInt(std::min<qint64>(megabyte.size(), each - done)));
    const QByteArray zeros = deflated_zeros(each);
    QList<ZipPiece> pieces{stored_piece(QStringLiteral("p1.png"), page_picture(1))};
    // The members share one compressed array and one CRC because their contents are identical.
    // Only the names differ.
    for (int i = 1; i <= count; ++i)
        pieces.append(ZipPiece{QStringLiteral("z%1.jpg").arg(i), zeros, true, quint64(each), quint32(crc)});
    return hand_made_zip(pieces);
}

QByteArray jpeg_declaring(int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 50);
    // The baseline frame header: FF C0, length, precision, height, width.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // An encoder that writes no baseline frame leaves nothing to patch, so the result is empty.
    if (sof < 0)
        return {};
    // The marker, length and precision take 2 + 2 + 1 bytes, which puts the height at offset 5,
    // high byte first. A height of 40000 is written as 9C 40. Values above 65535 lose their upper
    // bits.
    jpeg[sof + 5] = char((height >> 8) & 0xFF);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char((width >> 8) & 0xFF);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

QByteArray seven_zip_declaring(quint64 declared)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.7z"));
    // A size whose number form is unlikely elsewhere in the header.
    const QByteArray picture = page_picture(3) + QByteArray(700 - page_picture(3).size() % 700, 'x');
    if (!write_archive_with_libarchive(path, QStringLiteral("7zip"), QStringLiteral("7zip:compression=store"),
                                       {FixtureMember{QStringLiteral("p1.jpg"), picture, false}}))
        return {};
    QByteArray bytes = read_file_bytes(path);
    if (bytes.size() < 32)
        return {};
    // The archive starts with 32 bytes that locate the header: its offset past them at 12, its
    // size at 20 and its CRC at 28.
    const quint64 header_offset = quint64(le32_at(bytes, 12)) | (quint64(le32_at(bytes, 16)) << 32);
    const qsizetype header_at = qsizetype(32 + header_offset);
    const qsizetype header_size = qsizetype(le32_at(bytes, 20));
    if (header_at + header_size > bytes.size())
        return {};
    QByteArray header = bytes.mid(header_at, header_size);
    // The folder's unpack size follows the "coders unpack size" property (0x0C).
    const QByteArray old_size = QByteArray(1, char(0x0C)) + seven_zip_number(quint64(picture.size()));
    // Searching for the property byte together with the size makes a chance match less likely than
    // searching for the size alone.
    const qsizetype at = header.indexOf(old_size);
    if (at < 0)
        return {};
    // The new number may take more or fewer bytes than the old one, so the header can change
    // length.
    header.replace(at, old_size.size(), QByteArray(1, char(0x0C)) + seven_zip_number(declared));
    // The packed data in front is unchanged, so the stored header offset still holds.
    bytes = bytes.left(header_at) + header;
    // The order matters: the CRC at 8 covers bytes 12 to 31, where the new size and header CRC
    // lie, so it is computed last.
    set64_at(bytes, 20, quint64(header.size()));
    set32_at(bytes, 28, crc_of(header));
    set32_at(bytes, 8, crc_of(bytes.mid(12, 20)));
    return bytes;
}

namespace {

// The signature header in front of a next header at `next_offset` past it.
QByteArray seven_zip_start(quint64 next_offset, const QByteArray& next_header)
{
    QByteArray start("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    // These 20 bytes, after the 8 fixed ones and the 4 of their CRC, complete the 32-byte start.
    QByteArray tail;
    put64(tail, next_offset);
    put64(tail, quint64(next_header.size()));
    put32(tail, crc_of(next_header));
    put32(start, crc_of(tail));
    return start + tail;
}

// Raw LZMA1 data of `data` (end marker written) and its five property bytes.
bool lzma1_pack(const QByteArray& data, QByteArray* packed, QByteArray* properties)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 9))
        return false;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t props[5];
    if (lzma_properties_encode(filters, props) != LZMA_OK)
        return false;
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&z, filters) != LZMA_OK)
        return false;
    QByteArray out(data.size() / 4 + 4096, '\0');
    z.next_in = reinterpret_cast<const uint8_t*>(data.constData());
    z.avail_in = size_t(data.size());
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        // Also true on the first pass, because a fresh stream has no output space yet.
        if (z.avail_out == 0)
            out.resize(out.size() * 2);
        // Worked out again from total_out on each pass, since a resize may move the buffer.
        z.next_out = reinterpret_cast<uint8_t*>(out.data()) + z.total_out;
        z.avail_out = size_t(out.size()) - z.total_out;
        ret = lzma_code(&z, LZMA_FINISH);
    }
    out.resize(qsizetype(z.total_out));
    lzma_end(&z);
    *packed = out;
    *properties = QByteArray(reinterpret_cast<const char*>(props), 5);
    return ret == LZMA_STREAM_END;
}

}  // namespace

QByteArray seven_zip_declaring_files(quint64 files, bool compressed_header, quint32 dictionary)
{
    // One bit per file, rounded up to whole bytes: 10 files take 2 bytes, with the spare bits set
    // too.
    const QByteArray all_set(qsizetype((files + 7) / 8), char(0xFF));
    QByteArray header;
    header += char(0x01);  // header
    header += char(0x05);  // files information
    header += seven_zip_number(files);
    for (const char property : {char(0x0E), char(0x0F)}) {  // empty streams, empty files
        header += property;
        header += seven_zip_number(quint64(all_set.size()));
        header += all_set;
    }
    header += char(0x00);
    header += char(0x00);
    if (!compressed_header)
        return seven_zip_start(0, header) + header;

    QByteArray packed, properties;
    if (!lzma1_pack(header, &packed, &properties))
        return {};
    // Bytes 1 to 4 of the properties hold the dictionary size. It is changed after packing, so the
    // packed data stays as it was.
    if (dictionary != 0)
        set32_at(properties, 1, dictionary);
    QByteArray encoded;
    encoded += char(0x17);  // encoded header: the streams information of the packed header
    encoded += char(0x06);  // pack information: at 0, one stream of the packed size
    encoded += seven_zip_number(0);
    encoded += seven_zip_number(1);
    encoded += char(0x09);
    encoded += seven_zip_number(quint64(packed.size()));
    encoded += char(0x00);
    encoded += char(0x07);  // unpack information: one folder, one LZMA coder
    encoded += char(0x0B);
    encoded += seven_zip_number(1);
    encoded += char(0x00);
    encoded += seven_zip_number(1);
    encoded += char(0x23);
    encoded += QByteArray("\x03\x01\x01", 3);
    encoded += seven_zip_number(quint64(properties.size()));
    encoded += properties;
    encoded += char(0x0C);
    encoded += seven_zip_number(quint64(header.size()));
    encoded += char(0x0A);
    encoded += char(0x01);
    // The CRC of the header after unpacking, matching the unpacked size given above.
    put32(encoded, crc_of(header));
    encoded += char(0x00);
    encoded += char(0x00);
    // The packed header lies right after the start, at pack position 0, so the encoded header
    // begins packed.size() bytes further on.
    return seven_zip_start(quint64(packed.size()), encoded) + packed + encoded;
}
