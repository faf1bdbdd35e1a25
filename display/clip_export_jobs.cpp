// ClipExportJobs: starting the export processes and finishing them at shut-down.
#include "display/clip_export_jobs.h"

#include "display/video_copy_job.h"

#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <climits>

#include "platform/fs_names.h"

// Runs each export as its own process and keeps a list of those still going, so that shut-down can
// wait for them and temporary source copies outlive their readers. start adds an entry; the end of
// the process, or its failure to start, removes the entry, drops copies nobody reads any more and
// reports the exit code. finish takes over the whole list instead and reports nothing. Destruction
// goes through finish while the members still exist.
ClipExportJobs::~ClipExportJobs()
{
    finish();
}

void ClipExportJobs::start(const QString& program, const QStringList& arguments, const QString& output,
                           QObject* parent, std::function<void(int exit_code)> done, const QString& source)
{
    auto* process = new QProcess(parent);
    process->setStandardInputFile(QProcess::nullDevice());
    // ffmpeg talks a lot; nothing reads it, so it is not kept in memory.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, &context_, [this, process, done](int exit_code) {
        // The entry goes before done is called, so done sees running() without this export and may
        // start another.
        forget(process);
        // The process is still sending this signal, so it may only be deleted once control is back
        // in the event loop.
        process->deleteLater();
        done(exit_code);
    });
    QObject::connect(process, &QProcess::errorOccurred, &context_, [this, process, done](QProcess::ProcessError error) {
        // A program that never ran sends no finished signal; it still gets its result.
        if (error != QProcess::FailedToStart)
            return;
        forget(process);
        process->deleteLater();
        done(-1);
    });
    // The entry must be in the list before the start, since a failure may be signalled from within
    // start and forget has to find it.
    exports_.append(Export{process, output, source});
    process->start(program, fs_child_arguments(arguments));
}

void ClipExportJobs::forget(QProcess* process)
{
    exports_.removeIf([process](const Export& job) { return job.process == process; });
    remove_unread_copies();
}

bool ClipExportJobs::remove_when_unread(const QString& path)
{
    // Exports started without a source hold an empty one, so an empty path must never count as a
    // match.
    const bool read = std::any_of(exports_.cbegin(), exports_.cend(),
                                  [&path](const Export& job) { return !path.isEmpty() && job.source == path; });
    // A path asked for twice is listed once, so it is removed once.
    if (read && !removals_after_export_.contains(path))
        removals_after_export_.append(path);
    return read;
}

void ClipExportJobs::remove_unread_copies()
{
    // Several exports can read the same copy; it stays listed until the last of them has left
    // exports_.
    removals_after_export_.removeIf([this](const QString& path) {
        const bool read = std::any_of(exports_.cbegin(), exports_.cend(),
                                      [&path](const Export& job) { return job.source == path; });
        if (read)
            return false;
        remove_video_copy(path);
        return true;
    });
}

void ClipExportJobs::finish()
{
    // One deadline serves all exports: if the first takes 4 of the 10 seconds, 6 remain for the
    // others.
    QDeadlineTimer deadline(shutdown_wait_ms);
    const QList<Export> running = exports_;
    exports_.clear();
    for (const Export& job : running) {
        // The parent may have deleted the process already; the QPointer is then null.
        QProcess* process = job.process.data();
        if (!process)
            continue;
        // Cut before waiting, because waitForFinished can send finished, which would call done and
        // schedule a second deletion.
        process->disconnect(&context_);
        // The lower bound of 0 matters: a negative time would make waitForFinished wait without
        // limit.
        const int wait_ms = int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(wait_ms)) {
            process->kill();
            process->waitForFinished(5000);
            // A stopped export leaves a truncated clip; it must not pass for a finished one.
            if (!job.output.isEmpty())
                QFile::remove(job.output);
        }
        delete process;
    }
    // Runs after the processes are gone and exports_ is empty, so every waiting copy is released
    // here.
    remove_unread_copies();
}
