// FileOpsWorker: carries out planned copies and moves.
#include "browser/file_ops_worker.h"

FileOpsWorker::FileOpsWorker(const QList<FileOperation>& ops) : ops_(ops) {}

void FileOpsWorker::run()
{
    emit finished(false);
}
