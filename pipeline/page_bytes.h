// Page bytes by page type, per-thread archive handle pools and the UnRAR library reader.
#pragma once

#include "catalogue/page_node.h"
#include "platform/archive_reader.h"
#include "platform/unrar_api.h"

#include <QByteArray>
#include <QHash>
#include <QLibrary>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <memory>

// The whole of a loose file of at most `limit` bytes; nothing when it cannot be read or is
// larger (its size is checked before it is read). Any thread.
std::optional<QByteArray> read_loose_file(const QString& path, qint64 limit);

// The calling thread's open ZIP and RAR readers, keyed by archive path or by
// "mem_zip_" / "mem_rar_" and a nested buffer's identity. The owning thread holds `lock`
// for the length of one read; the clear takes it to close the readers, so a reader is
// never closed under a read. A clear first raises `cancel`, which makes a long read (the
// RAR tool) give up early.
struct ArchiveHandlePool {
    QMutex lock;
    std::map<QString, std::unique_ptr<ArchiveReader>> readers;
    std::atomic<bool> cancel{false};
};

// The per-thread slot of one PageBytesReader: each thread sees its own pool.
class ThreadLocalPoolSlot {
public:
    ThreadLocalPoolSlot();
    std::shared_ptr<ArchiveHandlePool> pool() const;
    void set_pool(const std::shared_ptr<ArchiveHandlePool>& pool) const;

private:
    quint64 owner_id_;
};

// Turns page records into page bytes. One object lives as long as the main window; every
// method may be called from any thread (the GUI thread and the preload thread), except
// the clear, which the GUI thread calls. Failures are empty bytes; nothing throws.
class PageBytesReader {
public:
    // unrar_library_path: the UnRAR library to load on the first RAR page; empty means the
    // one beside the program (CURRENT_DIR). A path that does not exist leaves the library
    // unavailable without a message.
    explicit PageBytesReader(const QString& unrar_library_path = QString());
    ~PageBytesReader();
    PageBytesReader(const PageBytesReader&) = delete;
    PageBytesReader& operator=(const PageBytesReader&) = delete;

    QByteArray extract_bytes_from_node(const PageNode& node);

    // Empties the UnRAR member cache, deletes the nested RAR copies, then closes every
    // pooled reader of every thread. A read in progress on another thread ends with
    // empty bytes. GUI thread.
    void clear_archive_handle_pool();

    // One member of a RAR file through the UnRAR library, in one pass from the start of
    // the archive, caching the members decoded before it. Empty bytes when the library is
    // unavailable or anything fails. No member is decoded past max_bytes: one declared
    // larger is passed over, one that produces more gives nothing.
    QByteArray _extract_rar_bytes_via_dll(const QString& rar_path, const QString& target_name,
                                          qint64 max_bytes = MAX_MEMBER_BYTES);
    // The same for a RAR archive held in memory, copied once to a private temporary file.
    QByteArray _extract_nested_rar_bytes_via_dll(const SharedBytes& raw_data, const QString& ipath,
                                                 qint64 max_bytes = MAX_MEMBER_BYTES);

    // Observers for tests and diagnostics.
    int archive_reader_opens() const { return _archive_reader_opens.load(); }
    int registered_pool_count() const;
    int pooled_reader_count() const;
    qint64 rar_dll_page_cache_bytes() const;
    int rar_dll_page_cache_size() const;
    QStringList nested_rar_temp_files() const;
    void set_rar_dll_page_cache_limit(qint64 limit);
    bool unrar_library_loaded();

    // The private per-run folder of the nested RAR copies (mode 0700), made on first use;
    // empty when it cannot be made. Any thread.
    QString nested_rar_folder();

private:
    struct UnrarFunctions {
        RAROpenArchiveExFn open = nullptr;
        RARCloseArchiveFn close = nullptr;
        RARReadHeaderExFn read_header = nullptr;
        RARProcessFileFn process = nullptr;
        RARSetCallbackFn set_callback = nullptr;
    };
    struct NestedRarCopy {
        std::weak_ptr<const QByteArray> buffer;
        QString path;
    };
    using RarCacheKey = QPair<QString, QString>;

    QByteArray extract_bytes_unguarded(const PageNode& node);
    // The member readers by page kind: the table reader_for in page_bytes.cpp.
    struct MemberRead;
    struct KindReader;
    static KindReader reader_for(PageType type);
    QByteArray read_zip(const MemberRead& read);
    QByteArray read_7z(const MemberRead& read);
    QByteArray read_7z_command_line(const MemberRead& read);
    QByteArray read_rar(const MemberRead& read);
    std::shared_ptr<ArchiveHandlePool> pool_for_this_thread();
    QByteArray read_pooled(ArchiveHandlePool& pool, const QString& key, const QString& member,
                           const MemberBound& bound, const std::function<std::unique_ptr<ArchiveReader>()>& open);
    void ensure_unrar_library();
    std::optional<QByteArray> rar_cache_lookup(const RarCacheKey& key) const;

    const QString _unrar_library_path;

    ThreadLocalPoolSlot _thread_local_archive_pool;
    QList<std::shared_ptr<ArchiveHandlePool>> _all_archive_pools;
    mutable QMutex _archive_pools_lock;
    std::atomic<quint64> _clear_generation{0};
    std::atomic<int> _archive_reader_opens{0};

    QMutex _unrar_lock;
    std::atomic<int> _unrarlib_initialized{-1};  // -1 not tried, 0 unavailable, 1 loaded
    std::unique_ptr<QLibrary> _unrarlib_handle;
    UnrarFunctions _unrar;

    // Leaf lock of the member cache: held only for one look-up, addition or clear.
    mutable QMutex _rar_dll_page_cache_lock;
    QHash<RarCacheKey, QByteArray> _rar_dll_page_cache;
    qint64 _rar_dll_page_cache_bytes = 0;
    qint64 _rar_dll_page_cache_limit = 314572800;
    quint64 _rar_dll_page_cache_epoch = 0;

    // Leaf lock of the nested copies record and the private folder that holds them.
    mutable QMutex _nested_rar_temp_lock;
    QHash<quintptr, NestedRarCopy> _nested_rar_temp_paths;
    std::unique_ptr<QTemporaryDir> _nested_rar_temp_dir;
    std::atomic<quint64> _nested_rar_temp_counter{0};
};
