// Icons of the folder tree, looked up once per kind.
#include "browser/folder_icon_provider.h"

#include <QFileInfo>
#include <QMutexLocker>

// Answers icon requests from a table filled on first use: roots and folders become type requests,
// which look up and store under one lock.
FolderIconProvider* folder_icon_provider()
{
    static FolderIconProvider* const provider = new FolderIconProvider;
    return provider;
}

QIcon FolderIconProvider::icon(IconType type) const
{
    QMutexLocker lock(&mutex_);
    const auto found = by_type_.constFind(int(type));
    if (found != by_type_.constEnd())
        return *found;
    const QIcon looked_up = QFileIconProvider::icon(type);
    by_type_.insert(int(type), looked_up);
    return looked_up;
}

QIcon FolderIconProvider::icon(const QFileInfo& info) const
{
    // Tested before isDir, because a root is a directory too and would get the folder icon.
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    return QFileIconProvider::icon(info);
}
