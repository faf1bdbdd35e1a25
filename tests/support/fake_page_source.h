// A page source for the preloader without a window: page bytes by index, and a reading
// index and page-list generations the test sets. Safe to use from the GUI thread while the
// preload thread reads it; the preloader over it must be destroyed first.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSemaphore>

#include "pipeline/page_source.h"

class FakePageSource : public PageSource {
public:
    // Page `index` reads as `bytes`; a page never set reads as no bytes.
    void set_page(int index, const QByteArray& bytes);
    // Reading page `index` throws, as a reader failing inside a library might.
    void set_throwing(int index);
    void set_reading_index(int index);
    void set_generations(quint64 book, quint64 list);

    // The next read of page `index` waits on the preload thread until release() (20 s at
    // the most, so a failing check cannot hang the test). The record's generations are taken
    // when the wait ends, as a list edit during the read would leave them.
    void hold_page(int index);
    // True once the held read has begun.
    bool wait_until_held(int timeout_ms = 10000);
    // Lets a held read go on; harmless when nothing is held.
    void release();
    // How many times page `index` has been read.
    int reads_of(int index) const;

    int reading_index() const override;
    quint64 book_generation() const override;
    quint64 list_generation() const override;
    QByteArray extract_single_page_bytes(int index, quint64* book_generation = nullptr,
                                         quint64* list_generation = nullptr) override;

private:
    mutable QMutex mutex_;
    QHash<int, QByteArray> pages_;
    QHash<int, int> reads_;
    int throwing_ = -1;
    int reading_index_ = 0;
    quint64 book_ = 1;
    quint64 list_ = 1;
    int held_index_ = -1;
    // False from hold_page until release() has let the hold go.
    bool open_given_ = true;
    QSemaphore held_;
    QSemaphore open_;
};
