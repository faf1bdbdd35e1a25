// The copy-or-move worker: runs a planned list of file operations on its own thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

#include "browser/copy_planner.h"
#include "platform/job_thread.h"

// Every file-system call of the worker that changes something goes through this seam, so a test
// can make any single one of them fail, or stop all of them from some call on as if the process
// had died there. Each returns false (or -1) with errno set on failure. Called on the worker
// thread only.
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
    // A second name for the file `existing`.
    virtual bool make_hard_link(const QByteArray& existing, const QByteArray& path);
    // Renames without ever replacing an existing entry.
    virtual bool rename_entry(const QByteArray& from, const QByteArray& to);
    // Swaps two existing entries in one step. Fails with EINVAL, ENOSYS or EOPNOTSUPP where the
    // file system cannot do that.
    virtual bool exchange_entries(const QByteArray& a, const QByteArray& b);
    virtual bool remove_entry(const QByteArray& path, bool is_dir);
    // Permission bits and access and modification times of `st`, applied to an open file
    // (`fd` >= 0) or to a folder by path.
    virtual bool apply_metadata(int fd, const QByteArray& path, const struct stat& st);
    // Owner and group of `st`, applied to an open file (`fd` >= 0) or else to the entry at
    // `path` itself (a link is not followed).
    virtual bool set_owner(int fd, const QByteArray& path, const struct stat& st);

private:
    bool use_read_write_ = false;
    std::unique_ptr<char[]> buffer_;
};

// Hidden entries in a destination folder while an operation runs, and what a crash leaves:
//
//   .quillory-part-<name>-<16 hex digits>   a copy being built; or, once it has been swapped
//                                           into place, the item it replaced
//   .quillory-old-<name>-<16 hex digits>    the replaced item <name>, set aside
//
// A name too long to fit gets a holder folder instead, `.quillory-partdir-<16 hex digits>` or
// `.quillory-olddir-<16 hex digits>`, holding the item under its own name.
//
// The invariant that makes recovery safe: a `part` entry never holds the only copy of anything
// the user keeps (the source of a copy, or of a move across file systems, is deleted only after
// the copy has its final name; a move on one file system never makes a `part` entry), so it is
// always removed. An `old` entry is always the item that the user chose to replace: while
// <name> is missing it goes back to that name, and once <name> exists again the replacement is
// in place and it is removed. A finished item takes its name by an atomic exchange with the
// item it replaces, so the name always holds one of the two whole; only on a file system that
// refuses the exchange is the old item set aside first, and then the name is missing until the
// next step, or until recovery restores it.
//
// A step holds an advisory lock (flock) on its destination folder, shared; recovery needs it
// alone and is skipped while any operation, of this or another instance of the program, works
// in that folder, so it never takes a running operation's entries for leftovers.

// Restores or removes what an interrupted operation left hidden in `folder` (only its direct
// entries); does nothing while an operation works there. Returns one log line per leftover
// handled or failed.
QStringList recover_interrupted_items(const QString& folder, FileOpsIo& io);
QStringList recover_interrupted_items(const QString& folder);

// Runs one drop's steps in order. No step loses anything of the user's: a new item is made
// under a hidden name in the destination folder and only then put in place; a replaced item is
// deleted only once its replacement holds the name; a move across file systems deletes of its
// source only what was copied and has not changed since, and reports what it leaves. A failed
// step leaves its source and the old destination whole and no partial item under the final name.
//
// A copy follows symbolic links. Every real folder of the tree is copied once at its own place;
// a link to a folder already copied (or copied later at its own place) becomes a relative
// symbolic link to that copy; a link to a folder outside the tree is copied as a folder, once.
// Files with several hard links in the tree keep them in the copy. Pipes, sockets and devices
// are not copied; such items, links that lead nowhere and an owner that could not be kept are
// named in the step's outcome.
class FileOpsWorker : public QObject {
    Q_OBJECT
public:
    explicit FileOpsWorker(const QList<FileOp>& ops, std::shared_ptr<FileOpsIo> io = {});
    // Worker thread. Emits `outcomes` and then `finished`.
    void run();

    // Runs one step; usable without a thread. The first step into a folder first recovers what
    // an interrupted operation left there.
    FileOpOutcome run_step(const FileOp& op);

signals:
    // One outcome per step, in step order; emitted just before `finished`.
    void outcomes(const QList<FileOpOutcome>& outcomes);
    void finished(bool did_anything);

private:
    QList<FileOp> ops_;
    std::shared_ptr<FileOpsIo> io_;
    QSet<QByteArray> recovered_folders_;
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
