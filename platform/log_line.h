// Diagnostic lines: one line of text written as UTF-8 and flushed at once, so a line printed
// just before a crash or a kill is not left in a buffer. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

// Writes line and a line feed to standard output. The text ends at its first NUL, if any.
void print_line(const QString& line);
// The same for bytes that are already UTF-8 (an exception's what(), say), written unchanged.
void print_line(const QByteArray& utf8_line);

// The same on standard error.
void print_error_line(const QString& line);
void print_error_line(const QByteArray& utf8_line);
