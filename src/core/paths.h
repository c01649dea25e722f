#pragma once
// Paths as the choosers give them: "/" separators.
#include <QString>

// The path before the last separator, trailing separators dropped, a root
// keeping its own ("D:/books/x" -> "D:/books", "D:/x" -> "D:/", "/x" -> "/").
QString parent_folder(const QString &path);

// folder joined with name; no separator is added after one that ends in "/".
QString join_path(const QString &folder, const QString &name);

// Whether two paths name the same folder (canonical paths; a missing folder
// compares by its cleaned absolute path).
bool same_folder(const QString &a, const QString &b);

// Extension of the file name at the end of path, from its last "." on, dot
// included; empty when the name has no dot or only leading dots (".pdf").
QString file_extension(const QString &path);
