// A check of a 7z archive's header against the listing bounds, made before libarchive reads
// it: libarchive allocates and fills a record for every file, folder and stream the header
// declares before it yields the first member, so a few hundred bytes declaring a hundred
// million empty files would cost gigabytes there.
#pragma once

#include <QByteArray>
#include <QString>

// The most members, folders or streams a 7z header may declare; no real book comes near.
inline constexpr quint64 SEVENZIP_MAX_DECLARED_ITEMS = 1000000;
// The largest header (unpacked) that is examined; a header of a million members with
// names and times takes about a hundred megabytes.
inline constexpr qint64 SEVENZIP_MAX_HEADER_BYTES = qint64(128) << 20;

enum class SevenZipHeaderCheck {
    Within,      // the header parses and stays within the bounds
    Unreadable,  // no 7z signature, a truncated or malformed header, a bad CRC, or a header
                 // packed in a way this check does not unpack (encrypted, PPMd, a filter
                 // chain): not for libarchive, though the 7z command line may read it
    Hostile,     // a count or size past the bounds, or a coder asking for a dictionary
                 // or model memory past 2 GiB
};

// Reads the signature header, the next header and, for an encoded header, its packed
// stream (copy, LZMA, LZMA2 or Deflate), then walks the header's streams information up to
// the number of files. Reads at most SEVENZIP_MAX_HEADER_BYTES of header and allocates no
// more than twice that, whatever the archive declares. Any thread.
SevenZipHeaderCheck check_sevenzip_header_bytes(const QByteArray& archive);
SevenZipHeaderCheck check_sevenzip_header_file(const QString& path);
