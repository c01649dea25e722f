#pragma once
// Diagnostic lines on standard output.
#include <QString>

// One line on standard output, UTF-8 (bytes of a name that are not shown as
// "\\xB1"), flushed. Used for every diagnostic line.
void print_line(const QString &line);
