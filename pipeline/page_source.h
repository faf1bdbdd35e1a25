// What the preloader needs of whoever holds the open book: the page being read, the
// page-list generations and a page's bytes by index.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class PageSource {
public:
    virtual ~PageSource() = default;
    // The page the reader is on. Read on the GUI thread when a request is queued.
    virtual int reading_index() const = 0;
    // Generations of the open book and of its page list; any thread.
    virtual quint64 book_generation() const = 0;
    virtual quint64 list_generation() const = 0;
    // The bytes of page `index` of the current list, with the generations of the record
    // read; called on the preload thread.
    virtual QByteArray extract_single_page_bytes(int index, quint64* book_generation = nullptr,
                                                 quint64* list_generation = nullptr) = 0;
};
