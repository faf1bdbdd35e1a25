// PreloadWorker: queue, thread loop and stop.
#include "pipeline/preload_worker.h"

#include "app/folvane.h"

PreloadWorker::PreloadWorker(Folvane* parent) : QThread(parent), viewer_(parent) {}

PreloadWorker::~PreloadWorker()
{
    if (isRunning())
        stop();
}

void PreloadWorker::clear_queue()
{
    QMutexLocker lock(&mutex_);
}

void PreloadWorker::stop()
{
    running_ = false;
    clear_queue();
    wait();
}

void PreloadWorker::run() {}
