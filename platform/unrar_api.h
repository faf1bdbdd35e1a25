// The calling interface between the reader and the UnRAR library: records, codes, callback.
#pragma once

#include <cstdint>

// Results of the library calls.
enum UnrarResult : int {
    UNRAR_SUCCESS = 0,
    UNRAR_END_ARCHIVE = 10,
    UNRAR_NO_MEMORY = 11,
    UNRAR_BAD_DATA = 12,
    UNRAR_BAD_ARCHIVE = 13,
    UNRAR_UNKNOWN_FORMAT = 14,
    UNRAR_EOPEN = 15,
    UNRAR_UNKNOWN = 21,
    UNRAR_MISSING_PASSWORD = 22,
};

enum UnrarOpenMode : unsigned { UNRAR_OM_LIST = 0, UNRAR_OM_EXTRACT = 1 };
enum UnrarOperation : int { UNRAR_SKIP = 0, UNRAR_TEST = 1, UNRAR_EXTRACT = 2 };

// Callback messages. For UNRAR_MSG_PROCESS_DATA, p1 is the address and p2 the length of
// the next piece of decoded data. For the password messages p1 is a buffer of p2
// characters to fill; for the volume messages p1 names the volume wanted. A callback
// result of -1 stops the operation in progress.
enum UnrarMessage : unsigned {
    UNRAR_MSG_CHANGE_VOLUME = 0,
    UNRAR_MSG_PROCESS_DATA = 1,
    UNRAR_MSG_NEED_PASSWORD = 2,
    UNRAR_MSG_CHANGE_VOLUME_W = 3,
    UNRAR_MSG_NEED_PASSWORD_W = 4,
};

using UnrarCallback = int (*)(unsigned message, intptr_t user_data, intptr_t p1, intptr_t p2);

// Header flags.
inline constexpr unsigned UNRAR_HEADER_ENCRYPTED = 0x04;
inline constexpr unsigned UNRAR_HEADER_DIRECTORY = 0x20;

struct RAROpenArchiveDataEx {
    const char* ArcName;       // narrow archive path (unused when ArcNameW is set)
    const wchar_t* ArcNameW;   // archive path
    unsigned OpenMode;         // UnrarOpenMode
    unsigned OpenResult;       // UnrarResult of the open
    unsigned Reserved[16];
};

struct RARHeaderDataEx {
    char FileName[2048];       // stored name, UTF-8
    wchar_t FileNameW[2048];   // stored name
    unsigned Flags;            // UNRAR_HEADER_*
    unsigned UnpSize;          // uncompressed size, low 32 bits
    unsigned UnpSizeHigh;      // uncompressed size, high 32 bits
    unsigned Reserved[16];
};

extern "C" {
using RAROpenArchiveExFn = void* (*)(RAROpenArchiveDataEx*);
using RARCloseArchiveFn = int (*)(void*);
using RARReadHeaderExFn = int (*)(void*, RARHeaderDataEx*);
using RARProcessFileFn = int (*)(void*, int, char*, char*);
using RARSetCallbackFn = void (*)(void*, UnrarCallback, intptr_t);
}
