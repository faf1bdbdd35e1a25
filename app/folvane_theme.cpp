// Folvane: the three themes and their style sheet.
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

void Folvane::apply_theme_qss(int)
{
    const int index = combo_theme ? combo_theme->currentIndex() : 0;
    if (manga_display)
        manga_display->setBackgroundBrush(index == 0 ? QBrush(Qt::black) : QBrush(QColor(index == 1 ? "#F0F0F0" : "#EFE4D0")));
}
