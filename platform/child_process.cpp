// Runs an external tool with an argument list, null standard input and a time-out.
#include "platform/child_process.h"

#include "platform/fs_names.h"

#include <QElapsedTimer>
#include <QProcess>

std::optional<ChildResult> run_child_process(const QString& program, const QStringList& args, int timeout_ms,
                                             const std::atomic<bool>* cancel, qint64 max_output)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(fs_child_arguments(args));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(timeout_ms))
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    ChildResult result;
    // Short slices, so a cancel is seen soon; the output is drained as it comes.
    // Takes what has arrived, never more than one byte past the bound (which tells it was
    // passed); only the bytes available are asked for, so no read allocates the bound.
    const auto drain = [&] {
        const qint64 room = std::max<qint64>(0, max_output + 1 - result.output.size());
        result.output += process.read(std::min(process.bytesAvailable(), room));
        return result.output.size() <= max_output;
    };
    while (!process.waitForFinished(50)) {
        const bool within = drain();
        if (process.state() == QProcess::NotRunning && within)
            break;
        if (!within || (cancel && cancel->load()) || timer.elapsed() > timeout_ms) {
            process.kill();
            process.waitForFinished(-1);
            return std::nullopt;
        }
    }
    if (!drain() || process.bytesAvailable() > 0)
        return std::nullopt;
    result.exit_code = process.exitCode();
    result.normal_exit = process.exitStatus() == QProcess::NormalExit;
    return result;
}
