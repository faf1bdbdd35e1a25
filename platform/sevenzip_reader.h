// 7z reader over libarchive: list, read and extract named members; solid blocks are
// decoded once per forward pass with a bounded cache of members passed on the way.
#pragma once

#include "platform/archive_reader.h"
#include "platform/sevenzip_header.h"

#include <QStringList>

// Opens a 7z archive read-only from a file or from a shared byte buffer. Any thread; the
// decode state behind it (a few open decoders, each positioned where its last read stopped,
// and a cache of members decoded on the way) is shared by all readers of the process. A
// decoder serves one read at a time; reads on other threads take another decoder (or open
// one) rather than wait, so no read waits for another thread's decode.
class SevenZipReader final : public ArchiveReader {
public:
    SevenZipReader() = default;
    ~SevenZipReader() override = default;

    bool open_file(const QString& path);
    bool open_bytes(SharedArchiveBytes bytes);

    QList<ArchiveMember> members() const override { return members_; }
    std::optional<QByteArray> read(const QString& name, const std::atomic<bool>* cancel = nullptr,
                                   const MemberBound& bound = ANY_MEMBER_BOUND) override;
    // Writes each named member under folder, keeping its relative path. Returns false
    // when a member cannot be decoded or written or its name would leave the folder;
    // names not in the archive are passed over (no file appears for them).
    bool extract(const QStringList& names, const QString& folder, QString* error = nullptr,
                 const MemberBound& bound = ANY_MEMBER_BOUND);
    void close() override;
    // True when the last open refused the archive as hostile: its header declares more
    // members, folders or streams than SEVENZIP_MAX_DECLARED_ITEMS (or its listing passed
    // MAX_ARCHIVE_MEMBERS) or a header past SEVENZIP_MAX_HEADER_BYTES. No other 7z reader
    // should then be handed the archive.
    bool refused_as_hostile() const { return check_ == SevenZipHeaderCheck::Hostile; }

private:
    SevenZipHeaderCheck check_ = SevenZipHeaderCheck::Within;
    QString source_key_;
    QString path_;
    SharedArchiveBytes bytes_;
    QList<ArchiveMember> members_;
};

// Byte limit of the members kept from forward passes (process-wide). Tests lower it.
void set_sevenzip_member_cache_limit(qint64 bytes);
// Drops every decoder and cached member; a pass running on another thread stops at its
// next member and its read gives nothing.
void release_sevenzip_decode_state();
