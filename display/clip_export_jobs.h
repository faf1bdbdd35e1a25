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
    // `source`, when given, is the file the export reads (see remove_when_unread).
    void start(const QString& program, const QStringList& arguments, const QString& output, QObject* parent,
               std::function<void(int exit_code)> done, const QString& source = QString());
    // When an export still running reads the temporary copy `path`, its removal (with
    // remove_video_copy) waits until no running export reads it, and true is returned;
    // otherwise nothing is done and false is returned.
    bool remove_when_unread(const QString& path);
    // Waits up to shutdown_wait_ms in all for the exports still running, kills the rest and
    // removes their partial clips, deletes every process and then the copies that waited
    // for them; `done` is called for none of them. Does nothing when none runs.
    void finish();
    qsizetype running() const { return exports_.size(); }

    int shutdown_wait_ms = 10000;

private:
    struct Export {
        QPointer<QProcess> process;
        QString output;
        QString source;
    };
    void forget(QProcess* process);
    // Removes the copies waiting for their exports that no running export reads any more.
    void remove_unread_copies();

    QList<Export> exports_;
    QStringList removals_after_export_;
    // The context of every connection to a process, so finish() can cut them all.
    QObject context_;
};
