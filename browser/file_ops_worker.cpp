// FileOpsWorker: carries out planned copies and moves without ever losing the user's items.
#include "browser/file_ops_worker.h"

#include "platform/fs_names.h"
#include "platform/log_line.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 CHUNK_SIZE = 8 * 1024 * 1024;
constexpr qint64 READ_WRITE_BUFFER = 1024 * 1024;
// Deeper trees than this are refused rather than walked by recursion.
constexpr int MAX_TREE_DEPTH = 2048;
// Items named one by one in a message; the rest are counted.
constexpr int NAMES_IN_MESSAGE = 8;

constexpr char SIDE_PREFIX[] = ".quillory-";
constexpr char PART_TAG[] = "part";
constexpr char OLD_TAG[] = "old";
constexpr char HOLDER_SUFFIX[] = "dir";
constexpr int RANDOM_DIGITS = 16;
// ".quillory-part-" + name + "-" + the digits fit a file name when the name is this long at most.
constexpr int MAX_NAME_IN_SIDE = NAME_MAX - int(sizeof(SIDE_PREFIX) - 1) - int(sizeof(PART_TAG) - 1) - 2 - RANDOM_DIGITS;

// The one place where paths cross between text and the file system's bytes.
QByteArray path_bytes(const QString& path)
{
    return fs_path_bytes(path);
}

// The form of a path shown in messages and log lines.
QString path_text(const QByteArray& path)
{
    return fs_display_name(fs_path_from_bytes(path));
}

QString errno_text(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

QByteArray parent_of(const QByteArray& path)
{
    const int cut = path.lastIndexOf('/');
    return cut <= 0 ? QByteArray("/") : path.left(cut);
}

QByteArray name_of(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool is_refusal(int code)
{
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP;
}

using FileKey = QPair<dev_t, ino_t>;

FileKey key_of(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// The names in `folder` apart from "." and ".."; false with errno set when it cannot be listed.
bool list_folder(const QByteArray& folder, QList<QByteArray>& names)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    const int code = errno;
    ::closedir(dir);
    errno = code;
    return code == 0;
}

// Removes an item and all it holds, going on past failures: 0 when all went, else the errno of
// the first failure.
int remove_tree(FileOpsIo& io, const QByteArray& path, int depth = 0)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return io.remove_entry(path, false) ? 0 : errno;
    if (depth > MAX_TREE_DEPTH)
        return ELOOP;
    int first = 0;
    QList<QByteArray> names;
    if (!list_folder(path, names))
        first = errno;
    for (const QByteArray& name : names) {
        const int code = remove_tree(io, path + '/' + name, depth + 1);
        if (first == 0)
            first = code;
    }
    const int code = io.remove_entry(path, true) ? 0 : errno;
    return first != 0 ? first : code;
}

QByteArray random_digits()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(RANDOM_DIGITS, '0');
}

