// The copy-or-move worker: runs a planned list of file operations on its own thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

#include "browser/copy_planner.h"
#include "platform/job_thread.h"

// Every file-system call of the worker that changes something goes through this seam, so a test
// can make any single one of them fail. Each returns false (or -1) with errno set on failure.
// Called on the worker thread only.
class FileOpsIo {
public:
    virtual ~FileOpsIo() = default;
    // Copies up to `size` bytes from `in_fd` to `out_fd` at their current offsets: the count
    // copied, 0 at the end of the input, -1 on failure.
    virtual qint64 copy_chunk(int in_fd, int out_fd, qint64 size);
    // Creates a new file that must not exist yet; the descriptor, or -1.
    virtual int create_file(const QByteArray& path);
    virtual bool make_dir(const QByteArray& path);
    virtual bool make_symlink(const QByteArray& target, const QByteArray& path);
    // Renames without ever replacing an existing entry.
    virtual bool rename_entry(const QByteArray& from, const QByteArray& to);
    virtual bool remove_entry(const QByteArray& path, bool is_dir);
    // Permission bits and access and modification times of `st`, applied to an open file
    // (`fd` >= 0) or to a folder by path.
    virtual bool apply_metadata(int fd, const QByteArray& path, const struct stat& st);

private:
    bool use_read_write_ = false;
    std::unique_ptr<char[]> buffer_;
};

// Runs one drop's steps in order. No step loses anything of the user's: a new item is made
// under a temporary name in the destination folder and only then put in place; a replaced
// item is set aside and deleted only once its replacement is in place; a move across file
// systems deletes its source only after the copy is complete. A failed step leaves its source
// and the old destination whole and no partial item under the final name.
class FileOpsWorker : public QObject {
    Q_OBJECT
public:
    explicit FileOpsWorker(const QList<FileOp>& ops, std::shared_ptr<FileOpsIo> io = {});
    // Worker thread. Emits `outcomes` and then `finished`.
    void run();

    // Runs one step; usable without a thread.
    FileOpOutcome run_step(const FileOp& op);

signals:
    // One outcome per step, in step order; emitted just before `finished`.
    void outcomes(const QList<FileOpOutcome>& outcomes);
    void finished(bool did_anything);

private:
    QList<FileOp> ops_;
    std::shared_ptr<FileOpsIo> io_;
};

// The owner of the copy-and-move thread: one operation at a time, and every operation runs
// to its end, so no step is left half done. stop() and the destructor wait for it.
class FileOpsJob : public JobThread {
public:
    using JobThread::start;
    // Runs the steps of `worker` on a new thread once the previous operation has ended.
    // The caller connects the worker's outcomes and finished signals beforehand.
    void start(std::unique_ptr<FileOpsWorker> worker);
};
