#pragma once
// The command line's words. Every text is written in Chinese, as the window
// shows it; outside a Chinese locale translations/lumarel_en.ts gives the
// English of the command line's own texts and of the jobs' reasons alike.
#include <QString>

// Whether the messages locale (LC_ALL, else LC_MESSAGES, else LANG) is Chinese.
bool chinese_locale();

// English outside a Chinese locale: installs the translation. Once, after
// the application object exists.
void use_locale_language();

// The commands and their arguments; shown with a usage error.
QString usage_text();
// The whole help: usage, options, what is printed, exit status.
QString help_text();

// One line on standard error, UTF-8 (bytes of a name that are not shown as "\\xB1"), flushed.
void print_error_line(const QString &line);
