// Folvane: the per-book page history.
#include "app/folvane.h"

int Folvane::load_book_page_history(const QString& path)
{
    return page_history.load(*settings, path);
}

void Folvane::save_book_page_history(const QString& path, int index)
{
    page_history.save(*settings, path, index);
}
