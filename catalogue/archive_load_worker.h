// The archive scanner: lists a book's members on its own thread and hands back the page list.
#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>

#include "catalogue/page_node.h"

class ArchiveLoadWorker : public QObject {
    Q_OBJECT
public:
    ArchiveLoadWorker(const QString& archive_path, const QStringList& valid_extensions,
                      int solid_mem_limit_mb = 1000);

    void run();
    void stop();

signals:
    void finished(const PageList& pages);
    void error_occurred(const QString& message);

private:
    QString archive_path_;
    QStringList valid_extensions_;
    int solid_mem_limit_mb_;
    std::atomic<bool> stopped_{false};
};
