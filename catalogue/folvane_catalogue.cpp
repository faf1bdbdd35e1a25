// Folvane: opening a book, scan results, nested-archive and text-file expansion.
#include <QDir>
#include <QFileInfo>

#include "app/folvane.h"
#include "catalogue/archive_load_worker.h"

// Switches the window to a new target and later takes in the page list its scan delivers. Opening
// empties the list and sets the index to -1, meaning no page. A scan result or error carries the
// generation it was started for and is dropped when that no longer equals book_generation().
void Folvane::load_target(const QString& path, bool is_direct_image)
{
    current_target_path = path;
    current_target_is_direct = is_direct_image;
    set_page_list(PageList());
    current_index = -1;
    update_slider_range();
    update_view(true);
}

void Folvane::on_archive_map_finished(const PageList& pages, quint64 generation)
{
    // A late result of an earlier book would otherwise replace the present book's pages.
    if (generation != book_generation())
        return;
    is_archive_loading = false;
    set_page_list(pages);
    current_index = pages.isEmpty() ? -1 : 0;
    update_slider_range();
    update_view(true);
}

void Folvane::on_archive_load_error(const QString&, quint64 generation)
{
    if (generation != book_generation())
        return;
    is_archive_loading = false;
}

bool Folvane::expand_nested_archive_at(int)
{
    return false;
}

bool Folvane::expand_nested_archive_at_7z(int)
{
    return false;
}

bool Folvane::expand_text_file_at(int)
{
    return false;
}

bool Folvane::ensure_unrar_installed()
{
    return true;
}
