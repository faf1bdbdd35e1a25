// Runs an external tool with an argument list, standard input on the null device and a
// time-out, capturing standard output.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

struct ChildResult {
    QByteArray output;
    int exit_code = -1;
    bool normal_exit = false;
};

// The most standard output kept by default; a child that writes more is treated as failed.
inline constexpr qint64 CHILD_OUTPUT_LIMIT = qint64(1) << 30;

// Nothing when the child cannot start, when the time-out passes or cancel is raised first,
// or when it writes more than max_output bytes; the child is then killed and reaped.
// Standard error is discarded. Any thread.
std::optional<ChildResult> run_child_process(const QString& program, const QStringList& args, int timeout_ms,
                                             const std::atomic<bool>* cancel = nullptr,
                                             qint64 max_output = CHILD_OUTPUT_LIMIT);
