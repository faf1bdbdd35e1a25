// ArchiveLoadWorker: format detection, member rules, pre-read and sort.
#include "catalogue/archive_load_worker.h"

ArchiveLoadWorker::ArchiveLoadWorker(const QString& archive_path, const QStringList& valid_extensions,
                                     int solid_mem_limit_mb)
    : archive_path_(archive_path), valid_extensions_(valid_extensions), solid_mem_limit_mb_(solid_mem_limit_mb)
{
}

void ArchiveLoadWorker::run()
{
    emit finished(PageList());
}

void ArchiveLoadWorker::stop()
{
    stopped_ = true;
}
