// Quick-access group rules: reading the stored text, seeding and top-up, rename, add and remove paths.
#pragma once

#include <QString>
#include <QVariant>

#include "platform/json_text.h"

// The group every first start creates, holding the home folder. Never translated.
extern const QString HOME_GROUP_NAME;
// At least this many groups exist after start.
inline constexpr int QUICK_ACCESS_MIN_GROUPS = 15;
// "クイックアクセス " followed by n in decimal.
QString numbered_group_name(int n);

// The groups from the stored value: a map the store hands back is taken as it is, any
// other value is parsed as JSON text. Text that does not parse, or whose top level is not
// an object, gives no groups. Inside an object a member whose value is not an array is
// left out, and so is an array element that is not a string; the rest is kept, so one
// foreign member does not cost the user every other group.
QuickAccessGroups parse_quick_access_groups(const QVariant& stored);
// The stored text: one line, ", " and ": " separators, pure ASCII.
QString quick_access_groups_text(const QuickAccessGroups& groups);

// Start-up: no groups gives HOME_GROUP_NAME holding home_folder followed by the numbered
// names 2 to 15, empty; otherwise the first numbered names that are not yet group names
// are appended, empty, until there are 15 groups. Never removes a group.
QuickAccessGroups seeded_quick_access_groups(QuickAccessGroups groups, const QString& home_folder);

enum class GroupRename {
    Renamed,    // the group is keyed by the new name, in its old place, paths kept
    Unchanged,  // new name empty, equal to the old one, or no group has the old name
    NameTaken,  // another group already has the new name; nothing changed
};
// new_name is taken trimmed.
GroupRename rename_quick_access_group(QuickAccessGroups& groups, const QString& old_name, const QString& new_name);

// Appends path to the group unless it is already there (exact text); a group of that
// name that does not exist yet is created at the end with path as its only entry.
void add_quick_access_path(QuickAccessGroups& groups, const QString& group, const QString& path);
// Removes path from the group; false when the group does not hold it.
bool remove_quick_access_path(QuickAccessGroups& groups, const QString& group, const QString& path);
// The group holds path, compared as exact text.
bool quick_access_group_has_path(const QuickAccessGroups& groups, const QString& group, const QString& path);
