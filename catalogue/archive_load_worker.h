// The archive scanner: lists a book's members on its own thread and hands back the page list.
#pragma once

#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// Makes the picture the window shows of one page from its bytes; null when they are not
// one. Runs on the scan's threads: it may use nothing that belongs to the GUI thread.
using PagePictureDecoder = std::function<QImage(const PageNode& page, const QByteArray& bytes)>;

// The page the window shows first, decoded by the scan and handed over with the list.
struct ShownPagePicture {
    qsizetype index = -1;  // position in the emitted list; -1 when no picture was made
    QImage image;
};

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
    // Before run(): the page the window will show first for the remembered page index
    // `history_index` (clamped into the list, as the window clamps it) is decoded by
    // `decoder` as soon as its bytes are pre-read, beside the pre-read of the other pages,
    // and handed over with the list. Not when a nested-archive placeholder sorts at or
    // before it (the window opens those first, which moves the pages behind them), when
    // it is not a picture, or when its bytes are not pre-read.
    void decode_shown_page(int history_index, PagePictureDecoder decoder);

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
    // `shown` carries the picture of decode_shown_page's page when one was made.
    void finished(const PageList& pages, const ShownPagePicture& shown);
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
    // The record of `pages` (in archive order; `order` is their display order) that the
    // window shows first, by decode_shown_page's rule; nullopt when it is not to be decoded.
    std::optional<qsizetype> shown_record(const PageList& pages, const std::vector<qsizetype>& order) const;
    QImage decode_shown(const PageNode& page, const QByteArray& bytes) const;

    int shown_history_index_ = 0;
    PagePictureDecoder shown_decoder_;
    // Scan thread only: the record decoded beside the pre-read (index in archive order)
    // and its picture.
    qsizetype shown_record_ = -1;
    QImage shown_image_;

    std::atomic<bool> _is_running{true};
};
