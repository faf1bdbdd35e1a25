// Folvane: the per-book page history.
#include "app/folvane.h"

namespace {
// Writing the history rewrites the whole settings file, which for a long history costs far
// more than a page turn: it waits for a pause in reading, but never longer than this.
constexpr int PAGE_HISTORY_PAUSE_MS = 1000;
constexpr qint64 PAGE_HISTORY_MAX_DELAY_MS = 10000;
}  // namespace

int Folvane::load_book_page_history(const QString& path)
{
    return page_history.load(*settings, path);
}

void Folvane::save_book_page_history(const QString& path, int index)
{
    page_history.record(*settings, path, index);
    if (!page_history.has_unwritten_change())
        return;
    if (!page_history_unwritten_since.isValid())
        page_history_unwritten_since.start();
    if (page_history_unwritten_since.elapsed() >= PAGE_HISTORY_MAX_DELAY_MS) {
        flush_page_history();
        return;
    }
    if (!page_history_timer) {
        page_history_timer = new QTimer(this);
        page_history_timer->setSingleShot(true);
        connect(page_history_timer, &QTimer::timeout, this, &Folvane::flush_page_history);
    }
    page_history_timer->start(PAGE_HISTORY_PAUSE_MS);
}

void Folvane::flush_page_history()
{
    if (page_history_timer)
        page_history_timer->stop();
    page_history_unwritten_since.invalidate();
    if (settings)
        page_history.flush(*settings);
}
