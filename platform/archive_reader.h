// The common shape of the archive readers: member records, the pooled reader interface.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

using SharedArchiveBytes = std::shared_ptr<const QByteArray>;

struct ArchiveMember {
    QString name;          // display form of the stored name, "/" as separator; reads use it
    QByteArray raw_name;   // the name's bytes as stored in the archive
    bool is_dir = false;
    qint64 size = -1;      // declared uncompressed size, -1 when the archive does not say
};

// A reader that the page-bytes layer keeps open between pages. One thread uses a reader at
// a time; cancel, when given, is polled by readers whose reads can take long and makes the
// read give up (it then returns nothing).
class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    virtual QList<ArchiveMember> members() const = 0;
    virtual std::optional<QByteArray> read(const QString& name, const std::atomic<bool>* cancel = nullptr) = 0;
    virtual void close() = 0;
};

struct archive_entry;
// The entry's name as stored (bytes) and its display form.
QString archive_entry_display_name(archive_entry* entry, QByteArray* raw_name = nullptr);
