// The open book: its page list, the generations that date a read of it, and what is read.
#pragma once

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

#include "catalogue/page_node.h"

// The page list is written only on the GUI thread, always under its lock, so other threads
// see each change whole; other threads read it only through the snapshot functions. The book
// generation counts page lists of new books, the list generation every change of the list.
class OpenBook {
public:
    // GUI thread: the list itself, to read without copying.
    const PageList& pages() const { return pages_; }
    // Replaces the whole list (a new book) and bumps both generations.
    void set_pages(const PageList& pages);
    // Replaces the record at `index` by `replacement` and bumps the list generation; false,
    // changing nothing, when `index` is outside the list.
    bool replace_at(int index, const PageList& replacement);
    // Edits the record at `index` in place; no generation changes (GUI thread).
    void edit_at(int index, const std::function<void(PageNode&)>& edit);

    // Any thread: a copy of the record at `index` (nullopt when out of range) and, when
    // asked, the generations it belongs to.
    std::optional<PageNode> snapshot(int index, quint64* book_generation = nullptr,
                                     quint64* list_generation = nullptr) const;
    // Any thread: the page count, and a copy of the whole list.
    int count_snapshot() const;
    PageList pages_snapshot() const;

    // Any thread.
    quint64 book_generation() const { return book_generation_.load(); }
    quint64 list_generation() const { return list_generation_.load(); }

    // GUI thread: pages from `first_index` on moved at the current list generation.
    void record_edit(int first_index);
    // True when a result read from page `index` under these generations may name another
    // page now: read from another book, or before an edit at or before `index`.
    bool result_is_stale(int index, quint64 book_generation, quint64 list_generation) const;

    // The reading target (GUI thread): the page being read, the path the book was opened
    // from and whether it was opened as a single file, so a refresh reopens it the same way.
    int current_index = -1;
    QString target_path;
    bool target_is_direct = false;

private:
    PageList pages_;
    mutable QMutex lock_;
    std::atomic<quint64> book_generation_{0};
    std::atomic<quint64> list_generation_{0};
    // Edits of the book of `edits_book_generation_`, as (list generation after the edit,
    // first index).
    QList<QPair<quint64, int>> edits_;
    quint64 edits_book_generation_ = 0;
};
