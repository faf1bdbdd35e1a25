// Planning of one drop's copies and moves over the real file system.
#include "browser/copy_planner.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

#include "platform/fs_names.h"

namespace {

// Works on the text alone: a relative path is taken from the current directory, and "." and ".."
// are removed without following symbolic links.
QString clean_absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// The root already ends in a slash, so "/" and "a" give "/a" and not "//a".
QString join_name(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Lexical existence: a dangling symbolic link is still an entry that a step would replace.
bool entry_exists(const QString& path)
{
    struct stat st;
    return fs_lstat(path, &st);
}

// The real path of the longest existing head of `path`, with the rest appended as written.
QString real_path_as_far_as_exists(const QString& path)
{
    QString head = clean_absolute(path);
    QStringList rest;
    // Moves one component at a time from the head to `rest` until the head exists. With "/a/link"
    // leading to "/b", the path "/a/link/new/x" puts aside "x" and then "new", resolves the head
    // to "/b" and returns "/b/new/x".
    for (;;) {
        if (fs_exists(head)) {
            QString real = fs_canonical_path(head);
            if (real.isEmpty())
                real = head;
            // `rest` was filled from the last component backwards, so it is read in reverse to
            // restore the order.
            for (auto it = rest.crbegin(); it != rest.crend(); ++it)
                real = join_name(real, *it);
            return real;
        }
        const int cut = head.lastIndexOf(QLatin1Char('/'));
        if (cut < 0 || head == QLatin1String("/"))
            return clean_absolute(path);
        rest.append(head.mid(cut + 1));
        // A cut at 0 means the head was like "/name"; `left(0)` would be empty, so the root is put
        // in by hand.
        head = cut == 0 ? QStringLiteral("/") : head.left(cut);
    }
}

}  // namespace

QChar comparison_separator()
{
#ifdef Q_OS_WIN
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

QString normcase_path_for_compare(const QString& real_path)
{
#ifdef Q_OS_WIN
    QString form = real_path;
    form.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return form.toLower();
#else
    return real_path;
#endif
}

QString comparison_form(const QString& path)
{
    return normcase_path_for_compare(real_path_as_far_as_exists(path));
}

bool lies_inside(const QString& inner, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QChar sep = comparison_separator();
    // The added separator keeps "/a/bc" from counting as inside "/a/b".
    const QString prefix = folder.endsWith(sep) ? folder : folder + sep;
    // The longer-than test makes the relation strict: "/" is not inside "/", and a folder is not
    // inside itself.
    return inner.size() > prefix.size() && inner.startsWith(prefix);
}

QString item_name_of(const QString& path)
{
#ifdef Q_OS_WIN
    const auto is_separator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
#else
    const auto is_separator = [](QChar c) { return c == QLatin1Char('/'); };
#endif
    // For "/a/b/" the end moves back to 4 and the start to 3, which leaves "b". For "/" the end
    // reaches 0 and the name comes out empty.
    qsizetype end = path.size();
    while (end > 0 && is_separator(path.at(end - 1)))
        --end;
    qsizetype start = end;
    while (start > 0 && !is_separator(path.at(start - 1)))
        --start;
    const QString name = path.mid(start, end - start);
#ifdef Q_OS_WIN
    // "C:" is what is left of a drive root.
    if (name.size() == 2 && name.at(1) == QLatin1Char(':'))
        return {};
#endif
    return name;
}

std::optional<QString> rebased_path(const QString& path, const QString& src_real, const QString& dest_path)
{
    if (path.isEmpty())
        return std::nullopt;
    // Two versions are kept: the folded form decides whether the path matches, and the real
    // spelling supplies the tail of the result.
    const QString real = real_path_as_far_as_exists(path);
    const QString form = normcase_path_for_compare(real);
    if (form == src_real)
        return dest_path;
    // The offset is measured in the folded form but cuts the real spelling, so both must have the
    // same length. With `src_real` "/a/b" and `dest_path` "/d/b", "/a/b/c.txt" is cut at 4 and
    // becomes "/d/b/c.txt". If `src_real` ends in a separator, the cut is one earlier so that the
    // tail still begins with it.
    if (lies_inside(form, src_real) && real.size() == form.size())
        return dest_path + real.mid(src_real.endsWith(comparison_separator()) ? src_real.size() - 1 : src_real.size());
    return std::nullopt;
}

std::optional<QString> moved_spelling(const QString& path, const PlannedOp& step)
{
    if (path.isEmpty() || step.op.action != QLatin1String("move"))
        return std::nullopt;
    const QString form = normcase_path_for_compare(path);
    // Case folding could change a length; such a path is not matched by spelling.
    if (form.size() != path.size())
        return std::nullopt;
    // The spelling used for the drop is tried first, then the one with the folder's links
    // resolved, so a path recorded either way is found.
    for (const QString& spelling : {step.op.src, step.src_real_entry}) {
        const QString moved = normcase_path_for_compare(spelling);
        if (moved.isEmpty())
            continue;
        if (form == moved)
            return step.op.dest;
        if (lies_inside(form, moved))
            return step.op.dest + path.mid(moved.endsWith(comparison_separator()) ? moved.size() - 1 : moved.size());
    }
    return std::nullopt;
}

// Changes nothing on disk. Each item passes the checks in a fixed order: readable, not seen
// before, not already in place, not folded into itself, then collisions. Only an item that gets
// through all of them becomes a step, and the steps rely on being run in list order.
CopyPlan plan_copy_or_move(const QStringList& file_paths, const QString& dest_folder, bool is_move,
                           const QString& target_path, const QString& middle_folder,
                           const std::function<CollisionChoice(const Collision& collision)>& ask)
{
    CopyPlan plan;
    if (file_paths.isEmpty() || !fs_is_dir(dest_folder))
        return plan;

    const QString dest_root = clean_absolute(dest_folder);
    const QString dest_form = comparison_form(dest_root);
    // Unset until the user answers for all; from then on it settles every later collision with an
    // existing item in this drop.
    std::optional<bool> batch_choice;
    // Destinations of steps planned so far, each with whether its item is a folder: a second
    // item of the same name would meet what the drop itself puts there.
    QHash<QString, bool> planned_dests;
    // The entries met so far (their folder's real path and their own name): one item dropped
    // twice is handled once.
    QSet<QString> seen_entries;

    for (const QString& dropped : file_paths) {
        const QString src = clean_absolute(dropped);
        struct stat src_st;
        if (!fs_stat(src, &src_st))
            continue;
        const QString name = item_name_of(src);
        // A root has no name: its destination would be the folder itself.
        if (name.isEmpty() || src == QLatin1String("/"))
            continue;
        if (fs_canonical_path(src).isEmpty()) {
            plan.log_lines.append(QStringLiteral("[FILE MODE] drop operation failed for ") + dropped +
                                  QStringLiteral(": its real path cannot be read"));
            continue;
        }
        // Only the folder is resolved, not the item. One file reached through two spellings of its
        // folder is therefore a single entry, while a link and the file it leads to remain two.
        const QString src_real_entry = join_name(real_path_as_far_as_exists(QFileInfo(src).absolutePath()), name);
        const QString entry_form = normcase_path_for_compare(src_real_entry);
        if (seen_entries.contains(entry_form))
            continue;
        // Recorded before the remaining checks, so an item that is skipped or refused below is not
        // asked about again when it is dropped twice.
        seen_entries.insert(entry_form);
        const QString src_real = comparison_form(src);
        const QString dest_path = join_name(dest_root, name);
        const QString dest_path_form = comparison_form(dest_path);
        // The item is already there, as when "/a/x" is dropped on "/a". Since links are resolved,
        // this also holds when the destination entry is a link to the source; replacing that link
        // would be pointless at best.
        if (dest_path_form == src_real)
            continue;
        const bool is_dir = S_ISDIR(src_st.st_mode);
        // Catches "/a/b" dropped on "/a/b" itself or on "/a/b/c", where the folder would have to
        // contain its own copy.
        if (is_dir && (dest_form == src_real || lies_inside(dest_form, src_real))) {
            plan.skipped_recursive.append(name);
            continue;
        }
        const bool dest_exists = entry_exists(dest_path);
        // The opposite nesting: dropping "/d/x/x" on "/d" would replace "/d/x", and removing that
        // folder first would delete the source along with it.
        if (dest_exists && fs_is_dir(dest_path) && lies_inside(src_real, dest_path_form)) {
            plan.skipped_recursive.append(name);
            continue;
        }

        QString pre_remove;
        // Looked up before the disk entry is considered. Once an earlier step has claimed the
        // name, that step's item is what this one would replace, whatever lies there now.
        const auto planned = planned_dests.constFind(dest_path_form);
        if (planned != planned_dests.constEnd()) {
            // After a move the earlier item exists only at the destination, so replacing it would
            // lose it for good.
            if (is_move) {
                plan.skipped_same_drop.append(src);
                continue;
            }
            const CollisionChoice choice = ask(Collision{name, Collision::Kind::SameDrop, is_dir, *planned});
            if (choice != CollisionChoice::Overwrite && choice != CollisionChoice::OverwriteAll)
                continue;
            // The destination may still be empty at planning time; the earlier step fills it
            // before this one runs.
            pre_remove = dest_path;
        } else if (dest_exists) {
            bool overwrite = false;
            if (batch_choice.has_value()) {
                overwrite = *batch_choice;
            } else {
                switch (ask(Collision{name, Collision::Kind::Existing, is_dir, fs_is_dir(dest_path)})) {
                case CollisionChoice::OverwriteAll:
                    batch_choice = true;
                    overwrite = true;
                    break;
                case CollisionChoice::SkipAll:
                    batch_choice = false;
                    break;
                case CollisionChoice::Skip:
                    break;
                case CollisionChoice::Overwrite:
                    overwrite = true;
                    break;
                }
            }
            // A skipped item does not claim its name, so a later item of the same name is again
            // treated as meeting the existing one.
            if (!overwrite)
                continue;
            pre_remove = dest_path;
        }

        PlannedOp step;
        step.op = FileOp{src, dest_path,
                         is_move ? QStringLiteral("move") : is_dir ? QStringLiteral("copytree") : QStringLiteral("copy2"),
                         pre_remove};
        step.src_real_entry = src_real_entry;
        if (is_move) {
            // Worked out now, while the source is still in place and its links can be resolved.
            // Each step starts from the original paths, not from the result of an earlier step.
            step.target_after = rebased_path(target_path, src_real, dest_path);
            step.middle_after = rebased_path(middle_folder, src_real, dest_path);
        }
        // A later copy under the same name overwrites the flag, so the next question describes the
        // item that would really be replaced.
        planned_dests.insert(dest_path_form, is_dir);
        plan.ops.append(step);
    }
    return plan;
}
