/*
 * Sends a line and its newline to stdout in one fwrite, then flushes.
 */
#include "print_line.h"

#include "native_path.h"

#include <cstdio>

void print_line(const QString &line)
{
    const QByteArray bytes = readable_text(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
