// FakePageSource: every member under one mutex, never held across a held read.
#include "support/fake_page_source.h"

#include <QMutexLocker>
#include <stdexcept>

void FakePageSource::set_page(int index, const QByteArray& bytes)
{
    QMutexLocker lock(&mutex_);
    pages_.insert(index, bytes);
}

void FakePageSource::set_throwing(int index)
{
    QMutexLocker lock(&mutex_);
    throwing_ = index;
}

void FakePageSource::set_reading_index(int index)
{
    QMutexLocker lock(&mutex_);
    reading_index_ = index;
}

void FakePageSource::set_generations(quint64 book, quint64 list)
{
    QMutexLocker lock(&mutex_);
    book_ = book;
    list_ = list;
}

void FakePageSource::hold_page(int index)
{
    QMutexLocker lock(&mutex_);
    held_index_ = index;
    // Arms release() again, so that it gives one permit for this hold.
    open_given_ = false;
}

bool FakePageSource::wait_until_held(int timeout_ms)
{
    // Takes the permit that the held read gives, so a second wait needs a second held read.
    return held_.tryAcquire(1, timeout_ms);
}

void FakePageSource::release()
{
    QMutexLocker lock(&mutex_);
    // Without the flag, a repeated release() would leave a spare permit, and the next held read
    // would pass without waiting.
    if (!open_given_) {
        open_given_ = true;
        open_.release();
    }
}

int FakePageSource::reads_of(int index) const
{
    QMutexLocker lock(&mutex_);
    return reads_.value(index);
}

int FakePageSource::reading_index() const
{
    QMutexLocker lock(&mutex_);
    return reading_index_;
}

quint64 FakePageSource::book_generation() const
{
    QMutexLocker lock(&mutex_);
    return book_;
}

quint64 FakePageSource::list_generation() const
{
    QMutexLocker lock(&mutex_);
    return list_;
}

QByteArray FakePageSource::extract_single_page_bytes(int index, quint64* book_generation,
                                                     quint64* list_generation)
{
    bool hold = false;
    {
        QMutexLocker lock(&mutex_);
        reads_[index] += 1;
        hold = index == held_index_;
        // Disarmed at once, so a later read of the same page goes straight through.
        if (hold)
            held_index_ = -1;
    }
    // The wait happens with the mutex free. release() locks it too, so holding it here would block
    // release() until the 20 seconds ran out.
    if (hold) {
        held_.release();
        open_.tryAcquire(1, 20000);
    }
    QMutexLocker lock(&mutex_);
    // Both generations are stored before the throw below, so the caller has them even when the
    // read fails.
    if (book_generation)
        *book_generation = book_;
    if (list_generation)
        *list_generation = list_;
    if (index == throwing_)
        throw std::runtime_error("page reader failed");
    return pages_.value(index);
}
