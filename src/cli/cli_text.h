#pragma once
// The command line's own words, in English or Chinese by the locale. The
// reasons a job fails with come from the jobs themselves, in Chinese.
#include <QString>

// Whether the messages locale (LC_ALL, else LC_MESSAGES, else LANG) is Chinese.
bool chinese_locale();

// Picks the text of the language chosen by use_chinese (English by default).
void use_chinese(bool chinese);
QString say(const char *english, const char *chinese);

// The commands and their arguments; shown with a usage error.
QString usage_text();
// The whole help: usage, options, what is printed, exit status.
QString help_text();

// One line on standard error, UTF-8, flushed.
void print_error_line(const QString &line);
