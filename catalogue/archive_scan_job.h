// The owner of the archive scan: at most one scan at a time, on its own thread.
#pragma once

#include <memory>

#include "platform/job_thread.h"

class ArchiveLoadWorker;

// Stopping a scan keeps its result from being delivered; a listing under way still runs to
// its end, and the stop waits for it. The destructor stops as stop() does.
class ArchiveScanJob : public JobThread {
public:
    using JobThread::start;
    // Runs the scan of `worker` on a new thread once a scan still running has been stopped.
    // The caller connects the worker's finished and error_occurred signals beforehand.
    void start(std::unique_ptr<ArchiveLoadWorker> worker);
};
