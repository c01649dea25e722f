#pragma once
// Diagnostic lines: what the workers and the window note as they go, all
// through one Qt logging category, off unless asked.
#include <QLoggingCategory>
#include <QString>

// "lumarel.diagnostics": its info messages are the diagnostic lines, off by
// default; QT_LOGGING_RULES="lumarel.diagnostics.info=true" shows them
// through Qt's handler (standard error).
Q_DECLARE_LOGGING_CATEGORY(lumarel_diagnostics)

// One diagnostic line, as it is, from any thread. Nothing when the category
// is off.
void diagnostic(const QString &line);

// The window's (and the tests') way: the category on, unless QT_LOGGING_RULES
// says otherwise, and its lines written with print_line; every other message
// goes on to the handler that was there. Safe from any thread; a second
// call changes nothing.
void send_diagnostics_to_stdout();
