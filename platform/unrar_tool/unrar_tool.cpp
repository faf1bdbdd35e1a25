// The stand-in RAR tool: "lb", "lt" and "p -inul" over libarchive, accepting "--" before paths.
#include "platform/libarchive_common.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exit codes of the usual RAR tool.
constexpr int EXIT_OK = 0;
// Returned when the archive cannot be opened, when a listing ends before the archive's proper end,
// and when writing a member to standard output fails.
constexpr int EXIT_FATAL = 2;
// Returned when a member's data stops with an error; the blocks before it have already gone to
// standard output.
constexpr int EXIT_CRC = 3;
constexpr int EXIT_USAGE = 7;
constexpr int EXIT_NO_FILES = 10;

const char* type_of(struct archive_entry* entry)
{
    switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
        return "Directory";
    case AE_IFLNK:
        return "Symlink";
    default:
        return "File";  // any other type bits, or none, hold file data
    }
}

// Prints names while the headers are still being read, so a damaged archive can leave a partial
// listing on standard output; only the exit code tells it from a full one.
int list(const std::string& path, bool technical)
{
    struct archive* a = libarchive_common::open_rar(path.c_str());
    if (!a) {
        std::fprintf(stderr, "Cannot open %s\n", path.c_str());
        return EXIT_FATAL;
    }
    if (technical)
        std::printf("\nArchive: %s\n\n", path.c_str());
    struct archive_entry* entry = nullptr;
    int r = ARCHIVE_OK;
    // A warning still delivers a usable entry, so the loop goes on. Any other result ends it, and
    // r keeps that result for the end-of-archive test below.
    while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        const std::string name = libarchive_common::entry_name(entry);
        // One line per name is the listing's whole framing: a name with a line break
        // would forge members, so it is left out.
        if (libarchive_common::name_breaks_lines(name))
            continue;
        if (technical) {
            std::printf("        Name: %s\n        Type: %s\n", name.c_str(), type_of(entry));
            if (archive_entry_size_is_set(entry) && libarchive_common::entry_is_file(entry))
                std::printf("        Size: %lld\n", static_cast<long long>(archive_entry_size(entry)));
            std::printf("\n");
        } else {
            std::printf("%s\n", name.c_str());
        }
    }
    archive_read_free(a);
    if (r != ARCHIVE_EOF) {
        std::fprintf(stderr, "Archive is damaged\n");
        return EXIT_FATAL;
    }
    return EXIT_OK;
}

int print_member(const std::string& path, const std::string& member)
{
    // Only the requested name is converted, so a request for dir\a.txt matches an entry listed as
    // dir/a.txt.
    std::string wanted = member;
    for (char& c : wanted) {
        if (c == '\\')
            c = '/';
    }
    struct archive* a = libarchive_common::open_rar(path.c_str());
    if (!a) {
        std::fprintf(stderr, "Cannot open %s\n", path.c_str());
        return EXIT_FATAL;
    }
    struct archive_entry* entry = nullptr;
    // Stays in place unless a file entry matches. A directory or link with the wanted name is
    // passed over and the search goes on.
    int result = EXIT_NO_FILES;
    int r = ARCHIVE_OK;
    while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        if (libarchive_common::entry_name(entry) != wanted || !libarchive_common::entry_is_file(entry))
            continue;
        // Set before any data is read, so an empty member counts as success with no output. The
        // first match ends the search, even if a later entry has the same name.
        result = EXIT_OK;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int d = archive_read_data_block(a, &block, &size, &offset);
            if (d == ARCHIVE_EOF)
                break;
            if (d != ARCHIVE_OK && d != ARCHIVE_WARN) {
                result = EXIT_CRC;
                break;
            }
            if (size == 0)
                continue;  // RAR 5 hands out empty blocks without a buffer
            if (std::fwrite(block, 1, size, stdout) != size) {
                result = EXIT_FATAL;
                break;
            }
        }
        break;
    }
    archive_read_free(a);
    std::fflush(stdout);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    libarchive_common::Utf8Locale locale;
    if (argc < 2)
        return EXIT_USAGE;
    const std::string command = argv[1];
    std::vector<std::string> paths;
    bool switches_done = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!switches_done && arg == "--") {
            switches_done = true;
        } else if (!switches_done && arg.size() > 1 && arg[0] == '-') {
            // "-inul" and other switches change nothing here: messages go to standard error.
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty())
        return EXIT_USAGE;
    // Both listing commands use the first path and ignore further ones.
    if (command == "lb" || command == "lt")
        return list(paths[0], command == "lt");
    if (command == "p") {
        if (paths.size() < 2)
            return EXIT_USAGE;
        return print_member(paths[0], paths[1]);
    }
    return EXIT_USAGE;
}
