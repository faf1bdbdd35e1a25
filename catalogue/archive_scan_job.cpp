// ArchiveScanJob: the scan's run and stop on the job owner.
#include "catalogue/archive_scan_job.h"

#include "catalogue/archive_load_worker.h"

void ArchiveScanJob::start(std::unique_ptr<ArchiveLoadWorker> worker)
{
    ArchiveLoadWorker* scan = worker.get();
    JobThread::start(std::move(worker), [scan] { scan->run(); }, [scan] { scan->stop(); });
}
