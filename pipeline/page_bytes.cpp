// Page bytes by page type, per-thread archive handle pools and the UnRAR library reader.
#include "pipeline/page_bytes.h"

#include "platform/fs_names.h"
#include "platform/log_line.h"
#include "platform/program_facilities.h"
#include "catalogue/archive_tools.h"
#include "catalogue/page_extensions.h"
#include "platform/rar_reader.h"
#include "platform/sevenzip_reader.h"
#include "platform/zip_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

std::atomic<quint64> next_slot_owner{1};
thread_local std::unordered_map<quint64, std::weak_ptr<ArchiveHandlePool>> thread_pools;

enum class SevenZipOutcome { Found, NotThere, Failed };

// Extracts one member with the 7z reader into a fresh private folder and reads it back;
// the folder goes when this returns, whichever way.
SevenZipOutcome extract_with_7z_reader(const QString& path, const SharedBytes& buffer, const QString& member,
                                       const MemberBound& bound, QByteArray* out, QString* error)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *error = QStringLiteral("cannot create a temporary folder: ") + folder.errorString();
        return SevenZipOutcome::Failed;
    }
    const std::optional<QString> target = safe_join_extract_path(folder.path(), member, error);
    if (!target)
        return SevenZipOutcome::Failed;
    SevenZipReader reader;
    const bool opened = buffer ? reader.open_bytes(buffer) : reader.open_file(path);
    if (!opened) {
        *error = QStringLiteral("cannot open the 7z archive");
        return SevenZipOutcome::Failed;
    }
    if (!reader.extract({member}, folder.path(), error, bound))
        return SevenZipOutcome::Failed;
    reader.close();
    QFile file(*target);
    if (!QFileInfo(*target).isFile())
        return SevenZipOutcome::NotThere;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return SevenZipOutcome::Failed;
    }
    *out = file.readAll();
    return SevenZipOutcome::Found;
}

// The capture buffer of the library call in progress on this thread; calls into the
// library are serialised, and the callback runs on the calling thread.
struct RarCapture {
    QByteArray data;
    qint64 bound = MAX_MEMBER_BYTES;
    bool failed = false;
};
thread_local RarCapture* current_capture = nullptr;

int rar_callback(unsigned message, intptr_t, intptr_t p1, intptr_t p2)
{
    if (message != UNRAR_MSG_PROCESS_DATA) {
        // No password is ever given and no other volume is looked for.
        return -1;
    }
    if (!current_capture || p2 < 0)
        return -1;
    // More data than the header declared: the member is damaged, stop decoding it.
    if (p2 > current_capture->bound - current_capture->data.size()) {
        current_capture->failed = true;
        return -1;
    }
    try {
        current_capture->data.append(reinterpret_cast<const char*>(p1), qsizetype(p2));
    } catch (...) {
        current_capture->failed = true;
        return -1;
    }
    return 1;
}

