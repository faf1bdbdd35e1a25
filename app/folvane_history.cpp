// Folvane: the per-book page history.
#include "app/folvane.h"
#include "app/page_history.h"

int Folvane::load_book_page_history(const QString& path)
{
    return ::load_book_page_history(*settings, path);
}

void Folvane::save_book_page_history(const QString& path, int index)
{
    ::save_book_page_history(*settings, path, index);
}
