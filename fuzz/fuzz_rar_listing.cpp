// The RAR tool's technical listing: no member may come out of a broken line.
#include "platform/rar_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray listing(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const ArchiveMember& member : parse_rar_technical_listing(listing)) {
        if (member.raw_name.contains('\n'))
            __builtin_trap();
    }
    return 0;
}
