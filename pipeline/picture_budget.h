// One bound on the decoded pixels the reader holds at once, shared by the picture caches
// and the preloader's decodes in flight.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <atomic>

// The pictures of the view cache and the pool (each counted once, however many entries
// share it) and the decodes the preloader has started or delivered but the window has not
// yet taken stay within this many bytes together. With the reader's own 100 to 250 MB it
// keeps the process under 1 GB, and it holds an ordinary reading window (the 20 pages the
// preloader keeps around the current one are about 700 MB as A4 scans at 300 dpi; the view
// shares most of them). A picture larger than the whole budget is still shown, alone: it
// is decoded on the window's thread after every other picture is let go.
inline constexpr qint64 PICTURE_BUDGET_BYTES = qint64(640) << 20;

// Thread-safe: the GUI thread reports what the caches hold; the preload thread reserves
// room for a decode before it starts and the window releases it when it takes the result.
class PictureBudget {
public:
    explicit PictureBudget(qint64 limit = PICTURE_BUDGET_BYTES) : limit_(limit) {}

    qint64 limit() const { return limit_; }
    qint64 cached() const { return cached_.load(); }
    qint64 in_flight() const { return in_flight_.load(); }

    // Reserves `bytes` for a decode when the caches and the decodes in flight leave room.
    bool try_reserve(qint64 bytes)
    {
        qint64 flying = in_flight_.load();
        do {
            if (cached_.load() + flying + bytes > limit_)
                return false;
        } while (!in_flight_.compare_exchange_weak(flying, flying + bytes));
        return true;
    }
    void release(qint64 bytes) { in_flight_.fetch_sub(std::max<qint64>(bytes, 0)); }
    void set_cached(qint64 bytes) { cached_.store(bytes); }

private:
    const qint64 limit_;
    std::atomic<qint64> cached_{0};
    std::atomic<qint64> in_flight_{0};
};
