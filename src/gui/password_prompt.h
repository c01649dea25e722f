#pragma once
// The prompt for a locked PDF's password.
#include <QString>
#include <optional>

class QWidget;
struct Look;

// Asks over window for the password of the locked PDF file, the characters
// hidden; `again` says that the last one was wrong. Nothing when cancelled.
std::optional<QString> ask_password(QWidget *window, const Look &look, const QString &file, bool again);
