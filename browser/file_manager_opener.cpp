// The desktop file manager behind the FileManagerOpener seam.
#include "browser/file_manager_opener.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopFileManagerOpener::open_folder(const QString& folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