bool all_digits(const QByteArray& text)
{
    return text.size() == RANDOM_DIGITS &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A hidden entry of the destination folder: `item` is where the item itself is, `top` the entry
// in the folder (the item, or the holder folder around it).
struct SideItem {
    QByteArray item;
    QByteArray top;
};

bool make_side(FileOpsIo& io, const QByteArray& folder, const char* tag, const QByteArray& name, SideItem& side)
{
    const QByteArray base = folder + '/' + SIDE_PREFIX + tag;
    if (name.size() <= MAX_NAME_IN_SIDE) {
        side.item = side.top = base + '-' + name + '-' + random_digits();
        return true;
    }
    side.top = base + HOLDER_SUFFIX + '-' + random_digits();
    side.item = side.top + '/' + name;
    return io.make_dir(side.top);
}

struct Leftover {
    QByteArray entry;
    bool old = false;
    bool holder = false;
    QByteArray name;  // the item's own name; empty for a holder
};

std::optional<Leftover> parse_leftover(const QByteArray& entry)
{
    if (!entry.startsWith(SIDE_PREFIX))
        return {};
    QByteArray rest = entry.mid(int(sizeof(SIDE_PREFIX) - 1));
    Leftover found;
    found.entry = entry;
    if (rest.startsWith(PART_TAG))
        rest = rest.mid(int(sizeof(PART_TAG) - 1));
    else if (rest.startsWith(OLD_TAG))
        rest = rest.mid(int(sizeof(OLD_TAG) - 1)), found.old = true;
    else
        return {};
    if (rest.startsWith(QByteArray(HOLDER_SUFFIX) + '-')) {
        found.holder = true;
        return all_digits(rest.mid(int(sizeof(HOLDER_SUFFIX)))) ? std::optional(found) : std::nullopt;
    }
    const int name_size = rest.size() - 2 - RANDOM_DIGITS;
    if (!rest.startsWith('-') || name_size < 1 || rest.at(name_size + 1) != '-' || !all_digits(rest.right(RANDOM_DIGITS)))
        return {};
    found.name = rest.mid(1, name_size);
    if (found.name == "." || found.name == "..")
        return {};
    return found;
}

QString leftover_line(const QByteArray& path, const QString& what)
{
    return QStringLiteral("[FILE MODE] %1 left by an interrupted copy or move: %2").arg(what, path_text(path));
}

// An `old` item goes back to its name while that is missing; otherwise it is removed.
void recover_old(FileOpsIo& io, const QByteArray& folder, const QByteArray& item, const QByteArray& name,
                 QStringList& lines)
{
    const QByteArray target = folder + '/' + name;
    struct stat st {};
    if (::lstat(target.constData(), &st) != 0 && errno == ENOENT) {
        lines.append(io.rename_entry(item, target)
                         ? leftover_line(target, QStringLiteral("restored the replaced item"))
                         : leftover_line(item, QStringLiteral("cannot restore (%1) the replaced item").arg(errno_text(errno))));
        return;
    }
    if (const int code = remove_tree(io, item))
        lines.append(leftover_line(item, QStringLiteral("cannot remove (%1) the replaced item").arg(errno_text(code))));
    else
        lines.append(leftover_line(item, QStringLiteral("removed the replaced item")));
}

QStringList recover_folder(const QByteArray& folder, FileOpsIo& io)
{
    QList<QByteArray> names;
    if (!list_folder(folder, names))
        return {};
    QList<Leftover> found;
    for (const QByteArray& name : names)
        if (auto leftover = parse_leftover(name))
            found.append(*leftover);
    // Restores come first, so that no name is judged while its own old item is still hidden.
    std::stable_sort(found.begin(), found.end(), [](const Leftover& a, const Leftover& b) { return a.old > b.old; });
    QStringList lines;
    for (const Leftover& leftover : found) {
        const QByteArray entry = folder + '/' + leftover.entry;
        if (leftover.old && !leftover.holder) {
            recover_old(io, folder, entry, leftover.name, lines);
            continue;
        }
        if (leftover.old) {
            QList<QByteArray> held;
            list_folder(entry, held);
            for (const QByteArray& name : held)
                recover_old(io, folder, entry + '/' + name, name, lines);
        }
        if (const int code = remove_tree(io, entry))
            lines.append(leftover_line(entry, QStringLiteral("cannot remove (%1) the hidden item").arg(errno_text(code))));
        else if (!leftover.old)
            lines.append(leftover_line(entry, QStringLiteral("removed the hidden item")));
    }
    return lines;
}

// What a move across file systems saw of each source entry when it copied it.
struct Stamp {
    mode_t type = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    bool whole = true;  // false when the copy did not get the size seen at its start
};

bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const Stamp& stamp, const struct stat& st)
{
    if (stamp.type != (st.st_mode & S_IFMT) || stamp.dev != st.st_dev || stamp.ino != st.st_ino)
        return false;
    // A folder's times change as the move empties it; its entries are checked one by one.
    if (S_ISDIR(st.st_mode))
        return true;
    return stamp.whole && stamp.size == st.st_size && same_time(stamp.mtime, st.st_mtim) && same_time(stamp.ctime, st.st_ctim);
}

