// RAR 4 writer for fixtures: stored members, header CRCs, Unicode names.
#include "rar4_writer.h"

#include <QFile>

namespace {

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

// A block: CRC16 (low half of the CRC32 of everything after it), then the header.
QByteArray block(const QByteArray& after_crc)
{
    // The CRC leaves out its own two bytes but covers the type, flags and size that follow.
    QByteArray b;
    put16(b, quint16(crc32_of(after_crc) & 0xFFFF));
    b.append(after_crc);
    return b;
}

constexpr quint16 LONG_BLOCK = 0x8000;
constexpr quint16 FILE_UNICODE = 0x0200;
constexpr quint16 FILE_DIRECTORY = 0x00E0;
constexpr quint16 FILE_LARGE = 0x0100;
// Midnight on 1 January 2020: the year counts from 1980 (40) above the month and day. A fixed time
// keeps the archive bytes the same from run to run.
constexpr quint32 DOS_TIME_2020 = (quint32(2020 - 1980) << 25) | (1u << 21) | (1u << 16);

}  // namespace

quint32 crc32_of(const QByteArray& data)
{
    static quint32 table[256];
    // The table is filled once, on the first call, by the static initialiser.
    static const bool ready = [] {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    Q_UNUSED(ready);
    // Starting from all ones and inverting at the end gives the usual CRC-32, the same as zlib's.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray write_rar4_archive(const QList<Rar4Member>& members)
{
    QByteArray out = QByteArray::fromHex("526172211a0700");

    QByteArray archive_header;
    archive_header.append(char(0x73));
    put16(archive_header, 0);       // flags
    // Counts the whole block: 2 bytes of CRC, 1 of type, 2 of flags, 2 of size and 6 reserved.
    put16(archive_header, 13);      // header size
    put16(archive_header, 0);       // reserved
    put32(archive_header, 0);       // reserved
    out.append(block(archive_header));

    for (const Rar4Member& m : members) {
        QByteArray name;
        quint16 flags = LONG_BLOCK;
        // A raw name goes in byte for byte, with no change of separators and no Unicode flag, so a
        // test can store bytes that are not valid text.
        if (!m.raw_name.isEmpty()) {
            name = m.raw_name;
        } else {
            QString stored = m.name;
            // RAR 4 separates folders with backslashes.
            stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
            // The sizes below differ exactly when the name has a non-ASCII character: "é" is one
            // UTF-16 unit but two UTF-8 bytes.
            name = stored.toUtf8();
            // A Unicode name without the legacy part is stored as UTF-8 under the flag.
            if (name.size() != stored.size())
                flags |= FILE_UNICODE;
        }
        // Data given for a folder is dropped, so its sizes are 0.
        const QByteArray data = m.is_dir ? QByteArray() : m.data;
        const quint64 size = quint64(data.size());
        if (m.is_dir)
            flags |= FILE_DIRECTORY;
        const bool large = size > 0xFFFFFFFFull;
        if (large)
            flags |= FILE_LARGE;
        // The fixed fields take 32 bytes with the CRC, so "p1.jpg" gives 38. The field has 16
        // bits, which limits how long a name may be.
        const quint16 header_size = quint16(32 + (large ? 8 : 0) + name.size());

        QByteArray h;
        h.append(char(0x74));
        put16(h, flags);
        put16(h, header_size);
        put32(h, quint32(size & 0xFFFFFFFF));  // packed size
        put32(h, quint32(size & 0xFFFFFFFF));  // unpacked size
        h.append(char(m.host_os));             // host: 2 Windows, 3 Unix
        put32(h, m.is_dir ? 0 : crc32_of(data));
        put32(h, DOS_TIME_2020);
        h.append(char(20));                    // version needed: 2.0
        h.append(char(0x30));                  // method: store
        put16(h, quint16(name.size()));
        put32(h, m.attributes.value_or(m.is_dir ? 0x10 : 0x20));  // default: folder / archive
        if (large) {
            // The upper halves of the packed and unpacked sizes, equal because members are stored.
            // They add the 8 bytes counted in header_size and must come before the name.
            put32(h, quint32(size >> 32));
            put32(h, quint32(size >> 32));
        }
        h.append(name);
        // The block CRC covers the header alone. The data follows outside it, under its own CRC.
        out.append(block(h));
        out.append(data);
    }

    QByteArray end;
    end.append(char(0x7B));
    put16(end, 0x4000);
    put16(end, 7);
    out.append(block(end));
    return out;
}

bool write_rar4_file(const QString& path, const QList<Rar4Member>& members)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = write_rar4_archive(members);
    // A short write counts as failure.
    return file.write(bytes) == bytes.size();
}
