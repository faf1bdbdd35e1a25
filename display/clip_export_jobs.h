// The owner of the clip exports still running: one ffmpeg process each.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// Threads: GUI thread only.
class ClipExportJobs {
public:
    ClipExportJobs() = default;
    ClipExportJobs(const ClipExportJobs&) = delete;
    ClipExportJobs& operator=(const ClipExportJobs&) = delete;
    // Finishes the exports still running as finish() does.
    ~ClipExportJobs();

    // Starts `program` with `arguments`, writing the clip `output`, as a child of `parent`,
    // its standard streams on the null device. Once it ends, `done` gets its exit code (-1
    // when it could not be started) unless finish() has come first; the process then
    // deletes itself later.
    void start(const QString& program, const QStringList& arguments, const QString& output, QObject* parent,
               std::function<void(int exit_code)> done);
    // Waits up to shutdown_wait_ms in all for the exports still running, kills the rest and
    // removes their partial clips, and deletes every process; `done` is called for none of
    // them. Does nothing when none runs.
    void finish();
    qsizetype running() const { return exports_.size(); }

    int shutdown_wait_ms = 10000;

private:
    struct Export {
        QPointer<QProcess> process;
        QString output;
    };
    void forget(QProcess* process);

    QList<Export> exports_;
    // The context of every connection to a process, so finish() can cut them all.
    QObject context_;
};
