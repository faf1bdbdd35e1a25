// PreloadWorker: the request queue, the thread loop and stopping.
#include "pipeline/preload_worker.h"

#include <QMutexLocker>
#include <algorithm>
#include <exception>
#include <optional>

#include "pipeline/jpeg_decode.h"
#include "pipeline/preload_plan.h"
#include "platform/log_line.h"

namespace {

// Results in flight at once: the one being decoded plus those the window has not taken.
constexpr qsizetype kMaxInHand = 16;

}  // namespace

// Only stores the source; the thread starts with the first request that finds autostart on.
PreloadWorker::PreloadWorker(PageSource* source, QObject* parent) : QThread(parent), source_(source)
{
}

PreloadWorker::~PreloadWorker()
{
    // The thread uses the queue, mutex and condition, so it must have ended before these members
    // are destroyed.
    stop();
}

void PreloadWorker::request_preload(int index, const PageNode& node)
{
    // A record of this type is dropped before the reading index is noted, so it does not affect
    // the next window's direction.
    if (node.type == PageType::None)
        return;
    {
        QMutexLocker lock(&_mutex);
        const int current = source_ ? source_->reading_index() : 0;
        const int last = _last_preload_index;
        // The previous index is read before it is overwritten, since the two together give the
        // direction. With 25 before and 20 now, the window is 8 to 22; with 15 before, it is 18 to
        // 32.
        _last_preload_index = current;
        const IndexRange window = preload_queue_window(current, last);
        // Removing the same index as well means a repeated request moves to the end with a fresh
        // record and generations, so no index is queued twice.
        _queue.removeIf([&](const PreloadTask& task) {
            return task.index == index || !window.contains(task.index);
        });
        PreloadTask task{index, node};
        if (source_) {
            task.book_generation = source_->book_generation();
            task.list_generation = source_->list_generation();
        }
        _queue.append(std::move(task));
    }
    _wake.wakeAll();
    // After stop() the running flag stays false, so a late request is queued but never restarts
    // the thread.
    if (_autostart && !isRunning() && _running.load())
        start(QThread::LowPriority);
}

bool PreloadWorker::is_queued(int index) const
{
    QMutexLocker lock(&_mutex);
    for (const PreloadTask& task : _queue)
        if (task.index == index)
            return true;
    return false;
}

bool PreloadWorker::is_in_hand(int index) const
{
    const quint64 book = source_ ? source_->book_generation() : 0;
    const quint64 list = source_ ? source_->list_generation() : 0;
    QMutexLocker lock(&_mutex);
    // Both generations must match: a task left from an earlier page list does not hold back a
    // request for the same index in the current one.
    for (const PreloadTask& task : _in_hand)
        if (task.index == index && task.book_generation == book && task.list_generation == list)
            return true;
    return false;
}

void PreloadWorker::mark_received(int index)
{
    QMutexLocker lock(&_mutex);
    const qsizetype at = std::find_if(_in_hand.cbegin(), _in_hand.cend(),
                                      [index](const PreloadTask& task) { return task.index == index; })
                         - _in_hand.cbegin();
    // Takes the oldest entry with this index, whatever its generations. When there is none, as
    // after stop(), the search gives the list's size and nothing changes.
    if (at < _in_hand.size())
        drop_in_hand_locked(at);
}

void PreloadWorker::drop_in_hand_locked(qsizetype at)
{
    // The reservation is read from the entry, so it has to be released before the entry is
    // removed.
    if (budget_)
        budget_->release(_in_hand.at(at).reserved);
    _in_hand.removeAt(at);
}

void PreloadWorker::clear_in_hand_locked()
{
    while (!_in_hand.isEmpty())
        drop_in_hand_locked(_in_hand.size() - 1);
}

bool PreloadWorker::set_reserved(const PreloadTask& task, qint64 bytes)
{
    QMutexLocker lock(&_mutex);
    for (PreloadTask& held : _in_hand) {
        if (held.index == task.index && held.book_generation == task.book_generation &&
            held.list_generation == task.list_generation) {
            // Gives back the old amount and only records the new one, so the caller must already
            // have reserved `bytes`. Passing 0 simply returns what the task held.
            if (budget_)
                budget_->release(held.reserved);
            held.reserved = bytes;
            return true;
        }
    }
    return false;
}

