// The temporary copy of an archived video page, written on a thread of its own.
#pragma once

#include "catalogue/page_node.h"
#include "platform/job_thread.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// Removes a temporary copy and the folder of its own it lies in, when that is empty then;
// true when no file is left at `path`.
bool remove_video_copy(const QString& path);

// One copy to write: the page record (a value, read on the copy's thread), the file to
// create (it must not exist) and the most bytes the copy may hold.
struct VideoCopyRequest {
    quint64 serial = 0;
    PageNode node;
    QString path;
    qint64 byte_limit = 0;
};

// Writes one copy on the job's thread. ZIP members are streamed block by block; every
// other kind is read whole through `read_whole` (which must be safe on any thread) and
// written only when it fits the limit. A copy that does not end complete leaves no file.
class VideoCopyWorker : public QObject {
    Q_OBJECT
public:
    using ReadWhole = std::function<QByteArray(const PageNode&)>;
    VideoCopyWorker(VideoCopyRequest request, ReadWhole read_whole, const std::atomic<bool>* cancel);
    void run();

signals:
    // complete: the file is the whole member. error: the reason a copy that was begun did
    // not end complete (empty when the member gave no bytes or the copy was stopped).
    void finished(quint64 serial, const QString& path, bool complete, const QString& error);

private:
    VideoCopyRequest request_;
    ReadWhole read_whole_;
    const std::atomic<bool>* cancel_;
};

// The owner of the copy thread: one copy at a time. Starting a copy stops the one still
// running (its partial file goes); stop() and the destructor stop and wait. Results reach
// the owner's thread only through the worker's queued `finished`, which carries the
// request's serial so a result of a stopped copy can be told from the current one.
// Threads: GUI thread.
class VideoCopyJob : public JobThread {
public:
    ~VideoCopyJob();
    void start_copy(const VideoCopyRequest& request, VideoCopyWorker::ReadWhole read_whole, QObject* context,
                    std::function<void(quint64 serial, const QString& path, bool complete, const QString& error)> done);
    // Copies begun since the job was made, for tests and diagnostics.
    int copies_started() const { return copies_started_; }

private:
    std::shared_ptr<std::atomic<bool>> cancel_;
    int copies_started_ = 0;
};
