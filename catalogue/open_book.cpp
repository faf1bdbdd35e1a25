// The open book: locked list changes and snapshots, generations and the stale-result rule.
#include "catalogue/open_book.h"

#include <QMutexLocker>

// Keeps the page list and the two counters that date a read of it. A reader takes a record with
// its generations through snapshot, and result_is_stale later compares those with the current ones
// and with the edits noted by record_edit.
void OpenBook::set_pages(const PageList& pages)
{
    QMutexLocker lock(&lock_);
    pages_ = pages;
    ++book_generation_;
    ++list_generation_;
}

bool OpenBook::replace_at(int index, const PageList& replacement)
{
    if (index < 0 || index >= pages_.size())
        return false;
    QMutexLocker lock(&lock_);
    // An empty replacement just removes the record; three pages put in at index 4 take 4 to 6 and
    // move later pages by two.
    pages_.removeAt(index);
    for (int i = 0; i < replacement.size(); ++i)
        pages_.insert(index + i, replacement[i]);
    ++list_generation_;
    return true;
}

void OpenBook::edit_at(int index, const std::function<void(PageNode&)>& edit)
{
    // The callback runs with the lock held, so it must not call a snapshot function: the mutex is
    // not recursive.
    QMutexLocker lock(&lock_);
    if (index >= 0 && index < pages_.size())
        edit(pages_[index]);
}

std::optional<PageNode> OpenBook::snapshot(int index, quint64* book_generation, quint64* list_generation) const
{
    QMutexLocker lock(&lock_);
    // Read under the lock, so the generations match the copied record.
    if (book_generation)
        *book_generation = book_generation_.load();
    if (list_generation)
        *list_generation = list_generation_.load();
    if (index < 0 || index >= pages_.size())
        return std::nullopt;
    return pages_.at(index);
}

int OpenBook::count_snapshot() const
{
    QMutexLocker lock(&lock_);
    return int(pages_.size());
}

PageList OpenBook::pages_snapshot() const
{
    QMutexLocker lock(&lock_);
    return pages_;
}

void OpenBook::record_edit(int first_index)
{
    if (edits_book_generation_ != book_generation()) {
        edits_.clear();
        edits_book_generation_ = book_generation();
    }
    // Call this after replace_at, since the edit is stamped with the generation already bumped.
    edits_.append({list_generation(), first_index});
}

bool OpenBook::result_is_stale(int index, quint64 book_generation, quint64 list_generation) const
{
    if (book_generation != this->book_generation())
        return true;
    if (list_generation == this->list_generation() || edits_book_generation_ != book_generation)
        return false;
    // With an edit (6, 3), a result of generation 5 is stale for page 3 but not for page 2.
    for (const auto& [edit_generation, edit_index] : edits_)
        if (edit_generation > list_generation && index >= edit_index)
            return true;
    return false;
}