// "a, b, c and 2 more"
QString name_list(const QStringList& items)
{
    QStringList shown = items.mid(0, NAMES_IN_MESSAGE);
    QString text = shown.join(QStringLiteral(", "));
    if (items.size() > NAMES_IN_MESSAGE)
        text += QStringLiteral(" and %1 more").arg(items.size() - NAMES_IN_MESSAGE);
    return text;
}

// A link target from the folder `from` to `to`, relative, both absolute paths in one tree.
QByteArray relative_link(const QByteArray& from, const QByteArray& to)
{
    const QList<QByteArray> a = from.split('/');
    const QList<QByteArray> b = to.split('/');
    qsizetype common = 0;
    while (common < a.size() && common < b.size() && a.at(common) == b.at(common))
        ++common;
    QList<QByteArray> parts;
    for (qsizetype i = common; i < a.size(); ++i)
        if (!a.at(i).isEmpty())
            parts.append("..");
    for (qsizetype i = common; i < b.size(); ++i)
        if (!b.at(i).isEmpty())
            parts.append(b.at(i));
    return parts.isEmpty() ? QByteArray(".") : parts.join('/');
}

// One step's file-system work; the first error is kept as text.
class StepRunner {
public:
    // A move carries the owner and remembers what it copied, so it deletes only that; it copies
    // links as links. A copy follows them.
    StepRunner(FileOpsIo& io, bool moving) : io_(io), moving_(moving) {}

    QString error;

    // errno of the latest failure, kept before later calls can change it.
    int last_errno = 0;

    bool fail(const QByteArray& path, const QString& what, const QString& reason)
    {
        if (error.isEmpty())
            error = what + QLatin1Char(' ') + shown(path) + QStringLiteral(": ") + reason;
        return false;
    }

    bool fail(const QByteArray& path, const QString& what, int code)
    {
        last_errno = code;
        return fail(path, what, errno_text(code));
    }

    FileOpOutcome copy(const QByteArray& src, const QByteArray& dest, bool replace)
    {
        const QByteArray folder = parent_of(dest);
        SideItem part;
        if (!make_side(io_, folder, PART_TAG, name_of(dest), part)) {
            fail(folder, QStringLiteral("cannot create a folder in"), errno);
            return {false, error};
        }
        hidden_.append({part.item, dest});
        QString leftover;
        if (!copy_item(src, part.item) || !put_in_place(part.item, dest, replace, part.top, leftover)) {
            if (const int code = remove_tree(io_, part.top))
                error += QStringLiteral("; its partial copy could not be removed (%1) and is left as %2")
                             .arg(errno_text(code), path_text(part.top));
            return {false, error};
        }
        if (part.top != part.item)
            remove_tree(io_, part.top);
        return {true, joined({leftover, carried_notes()})};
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
            if (put_in_place(src, dest, replace, {}, leftover))
                return {true, leftover};
            if (last_errno != EXDEV)
                return {false, error};
            error.clear();
        }
        // Another file system: the source goes only once its copy is complete and in place.
        FileOpOutcome outcome = copy(src, dest, replace);
        if (outcome.done)
            outcome.error = joined({outcome.error, remove_copied(src)});
        return outcome;
    }

