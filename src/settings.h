#pragma once
// The settings store's file format: one line of JSON, members in first-written
// order, ASCII only. Free functions so tests can call them directly.
#include <QByteArray>
#include <QString>
#include <optional>

// The value stored under key, or nothing when the member is missing, null,
// not a string, or the file cannot be read or parsed.
std::optional<QString> settings_read(const QString &key, const QString &path);

// Sets key to value and rewrites the whole file atomically. A file that cannot
// be parsed is first moved aside to path + ".bak". Returns false when the file
// cannot be written (the reason goes to standard error).
bool settings_write(const QString &key, const QString &value, const QString &path);

// The written form of a JSON text: used by settings_write, exposed for tests.
// Gives an empty array when the text is not a JSON object.
QByteArray settings_format(const QByteArray &json_object_text);

// A JSON string literal in the store's escaping (quotes included).
QByteArray settings_quote(const QString &text);
