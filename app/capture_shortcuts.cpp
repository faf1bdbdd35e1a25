// The capture-shortcut acceptance rule.
#include "app/capture_shortcuts.h"

// Screens capture key texts: an empty or blank text, or one containing "Meta+", gives way to the
// caller's fallback, which is returned unchecked.
bool capture_shortcut_acceptable(const QString& text)
{
    if (text.isEmpty())
        return false;
    if (text.contains(QLatin1String("Meta+")))
        return false;
    if (text.trimmed().isEmpty())
        return false;
    return true;
}

QString accepted_capture_shortcut(const QString& text, const QString& fallback)
{
    return capture_shortcut_acceptable(text) ? text : fallback;
}
