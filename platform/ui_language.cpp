// The interface language test.
#include "platform/ui_language.h"

bool is_japanese_ui(const QString& lang)
{
    return lang == QStringLiteral("日本語");
}
