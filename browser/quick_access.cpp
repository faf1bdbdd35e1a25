// Quick-access group rules: reading the stored text, seeding and top-up, rename, add and remove paths.
#include "browser/quick_access.h"

// Turns the stored value into an ordered map from group name to path list, edits that map in place
// and turns it back into text. Parsing drops what it cannot use and may return an empty map, which
// seeding fills with the first-start groups. The editing functions change only the map they are
// given, so saving it is left to the caller.
const QString HOME_GROUP_NAME = QStringLiteral("Home (ホーム)");

QString numbered_group_name(int n)
{
    return QStringLiteral("クイックアクセス ") + QString::number(n);
}

QuickAccessGroups parse_quick_access_groups(const QVariant& stored)
{
    QuickAccessGroups groups;
    const JsonParseResult parsed = parse_settings_json(stored);
    if (!parsed.ok() || !parsed.value.is_object())
        return groups;
    for (auto it = parsed.value.begin(); it != parsed.value.end(); ++it) {
        if (!it.value().is_array())
            continue;
        QStringList paths;
        for (const auto& element : it.value()) {
            if (!element.is_string())
                continue;
            const std::string& s = element.get_ref<const std::string&>();
            const QString path = QString::fromUtf8(s.data(), qsizetype(s.size()));
            // The first occurrence keeps its place: "/a", "/b", "/a" is read as "/a", "/b".
            if (!paths.contains(path))
                paths.append(path);
        }
        groups.set(QString::fromUtf8(it.key().data(), qsizetype(it.key().size())), paths);
    }
    return groups;
}

QString quick_access_groups_text(const QuickAccessGroups& groups)
{
    return write_string_list_map(groups);
}

QuickAccessGroups seeded_quick_access_groups(QuickAccessGroups groups, const QString& home_folder)
{
    if (groups.isEmpty()) {
        groups.set(HOME_GROUP_NAME, QStringList{home_folder});
        // Starts at 2 because the home group takes the first place: one plus the names 2 to 15
        // makes 15.
        for (int n = 2; n <= QUICK_ACCESS_MIN_GROUPS; ++n)
            groups.set(numbered_group_name(n), QStringList());
        return groups;
    }
    // Names in use are skipped without counting: 13 groups that include numbers 1 and 3 gain 2 and
    // 4. Fifteen candidates are enough, since a name in use already counts towards the size.
    for (int n = 1; n <= QUICK_ACCESS_MIN_GROUPS && groups.size() < QUICK_ACCESS_MIN_GROUPS; ++n) {
        const QString name = numbered_group_name(n);
        if (!groups.contains(name))
            groups.set(name, QStringList());
    }
    return groups;
}

GroupRename rename_quick_access_group(QuickAccessGroups& groups, const QString& old_name, const QString& new_name)
{
    const QString name = new_name.trimmed();
    if (name.isEmpty() || name == old_name || !groups.contains(old_name))
        return GroupRename::Unchanged;
    // Checked before the rebuild, where two groups under one key could not both survive.
    if (groups.contains(name))
        return GroupRename::NameTaken;
    // Rebuilt in order so that the group keeps its position: renaming B to X in A, B, C gives A,
    // X, C.
    QuickAccessGroups renamed;
    for (const auto& [key, paths] : groups)
        renamed.set(key == old_name ? name : key, paths);
    groups = std::move(renamed);
    return GroupRename::Renamed;
}

void add_quick_access_path(QuickAccessGroups& groups, const QString& group, const QString& path)
{
    if (QStringList* paths = groups.find(group)) {
        if (!paths->contains(path))
            paths->append(path);
        return;
    }
    groups.set(group, QStringList{path});
}

bool remove_quick_access_path(QuickAccessGroups& groups, const QString& group, const QString& path)
{
    QStringList* paths = groups.find(group);
    // An unknown group gives false as well, and a group that loses its last path stays, empty.
    return paths && paths->removeOne(path);
}

bool quick_access_group_has_path(const QuickAccessGroups& groups, const QString& group, const QString& path)
{
    const QStringList* paths = groups.find(group);
    return paths && paths->contains(path);
}
