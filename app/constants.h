// Program-wide constants fixed once during start-up and read-only afterwards.
#pragma once

#include <QString>

#include "platform/program_facilities.h"

// The window title with the version, "Quillory Viewer v4.6.0".
extern const QString WINDOW_TITLE;
extern const QString DEFAULT_FULL_SHORTCUT;  // "Alt+Q"
extern const QString DEFAULT_CROP_SHORTCUT;  // "Alt+W"
