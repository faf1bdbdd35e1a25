// CRC-32 (the ZIP and RAR polynomial) by carry-less multiplication where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

// The running CRC-32 of the bytes before, as zlib's crc32 keeps it, continued over n bytes.
uint32_t unrar_crc32_update(uint32_t crc, const unsigned char* p, size_t n);
