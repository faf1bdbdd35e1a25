// The one test of the interface language for texts chosen outside the text table
// (app/translations.h): the layers below the window pick their few Japanese or English
// texts by it, from the language name their caller hands in.
#pragma once

#include <QString>

// True for the display name of the Japanese interface, "日本語"; every other name,
// unknown ones included, stands for English where only these two are written.
bool is_japanese_ui(const QString& lang);
