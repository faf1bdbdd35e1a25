// The desktop file manager behind the FileManagerOpener seam.
#pragma once

#include <QString>

// Seam for opening a folder in the desktop's file manager, so tests can record the URL.
class FileManagerOpener {
public:
    virtual ~FileManagerOpener() = default;
    virtual bool open_folder(const QString& folder) = 0;
};

// Opens the folder through QDesktopServices (xdg-open on Linux). GUI thread.
class DesktopFileManagerOpener : public FileManagerOpener {
public:
    bool open_folder(const QString& folder) override;
};
