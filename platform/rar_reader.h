// RAR reader: lists and reads members by running the RAR tool named by its tool path.
#pragma once

#include "platform/archive_reader.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

inline constexpr int RAR_TOOL_LIST_TIMEOUT_MS = 15000;
inline constexpr int RAR_TOOL_READ_TIMEOUT_MS = 60000;

// The process-wide tool path ("unrar" by default, looked up on the search path). Any
// thread.
void set_rar_tool_path(const QString& path);
QString rar_tool_path();

// The members of a technical listing ("lt"), in listing order. A member's block is a
// "Name: " line, then its "Type: " line, then other "Key: value" lines, each key once, up
// to a blank line. A name that runs over a line break breaks this shape: a block with a
// stray line, a repeated or misplaced field or no type is left out, and so is a block
// followed by fields with no name above them, so such a name forges no member and alters
// no other member's record. At most MAX_ARCHIVE_MEMBERS + 1 members are kept. Any thread.
QList<ArchiveMember> parse_rar_technical_listing(const QByteArray& output);

// Opens a RAR archive from a file, or from a shared byte buffer that it copies once into a
// private temporary file (exclusive creation, removed with the reader) inside `folder`
// (a private folder of its own when empty). The member list is read at open with "lt";
// reads run "p -inul". One thread at a time.
class RarReader final : public ArchiveReader {
public:
    RarReader() = default;
    ~RarReader() override = default;

    bool open_file(const QString& path, const std::atomic<bool>* cancel = nullptr);
    bool open_bytes(SharedArchiveBytes bytes, const std::atomic<bool>* cancel = nullptr,
                    const QString& folder = QString());

    QList<ArchiveMember> members() const override { return members_; }
    std::optional<QByteArray> read(const QString& name, const std::atomic<bool>* cancel = nullptr,
                                   const MemberBound& bound = ANY_MEMBER_BOUND) override;
    void close() override;

    // True when the last open found more than MAX_ARCHIVE_MEMBERS members.
    bool listing_over_bounds() const { return over_bounds_; }

    // Bare member names as "lb" gives them.
    std::optional<QStringList> bare_names(const std::atomic<bool>* cancel = nullptr) const;

private:
    bool list(const std::atomic<bool>* cancel);

    QString archive_path_;
    std::unique_ptr<QTemporaryDir> own_folder_;
    std::unique_ptr<QTemporaryFile> copy_;
    QList<ArchiveMember> members_;
    bool over_bounds_ = false;
};
