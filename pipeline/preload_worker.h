// The background preloader: a low-priority thread that decodes queued pages ahead.
#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>

#include "catalogue/page_node.h"
#include "pipeline/page_source.h"
#include "pipeline/picture_budget.h"

// One queued request: the page index and its record when it was asked for. The thread
// reads the page again by index when it runs the task.
struct PreloadTask {
    int index = -1;
    PageNode node;
    // The window's page-list generations when the task was queued.
    quint64 book_generation = 0;
    quint64 list_generation = 0;
    // Picture budget reserved for its decode, released when the window takes the result.
    qint64 reserved = 0;
};

// Threads: every member function except run() and _extract_node_bytes() is called on the
// GUI thread. The queue and _last_preload_index are guarded by the mutex, which is held
// only for one queue operation and never while extracting or decoding.
class PreloadWorker : public QThread {
    Q_OBJECT
public:
    // `source` (may be null: nothing is read) outlives the worker.
    explicit PreloadWorker(PageSource* source = nullptr, QObject* parent = nullptr);
    ~PreloadWorker() override;

    void request_preload(int index, const PageNode& node);
    bool is_queued(int index) const;
    void remove_queued_task(int index);
    void clear_queue();
    // True while the thread works on page `index` of the current page list, or has sent
    // its result and the window has not taken it yet (see mark_received). Asking for the
    // page again then would decode it twice: a queue trim never stops a task in hand.
    bool is_in_hand(int index) const;
    // The window took the result (picture or failure) for page `index`.
    void mark_received(int index);
    // Drops queued work, clears the running flag, wakes the thread and waits for it.
    void stop();

    // The queued indexes, first to run first.
    QList<int> queued_indexes() const;
    // Whether a request starts the thread (default true); tests switch it off to look at
    // the queue a trigger builds.
    void set_autostart(bool autostart) { _autostart = autostart; }
    // The budget a decode reserves its picture's bytes from before it starts (none: no
    // bound). A page whose picture does not fit is reported failed instead of decoded, so
    // the window decodes it itself when it shows it, after making room. Set before the
    // thread starts.
    void set_picture_budget(std::shared_ptr<PictureBudget> budget) { budget_ = std::move(budget); }

signals:
    // Emitted on the preload thread; the generations are those of the page record read.
    void data_ready(int index, const QImage& image, quint64 book_generation, quint64 list_generation);
    // Emitted on the preload thread when a task gave no picture (no bytes, or not decodable).
    void page_failed(int index, quint64 book_generation, quint64 list_generation);

protected:
    void run() override;

private:
    QByteArray _extract_node_bytes(int index, quint64* book_generation, quint64* list_generation);
    // Under the mutex: takes the in-hand task at `at` out, releasing its reservation.
    void drop_in_hand_locked(qsizetype at);
    void clear_in_hand_locked();
    // Sets the reservation of the in-hand task `task` (the same request) to `bytes`,
    // releasing what it held; false when the task is no longer in hand.
    bool set_reserved(const PreloadTask& task, qint64 bytes);

    PageSource* source_ = nullptr;
    mutable QMutex _mutex;
    QWaitCondition _wake;
    QList<PreloadTask> _queue;
    // Tasks taken from the queue whose result the window has not received yet, oldest first.
    QList<PreloadTask> _in_hand;
    int _last_preload_index = -1;
    std::shared_ptr<PictureBudget> budget_;
    std::atomic<bool> _running{true};
    bool _autostart = true;
};
