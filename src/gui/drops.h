#pragma once
// What a panel takes from a drop.
#include <QString>
#include <optional>

class QMimeData;

// What a panel takes from a drop: a PDF file (by the conversion's name test)
// or a folder.
enum class DropKind { PdfFile, Folder };

// The path that a drop carries when it is exactly one local entry of that
// kind that exists, with "/" separators and no trailing one, as the choosers
// give it; nothing for anything else (no entry, several, a non-local URL, a
// missing path, a file where a folder is wanted and the other way round).
std::optional<QString> dropped_path(const QMimeData *mime, DropKind kind);
