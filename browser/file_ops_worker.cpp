// FileOpsWorker: carries out planned copies and moves without ever losing the user's items.
#include "browser/file_ops_worker.h"

#include "platform/fs_names.h"
#include "platform/log_line.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 CHUNK_SIZE = 8 * 1024 * 1024;
constexpr qint64 READ_WRITE_BUFFER = 1024 * 1024;
// Deeper trees than this are refused rather than walked by recursion.
constexpr int MAX_TREE_DEPTH = 2048;

QString errno_text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray parent_of(const QByteArray& path)
{
    const int cut = path.lastIndexOf('/');
    return cut <= 0 ? QByteArray("/") : path.left(cut);
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// One step's file-system work; the first error is kept as text.
class StepRunner {
public:
    explicit StepRunner(FileOpsIo& io) : io_(io) {}

    QString error;

    // errno of the latest failure, kept before later calls can change it.
    int last_errno = 0;

    bool fail(const QByteArray& path, const QString& what, int code)
    {
        last_errno = code;
        if (error.isEmpty())
            error = what + QStringLiteral(" ") + fs_display_name(fs_path_from_bytes(path)) + QStringLiteral(": ") +
                    errno_text(code);
        return false;
    }

    // A name in `folder` for an item being built or set aside; never visible under the final name.
    static QByteArray side_name(const QByteArray& folder, const char* tag)
    {
        return folder + "/.quillory-" + tag + "-" +
               QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    }

    bool copy_file(const QByteArray& src, const QByteArray& dest, bool follow)
    {
        struct stat st {};
        if ((follow ? ::stat(src.constData(), &st) : ::lstat(src.constData(), &st)) != 0)
            return fail(src, QStringLiteral("cannot read"), errno);
        if (S_ISLNK(st.st_mode))
            return copy_link(src, dest);
        if (!S_ISREG(st.st_mode))
            return fail(src, QStringLiteral("not a regular file:"), EINVAL);
        const int in_fd = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
        if (in_fd < 0)
            return fail(src, QStringLiteral("cannot open"), errno);
        FdCloser in_guard(in_fd);
        const int out_fd = io_.create_file(dest);
        if (out_fd < 0)
            return fail(dest, QStringLiteral("cannot create"), errno);
        FdCloser out_guard(out_fd);
        for (;;) {
            const qint64 n = io_.copy_chunk(in_fd, out_fd, CHUNK_SIZE);
            if (n == 0)
                break;
            if (n < 0)
                return fail(dest, QStringLiteral("cannot write"), errno);
        }
        if (!io_.apply_metadata(out_fd, dest, st))
            return fail(dest, QStringLiteral("cannot set the times and permissions of"), errno);
        if (::close(out_guard.release()) != 0)
            return fail(dest, QStringLiteral("cannot write"), errno);
        return true;
    }

    bool copy_link(const QByteArray& src, const QByteArray& dest)
    {
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(src.constData(), target.data(), target.size());
        if (n < 0 || n >= target.size())
            return fail(src, QStringLiteral("cannot read the link"), n < 0 ? errno : ENAMETOOLONG);
        target.truncate(int(n));
        if (!io_.make_symlink(target, dest))
            return fail(dest, QStringLiteral("cannot create"), errno);
        return true;
    }

    // Copies the folder `src` to the new folder `dest`. With `follow`, symbolic links are
    // followed and each real folder is copied once, so a link to an ancestor ends the walk;
    // without it, links are copied as links.
    bool copy_tree(const QByteArray& src, const QByteArray& dest, bool follow, QSet<QPair<dev_t, ino_t>>& seen,
                   int depth)
    {
        if (depth > MAX_TREE_DEPTH)
            return fail(src, QStringLiteral("too deep:"), ELOOP);
        struct stat st {};
        if (::stat(src.constData(), &st) != 0)
            return fail(src, QStringLiteral("cannot read"), errno);
        seen.insert({st.st_dev, st.st_ino});
        if (!io_.make_dir(dest))
            return fail(dest, QStringLiteral("cannot create"), errno);
        DIR* dir = ::opendir(src.constData());
        if (!dir)
            return fail(src, QStringLiteral("cannot list"), errno);
        bool ok = true;
        while (ok) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    ok = fail(src, QStringLiteral("cannot list"), errno);
                break;
            }
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray child = src + '/' + name;
            const QByteArray child_dest = dest + '/' + name;
            struct stat cst {};
            if ((follow ? ::stat(child.constData(), &cst) : ::lstat(child.constData(), &cst)) != 0) {
                ok = fail(child, QStringLiteral("cannot read"), errno);
            } else if (S_ISDIR(cst.st_mode)) {
                if (!seen.contains({cst.st_dev, cst.st_ino}))
                    ok = copy_tree(child, child_dest, follow, seen, depth + 1);
            } else {
                ok = copy_file(child, child_dest, follow);
            }
        }
        ::closedir(dir);
        if (ok && !io_.apply_metadata(-1, dest, st))
            return fail(dest, QStringLiteral("cannot set the times and permissions of"), errno);
        return ok;
    }

    bool copy_item(const QByteArray& src, const QByteArray& dest, bool follow)
    {
        struct stat st {};
        if ((follow ? ::stat(src.constData(), &st) : ::lstat(src.constData(), &st)) != 0)
            return fail(src, QStringLiteral("cannot read"), errno);
        if (S_ISDIR(st.st_mode)) {
            QSet<QPair<dev_t, ino_t>> seen;
            return copy_tree(src, dest, follow, seen, 0);
        }
        return copy_file(src, dest, follow);
    }

    // Removes an item and all it holds; goes on past failures and reports whether all went.
    bool remove_tree(const QByteArray& path, int depth = 0)
    {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISDIR(st.st_mode))
            return io_.remove_entry(path, false);
        if (depth > MAX_TREE_DEPTH)
            return false;
        bool ok = true;
        if (DIR* dir = ::opendir(path.constData())) {
            QList<QByteArray> names;
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    names.append(name);
            }
            ::closedir(dir);
            for (const QByteArray& name : names)
                ok = remove_tree(path + '/' + name, depth + 1) && ok;
        } else {
            ok = false;
        }
        return io_.remove_entry(path, true) && ok;
    }

    // Puts the finished item `ready` at `dest`. With `replace`, an item already at `dest` is
    // set aside first and deleted only once `ready` is in place; if that fails it goes back.
    bool put_in_place(const QByteArray& ready, const QByteArray& dest, bool replace, QString& leftover)
    {
        struct stat st {};
        if (!replace || ::lstat(dest.constData(), &st) != 0) {
            if (!io_.rename_entry(ready, dest))
                return fail(dest, QStringLiteral("cannot put in place"), errno);
            return true;
        }
        const QByteArray aside = side_name(parent_of(dest), "old");
        if (!io_.rename_entry(dest, aside))
            return fail(dest, QStringLiteral("cannot set aside"), errno);
        if (!io_.rename_entry(ready, dest)) {
            const int code = errno;
            fail(dest, QStringLiteral("cannot put in place"), code);
            if (!io_.rename_entry(aside, dest))
                error += QStringLiteral("; the old item is kept as ") + fs_display_name(fs_path_from_bytes(aside));
            return false;
        }
        if (!remove_tree(aside))
            leftover = QStringLiteral("the old item could not be deleted completely: ") +
                       fs_display_name(fs_path_from_bytes(aside));
        return true;
    }

    FileOpOutcome copy(const QByteArray& src, const QByteArray& dest, bool replace, bool follow)
    {
        FileOpOutcome outcome;
        const QByteArray building = side_name(parent_of(dest), "part");
        QString leftover;
        if (!copy_item(src, building, follow) || !put_in_place(building, dest, replace, leftover)) {
            remove_tree(building);
            outcome.error = error;
            return outcome;
        }
        outcome.done = true;
        outcome.error = leftover;
        return outcome;
    }

    FileOpOutcome move(const QByteArray& src, const QByteArray& dest, bool replace)
    {
        struct stat src_st {};
        struct stat folder_st {};
        if (::lstat(src.constData(), &src_st) != 0) {
            fail(src, QStringLiteral("cannot read"), errno);
            return {false, error};
        }
        if (::stat(parent_of(dest).constData(), &folder_st) != 0) {
            fail(parent_of(dest), QStringLiteral("cannot read"), errno);
            return {false, error};
        }
        if (src_st.st_dev == folder_st.st_dev) {
            QString leftover;
            if (put_in_place(src, dest, replace, leftover))
                return {true, leftover};
            if (last_errno != EXDEV)
                return {false, error};
            error.clear();
        }
        // Another file system: the source goes only once its copy is complete and in place.
        FileOpOutcome outcome = copy(src, dest, replace, false);
        if (!outcome.done)
            return outcome;
        if (!remove_tree(src)) {
            const QString note = QStringLiteral("copied, but the source could not be deleted completely");
            outcome.error = outcome.error.isEmpty() ? note : outcome.error + QStringLiteral("; ") + note;
        }
        return outcome;
    }

