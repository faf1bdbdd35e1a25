// The desktop file manager behind the FileManagerOpener seam.
#include "browser/file_manager_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/fs_names.h"

bool DesktopFileManagerOpener::open_folder(const QString& folder)
{
    return QDesktopServices::openUrl(fs_url_for_path(folder));
}
