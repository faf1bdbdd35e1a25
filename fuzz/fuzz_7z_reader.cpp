// The 7z reader on any bytes: the header check, the listing, then every member read whole.
// An input that starts like a 7z archive has its two header CRCs made right first, so that
// mutations reach the header parsers instead of stopping at a checksum.
#include "platform/sevenzip_reader.h"

#include <QSet>

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace {

void put32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

quint32 crc_of(const char* data, qsizetype size)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(data), uInt(size)));
}

void repair_header_crcs(QByteArray& b)
{
    if (b.size() < 32 || !b.startsWith(QByteArray("7z\xBC\xAF\x27\x1C", 6)))
        return;
    quint64 offset = 0;
    quint64 size = 0;
    for (int i = 7; i >= 0; --i) {
        offset = (offset << 8) | quint8(b[12 + i]);
        size = (size << 8) | quint8(b[20 + i]);
    }
    const quint64 room = quint64(b.size()) - 32;
    if (offset <= room && size <= room - offset)
        put32(b, 28, crc_of(b.constData() + 32 + offset, qsizetype(size)));
    put32(b, 8, crc_of(b.constData() + 12, 20));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    repair_header_crcs(input);
    const SevenZipHeaderCheck check = check_sevenzip_header_bytes(input);
    SevenZipReader reader;
    const bool opened = reader.open_bytes(std::make_shared<const QByteArray>(input));
    // libarchive is never handed a header the check refused.
    if (opened && check != SevenZipHeaderCheck::Within)
        __builtin_trap();
    if (!opened)
        return 0;
    int reads = 0;
    QSet<QString> read_names;
    for (const ArchiveMember& member : reader.members()) {
        // A read by name finds the first member of that name; a later namesake is another.
        if (read_names.contains(member.name))
            continue;
        read_names.insert(member.name);
        if (++reads > 64)
            break;
        const std::optional<QByteArray> bytes = reader.read(member.name);
        if (bytes && member.size >= 0 && bytes->size() != member.size)
            __builtin_trap();
    }
    reader.close();
    release_sevenzip_decode_state();
    return 0;
}
