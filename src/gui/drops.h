#pragma once
// What a panel takes from a drop or a typed path.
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

// The path a field's text names: a typed or pasted path counts as chosen, an
// empty field as nothing chosen. Pasted text often brings spaces or a line
// end, or is the file:// URL a file manager copies. The fields show a name
// that is not UTF-8 with "\xB1" for its bytes, so such text names those
// bytes, unless a file bears the typed name itself.
std::optional<QString> typed_path(const QString &text);