void PreloadWorker::remove_queued_task(int index)
{
    QMutexLocker lock(&_mutex);
    _queue.removeIf([index](const PreloadTask& task) { return task.index == index; });
}

void PreloadWorker::clear_queue()
{
    QMutexLocker lock(&_mutex);
    _queue.clear();
}

QList<int> PreloadWorker::queued_indexes() const
{
    QMutexLocker lock(&_mutex);
    QList<int> out;
    for (const PreloadTask& task : _queue)
        out.append(task.index);
    return out;
}

void PreloadWorker::stop()
{
    {
        QMutexLocker lock(&_mutex);
        _running = false;
        _queue.clear();
        clear_in_hand_locked();
    }
    _wake.wakeAll();
    // A task already being extracted or decoded is not interrupted, so this can block until that
    // step returns.
    wait();
}

QByteArray PreloadWorker::_extract_node_bytes(int index, quint64* book_generation, quint64* list_generation)
{
    if (!source_)
        return {};
    try {
        // An exception becomes an empty array, which run() treats like a page without bytes and
        // reports as failed.
        return source_->extract_single_page_bytes(index, book_generation, list_generation);
    } catch (const std::exception& error) {
        print_line(QByteArray("⚠️ 先読みデータ抽出中に例外をキャッチしました: ") + error.what());
    } catch (...) {
        print_line(QStringLiteral("⚠️ 先読みデータ抽出中に例外をキャッチしました: unknown error"));
    }
    return {};
}

void PreloadWorker::run()
{
    while (_running.load()) {
        std::optional<PreloadTask> task;
        {
            QMutexLocker lock(&_mutex);
            // Both request_preload and stop change what is checked here under the mutex
            // before waking the condition, so no wake-up is lost.
            while (_running.load() && _queue.isEmpty())
                _wake.wait(&_mutex);
            if (!_running.load())
                break;
            // The task leaves the queue and enters the in-hand list under one lock, so with a
            // source it is never missing from both.
            task = _queue.takeFirst();
            // Only a window takes results; a bound keeps a lost one from piling up.
            if (source_) {
                // With 16 entries held, the oldest goes and its reservation is released before the
                // new one is added, so the list stays at 16.
                if (_in_hand.size() >= kMaxInHand)
                    drop_in_hand_locked(0);
                _in_hand.append(*task);
            }
        }
        quint64 book_generation = 0;
        quint64 list_generation = 0;
        bool delivered = false;
        try {
            const QByteArray bytes = _extract_node_bytes(task->index, &book_generation, &list_generation);
            bool room = true;
            if (budget_ && !bytes.isEmpty()) {
                const qint64 need = declared_picture_bytes(bytes);
                room = budget_->try_reserve(need);
                // stop() may have emptied the in-hand list since the task was taken. No entry then
                // carries the reservation, so it is released here or it would stay counted.
                if (room && !set_reserved(*task, need))
                    budget_->release(need);
            }
            // The flag is checked again before the decode, because stop() waits for this thread.
            if (room && !bytes.isEmpty() && _running.load()) {
                const QImage image = decode_page_image(bytes);
                if (!image.isNull() && _running.load()) {
                    emit data_ready(task->index, image, book_generation, list_generation);
                    // On success the entry and its reservation stay in hand until mark_received().
                    delivered = true;
                }
            }
        } catch (...) {
            delivered = false;
        }
        // A failed task gives its bytes back at once, but its entry stays in hand until the window
        // takes the failure.
        if (!delivered)
            set_reserved(*task, 0);
        if (!delivered && _running.load())
            emit page_failed(task->index, book_generation, list_generation);
        if (!_running.load()) {
            QMutexLocker lock(&_mutex);
            clear_in_hand_locked();
        }
    }
}