private:
    // The user's path for a path under a hidden name.
    QString shown(const QByteArray& path) const
    {
        for (const auto& [hidden, visible] : hidden_)
            if (path == hidden || path.startsWith(hidden + '/'))
                return path_text(visible + path.mid(hidden.size()));
        return path_text(path);
    }

    static QString joined(const QStringList& parts)
    {
        QStringList present;
        for (const QString& part : parts)
            if (!part.isEmpty())
                present.append(part);
        return present.join(QStringLiteral("; "));
    }

    void remember(const QByteArray& src, const struct stat& st, bool whole)
    {
        if (moving_)
            stamps_.insert(src, Stamp{st.st_mode & S_IFMT, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, whole});
    }

    void leave_out(const QByteArray& src, const QString& reason) { left_out_.append({src, reason}); }

    // A move keeps the owner where the file system lets it; what it could not keep is counted.
    void carry_owner(int fd, const QByteArray& dest, const struct stat& st)
    {
        if (!moving_ || (st.st_uid == ::geteuid() && st.st_gid == ::getegid()))
            return;
        if (!io_.set_owner(fd, dest, st)) {
            if (owner_not_kept_++ == 0)
                owner_reason_ = errno_text(errno);
        }
    }

    QString carried_notes() const
    {
        QStringList notes;
        // A move names what it left out among what stays in its source.
        if (!left_out_.isEmpty() && !moving_) {
            QStringList items;
            for (const auto& [path, reason] : left_out_)
                items.append(path_text(path) + QStringLiteral(" (") + reason + QLatin1Char(')'));
            notes.append(QStringLiteral("not copied: ") + name_list(items));
        }
        if (owner_not_kept_ > 0)
            notes.append(QStringLiteral("the owner of %1 items could not be kept: %2").arg(owner_not_kept_).arg(owner_reason_));
        if (links_split_ > 0)
            notes.append(QStringLiteral("%1 hard links became separate copies").arg(links_split_));
        return joined(notes);
    }

    bool copy_file(const QByteArray& src, const QByteArray& dest)
    {
        // Non-blocking, so that a pipe put in the file's place cannot hold the open.
        const int in_fd = ::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (moving_ ? O_NOFOLLOW : 0));
        if (in_fd < 0)
            return fail(src, QStringLiteral("cannot open"), errno);
        FdCloser in_guard(in_fd);
        // Taken before the first byte is read: a later change shows against it.
        struct stat st {};
        if (::fstat(in_fd, &st) != 0)
            return fail(src, QStringLiteral("cannot read"), errno);
        if (!S_ISREG(st.st_mode))
            return fail(src, QStringLiteral("cannot copy"), QStringLiteral("not a regular file"));
        if (st.st_nlink > 1) {
            const auto first = hard_links_.constFind(key_of(st));
            if (first != hard_links_.constEnd()) {
                if (io_.make_hard_link(*first, dest)) {
                    remember(src, st, true);
                    return true;
                }
                ++links_split_;
            }
        }
        const int out_fd = io_.create_file(dest);
        if (out_fd < 0)
            return fail(dest, QStringLiteral("cannot create"), errno);
        FdCloser out_guard(out_fd);
        qint64 copied = 0;
        for (;;) {
            const qint64 n = io_.copy_chunk(in_fd, out_fd, CHUNK_SIZE);
            if (n == 0)
                break;
            if (n < 0)
                return fail(dest, QStringLiteral("cannot write"), errno);
            copied += n;
        }
        carry_owner(out_fd, dest, st);
        if (!io_.apply_metadata(out_fd, dest, st))
            return fail(dest, QStringLiteral("cannot set the times and permissions of"), errno);
        if (::close(out_guard.release()) != 0)
            return fail(dest, QStringLiteral("cannot write"), errno);
        if (st.st_nlink > 1)
            hard_links_.insert(key_of(st), dest);
        remember(src, st, copied == st.st_size);
        return true;
    }

    bool copy_link(const QByteArray& src, const QByteArray& dest, const struct stat& st)
    {
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(src.constData(), target.data(), target.size());
        if (n < 0 || n >= target.size())
            return fail(src, QStringLiteral("cannot read the link"), n < 0 ? errno : ENAMETOOLONG);
        target.truncate(int(n));
        if (!io_.make_symlink(target, dest))
            return fail(dest, QStringLiteral("cannot create"), errno);
        carry_owner(-1, dest, st);
        remember(src, st, n == st.st_size);
        return true;
    }

    bool link_to_copy(const QByteArray& copied_folder, const QByteArray& dest)
    {
        if (!io_.make_symlink(relative_link(parent_of(dest), copied_folder), dest))
            return fail(dest, QStringLiteral("cannot create"), errno);
        return true;
    }

    // Copies the real folder `src` to the new folder `dest`. Its links to folders wait in
    // `deferred_`, so that the real folders they lead to are copied at their own places first.
    bool copy_tree(const QByteArray& src, const QByteArray& dest, const struct stat& st, int depth)
    {
        if (depth > MAX_TREE_DEPTH)
            return fail(src, QStringLiteral("too deep:"), ELOOP);
        folders_.insert(key_of(st), dest);
        if (!io_.make_dir(dest))
            return fail(dest, QStringLiteral("cannot create"), errno);
        made_folders_.append({dest, st});
        QList<QByteArray> names;
        if (!list_folder(src, names))
            return fail(src, QStringLiteral("cannot list"), errno);
        std::sort(names.begin(), names.end());
        for (const QByteArray& name : names) {
            const QByteArray child = src + '/' + name;
            const QByteArray child_dest = dest + '/' + name;
            struct stat cst {};
            if (::lstat(child.constData(), &cst) != 0)
                return fail(child, QStringLiteral("cannot read"), errno);
            if (S_ISLNK(cst.st_mode)) {
                if (moving_) {
                    if (!copy_link(child, child_dest, cst))
                        return false;
                    continue;
                }
                if (::stat(child.constData(), &cst) != 0) {
                    leave_out(child, QStringLiteral("a link that leads nowhere: ") + errno_text(errno));
                    continue;
                }
                if (S_ISDIR(cst.st_mode)) {
                    deferred_.append({child, child_dest});
                    continue;
                }
            }
            bool ok = true;
            if (S_ISDIR(cst.st_mode)) {
                const auto copied = folders_.constFind(key_of(cst));
                ok = copied != folders_.constEnd() ? link_to_copy(*copied, child_dest)
                                                   : copy_tree(child, child_dest, cst, depth + 1);
            } else if (S_ISREG(cst.st_mode)) {
                ok = copy_file(child, child_dest);
            } else {
                leave_out(child, QStringLiteral("pipes, sockets and devices are not copied"));
            }
            if (!ok)
                return false;
        }
        remember(src, st, true);
        return true;
    }

    // The links to folders met by copy_tree, in order; a folder copied here can add more.
    bool copy_deferred_links()
    {
        for (qsizetype i = 0; i < deferred_.size(); ++i) {
            const auto [src, dest] = deferred_.at(i);
            struct stat st {};
            if (::stat(src.constData(), &st) != 0) {
                leave_out(src, QStringLiteral("a link that leads nowhere: ") + errno_text(errno));
                continue;
            }
            const auto copied = folders_.constFind(key_of(st));
            if (!(copied != folders_.constEnd() ? link_to_copy(*copied, dest) : copy_tree(src, dest, st, 0)))
                return false;
        }
        return true;
    }

    // Folder times and permissions are set last, once nothing more is made inside them.
    bool finish_folders()
    {
        for (auto it = made_folders_.crbegin(); it != made_folders_.crend(); ++it) {
            carry_owner(-1, it->first, it->second);
            if (!io_.apply_metadata(-1, it->first, it->second))
                return fail(it->first, QStringLiteral("cannot set the times and permissions of"), errno);
        }
        return true;
    }

    bool copy_item(const QByteArray& src, const QByteArray& dest)
    {
        struct stat st {};
        if ((moving_ ? ::lstat(src.constData(), &st) : ::stat(src.constData(), &st)) != 0)
            return fail(src, QStringLiteral("cannot read"), errno);
        if (S_ISDIR(st.st_mode))
            return copy_tree(src, dest, st, 0) && copy_deferred_links() && finish_folders();
        if (S_ISLNK(st.st_mode))
            return copy_link(src, dest, st);
        if (!S_ISREG(st.st_mode))
            return fail(src, QStringLiteral("cannot copy"), QStringLiteral("not a regular file"));
        return copy_file(src, dest);
    }

    // Puts `ready` at `dest`. With `replace`, an item at `dest` is swapped out in one step and
    // deleted only then. `ready_top` is the hidden entry that holds `ready`, or empty when
    // `ready` is a moved source, whose name then holds the replaced item until it is set aside.
    bool put_in_place(const QByteArray& ready, const QByteArray& dest, bool replace, const QByteArray& ready_top,
                      QString& leftover)
    {
        struct stat st {};
        if (!replace || ::lstat(dest.constData(), &st) != 0) {
            if (!io_.rename_entry(ready, dest))
                return fail(dest, QStringLiteral("cannot put in place"), errno);
            return true;
        }
        if (io_.exchange_entries(ready, dest)) {
            QByteArray old_top = ready_top;
            if (old_top.isEmpty()) {
                SideItem aside;
                const bool set_aside = make_side(io_, parent_of(dest), OLD_TAG, name_of(dest), aside);
                if (set_aside && io_.rename_entry(ready, aside.item)) {
                    old_top = aside.top;
                } else {
                    if (set_aside && aside.top != aside.item)
                        io_.remove_entry(aside.top, true);
                    old_top = ready;
                }
            }
            if (const int code = remove_tree(io_, old_top))
                leftover = QStringLiteral("the replaced item could not be deleted completely: ") + errno_text(code);
            return true;
        }
        const int code = errno;
        if (!is_refusal(code))
            return fail(dest, QStringLiteral("cannot replace"), code);
        // This file system cannot swap two entries: the old item is set aside first.
        SideItem aside;
        if (!make_side(io_, parent_of(dest), OLD_TAG, name_of(dest), aside))
            return fail(parent_of(dest), QStringLiteral("cannot create a folder in"), errno);
        if (!io_.rename_entry(dest, aside.item)) {
            const int set_aside_error = errno;
            if (aside.top != aside.item)
                io_.remove_entry(aside.top, true);
            return fail(dest, QStringLiteral("cannot set aside"), set_aside_error);
        }
        if (!io_.rename_entry(ready, dest)) {
            fail(dest, QStringLiteral("cannot put in place"), errno);
            if (io_.rename_entry(aside.item, dest))
                remove_tree(io_, aside.top);
            else
                error += QStringLiteral("; the old item goes back to its name at the next copy or move into this folder");
            return false;
        }
        if (const int removal_error = remove_tree(io_, aside.top))
            leftover = QStringLiteral("the replaced item could not be deleted completely: ") + errno_text(removal_error);
        return true;
    }

    // Finds what of the moved item at `path` can go: each entry as it was copied, children
    // before their folder. What must stay is added to `kept` with the reason.
    bool check_copied(const QByteArray& path, QList<QPair<QByteArray, bool>>& doomed, QStringList& kept, int depth)
    {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            if (errno == ENOENT)
                return true;
            kept.append(path_text(path) + QStringLiteral(" (") + errno_text(errno) + QLatin1Char(')'));
            return false;
        }
        const auto stamp = stamps_.constFind(path);
        if (stamp == stamps_.constEnd()) {
            QString reason = QStringLiteral("new since the copy");
            for (const auto& [left, why] : left_out_)
                if (left == path)
                    reason = QStringLiteral("not copied: ") + why;
            kept.append(path_text(path) + QStringLiteral(" (") + reason + QLatin1Char(')'));
            return false;
        }
        if (!unchanged(*stamp, st)) {
            kept.append(path_text(path) + QStringLiteral(" (changed during the copy)"));
            return false;
        }
        const bool is_dir = S_ISDIR(st.st_mode);
        if (is_dir) {
            QList<QByteArray> names;
            if (depth > MAX_TREE_DEPTH || !list_folder(path, names)) {
                kept.append(path_text(path) + QStringLiteral(" (") + errno_text(depth > MAX_TREE_DEPTH ? ELOOP : errno) +
                            QLatin1Char(')'));
                return false;
            }
            bool all = true;
            for (const QByteArray& name : names)
                all = check_copied(path + '/' + name, doomed, kept, depth + 1) && all;
            if (!all)
                return false;
        }
        doomed.append({path, is_dir});
        return true;
    }

    // Deletes what was copied of the moved item at `src`. Every entry is checked before any
    // is deleted (deleting one name of a file changes the change time of its other names).
    // Returns what stays and why, or nothing when all went.
    QString remove_copied(const QByteArray& src)
    {
        QList<QPair<QByteArray, bool>> doomed;
        QStringList kept;
        check_copied(src, doomed, kept, 0);
        QSet<QByteArray> blocked;
        for (const auto& [path, is_dir] : doomed) {
            if (is_dir && blocked.contains(path))
                continue;
            if (io_.remove_entry(path, is_dir) || errno == ENOENT)
                continue;
            kept.append(path_text(path) + QStringLiteral(" (") + errno_text(errno) + QLatin1Char(')'));
            for (QByteArray up = parent_of(path); up.startsWith(src) && up.size() >= src.size(); up = parent_of(up)) {
                blocked.insert(up);
                if (up == src)
                    break;
            }
        }
        if (kept.isEmpty())
            return {};
        return QStringLiteral("copied, but the source could not be deleted completely; kept: ") + name_list(kept);
    }

    FileOpsIo& io_;
    const bool moving_;
    // Hidden paths and the user's paths they stand for, for messages.
    QList<QPair<QByteArray, QByteArray>> hidden_;
    QHash<QByteArray, Stamp> stamps_;
    QList<QPair<QByteArray, QString>> left_out_;
    QHash<FileKey, QByteArray> folders_;
    QHash<FileKey, QByteArray> hard_links_;
    QList<QPair<QByteArray, QByteArray>> deferred_;
    QList<QPair<QByteArray, struct stat>> made_folders_;
    int owner_not_kept_ = 0;
    QString owner_reason_;
    int links_split_ = 0;
};

