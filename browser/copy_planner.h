// Planning of one drop's copies and moves: checks every dropped item against the destination
// folder, asks about name collisions through a seam, and lists the steps for the worker.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One planned step of a drop.
struct FileOp {
    QString src;         // the dropped item, absolute and clean
    QString dest;        // the destination folder joined with the item name
    QString action;      // "move", "copytree" (a folder) or "copy2" (a file)
    QString pre_remove;  // empty, or equal to dest: the existing item this step replaces
};

// What became of one step: `done` when its item is in place at the destination; `error`
// names what went wrong, also for a done step that left something behind.
struct FileOpOutcome {
    bool done = false;
    QString error;
};

// The user's answer to one name collision.
enum class CollisionChoice { Overwrite, OverwriteAll, Skip, SkipAll };

// One name collision the planner asks about.
struct Collision {
    enum class Kind {
        Existing,  // the destination folder already holds an item of this name
        SameDrop,  // an earlier item of the same drop is planned under this name
    };
    QString name;
    Kind kind = Kind::Existing;
    bool src_is_dir = false;   // the dropped item is a folder
    bool dest_is_dir = false;  // the item it would replace is a folder
};

// A step together with what the window's open paths become once that step has succeeded.
// Nothing is re-pointed at planning time: a move that fails leaves the paths alone.
struct PlannedOp {
    FileOp op;
    std::optional<QString> target_after;
    std::optional<QString> middle_after;
    // `op.src` with the symbolic links of its folder resolved at planning time (the item
    // itself is not resolved): the second spelling under which paths inside it may be kept.
    QString src_real_entry;
};

struct CopyPlan {
    QList<PlannedOp> ops;
    // Item names refused because the folder would land inside itself, in drop order.
    QStringList skipped_recursive;
    // Dropped paths left out of a move because an earlier item of the same drop takes their
    // name in the destination, in drop order. A move never replaces what the drop itself
    // has just put there.
    QStringList skipped_same_drop;
    // Log lines for items whose planning failed.
    QStringList log_lines;
};

// The comparison form of a path: its real path (symbolic links resolved as far as the path
// exists, "." and ".." removed). On Windows separators become "\" and letters are lower-cased,
// as its file systems ignore both; elsewhere the real spelling is kept, since "A" and "a" are
// two different entries there.
QString normcase_path_for_compare(const QString& real_path);
QString comparison_form(const QString& path);
// The separator inside comparison forms.
QChar comparison_separator();
// True when the comparison form `inner` lies strictly inside the comparison form `folder`.
bool lies_inside(const QString& inner, const QString& folder);
// The last component of a path after trailing separators are stripped; empty for a root.
// Only "/" separates components here, so "a\b" and "v:" are ordinary names; on Windows
// "\" separates too and a drive ("C:") is a root.
QString item_name_of(const QString& path);

// Where `path` goes when the item at comparison form `src_real` moves to `dest_path`:
// `dest_path` itself when `path` is that item, `dest_path` plus the rest when it lies inside,
// and nothing otherwise. The rest keeps the real spelling of `path`.
std::optional<QString> rebased_path(const QString& path, const QString& src_real, const QString& dest_path);

// Where `path` goes when the move `step` has happened, judged by spelling alone (no file-system
// look-up, so it serves for paths that are gone after the move): `op.dest` when `path` is
// spelled as `op.src` or `src_real_entry`, `op.dest` plus the rest when it lies inside one of
// them, nothing otherwise and for a copy.
std::optional<QString> moved_spelling(const QString& path, const PlannedOp& step);

// Plans the steps of one drop over the real file system. An item dropped more than once is
// planned once. `ask` is called once per collision with an existing item that the batch answer
// does not settle, and in a copy once per item whose name an earlier item of the drop takes:
// that question is never settled by the batch answer, and its own answer is about that item
// only (either overwrite answer replaces the earlier copy, either skip answer leaves the item
// out). In a move such an item is left out unasked (`skipped_same_drop`). Returns an empty
// plan when there are no paths or the destination is not an existing folder. `target_path`
// and `middle_folder` are the window's open book and listed folder, re-pointed per move step.
CopyPlan plan_copy_or_move(const QStringList& file_paths, const QString& dest_folder, bool is_move,
                           const QString& target_path, const QString& middle_folder,
                           const std::function<CollisionChoice(const Collision& collision)>& ask);
