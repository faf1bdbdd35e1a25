// The page counter text.
#include "display/page_layout.h"

QString page_counter_text(int index, int page_count)
{
    return QStringLiteral("[%1 / %2]").arg(index + 1).arg(page_count);
}
