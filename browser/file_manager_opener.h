// The desktop file manager behind the FileManagerOpener seam.
#pragma once

#include "app/folvane.h"

// Opens the folder through QDesktopServices (xdg-open on Linux). GUI thread.
class DesktopFileManagerOpener : public FileManagerOpener {
public:
    bool open_folder(const QString& folder) override;
};
