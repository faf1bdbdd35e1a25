// JobThread: starting, stopping and disposing of one background job.
#include "platform/job_thread.h"

JobThread::~JobThread()
{
    stop();
}

void JobThread::start(std::unique_ptr<QObject> worker, std::function<void()> run,
                      std::function<void()> ask_to_stop)
{
    stop();
    auto thread = std::make_unique<QThread>();
    QThread* raw_thread = thread.get();
    worker->moveToThread(raw_thread);
    // Run on the job's thread (the worker lives there); the event loop the thread enters
    // afterwards is left at once, so the thread ends with the job.
    QObject::connect(raw_thread, &QThread::started, worker.get(), [run = std::move(run), raw_thread] {
        run();
        raw_thread->quit();
    });
    thread_ = std::move(thread);
    worker_ = std::move(worker);
    ask_to_stop_ = std::move(ask_to_stop);
    raw_thread->start();
}

void JobThread::stop()
{
    if (!thread_)
        return;
    if (thread_->isRunning()) {
        if (ask_to_stop_)
            ask_to_stop_();
        // Ends every event loop of the thread once the job returns to it. The wait needs
        // nothing of this thread: results travel as queued signals.
        thread_->quit();
        thread_->wait();
    }
    // The thread has ended: nothing of the job can touch the worker any more, and its
    // deferred deletions would need an event loop that may not run again.
    worker_.reset();
    thread_.reset();
    ask_to_stop_ = nullptr;
}
