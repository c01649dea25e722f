#pragma once
// The settings store's file format: one line of JSON, members in first-written
// order, ASCII only. Free functions so tests can call them directly.
#include <QByteArray>
#include "failure.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Larger than this is a damaged file, as is nesting deeper than a settings file needs.
constexpr int settings_max_size = 1 << 20;

// The value stored under key, or nothing when the member is missing, null,
// not a string, or the file cannot be read or parsed. Only a regular file is
// read: a link, a pipe or a folder gives nothing, and nothing waits.
std::optional<QString> settings_read(const QString &key, const QString &path);
// The values of keys, in their order, from one reading of the file.
std::vector<std::optional<QString>> settings_read_all(const QStringList &keys, const QString &path);

// Sets key to value and rewrites the whole file atomically. A file that cannot
// be parsed is first moved aside to path + ".bak"; a link at path is replaced,
// not written through. Returns false when the file cannot be written or a
// pipe, device or folder stands at path (the reason goes to standard error).
bool settings_write(const QString &key, const QString &value, const QString &path);

// Writes bytes under a fresh name beside path and renames it over path, so a
// link at path is replaced rather than followed and no reader sees half a
// file. mode sets the permissions (below 0: the umask's).
Failure settings_replace_file(const QString &path, const QByteArray &bytes, int mode = -1);

// The written form of a JSON text: used by settings_write, exposed for tests.
// Gives an empty array when the text is not a JSON object.
QByteArray settings_format(const QByteArray &json_object_text);

// A JSON string literal in the store's escaping (quotes included).
QByteArray settings_quote(const QString &text);