private:
    FileOpsIo& io_;
};

}  // namespace

qint64 FileOpsIo::copy_chunk(int in_fd, int out_fd, qint64 size)
{
    if (!use_read_write_) {
        const ssize_t n = ::copy_file_range(in_fd, nullptr, out_fd, nullptr, size_t(size), 0);
        if (n >= 0)
            return n;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
            return -1;
        use_read_write_ = true;
    }
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(READ_WRITE_BUFFER);
    ssize_t got;
    do
        got = ::read(in_fd, buffer_.get(), size_t(std::min(size, READ_WRITE_BUFFER)));
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got;
    for (ssize_t written = 0; written < got;) {
        const ssize_t n = ::write(out_fd, buffer_.get() + written, size_t(got - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        written += n;
    }
    return got;
}

int FileOpsIo::create_file(const QByteArray& path)
{
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

bool FileOpsIo::make_dir(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0700) == 0;
}

bool FileOpsIo::make_symlink(const QByteArray& target, const QByteArray& path)
{
    return ::symlink(target.constData(), path.constData()) == 0;
}

bool FileOpsIo::rename_entry(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: the target is checked first, which leaves
    // only the short window between the check and the rename.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

bool FileOpsIo::remove_entry(const QByteArray& path, bool is_dir)
{
    return (is_dir ? ::rmdir(path.constData()) : ::unlink(path.constData())) == 0;
}

bool FileOpsIo::apply_metadata(int fd, const QByteArray& path, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (fd >= 0)
        return ::fchmod(fd, st.st_mode & 07777) == 0 && ::futimens(fd, times) == 0;
    return ::chmod(path.constData(), st.st_mode & 07777) == 0 &&
           ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

FileOpsWorker::FileOpsWorker(const QList<FileOp>& ops, std::shared_ptr<FileOpsIo> io)
    : ops_(ops), io_(io ? std::move(io) : std::make_shared<FileOpsIo>())
{
}

FileOpOutcome FileOpsWorker::run_step(const FileOp& op)
{
    StepRunner runner(*io_);
    const QByteArray src = fs_path_bytes(op.src);
    const QByteArray dest = fs_path_bytes(op.dest);
    const bool replace = !op.pre_remove.isEmpty();
    if (op.action == QLatin1String("move"))
        return runner.move(src, dest, replace);
    return runner.copy(src, dest, replace, true);
}

void FileOpsWorker::run()
{
    bool did_anything = false;
    QList<FileOpOutcome> results;
    for (const FileOp& op : ops_) {
        FileOpOutcome outcome = run_step(op);
        if (!outcome.error.isEmpty()) {
            print_line(QStringLiteral("[FILE MODE] drop operation failed for %1: %2").arg(op.src, outcome.error));
        }
        did_anything = did_anything || outcome.done;
        results.append(outcome);
    }
    emit outcomes(results);
    emit finished(did_anything);
}

void FileOpsJob::start(std::unique_ptr<FileOpsWorker> worker)
{
    FileOpsWorker* ops = worker.get();
    JobThread::start(std::move(worker), [ops] { ops->run(); });
}
