#pragma once
// Paths as the choosers give them: "/" separators. Whatever asks the file
// system goes by the path's exact bytes (native_path.h), never through Qt's
// file classes, which would re-encode a name that is not UTF-8.
#include <QString>
#include <optional>

// The path before the last separator, trailing separators dropped, a root
// keeping its own ("D:/books/x" -> "D:/books", "D:/x" -> "D:/", "/x" -> "/").
QString parent_folder(const QString &path);

// The last name of path, trailing separators dropped ("a/b/" -> "b"); empty for "/".
QString file_name(const QString &path);

// folder joined with name; no separator is added after one that ends in "/".
QString join_path(const QString &folder, const QString &name);

// path made absolute against the working folder and cleaned ("a/../b" -> "b").
QString absolute_path(const QString &path);

// Whether two paths name the same folder (canonical paths; a missing folder
// compares by its cleaned absolute path).
bool same_folder(const QString &a, const QString &b);

// Extension of the file name at the end of path, from its last "." on, dot
// included; empty when the name has no dot or only leading dots (".pdf").
QString file_extension(const QString &path);

// What stat says of path, links followed.
bool is_file(const QString &path);
bool is_folder(const QString &path);
bool path_exists(const QString &path);
// The size of the file at path; nothing when it cannot be looked at.
std::optional<long long> file_size(const QString &path);

// A path as people paste it: a file:// URL, as file managers copy it, is the
// path it names (percent-decoded to its exact bytes; the host empty or
// localhost); with trim, surrounding whitespace goes first. Text that names
// an existing entry as it stands is kept as it is.
QString pasted_path(const QString &text, bool trim);

// Makes folder and every missing folder above it. 0, or the errno value of
// the level that could not be made (ENOTDIR where a file stands).
int make_folder_path(const QString &folder, int mode = 0777);
