// Folvane: the per-book page history.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "catalogue/archive_load_worker.h"
#include "display/manga_canvas_view.h"
#include "pipeline/preload_worker.h"

int Folvane::load_book_page_history(const QString&)
{
    return 0;
}

void Folvane::save_book_page_history(const QString&, int) {}
