// VideoCopyJob: the temporary copy of an archived video page off the GUI thread.
#include "display/video_copy_job.h"

#include "platform/program_facilities.h"
#include "platform/rar_reader.h"
#include "platform/sevenzip_reader.h"
#include "platform/zip_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <optional>

namespace {

QString over_limit_error(qint64 limit)
{
    return QStringLiteral("the member yields more than %1 bytes, more than a video of its archive plausibly "
                          "holds or than the temporary folder has room for")
        .arg(limit);
}

// Creates `path` (it must not exist yet) on the first block and appends every block, up
// to `limit` bytes in all; a member that hands over no block leaves no file.
class ExclusiveCopy {
public:
    ExclusiveCopy(const QString& path, qint64 limit) : file_(path), limit_(limit) {}
    // A copy left unfinished (an exception on the way) is not left behind.
    ~ExclusiveCopy() { finish(false); }

    bool append(const char* data, qint64 size)
    {
        if (size > limit_ - written_) {
            error_ = over_limit_error(limit_);
            return false;
        }
        if (!file_.isOpen() && !file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            error_ = file_.errorString();
            return false;
        }
        if (file_.write(data, size) != size) {
            error_ = file_.errorString();
            return false;
        }
        written_ += size;
        return true;
    }

    // Closes the copy; a copy that did not end complete is removed, so it is never taken
    // for a finished one later. Returns true when a complete file was written.
    bool finish(bool complete)
    {
        if (!file_.isOpen())
            return false;
        if (complete && !file_.flush()) {
            error_ = file_.errorString();
            complete = false;
        }
        file_.close();
        if (!complete)
            file_.remove();
        return complete;
    }

    QString error() const { return error_; }
    bool started() const { return file_.isOpen(); }

private:
    QFile file_;
    const qint64 limit_;
    qint64 written_ = 0;
    QString error_;
};

// Copies a ZIP member straight from the archive in blocks. nullopt when the page is not a
// ZIP member (the caller reads it whole instead).
std::optional<bool> stream_zip_member(const PageNode& node, ExclusiveCopy& copy, const std::atomic<bool>* cancel,
                                      QString* error)
{
    ZipReader reader;
    if (node.type == PageType::RootZip) {
        if (node.file_path.isEmpty() || node.internal_path.isNull())
            return std::nullopt;
        if (!reader.open_file(node.file_path))
            return false;
    } else if (node.type == PageType::ZipData && node.raw_bytes_source) {
        if (!reader.open_bytes(node.raw_bytes_source))
            return false;
    } else {
        return std::nullopt;
    }
    const bool read = reader.read_to(
        node.internal_path, [&copy](const char* data, qint64 size) { return copy.append(data, size); }, cancel);
    // A member that cannot be read at all counts as empty bytes: no file, no line. A
    // stopped copy says nothing either.
    if (!read && copy.started() && !cancel->load())
        *error = copy.error().isEmpty() ? QStringLiteral("cannot read member %1").arg(node.internal_path)
                                        : copy.error();
    if (!read && !copy.started() && !copy.error().isEmpty())
        *error = copy.error();
    return copy.finish(read);
}

// The uncompressed size a 7z or RAR member declares; nullopt when the archive cannot be
// listed here or does not say. The readers give up on a member that produces more than
// it declares, so a declared size within the limit bounds the whole read as well.
std::optional<qint64> declared_member_size(const PageNode& node, const std::atomic<bool>* cancel)
{
    std::unique_ptr<ArchiveReader> reader;
    if ((node.type == PageType::Root7z || node.type == PageType::SevenZData) && HAS_7Z_READER) {
        auto seven = std::make_unique<SevenZipReader>();
        const bool opened = node.type == PageType::Root7z ? seven->open_file(node.file_path)
                                                          : node.raw_bytes_source && seven->open_bytes(node.raw_bytes_source);
        if (opened)
            reader = std::move(seven);
    } else if (node.type == PageType::RootRar || node.type == PageType::RarData) {
        auto rar = std::make_unique<RarReader>();
        const bool opened = node.type == PageType::RootRar
                                ? rar->open_file(node.file_path, cancel)
                                : node.raw_bytes_source && rar->open_bytes(node.raw_bytes_source, cancel);
        if (opened)
            reader = std::move(rar);
    }
    if (!reader)
        return std::nullopt;
    for (const ArchiveMember& member : reader->members())
        if (!member.is_dir && member.name == node.internal_path && member.size >= 0)
            return member.size;
    return std::nullopt;
}

}  // namespace

bool remove_video_copy(const QString& path)
{
    const QFileInfo info(path);
    const bool gone = !info.exists() || QFile::remove(path);
    // rmdir removes only an empty folder.
    QDir().rmdir(info.path());
    return gone;
}

VideoCopyWorker::VideoCopyWorker(VideoCopyRequest request, ReadWhole read_whole, const std::atomic<bool>* cancel)
    : request_(std::move(request)), read_whole_(std::move(read_whole)), cancel_(cancel)
{
}

void VideoCopyWorker::run()
{
    bool complete = false;
    QString error;
    try {
        ExclusiveCopy copy(request_.path, request_.byte_limit);
        if (request_.byte_limit <= 0) {
            error = QStringLiteral("no room in the temporary folder for a copy of %1").arg(request_.node.display_name);
        } else {
            std::optional<bool> streamed;
            if (request_.node.cached_bytes.isEmpty())
                streamed = stream_zip_member(request_.node, copy, cancel_, &error);
            const std::optional<qint64> declared =
                streamed || !request_.node.cached_bytes.isEmpty() ? std::nullopt
                                                                   : declared_member_size(request_.node, cancel_);
            if (streamed) {
                complete = *streamed;
            } else if (declared && *declared > request_.byte_limit) {
                // Refused before anything is decoded.
                error = over_limit_error(request_.byte_limit);
            } else {
                const QByteArray bytes =
                    request_.node.cached_bytes.isEmpty() ? read_whole_(request_.node) : request_.node.cached_bytes;
                if (!bytes.isEmpty() && !cancel_->load()) {
                    const bool ok = copy.append(bytes.constData(), bytes.size());
                    complete = copy.finish(ok);
                    if (!ok)
                        error = copy.error();
                }
            }
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("cannot copy %1").arg(request_.node.display_name);
    }
    if (cancel_->load()) {
        remove_video_copy(request_.path);
        complete = false;
        error.clear();
    }
    emit finished(request_.serial, request_.path, complete, error);
}

VideoCopyJob::~VideoCopyJob()
{
    // Before the cancel flag goes: the worker reads it until its thread has ended.
    stop();
}

void VideoCopyJob::start_copy(const VideoCopyRequest& request, VideoCopyWorker::ReadWhole read_whole,
                              QObject* context,
                              std::function<void(quint64, const QString&, bool, const QString&)> done)
{
    stop();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_unique<VideoCopyWorker>(request, std::move(read_whole), cancel_.get());
    QObject::connect(worker.get(), &VideoCopyWorker::finished, context, std::move(done), Qt::QueuedConnection);
    VideoCopyWorker* raw = worker.get();
    ++copies_started_;
    JobThread::start(std::move(worker), [raw] { raw->run(); }, [cancel = cancel_] { cancel->store(true); });
}
