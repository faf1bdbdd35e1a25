// The ZIP reader on any bytes: the directory, then every member read whole.
#include "platform/zip_reader.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZipReader reader;
    if (!reader.open_bytes(std::make_shared<const QByteArray>(reinterpret_cast<const char*>(data), qsizetype(size))))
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
        // A member read whole is exactly as long as it declares, and never past the bound.
        if (bytes && (bytes->size() != member.size || bytes->size() > MAX_MEMBER_BYTES))
            __builtin_trap();
    }
    return 0;
}
