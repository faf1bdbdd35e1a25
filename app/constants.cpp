// Program-wide constants: the window title and the capture defaults.
#include "app/constants.h"

const QString WINDOW_TITLE = QStringLiteral("Quillory Viewer v4.6.0");
const QString DEFAULT_FULL_SHORTCUT = QStringLiteral("Alt+Q");
const QString DEFAULT_CROP_SHORTCUT = QStringLiteral("Alt+W");
