// The acceptance rule for the user's capture key sequences.
#pragma once

#include <QString>

// True when `text` may be used as a capture key sequence: not empty, no "Meta+"
// (a Windows-key combination), not white space only. Nothing else is checked.
bool capture_shortcut_acceptable(const QString& text);

// `text` when acceptable, else `fallback`.
QString accepted_capture_shortcut(const QString& text, const QString& fallback);
