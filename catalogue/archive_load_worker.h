// The archive scanner: lists a book's members on its own thread and hands back the page list.
#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "catalogue/page_node.h"

class ArchiveReader;

enum class ArchiveFormat { None, Zip, SevenZip, Rar };

// The text after the last "/" or "\".
QString member_base_name(const QString& name);

// The format a book file is read as: first by its leading bytes (ZIP, 7z, RAR; a ZIP whose
// name has the EPUB extension is not taken), then, when the bytes settle nothing and the name
// is not an EPUB, by the name's kind (catalogue/page_extensions.h). `head` is at most the file's first 100 bytes (empty when
// unreadable); `name` is the file's base name.
ArchiveFormat detect_archive_format(const QByteArray& head, const QString& name);

// Threads: constructed on the GUI thread and moved to a scan thread; run() runs there;
// stop() may be called from the GUI thread at any time. The result crosses back only
// through the queued finished / error_occurred signals, and the worker keeps no reference
// to the list it emitted.
class ArchiveLoadWorker : public QObject {
    Q_OBJECT
public:
    ArchiveLoadWorker(const QString& archive_path, const QSet<QString>& valid_extensions,
                      int solid_mem_limit_mb = 1000);

    // The scan: list, pre-read, sort, then finished (unless stopped) or error_occurred
    // when a failure escapes the listing. Never throws.
    void run();
    // Keeps the result from being delivered; a listing under way runs to its end.
    void stop();

    // Fills file_entries_map with the pages and nested-archive placeholders of the archive
    // at entry_source (the book file), in archive order.
    void scan_archive_structure_recursive(const QString& entry_source, const QString& display_name,
                                          PageList& file_entries_map, const QStringList& parent_hierarchy);
    // EPUB books are not read as page lists; always empty.
    PageList parse_epub_via_zip(const QString& entry_source, const QSet<QString>& valid_image_extensions);

    const QString archive_path;
    const QSet<QString> valid_extensions;
    const qint64 solid_mem_limit_bytes;
    // Scan thread only.
    qint64 current_mem_used = 0;
    int extracted_pages_count = 0;
    int pre_extract_page_limit = 30;

signals:
    void finished(const PageList& pages);
    void error_occurred(const QString& message);

private:
    // Opens another reader of the same archive, independent of the first; null on failure.
    using ReaderFactory = std::function<std::unique_ptr<ArchiveReader>()>;
    struct PreRead {
        qsizetype index;  // in the page list
        QString name;
        qint64 declared_size;
    };
    // Applies the member rules to each member the open reader lists, in its order. With
    // open_another, members of known size are pre-read on several threads at the end.
    void add_members(ArchiveReader& reader, PageType page_type, bool is_rar, const QString& book_name,
                     PageList& out, const ReaderFactory& open_another = {});
    void pre_read_in_parallel(const QList<PreRead>& jobs, const ReaderFactory& open_another, PageList& out);
    void add_command_line_entries(const QString& book_name, PageList& out);
    bool may_pre_read(qint64 declared_size) const;

    std::atomic<bool> _is_running{true};
};