// Reserves room for a member of the given size. The pages under it are made present with one
// call where the system offers it, rather than one fault each while the data is copied in:
// a member is hundreds of kilobytes, and it is kept in the member cache.
void reserve_capture(QByteArray* data, qsizetype size)
{
    data->reserve(size);
#if defined(MADV_POPULATE_WRITE)
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr begin = (quintptr(data->data()) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(data->data()) + quintptr(size)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

// Sets out to the library's wide name with "/" for every "\\". A pass reads one name per
// member before the wanted one, so out keeps its storage from one header to the next.
void assign_member_name(QString* out, const wchar_t* wide, size_t capacity)
{
    size_t length = 0;
    size_t units = 0;
    for (; length < capacity && wide[length] != L'\0'; ++length)
        units += (sizeof(wchar_t) > 2 && char32_t(wide[length]) > 0xFFFF) ? 2 : 1;
    out->resize(qsizetype(units));
    char16_t* to = reinterpret_cast<char16_t*>(out->data());
    for (size_t i = 0; i < length; ++i) {
        const char32_t c = char32_t(wide[i]);
        if (sizeof(wchar_t) > 2 && c > 0xFFFF) {
            *to++ = QChar::highSurrogate(c);
            *to++ = QChar::lowSurrogate(c);
        } else {
            *to++ = c == U'\\' ? u'/' : char16_t(c);
        }
    }
}

}  // namespace

std::optional<QByteArray> read_loose_file(const QString& path, qint64 limit)
{
    QFile file;
    if (!fs_open_read(file, path))
        return std::nullopt;
    // The size is looked at before anything is allocated; a file that grows meanwhile is
    // read up to the size seen here.
    if (!file.isSequential()) {
        const qint64 size = file.size();
        if (size > limit)
            return std::nullopt;
        return file.read(size);
    }
    // A pipe or device tells no size: its data is read as it comes, up to the bound.
    QByteArray data;
    constexpr qint64 piece = qint64(1) << 20;
    for (;;) {
        const QByteArray got = file.read(piece);
        if (got.isEmpty())
            break;
        if (got.size() > limit - data.size())
            return std::nullopt;
        data += got;
    }
    return data;
}

ThreadLocalPoolSlot::ThreadLocalPoolSlot() : owner_id_(next_slot_owner.fetch_add(1)) {}

std::shared_ptr<ArchiveHandlePool> ThreadLocalPoolSlot::pool() const
{
    const auto it = thread_pools.find(owner_id_);
    return it == thread_pools.end() ? nullptr : it->second.lock();
}

void ThreadLocalPoolSlot::set_pool(const std::shared_ptr<ArchiveHandlePool>& pool) const
{
    thread_pools[owner_id_] = pool;
}

PageBytesReader::PageBytesReader(const QString& unrar_library_path)
    : _unrar_library_path(unrar_library_path)
{
}

PageBytesReader::~PageBytesReader()
{
    clear_archive_handle_pool();
}

std::shared_ptr<ArchiveHandlePool> PageBytesReader::pool_for_this_thread()
{
    std::shared_ptr<ArchiveHandlePool> pool = _thread_local_archive_pool.pool();
    if (pool)
        return pool;
    pool = std::make_shared<ArchiveHandlePool>();
    _thread_local_archive_pool.set_pool(pool);
    QMutexLocker locker(&_archive_pools_lock);
    _all_archive_pools.append(pool);
    return pool;
}

QByteArray PageBytesReader::read_pooled(ArchiveHandlePool& pool, const QString& key, const QString& member,
                                        const MemberBound& bound,
                                        const std::function<std::unique_ptr<ArchiveReader>()>& open)
{
    QMutexLocker locker(&pool.lock);
    if (pool.cancel.load())
        return {};
    auto it = pool.readers.find(key);
    if (it == pool.readers.end()) {
        std::unique_ptr<ArchiveReader> reader = open();
        if (!reader)
            return {};
        _archive_reader_opens.fetch_add(1);
        it = pool.readers.emplace(key, std::move(reader)).first;
    }
    return it->second->read(member, &pool.cancel, bound).value_or(QByteArray());
}

QByteArray PageBytesReader::extract_bytes_from_node(const PageNode& node)
{
    // Memory running out on a hostile member, or any other failure below, is empty bytes.
    try {
        return extract_bytes_unguarded(node);
    } catch (...) {
        return {};
    }
}

// One member to read: from the book file at `path`, or from the nested archive `buffer`
// when that is set.
struct PageBytesReader::MemberRead {
    ArchiveHandlePool& pool;
    const QString& path;
    const QString& member;
    SharedBytes buffer;
    // Pictures are held to what a page can be; other members (a nested archive read for
    // its expansion) to the fixed bound.
    MemberBound bound;
};

struct PageBytesReader::KindReader {
    QByteArray (PageBytesReader::*read)(const MemberRead&) = nullptr;  // null: no archive member
    bool nested = false;  // read from the record's nested archive, not from its book file
};

PageBytesReader::KindReader PageBytesReader::reader_for(PageType type)
{
    switch (type) {
    case PageType::RootZip: return {&PageBytesReader::read_zip, false};
    case PageType::Root7z: return {&PageBytesReader::read_7z, false};
    case PageType::Cli7z: return {&PageBytesReader::read_7z_command_line, false};
    case PageType::RootRar: return {&PageBytesReader::read_rar, false};
    case PageType::ZipData: return {&PageBytesReader::read_zip, true};
    case PageType::SevenZData: return {&PageBytesReader::read_7z, true};
    case PageType::RarData: return {&PageBytesReader::read_rar, true};
    case PageType::None:
    case PageType::LocalFile:
    case PageType::NestedPlaceholder:
    case PageType::TextPage: break;
    }
    return {};
}

namespace {

// The pool key of a member's archive: the book file's path, or the nested buffer's identity
// after the format's prefix.
QString pool_key(const QString& path, const SharedBytes& buffer, QLatin1String nested_prefix)
{
    return buffer ? nested_prefix + QString::number(quintptr(buffer.get())) : path;
}

}  // namespace

QByteArray PageBytesReader::extract_bytes_unguarded(const PageNode& node)
{
    const quint64 generation = _clear_generation.load();
    const bool empty_record = node.type == PageType::None && node.file_path.isEmpty() && node.internal_path.isEmpty() &&
                              node.cached_bytes.isEmpty() && !node.raw_bytes_source;
    if (empty_record)
        return {};

    if (node.type == PageType::LocalFile) {
        if (node.file_path.isEmpty())
            return {};
        return read_loose_file(node.file_path, MAX_MEMBER_BYTES).value_or(QByteArray());
    }

    const std::shared_ptr<ArchiveHandlePool> pool = pool_for_this_thread();

    if (!node.cached_bytes.isEmpty())
        return node.cached_bytes;

    const KindReader kind = reader_for(node.type);
    if (!kind.read)
        return {};
    if (kind.nested) {
        if (!node.raw_bytes_source)
            return {};
    } else if (node.file_path.isEmpty() || node.internal_path.isNull()) {
        // A null internal_path is an absent member; an empty one goes on to the reader.
        return {};
    }
    const QByteArray result = (this->*kind.read)(
        {*pool, node.file_path, node.internal_path, kind.nested ? node.raw_bytes_source : nullptr,
         name_kind(node.internal_path) == NameKind::Image ? PAGE_MEMBER_BOUND : ANY_MEMBER_BOUND});

    // A clear that ran meanwhile belongs to a book change: this read is for the old book.
    if (_clear_generation.load() != generation)
        return {};
    return result;
}

QByteArray PageBytesReader::read_zip(const MemberRead& read)
{
    return read_pooled(read.pool, pool_key(read.path, read.buffer, QLatin1String("mem_zip_")), read.member, read.bound,
                       [&]() -> std::unique_ptr<ArchiveReader> {
                           auto reader = std::make_unique<ZipReader>();
                           if (!(read.buffer ? reader->open_bytes(read.buffer) : reader->open_file(read.path)))
                               return nullptr;
                           return reader;
                       });
}

QByteArray PageBytesReader::read_7z(const MemberRead& read)
{
    if (HAS_7Z_READER) {
        QByteArray bytes;
        QString error;
        const SevenZipOutcome outcome = extract_with_7z_reader(read.path, read.buffer, read.member, read.bound, &bytes, &error);
        if (outcome == SevenZipOutcome::Failed) {
            const QString source = read.buffer ? QStringLiteral("7z_data (メモリ内バイナリ)")
                                               : QStringLiteral("root_7z (ファイルパス: ") + read.path + QLatin1Char(')');
            print_line(QStringLiteral("❌ ") + source + QStringLiteral(" 展開中に例外が発生しました:"));
            print_error_line(error);
        }
        if (outcome == SevenZipOutcome::Found)
            return bytes;
    }
    // A book file the reader gives nothing for goes to the 7z command line; a nested
    // archive has no file to hand it.
    return read.buffer ? QByteArray() : read_7z_command_line(read);
}

QByteArray PageBytesReader::read_7z_command_line(const MemberRead& read)
{
    return extract_file_with_7z_exe(read.path, read.member);
}

QByteArray PageBytesReader::read_rar(const MemberRead& read)
{
    // The UnRAR library first; the RAR reader when it gives nothing.
    QByteArray bytes = read.buffer ? _extract_nested_rar_bytes_via_dll(read.buffer, read.member, read.bound.max_bytes)
                                   : _extract_rar_bytes_via_dll(read.path, read.member, read.bound.max_bytes);
    if (!bytes.isEmpty())
        return bytes;
    const std::atomic<bool>* cancel = &read.pool.cancel;
    return read_pooled(read.pool, pool_key(read.path, read.buffer, QLatin1String("mem_rar_")), read.member, read.bound,
                       [&]() -> std::unique_ptr<ArchiveReader> {
                           auto reader = std::make_unique<RarReader>();
                           if (read.buffer) {
                               const QString folder = nested_rar_folder();
                               if (folder.isEmpty() || !reader->open_bytes(read.buffer, cancel, folder))
                                   return nullptr;
                           } else if (!reader->open_file(read.path, cancel)) {
                               return nullptr;
                           }
                           return reader;
                       });
}

void PageBytesReader::clear_archive_handle_pool()
{
    _clear_generation.fetch_add(1);
    {
        QMutexLocker locker(&_rar_dll_page_cache_lock);
        _rar_dll_page_cache.clear();
        _rar_dll_page_cache_bytes = 0;
        ++_rar_dll_page_cache_epoch;
    }
    {
        QMutexLocker locker(&_nested_rar_temp_lock);
        for (const NestedRarCopy& copy : std::as_const(_nested_rar_temp_paths))
            QFile::remove(copy.path);
        _nested_rar_temp_paths.clear();
    }
    release_sevenzip_decode_state();

    QList<std::shared_ptr<ArchiveHandlePool>> pools;
    {
        QMutexLocker locker(&_archive_pools_lock);
        pools = _all_archive_pools;
    }
    for (const auto& pool : std::as_const(pools)) {
        pool->cancel.store(true);
        QMutexLocker locker(&pool->lock);
        for (auto& [key, reader] : pool->readers)
            reader->close();
        pool->readers.clear();
        pool->cancel.store(false);
    }
}

int PageBytesReader::registered_pool_count() const
{
    QMutexLocker locker(&_archive_pools_lock);
    return int(_all_archive_pools.size());
}

int PageBytesReader::pooled_reader_count() const
{
    QList<std::shared_ptr<ArchiveHandlePool>> pools;
    {
        QMutexLocker locker(&_archive_pools_lock);
        pools = _all_archive_pools;
    }
    int count = 0;
    for (const auto& pool : std::as_const(pools)) {
        QMutexLocker locker(&pool->lock);
        count += int(pool->readers.size());
    }
    return count;
}

qint64 PageBytesReader::rar_dll_page_cache_bytes() const
{
    QMutexLocker locker(&_rar_dll_page_cache_lock);
    return _rar_dll_page_cache_bytes;
}

int PageBytesReader::rar_dll_page_cache_size() const
{
    QMutexLocker locker(&_rar_dll_page_cache_lock);
    return int(_rar_dll_page_cache.size());
}

QStringList PageBytesReader::nested_rar_temp_files() const
{
    QMutexLocker locker(&_nested_rar_temp_lock);
    QStringList paths;
    for (const NestedRarCopy& copy : _nested_rar_temp_paths)
        paths.append(copy.path);
    return paths;
}

void PageBytesReader::set_rar_dll_page_cache_limit(qint64 limit)
{
    QMutexLocker locker(&_rar_dll_page_cache_lock);
    _rar_dll_page_cache_limit = limit;
}

bool PageBytesReader::unrar_library_loaded()
{
    ensure_unrar_library();
    return _unrarlib_initialized.load() == 1;
}

void PageBytesReader::ensure_unrar_library()
{
    if (_unrarlib_initialized.load() != -1)
        return;
    QMutexLocker locker(&_unrar_lock);
    if (_unrarlib_initialized.load() != -1)
        return;
    _unrarlib_initialized.store(0);
    QString path = _unrar_library_path;
    if (path.isEmpty()) {
        const QDir dir(CURRENT_DIR);
#ifdef Q_OS_WIN
        path = dir.filePath(QStringLiteral("unrar64.dll"));
        if (!QFileInfo::exists(path))
            path = dir.filePath(QStringLiteral("unrar.dll"));
#else
        path = dir.filePath(QStringLiteral("libunrar.so"));
#endif
    }
    if (CURRENT_DIR.isEmpty() && _unrar_library_path.isEmpty())
        return;
    if (!QFileInfo::exists(path))
        return;
    // An absolute path: the loader never searches other folders for it.
    auto library = std::make_unique<QLibrary>(QFileInfo(path).absoluteFilePath());
    if (!library->load()) {
        print_line(QStringLiteral("❌ unrar.dll のロードに失敗しました: ") + library->errorString());
        return;
    }
    UnrarFunctions f;
    f.open = reinterpret_cast<RAROpenArchiveExFn>(library->resolve("RAROpenArchiveEx"));
    f.close = reinterpret_cast<RARCloseArchiveFn>(library->resolve("RARCloseArchive"));
    f.read_header = reinterpret_cast<RARReadHeaderExFn>(library->resolve("RARReadHeaderEx"));
    f.process = reinterpret_cast<RARProcessFileFn>(library->resolve("RARProcessFile"));
    f.set_callback = reinterpret_cast<RARSetCallbackFn>(library->resolve("RARSetCallback"));
    if (!f.open || !f.close || !f.read_header || !f.process || !f.set_callback) {
        print_line(QStringLiteral("❌ unrar.dll のロードに失敗しました: ") + library->errorString());
        library->unload();
        return;
    }
    _unrar = f;
    _unrarlib_handle = std::move(library);
    _unrarlib_initialized.store(1);
    print_line(QStringLiteral("✅ unrar.dll を正常にロードしました: ") + path);
}

std::optional<QByteArray> PageBytesReader::rar_cache_lookup(const RarCacheKey& key) const
{
    QMutexLocker locker(&_rar_dll_page_cache_lock);
    const auto it = _rar_dll_page_cache.constFind(key);
    if (it == _rar_dll_page_cache.constEnd())
        return std::nullopt;
    return *it;
}

QByteArray PageBytesReader::_extract_rar_bytes_via_dll(const QString& rar_path, const QString& target_name,
                                                       qint64 max_bytes)
{
    ensure_unrar_library();
    if (_unrarlib_initialized.load() != 1 || target_name.isEmpty())
        return {};
    QString wanted = target_name;
    wanted.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (const auto hit = rar_cache_lookup({rar_path, wanted}))
        return *hit;

    QMutexLocker unrar_locker(&_unrar_lock);
    quint64 epoch = 0;
    {
        QMutexLocker locker(&_rar_dll_page_cache_lock);
        epoch = _rar_dll_page_cache_epoch;
    }
    std::vector<wchar_t> wide_path(size_t(rar_path.size()) * 2 + 1, L'\0');
    rar_path.toWCharArray(wide_path.data());
    const QByteArray narrow_path = fs_path_bytes(rar_path);
    RAROpenArchiveDataEx open_data;
    std::memset(&open_data, 0, sizeof open_data);
    // A name that is not UTF-8 has no wide form; the library takes its bytes as they are.
    if (fs_path_has_escapes(rar_path))
        open_data.ArcName = narrow_path.constData();
    else
        open_data.ArcNameW = wide_path.data();
    open_data.OpenMode = UNRAR_OM_EXTRACT;
    void* handle = _unrar.open(&open_data);
    if (open_data.OpenResult != UNRAR_SUCCESS) {
        if (handle)
            _unrar.close(handle);
        return {};
    }

    RarCapture capture;
    current_capture = &capture;
    _unrar.set_callback(handle, rar_callback, 0);
    QByteArray result;
    try {
        if (const auto hit = rar_cache_lookup({rar_path, wanted})) {
            current_capture = nullptr;
            _unrar.close(handle);
            return *hit;
        }
        auto header = std::make_unique<RARHeaderDataEx>();
        std::memset(header.get(), 0, sizeof *header);
        RarCacheKey key{rar_path, QString()};
        while (_unrar.read_header(handle, header.get()) == UNRAR_SUCCESS) {
            assign_member_name(&key.second, header->FileNameW, std::size(header->FileNameW));
            const QString& name = key.second;
            const bool is_target = name == wanted;
            bool in_cache = false;
            bool has_room = false;
            {
                QMutexLocker locker(&_rar_dll_page_cache_lock);
                in_cache = _rar_dll_page_cache.contains(key);
                has_room = _rar_dll_page_cache_bytes < _rar_dll_page_cache_limit;
            }
            const quint64 declared = (quint64(header->UnpSizeHigh) << 32) | header->UnpSize;
            if (declared > quint64(max_bytes)) {
                if (is_target)
                    break;
                _unrar.process(handle, UNRAR_SKIP, nullptr, nullptr);
                continue;
            }
            if (is_target || (!in_cache && has_room)) {
                capture.data = QByteArray();
                capture.failed = false;
                // The library reports 0 for a size the archive does not give.
                const qint64 known = declared > 0 ? qint64(std::min<quint64>(declared, quint64(MAX_MEMBER_BYTES))) : -1;
                capture.bound = std::min(member_byte_bound(known), max_bytes);
                if (known > 0)
                    reserve_capture(&capture.data, member_reserve(known));
                const int processed = _unrar.process(handle, UNRAR_TEST, nullptr, nullptr);
                if (processed == UNRAR_SUCCESS && !capture.failed) {
                    if (is_target)
                        result = capture.data;
                    if (!in_cache && has_room) {
                        QMutexLocker locker(&_rar_dll_page_cache_lock);
                        // After a clear, nothing decoded for the old book is kept.
                        if (_rar_dll_page_cache_epoch == epoch && !_rar_dll_page_cache.contains(key)) {
                            _rar_dll_page_cache.insert(key, capture.data);
                            _rar_dll_page_cache_bytes += capture.data.size();
                        }
                    }
                }
                if (is_target)
                    break;
            } else {
                _unrar.process(handle, UNRAR_SKIP, nullptr, nullptr);
            }
        }
    } catch (const std::exception& e) {
        print_line(QStringLiteral("❌ extract_rar_bytes_via_dll で例外発生: ") + QString::fromLocal8Bit(e.what()));
        result.clear();
    }
    current_capture = nullptr;
    _unrar.close(handle);
    return result;
}

QString PageBytesReader::nested_rar_folder()
{
    QMutexLocker locker(&_nested_rar_temp_lock);
    if (!_nested_rar_temp_dir) {
        _nested_rar_temp_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillory-XXXXXX"));
        if (!_nested_rar_temp_dir->isValid()) {
            _nested_rar_temp_dir.reset();
            return QString();
        }
    }
    return _nested_rar_temp_dir->path();
}

QByteArray PageBytesReader::_extract_nested_rar_bytes_via_dll(const SharedBytes& raw_data, const QString& ipath,
                                                              qint64 max_bytes)
{
    if (!raw_data)
        return {};
    // No copy is written for a library that is not there.
    ensure_unrar_library();
    if (_unrarlib_initialized.load() != 1)
        return {};
    const quintptr identity = quintptr(raw_data.get());
    QString path;
    {
        QMutexLocker locker(&_nested_rar_temp_lock);
        const auto it = _nested_rar_temp_paths.constFind(identity);
        // The record serves only the very buffer it was made for, never a later buffer
        // that happens to get the same address.
        if (it != _nested_rar_temp_paths.constEnd() && it->buffer.lock() == raw_data && QFileInfo::exists(it->path))
            path = it->path;
    }
    if (path.isEmpty()) {
        const QString folder = nested_rar_folder();
        if (folder.isEmpty())
            return {};
        const QString candidate =
            QDir(folder).filePath(QStringLiteral("nested_%1.rar").arg(_nested_rar_temp_counter.fetch_add(1)));
        QFile file(candidate);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return {};
        const bool written = file.write(*raw_data) == raw_data->size() && file.flush();
        file.close();
        if (!written) {
            QFile::remove(candidate);
            return {};
        }
        QMutexLocker locker(&_nested_rar_temp_lock);
        NestedRarCopy& entry = _nested_rar_temp_paths[identity];
        if (entry.buffer.lock() == raw_data && QFileInfo::exists(entry.path)) {
            // Another thread wrote the same buffer meanwhile: keep one copy.
            QFile::remove(candidate);
            path = entry.path;
        } else {
            if (!entry.path.isEmpty())
                QFile::remove(entry.path);
            entry.buffer = raw_data;
            entry.path = candidate;
            path = candidate;
        }
    }
    return _extract_rar_bytes_via_dll(path, ipath, max_bytes);
}
