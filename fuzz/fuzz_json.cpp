// The settings store's JSON texts: parse, the typed maps, and writing back what was read.
#include "platform/json_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const JsonParseResult parsed = parse_json_text(text);
    if (parsed.ok()) {
        // What the writer gives is JSON again.
        if (!parse_json_text(write_json_text(parsed.value)).ok())
            __builtin_trap();
    }
    const auto ints = parse_int_map(text);
    if (ints.ok())
        write_int_map(ints.value);
    const auto lists = parse_string_list_map(text);
    if (lists.ok())
        write_string_list_map(lists.value);
    return 0;
}