// The folder open for its advisory lock: an operation into it holds the lock shared, and recovery
// holds it alone, so that it never takes a running operation's entries for leftovers.
int open_folder_for_lock(const QByteArray& folder)
{
    return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool lock_folder(int fd, int how)
{
    while (::flock(fd, how) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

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

bool FileOpsIo::make_hard_link(const QByteArray& existing, const QByteArray& path)
{
    return ::link(existing.constData(), path.constData()) == 0;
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

bool FileOpsIo::exchange_entries(const QByteArray& a, const QByteArray& b)
{
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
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

bool FileOpsIo::set_owner(int fd, const QByteArray& path, const struct stat& st)
{
    if (fd >= 0)
        return ::fchown(fd, st.st_uid, st.st_gid) == 0;
    return ::fchownat(AT_FDCWD, path.constData(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) == 0;
}

QStringList recover_interrupted_items(const QString& folder, FileOpsIo& io)
{
    const QByteArray path = path_bytes(folder);
    const FdCloser lock(open_folder_for_lock(path));
    if (lock.fd() < 0 || !lock_folder(lock.fd(), LOCK_EX | LOCK_NB))
        return {};
    return recover_folder(path, io);
}

QStringList recover_interrupted_items(const QString& folder)
{
    FileOpsIo io;
    return recover_interrupted_items(folder, io);
}

FileOpsWorker::FileOpsWorker(const QList<FileOp>& ops, std::shared_ptr<FileOpsIo> io)
    : ops_(ops), io_(io ? std::move(io) : std::make_shared<FileOpsIo>())
{
}

FileOpOutcome FileOpsWorker::run_step(const FileOp& op)
{
    const QByteArray src = path_bytes(op.src);
    const QByteArray dest = path_bytes(op.dest);
    const QByteArray folder = parent_of(dest);
    const FdCloser lock(open_folder_for_lock(folder));
    if (lock.fd() >= 0) {
        if (!recovered_folders_.contains(folder) && lock_folder(lock.fd(), LOCK_EX | LOCK_NB)) {
            recovered_folders_.insert(folder);
            for (const QString& line : recover_folder(folder, *io_))
                print_line(line);
        }
        lock_folder(lock.fd(), LOCK_SH);
    }
    const bool replace = !op.pre_remove.isEmpty();
    const bool moving = op.action == QLatin1String("move");
    StepRunner runner(*io_, moving);
    return moving ? runner.move(src, dest, replace) : runner.copy(src, dest, replace);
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
