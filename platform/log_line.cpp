// Diagnostic lines on standard output and standard error.
#include "platform/log_line.h"

#include <cstdio>

namespace {

// Text, line feed and flush go out as three calls on the given stream, shared by the four public
// overloads, which convert a QString to UTF-8 and choose the stream.
void write_line(const QByteArray& utf8_line, std::FILE* stream)
{
    std::fputs(utf8_line.constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

void print_line(const QString& line)
{
    write_line(line.toUtf8(), stdout);
}

void print_line(const QByteArray& utf8_line)
{
    write_line(utf8_line, stdout);
}

void print_error_line(const QString& line)
{
    write_line(line.toUtf8(), stderr);
}

void print_error_line(const QByteArray& utf8_line)
{
    write_line(utf8_line, stderr);
}
