// The stand-in UnRAR library on any bytes: open, every header, stored and decoded reads.
#include "platform/unrar_api.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
// Drives the library through its C entry points: the input is opened as an archive, a callback is
// set, and headers are read and processed in turn until one fails or 64 are done. The handle is
// closed before the file descriptor, because the archive's path refers to that descriptor.
void* RAROpenArchiveEx(RAROpenArchiveDataEx* data);
int RARCloseArchive(void* handle);
void RARSetCallback(void* handle, UnrarCallback callback, intptr_t user_data);
int RARReadHeaderEx(void* handle, RARHeaderDataEx* header);
int RARProcessFile(void* handle, int operation, char* path, char* name);
}

namespace {

int count_data(unsigned message, intptr_t user_data, intptr_t, intptr_t length)
{
    // Data messages add their length to the counter passed as user_data; every other message is
    // answered with -1.
    if (message != UNRAR_MSG_PROCESS_DATA)
        return -1;
    *reinterpret_cast<size_t*>(user_data) += size_t(length);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The library reads archives by path: the bytes go into an anonymous file.
    const int fd = memfd_create("fuzz.rar", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size > 0 && ::write(fd, data, size) != ssize_t(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    RAROpenArchiveDataEx open{};
    open.ArcName = path.c_str();
    open.OpenMode = UNRAR_OM_EXTRACT;
    void* handle = RAROpenArchiveEx(&open);
    if (handle) {
        size_t produced = 0;
        RARSetCallback(handle, count_data, reinterpret_cast<intptr_t>(&produced));
        auto header = std::make_unique<RARHeaderDataEx>();
        for (int i = 0; i < 64 && RARReadHeaderEx(handle, header.get()) == UNRAR_SUCCESS; ++i) {
            // The name must have its terminator inside the fixed array.
            if (std::strlen(header->FileName) >= sizeof header->FileName)
                __builtin_trap();
            // Headers 2, 5, 8 and so on are skipped and the others tested, so both operations mix
            // within one archive.
            RARProcessFile(handle, (i % 3 == 2) ? UNRAR_SKIP : UNRAR_TEST, nullptr, nullptr);
        }
        RARCloseArchive(handle);
    }
    ::close(fd);
    return 0;
}
