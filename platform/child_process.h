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

// Nothing when the child cannot start, or when the time-out passes or cancel is raised
// first; the child is then killed and reaped. Standard error is discarded. Any thread.
std::optional<ChildResult> run_child_process(const QString& program, const QStringList& args, int timeout_ms,
                                             const std::atomic<bool>* cancel = nullptr);
