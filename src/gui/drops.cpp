/*
 * Turns a drop or a field's text into a path, or into nothing when there is none to take.
 * dropped_path() demands that the entry exists and fits the wanted kind, while typed_path() also
 * accepts a path that does not exist.
 */
#include "drops.h"

#include "job_checks.h"
#include "native_path.h"
#include "paths.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

std::optional<QString> dropped_path(const QMimeData *mime, DropKind kind)
{
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    // The URL's percent-encoded bytes, not toLocalFile(): a name that is not
    // UTF-8 would come out with U+FFFD in place of its bytes.
    const QByteArray local = QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1());
    if (local.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(path_from_native(local));
    const bool fits = kind == DropKind::Folder ? is_folder(path) : is_file(path) && !check_pdf_name(path);
    if (!fits)
        return std::nullopt;
    return path;
}

std::optional<QString> typed_path(const QString &text)
{
    const QString typed = pasted_path(QDir::fromNativeSeparators(text), true);
    if (typed.isEmpty())
        return std::nullopt;
    const QString bytes = path_from_readable(typed);
    // The decoded bytes win only if they name something and the typed text does not. If neither
    // exists, the text stays as typed.
    return bytes != typed && !path_exists(typed) && path_exists(bytes) ? bytes : typed;
}
