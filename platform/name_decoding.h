// Display form of archive member names whose stored bytes may not be UTF-8.
#pragma once

#include <iconv.h>

#include <string>

namespace archive_names {

inline bool is_valid_utf8(const std::string& s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

inline bool convert_with_iconv(const char* from, const std::string& in, std::string* out)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string result(in.size() * 4 + 4, '\0');
    char* in_ptr = const_cast<char*>(in.data());
    size_t in_left = in.size();
    char* out_ptr = result.data();
    size_t out_left = result.size();
    const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || in_left != 0)
        return false;
    result.resize(result.size() - out_left);
    *out = std::move(result);
    return true;
}

// UTF-8 names stay as they are; other names are read as Japanese Windows text (the usual
// origin of non-UTF-8 names in comic archives), and failing that as Latin-1, so every
// stored name has one stable display form.
inline std::string to_utf8(const std::string& raw)
{
    if (is_valid_utf8(raw))
        return raw;
    std::string converted;
    if (convert_with_iconv("CP932", raw, &converted))
        return converted;
    converted.clear();
    for (const char ch : raw) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            converted.push_back(char(c));
        } else {
            converted.push_back(char(0xC0 | (c >> 6)));
            converted.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return converted;
}

}  // namespace archive_names
