// Planning of one drop's copies and moves over the real file system.
#include "browser/copy_planner.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

#include "platform/fs_names.h"

namespace {

QString clean_absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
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
    for (;;) {
        if (fs_exists(head)) {
            QString real = fs_canonical_path(head);
            if (real.isEmpty())
                real = head;
            for (auto it = rest.crbegin(); it != rest.crend(); ++it)
                real = real.endsWith(QLatin1Char('/')) ? real + *it : real + QLatin1Char('/') + *it;
            return real;
        }
        const int cut = head.lastIndexOf(QLatin1Char('/'));
        if (cut < 0 || head == QLatin1String("/"))
            return clean_absolute(path);
        rest.append(head.mid(cut + 1));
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
    const QString prefix = folder.endsWith(sep) ? folder : folder + sep;
    return inner.size() > prefix.size() && inner.startsWith(prefix);
}

QString item_name_of(const QString& path)
{
    QString trimmed = path;
    while (!trimmed.isEmpty() && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))))
        trimmed.chop(1);
    const int cut = std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
    const QString name = trimmed.mid(cut + 1);
    // "C:" is what is left of a drive root.
    if (name.size() == 2 && name.at(1) == QLatin1Char(':'))
        return {};
    return name;
}

std::optional<QString> rebased_path(const QString& path, const QString& src_real, const QString& dest_path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString real = real_path_as_far_as_exists(path);
    const QString form = normcase_path_for_compare(real);
    if (form == src_real)
        return dest_path;
    if (lies_inside(form, src_real) && real.size() == form.size())
        return dest_path + real.mid(src_real.endsWith(comparison_separator()) ? src_real.size() - 1 : src_real.size());
    return std::nullopt;
}

CopyPlan plan_copy_or_move(const QStringList& file_paths, const QString& dest_folder, bool is_move,
                           const QString& target_path, const QString& middle_folder,
                           const std::function<CollisionChoice(const QString& name)>& ask)
{
    CopyPlan plan;
    if (file_paths.isEmpty() || !fs_is_dir(dest_folder))
        return plan;

    const QString dest_root = clean_absolute(dest_folder);
    const QString dest_form = comparison_form(dest_root);
    std::optional<bool> batch_choice;
    // Destinations of steps planned so far: a second item of the same name meets the first.
    QSet<QString> planned_dests;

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
        const QString src_real = comparison_form(src);
        const QString dest_path = dest_root.endsWith(QLatin1Char('/')) ? dest_root + name
                                                                         : dest_root + QLatin1Char('/') + name;
        const QString dest_path_form = comparison_form(dest_path);
        if (dest_path_form == src_real)
            continue;
        const bool is_dir = S_ISDIR(src_st.st_mode);
        if (is_dir && (dest_form == src_real || lies_inside(dest_form, src_real))) {
            plan.skipped_recursive.append(name);
            continue;
        }
        const bool dest_exists = entry_exists(dest_path);
        if (dest_exists && fs_is_dir(dest_path) && lies_inside(src_real, dest_path_form)) {
            plan.skipped_recursive.append(name);
            continue;
        }

        QString pre_remove;
        if (dest_exists || planned_dests.contains(dest_path_form)) {
            bool overwrite = false;
            if (batch_choice.has_value()) {
                overwrite = *batch_choice;
            } else {
                switch (ask(name)) {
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
            if (!overwrite)
                continue;
            pre_remove = dest_path;
        }

        PlannedOp step;
        step.op = FileOp{src, dest_path,
                         is_move ? QStringLiteral("move") : is_dir ? QStringLiteral("copytree") : QStringLiteral("copy2"),
                         pre_remove};
        if (is_move) {
            step.target_after = rebased_path(target_path, src_real, dest_path);
            step.middle_after = rebased_path(middle_folder, src_real, dest_path);
        }
        planned_dests.insert(dest_path_form);
        plan.ops.append(step);
    }
    return plan;
}
