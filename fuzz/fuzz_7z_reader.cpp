// The 7z reader on any bytes: the listing, then every member read whole.
#include "platform/sevenzip_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SevenZipReader reader;
    if (!reader.open_bytes(std::make_shared<const QByteArray>(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    int reads = 0;
    for (const ArchiveMember& member : reader.members()) {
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
