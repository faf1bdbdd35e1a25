// The owner of one background job: a worker object and the thread it runs on.
#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

// Threads: every member function is called on the thread that owns the job (the GUI
// thread). A job's results reach that thread only through queued signals of its worker,
// connected by the caller before start().
class JobThread {
public:
    JobThread() = default;
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    // Stops a running job as stop() does; the worker and its thread end before the owner.
    ~JobThread();

    // Moves `worker` to a new thread, owned from now on, and calls `run` there once; the
    // thread ends when `run` returns (it must not throw). `ask_to_stop` is what stop() asks
    // of a job that still runs; it is called on the owner's thread while `run` may be under
    // way, so it must be safe against it. Without it a job always runs to its end. A job
    // started before is stopped and disposed of first.
    void start(std::unique_ptr<QObject> worker, std::function<void()> run,
               std::function<void()> ask_to_stop = {});
    // Asks a running job to stop, tells its thread to quit (which ends every event loop of
    // the thread), waits for the thread to end and disposes of the worker and the thread. Does nothing when no job was started and when called again.
    void stop();
    bool is_running() const { return thread_ && thread_->isRunning(); }
    // The thread of the job started last and not yet disposed of; null otherwise.
    QThread* thread() const { return thread_.get(); }
    QObject* worker() const { return worker_.get(); }

private:
    // Declared before the worker, so the worker goes first should the owner be destroyed
    // some other way than through stop().
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> worker_;
    std::function<void()> ask_to_stop_;
};
